#pragma once
// The modal list of one item's share links (window class "CreateLinkDialogClass", skin
// "ShareLinkCountDialog.xml"): up to three slots, each with its link's address, a summary of what
// it allows, and edit, copy, mail and delete buttons; a create button while the item has fewer
// than three links, and a share button that switches to the older share dialog. An item without
// links goes straight to the link dialog, and the list shows only once a link was saved. In batch
// mode the list shows nothing itself and runs the batch link dialog.
//
// Everything runs on the UI thread; the link dialog, the send-by-mail dialog and the older share
// dialog run as nested modal loops.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cloudwire/model/ShareLinkNode.h"
#include "platform/dui/Dui.h"
#include "zivra/ui_kit/UIRecords.h"

class UserContext;

namespace Vessa {

class NoticeMgr;

// Opens the older share dialog of the item modally over the opener's window. The sharing pages
// install it; until then the list offers no share button.
using OlderShareDialogOpener =
    std::function<void(UserContext* userContext, const UIFileNode& item, DuiLib::CPaintManagerUI* opener)>;
void setOlderShareDialogOpener(OlderShareDialogOpener opener);
bool hasOlderShareDialogOpener();

class ShareLinkCountDialog : public DuiLib::WindowImplBase {
public:
    ShareLinkCountDialog(UserContext* userContext, const UIFileNode* item,
                         DuiLib::CPaintManagerUI* openerPaintManager);
    ShareLinkCountDialog(UserContext* userContext, const std::vector<UIFileNode>& items,
                         DuiLib::CPaintManagerUI* openerPaintManager);
    ~ShareLinkCountDialog() override;

    // ---- the window ----
    LPCTSTR GetWindowClassName() const override;
    void InitWindow() override;
    void OnClick(DuiLib::TNotifyUI& msg) override;
    DuiLib::CDuiString GetSkinFolder() override;
    DuiLib::CDuiString GetSkinFile() override;
    LRESULT OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;

    // ---- set by the opener ----
    bool showShareButton;
    bool approvalFlow;

    // ---- one slot ----
    // Shows the link in slot position + 1 (positions 0 to 2; any other does nothing).
    void fillLinkSlot(const ShareLinkNode& link, int position);
    // What slot n's copy button copies, and the code of the link it shows (n = 1 to 3).
    const std::wstring& slotCopyText(int slot) const { return copyText[slot - 1]; }
    const std::string& slotLinkCode(int slot) const { return slotCode[slot - 1]; }

protected:
    DUI_DECLARE_MESSAGE_MAP()

private:
    void createLink();
    void editLink(int slot);
    void copyLinkText(const std::wstring& text);
    void mailLink(int slot);
    void confirmDeleteLink(int index);
    void deleteLinkOfSlot(int slot, DuiLib::CControlUI* container);
    // Shows the window again after a nested dialog and takes the focus.
    void showAgain();
    void openOlderShareDialog();

    std::wstring skinFile;
    UserContext* userContext;
    UIFileNode item;
    NoticeMgr* notices;
    DuiLib::CPaintManagerUI* openerPaintManager;
    bool titleDone;
    std::wstring copyText[3];
    // The code of each slot's link as the listing gave it: edit, mail and delete use it, never text
    // read back from the address edit.
    std::string slotCode[3];
    bool batch;
    std::vector<UIFileNode> batchItems;
};

// The list dialog of one item, run modally over the paint manager's window and deleted.
void showShareLinkCountDialog(DuiLib::CPaintManagerUI* paintManager, UserContext* userContext,
                              const UIFileNode* item, bool showShareButton, bool approvalFlow);
// The same in batch mode for several items.
void showShareLinkCountDialogForNodes(DuiLib::CPaintManagerUI* paintManager, UserContext* userContext,
                                      const std::vector<UIFileNode>& items);

// The link dialog of one item over the parent window (an empty code creates a link); its result.
int openLinkContextDialog(HWND parent, UserContext* userContext, const UIFileNode* item,
                          const std::wstring& code, bool approvalFlow);
// The batch link dialog of the items; its result, 0 when it cannot be made.
int openBatchLinkContextDialog(const std::vector<UIFileNode>& items, const std::wstring& code, HWND parent,
                               UserContext* userContext);

}  // namespace Vessa
