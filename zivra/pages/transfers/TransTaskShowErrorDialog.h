#pragma once
// Vessa::TransTaskShowErrorDialog: the modal list of one transfer group's failed items (window
// class "TransTaskShowErrorDialog", skin "TransTaskShowErrorDialog.xml"). It shows the first 100
// failed items with the reason of each, opens an item's source, removes single failed items from
// the transfer, queues the failed items again, and exports every failed item to a CSV file. The
// opener decides afterwards what becomes of the transfer.
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "common/transfer_tables/TransRecords.h"
#include "platform/dui/Dui.h"
#include "zivra/controls/ListRowRecords.h"

class UserContext;

namespace Vessa {

class NoticeMgr;

// One line of the failure export: the four fields in quotes, separated by "," as a CSV reader
// reads them (inner quotes doubled), ended by CR LF. A name, source or description that starts
// with "=", "+", "-" or "@" gets a "'" in front, so that no spreadsheet takes it for a formula.
std::wstring errorListCsvLine(const std::wstring& name, const std::wstring& source, const std::wstring& size,
                              const std::wstring& description);

class TransTaskShowErrorDialog : public DuiLib::WindowImplBase {
public:
    // fileTask: the opener row's fileType (1 one file, 0 a folder); ownerKind: its userType.
    TransTaskShowErrorDialog(UserContext* userContext, const std::wstring& groupId, int fileTask,
                             int ownerKind, const UITransTaskRootNode& openerRow);
    ~TransTaskShowErrorDialog() override;

    LPCTSTR GetWindowClassName() const override;
    DuiLib::CDuiString GetSkinFolder() override;
    DuiLib::CDuiString GetSkinFile() override;
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    void InitWindow() override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;

    // The export of every failed item as CSV, to a file the user chooses.
    void ExportErrorList();

    // The description of an item's failure, as the row shows it (row) or the export writes it.
    static std::wstring describeFailure(int rootType, int errorCode, bool row);

private:
    void addRow(const std::shared_ptr<st_AsyncTransDetailNode>& item);
    void showCount();
    void openSource(DuiLib::CControlUI* rowControl);
    void removeItem(DuiLib::CControlUI* rowControl);
    // The parent folder of a remote item of a team space or a sharing owner: its id, or a
    // negative code when the item cannot be found.
    int64_t findRemoteParent(int64_t itemId, int64_t ownerId, int ownerKind, int fileType);
    void showMissingSource();

    UserContext* userContext;
    std::wstring groupId;
    int fileTask;
    int ownerKind;
    UITransTaskRootNode openerRow;
    NoticeMgr* notices;
    int errorCount;
    std::wstring cloudPath;

    DuiLib::CControlUI* closeButton;
    DuiLib::CControlUI* okButton;
    DuiLib::CControlUI* cancelButton;
    DuiLib::CListUI* listView;
    DuiLib::CControlUI* retryButton;
    DuiLib::CLabelUI* countLabel;
    DuiLib::CControlUI* exportButton;
    DuiLib::CControlUI* maxButton;
    DuiLib::CControlUI* restoreButton;
};

}  // namespace Vessa
