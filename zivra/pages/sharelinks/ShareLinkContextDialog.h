#pragma once
// The modal link dialog of one item (or, in batch mode, of several items at once): it edits an
// existing link, or prepares a new one that the server gets only with the first save (finish,
// copy or send), so no link is public before the user has chosen its role, code and validity.
// Window class "ShareLinkDialog", skin "ShareLinkContextDialog.xml". The opener constructs it,
// sets linkCode (edit) and approvalFlow, creates the window over its own, runs it modally, reads
// result and deletes it.
//
// Everything runs on the UI thread; the server calls are synchronous calls of the session's
// share manager.
#include <cstdint>
#include <string>
#include <vector>

#include "cloudwire/client/RestClientServerConfigTypes.h"
#include "cloudwire/model/ShareLinkNode.h"
#include "platform/dui/Dui.h"
#include "zivra/ui_kit/UIRecords.h"

class UserContext;

namespace Vessa {

class CSearchTxtUI;
class NoticeMgr;

// What the link dialog hands back to its opener.
enum ShareLinkContextResult : int {
    ShareLinkClosed = 0,     // the close button, or a finish in batch mode
    ShareLinkCancelled = 1,  // the cancel button
    ShareLinkSaved = 10,     // a finish of one item, a copy, a send
};

// One FILETIME day.
constexpr int64_t kFileTimeDay = 864000000000LL;

// A local wall time as a UTC FILETIME value, through the zone rules in force at that time
// (daylight saving included); false when it cannot be converted.
bool localToServerTime(const SYSTEMTIME& local, int64_t& server);
// The reverse; false when the value is no time or cannot be converted.
bool serverToLocalTime(int64_t server, SYSTEMTIME& local);

class ShareLinkContextDialog : public DuiLib::WindowImplBase {
public:
    ShareLinkContextDialog(UserContext* userContext, const UIFileNode* item, HWND ownerWindow);
    ShareLinkContextDialog(UserContext* userContext, const std::vector<UIFileNode>& items, HWND ownerWindow);
    ~ShareLinkContextDialog() override;

    // ---- the window ----
    LPCTSTR GetWindowClassName() const override;
    void InitWindow() override;
    void OnClick(DuiLib::TNotifyUI& msg) override;
    DuiLib::CDuiString GetSkinFolder() override;
    DuiLib::CDuiString GetSkinFile() override;
    LRESULT OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;

    // ---- set by the opener before the window is created ----
    std::wstring linkCode;  // empty: a new link; else the code of the link to edit
    bool approvalFlow;      // offer the approval-flow box (single item only)

    // ---- read by the opener after the run ----
    int result;
    const ShareLinkNode& currentLink() const { return link; }
    bool isCommitted() const { return committed; }

    // ---- actions (the buttons call them; tests too) ----
    // Checks the settings and saves them, creating the link first when it is new; 0 or -1.
    int saveLink(bool finishing);

protected:
    void onSelectChanged(DuiLib::TNotifyUI& msg);
    void onItemSelect(DuiLib::TNotifyUI& msg);
    void onTextChanged(DuiLib::TNotifyUI& msg);

    DUI_DECLARE_MESSAGE_MAP()

private:
    // ---- set-up ----
    bool findControls();
    void fillFromLink();
    void fillFlowCombo();
    void applyPreset(int days);
    void highlightPreset(int days);
    void refreshAccessCode();
    void showTimeLayout();

    // ---- actions ----
    void copyLink();
    void openSendDialog();
    void deleteCreatedLink();
    // The new link on the server with the dialog's settings; false (and nothing left on the server)
    // when either step fails.
    bool createWithSettings(const ShareLinkNodeEx& request);
    void showNotice(int type, int showMode, const std::wstring& key);
    int64_t linkNodeId() const;

    DuiLib::CLabelUI* titleLabel;
    DuiLib::CEditUI* urlEdit;
    CSearchTxtUI* codeEdit;
    CSearchTxtUI* emailEdit;
    DuiLib::COptionUI* timeBox;
    DuiLib::COptionUI* previewBox;
    DuiLib::COptionUI* downloadBox;
    DuiLib::COptionUI* uploadBox;
    DuiLib::COptionUI* useCodeBox;
    DuiLib::COptionUI* dynamicCodeBox;
    DuiLib::CControlUI* switchLayout;
    DuiLib::CControlUI* codeLayout;
    DuiLib::CControlUI* emailLayout;
    DuiLib::CControlUI* timeLayout;
    DuiLib::CDateTimeUI* startPicker;
    DuiLib::CDateTimeUI* stopPicker;
    DuiLib::CControlUI* refreshButton;
    DuiLib::CControlUI* refreshContainer;
    DuiLib::CControlUI* limitLayout;
    CSearchTxtUI* limitEdit;
    DuiLib::CControlUI* limitTitle;
    DuiLib::CControlUI* limitNumber;
    DuiLib::CControlUI* applyLayout;
    DuiLib::CComboUI* applyCombo;
    DuiLib::CControlUI* itemNameLabel;
    DuiLib::CControlUI* codeHint;
    DuiLib::CControlUI* presets[5];

    UserContext* userContext;
    UIFileNode item;
    HWND ownerWindow;
    ServerSysConfig serverConfig;
    NoticeMgr* notices;
    bool committed;
    ShareLinkNode link;
    // The link exists on the server: it was read for editing or made by a save of this dialog.
    bool linkOnServer;
    // It was made by a save of this dialog (and goes again if the dialog backs out uncommitted).
    bool createdHere;
    bool batch;
    std::vector<UIFileNode> batchItems;
    std::vector<std::wstring> flowNames;
    std::vector<ApplyList> flows;
};

}  // namespace Vessa
