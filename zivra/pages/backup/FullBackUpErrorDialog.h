#pragma once
// Vessa::FullBackUpErrorDialog: the modal list of the full backup's failed entries, opened from the
// panel's failed count. It shows the first 100 entries, opens an entry's folder, drops one entry
// or all of them (the engine then ignores them), restarts the run and exports the whole list.
#include <list>
#include <memory>
#include <string>

#include "fullsave/db/FullsaveLocalNode.h"
#include "platform/dui/Dui.h"

class UserContext;

namespace Vessa {

class NoticeMgr;
class FullBackUpErrorListContainerElement;

// The text of the operation that failed: create, rename, move or upload, by the first of those
// bits set (in that order); empty when none is.
std::wstring backupOperationText(int operationBits);
// A failed entry's description: in the list, with the language's period after the code; in the
// export, with a blank there.
std::wstring backupErrorDescription(const FullsaveLocalNode& node, bool forExport);
// One quoted field of the export: a text that a spreadsheet would take for a formula (leading
// "=", "+", "-" or "@") gets a "'" in front, and every double quote inside is doubled.
std::wstring backupExportField(const std::wstring& text);
// Writes the export file (UTF-16 little-endian after FF FE, lines ended by CR LF): the header with
// its commas turned into tabs, then one line per entry. False when the file cannot be written.
bool writeBackupErrorExport(const std::wstring& path, const std::list<FullsaveLocalNode>& nodes);
// The title bar test both backup windows share: the caption rectangle of the skin over a label or
// a plain control is HTCAPTION, everything else HTCLIENT (never a border).
LRESULT backupDialogHitTest(HWND window, DuiLib::CPaintManagerUI& manager, LPARAM lParam);

class FullBackUpErrorDialog : public DuiLib::WindowImplBase {
public:
    // The window's private message that carries the export button's state back from the export
    // worker (wParam 1 enabled, 0 disabled).
    static constexpr UINT kExportButtonMessage = WM_USER + 111;

    explicit FullBackUpErrorDialog(UserContext* userContext);
    ~FullBackUpErrorDialog() override;

    void InitWindow() override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;

    // The export as the export button starts it, on the calling thread: asks for the file, reads
    // every failed entry and writes them. It reaches the window only through posted messages, so
    // it may outlive it.
    static void ExportErrorList(UserContext* userContext, HWND window);

    int failedCount() const { return failedCount_; }

protected:
    DuiLib::CDuiString GetSkinFile() override { return L"FullBackUpErrorDialog.xml"; }
    DuiLib::CDuiString GetSkinFolder() override;
    LPCTSTR GetWindowClassName() const override { return L"FullBackUpErrorDialog"; }

private:
    void addErrorItem(const FullsaveLocalNode& node);
    void showCount();
    void openEntryFolder(FullBackUpErrorListContainerElement* row);
    void deleteErrorItem(DuiLib::CControlUI* sender);
    void clearAllErrors();
    // Closes with 1 and lets the panel show the engine's state again.
    void closeAndRefreshPanel();

    UserContext* userContext_;
    DuiLib::CControlUI* closeButton_ = nullptr;
    DuiLib::CControlUI* exportButton_ = nullptr;
    DuiLib::CControlUI* retryButton_ = nullptr;
    DuiLib::CControlUI* cancelButton_ = nullptr;
    DuiLib::CListUI* list_ = nullptr;
    DuiLib::CLabelUI* countLabel_ = nullptr;
    std::unique_ptr<NoticeMgr> notices_;
    int failedCount_ = 0;
};

}  // namespace Vessa
