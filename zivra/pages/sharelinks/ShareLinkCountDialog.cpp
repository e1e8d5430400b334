// The share-link list dialog: its window, start-up, the opening functions and every action of its
// buttons. How one link is shown in a slot is in ShareLinkSlots.cpp.
#include "zivra/pages/sharelinks/ShareLinkCountDialog.h"

#include <algorithm>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/resources/Path.h"
#include "common/resources/ShareResMgr.h"
#include "common/session/PathMgr.h"
#include "common/session/UserContext.h"
#include "metastore/ProxyMgr.h"
#include "platform/text/Text.h"
#include "zivra/controls/DialogBuilderCallbackImpl.h"
#include "zivra/controls/NoticeFrame.h"
#include "zivra/controls/NoticeMgr.h"
#include "zivra/pages/sharelinks/LinkDialogFrame.h"
#include "zivra/pages/sharelinks/SendShareLinkDialog.h"
#include "zivra/pages/sharelinks/ShareLinkContextDialog.h"
#include "zivra/pages/sharelinks/ShareLinkText.h"
#include "zivra/ui_kit/LanguageHelper.h"

namespace Vessa {

using namespace DuiLib;

namespace {

const char kModule[] = "ShareLinkDialog";
constexpr int kSuccessNotice = 0;
constexpr int kConfirmNotice = 2;
constexpr int kWarningNotice = 3;
constexpr int kFailureNotice = 4;
constexpr DWORD kDialogStyle = 0x80B;
constexpr DWORD kDialogExStyle = 0x100;

// The function-local static is built on first use, so an opener can be installed from another
// file's static initialisation without depending on the order of the files. Until then it is
// empty, which hasOlderShareDialogOpener reports as false.
OlderShareDialogOpener& olderShareOpener() {
    static OlderShareDialogOpener opener;
    return opener;
}

// A null manager becomes a null parent window, so the dialogs can also be opened without an owner.
HWND windowOf(CPaintManagerUI* manager) { return manager != nullptr ? manager->GetPaintWindow() : nullptr; }

// Runs the dialog modally over the parent under the caption, centred; nothing where no window was
// made.
void runCentred(CWindowWnd& dialog, HWND parent, const wchar_t* caption) {
    // DuiLib calls InitWindow while Create is still running, so whatever the dialog reads at
    // start-up must be set before this call. A Close made in InitWindow only posts a message,
    // which the loop of ShowModal then picks up.
    if (dialog.Create(parent, caption, kDialogStyle, kDialogExStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                      CW_USEDEFAULT, CW_USEDEFAULT) != nullptr) {
        dialog.CenterWindow();
        dialog.ShowModal();
    }
}

// "CreateLinkDialog_BtnEdit2" with prefix "CreateLinkDialog_BtnEdit" gives 2; 0 for anything else.
int slotOfName(const std::wstring& name, const wchar_t* prefix) {
    const std::wstring p(prefix);
    // Exactly one character may follow the prefix: a name ending in "BtnEdit12" or "BtnEdit4"
    // gives 0. OnClick relies on 0 being false to try the next prefix.
    if (name.size() != p.size() + 1 || name.compare(0, p.size(), p) != 0) return 0;
    const wchar_t digit = name.back();
    return digit >= L'1' && digit <= L'3' ? digit - L'0' : 0;
}

// Slots count from 1 in the control names: "CreateLinkDialog_Layout" and 2 give
// "CreateLinkDialog_Layout2". The arrays slotCode and copyText count from 0, hence the slot - 1
// wherever they are read.
std::wstring slotName(const wchar_t* prefix, int slot) { return prefix + std::to_wstring(slot); }

}  // namespace

void setOlderShareDialogOpener(OlderShareDialogOpener opener) { olderShareOpener() = std::move(opener); }
bool hasOlderShareDialogOpener() { return static_cast<bool>(olderShareOpener()); }

DUI_BEGIN_MESSAGE_MAP(ShareLinkCountDialog, WindowImplBase)
DUI_ON_MSGTYPE(DUI_MSGTYPE_CLICK, ShareLinkCountDialog::OnClick)
DUI_END_MESSAGE_MAP()

ShareLinkCountDialog::ShareLinkCountDialog(UserContext* context, const UIFileNode* linkedItem,
                                           CPaintManagerUI* opener)
    : showShareButton(true),
      approvalFlow(false),
      skinFile(L"ShareLinkCountDialog.xml"),
      userContext(context),
      notices(nullptr),
      openerPaintManager(opener),
      titleDone(false),
      batch(false) {
    // The item is copied, so the caller's node need not outlive the constructor. A null pointer,
    // as the batch constructor passes, leaves the item default-constructed.
    if (linkedItem != nullptr) item = *linkedItem;
}

ShareLinkCountDialog::ShareLinkCountDialog(UserContext* context, const std::vector<UIFileNode>& items,
                                           CPaintManagerUI* opener)
    : ShareLinkCountDialog(context, static_cast<const UIFileNode*>(nullptr), opener) {
    // A delegating constructor may not initialise members itself, so the batch flag and the items
    // are assigned here, after the other constructor has set batch to false.
    batch = true;
    batchItems = items;
}

ShareLinkCountDialog::~ShareLinkCountDialog() {
    // The item's cached record may have changed with its links.
    try {
        // An exception that leaves a destructor ends the process, so a failure while flushing is
        // caught and logged, and the notices below are still released.
        if (userContext != nullptr) {
            PathMgr* paths = userContext->getPathMgr();
            ProxyMgr* proxy = ProxyMgr::getInstance(userContext);
            if (paths != nullptr && proxy != nullptr) {
                Path node = paths->makePath();
                node.id = item.fileInfo.id;
                // The path knows just two types here: 0 stays 0, and any other value, such as 2,
                // becomes 1.
                node.type = item.fileInfo.type != 0 ? 1 : 0;
                proxy->flushFileInfo(userContext, node);
            }
        }
    } catch (...) {
        CLogAssist::WriteLog("Vessa::ShareLinkCountDialog::~ShareLinkCountDialog", __LINE__, kModule,
                             loglevel::kError, -1, "refreshing the item's record failed.");
    }
    delete notices;
    notices = nullptr;
}

LPCTSTR ShareLinkCountDialog::GetWindowClassName() const { return L"CreateLinkDialogClass"; }
CDuiString ShareLinkCountDialog::GetSkinFolder() { return processLanguage().getSkinFolder().c_str(); }
CDuiString ShareLinkCountDialog::GetSkinFile() { return skinFile.c_str(); }
CControlUI* ShareLinkCountDialog::CreateControl(LPCTSTR pstrClass) {
    return DialogBuilderCallbackImpl::getInstance()->CreateControl(pstrClass);
}

LRESULT ShareLinkCountDialog::OnNcHitTest(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
    bHandled = TRUE;
    return linkDialogHitTest(GetHWND(), m_PaintManager, lParam);
}

LRESULT ShareLinkCountDialog::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    // The whole wParam is compared, so one exact command is swallowed and every other system
    // command goes on to the base class.
    if (wParam == kCaptionMaximise) {
        bHandled = TRUE;
        return 0;
    }
    return WindowImplBase::OnSysCommand(uMsg, wParam, lParam, bHandled);
}

// ---- start-up ----

void ShareLinkCountDialog::InitWindow() {
    // The share button needs the older share dialog, which the sharing pages install.
    if (!showShareButton || !hasOlderShareDialogOpener()) {
        if (CControlUI* share = m_PaintManager.FindControl(L"CreateLinkDialog_BtnShare"))
            share->SetVisible(false);
    }
    // InitWindow runs again after a link was created or edited, so each step must bear repeating.
    // The notice manager is made once, here rather than in the constructor because it needs the
    // window handle, and the destructor deletes it.
    if (notices == nullptr) notices = new NoticeMgr(GetHWND(), nullptr);
    // The new title is built from the control's present text, so a second pass would append the
    // name twice: Link “a.txt” “a.txt”. The flag prevents that.
    if (!titleDone) {
        CControlUI* title = m_PaintManager.FindControl(L"CreateLinkDialog_TitleName");
        if (title == nullptr) return;
        const std::wstring text =
            std::wstring(title->GetText().GetData()) + L" \u201C" + item.fileInfo.name + L"\u201D";
        title->SetText(text.c_str());
        title->SetToolTip(text.c_str());
        titleDone = true;
    }
    // All three layouts are looked up before any is touched; a skin that lacks one ends the
    // start-up here, with no links loaded.
    CControlUI* slots[3];
    for (int n = 1; n <= 3; ++n) {
        slots[n - 1] = m_PaintManager.FindControl(slotName(L"CreateLinkDialog_Layout", n).c_str());
        if (slots[n - 1] == nullptr) return;
    }
    // Every slot is emptied first because the loop below fills just as many as there are links.
    // Without this, a reload that returns fewer links would leave old ones on show with their
    // codes still active.
    for (CControlUI* slot : slots) slot->SetVisible(false);
    for (std::string& code : slotCode) code.clear();

    if (batch) {
        // The list has nothing of its own to show for several items: a saved batch link ends it
        // too, so no second batch dialog is ever nested in the first.
        openBatchLinkContextDialog(batchItems, std::wstring(), windowOf(openerPaintManager), userContext);
        // The outcome of the batch dialog is not looked at: saved, cancelled or closed, the list
        // ends as well.
        Close(1);
        return;
    }
    ShareResMgr* shares = userContext != nullptr ? userContext->getShareResMgr() : nullptr;
    std::vector<ShareLinkNode> links;
    // A missing share manager counts as a failed listing (-1). A failed listing and an empty one
    // take the same way: past the block below to the dialog for a new link.
    const int listed = shares != nullptr ? shares->listShareLinkByFile(item.fileInfo.id, 0, links) : -1;
    if (listed == 0 && !links.empty()) {
        // With three links every slot is taken and the create button goes; with one or two it is
        // shown again.
        if (CControlUI* create = m_PaintManager.FindControl(L"ShareLinkDialog_BtnCreate"))
            create->SetVisible(links.size() != 3);
        // Links that compareLinks ranks as equal keep the order in which the server listed them.
        // fillLinkSlot gets the position from 0, not the slot number from 1.
        std::stable_sort(links.begin(), links.end(), compareLinks);
        for (size_t i = 0; i < links.size(); ++i) fillLinkSlot(links[i], static_cast<int>(i));
        return;
    }
    // This window is hidden while the link dialog runs, which is why that dialog gets the opener's
    // window as parent and not this one.
    ShowWindow(false);
    const int made =
        openLinkContextDialog(windowOf(openerPaintManager), userContext, &item, std::wstring(), approvalFlow);
    if (made == ShareLinkSaved) {
        // After a save the method calls itself to show what the server now lists. If that listing
        // fails or is empty, the link dialog opens once more; leaving it without a save closes the
        // list.
        InitWindow();
        showAgain();
    } else {
        Close(1);
    }
}

// The second argument gives the window the focus again, which it lost to the dialog that ran while
// it was hidden.
void ShareLinkCountDialog::showAgain() { ShowWindow(true, true); }

// ---- actions ----

void ShareLinkCountDialog::OnClick(TNotifyUI& msg) {
    if (msg.pSender == nullptr) return;
    const std::wstring name = msg.pSender->GetName().GetData();
    if (name == L"closebtn" || name == L"ShareLinkDialog_BtnCancel") {
        // Close posts its message and the opener deletes the dialog only after ShowModal returns,
        // so the object is still alive for the base call at the end.
        Close(1);
    } else if (name == L"CreateLinkDialog_BtnShare") {
        openOlderShareDialog();
        return;
    } else if (name == L"ShareLinkDialog_BtnCreate") {
        createLink();
    } else if (int slot = slotOfName(name, L"CreateLinkDialog_BtnEdit")) {
        editLink(slot);
    } else if (int slot = slotOfName(name, L"CreateLinkDialog_BtnCopy")) {
        copyLinkText(copyText[slot - 1]);
    } else if (int slot = slotOfName(name, L"CreateLinkDialog_BtnEmail")) {
        mailLink(slot);
    } else if (int slot = slotOfName(name, L"CreateLinkDialog_BtnDelete")) {
        // confirmDeleteLink takes an index from 0 and turns it back into a slot: button 3 passes
        // 2, which becomes slot 3 again.
        confirmDeleteLink(slot - 1);
    }
    WindowImplBase::OnClick(msg);
}

void ShareLinkCountDialog::openOlderShareDialog() {
    // The call runs on a copy, so replacing the installed opener while its dialog is open does not
    // touch the function being executed.
    OlderShareDialogOpener opener = olderShareOpener();
    if (!opener) return;
    ShowWindow(false);
    opener(userContext, item, openerPaintManager);
    Close(1);
}

void ShareLinkCountDialog::createLink() {
    ShowWindow(false);
    openLinkContextDialog(windowOf(openerPaintManager), userContext, &item, std::wstring(), approvalFlow);
    // The list is read again whatever the dialog returned, so the slots show the server's state
    // and not an assumption drawn from the result.
    InitWindow();
    showAgain();
}

void ShareLinkCountDialog::editLink(int slot) {
    if (m_PaintManager.FindControl(slotName(L"CreateLinkDialog_EditUrl", slot).c_str()) == nullptr) return;
    const std::string code = slotCode[slot - 1];
    // This check matters: the link dialog takes an empty code as a request for a new link, so an
    // edit of an empty slot would turn into a create.
    if (code.empty()) return;
    ShowWindow(false);
    openLinkContextDialog(windowOf(openerPaintManager), userContext, &item, zplat::utf8ToWide(code),
                          approvalFlow);
    InitWindow();
    showAgain();
}

void ShareLinkCountDialog::copyLinkText(const std::wstring& text) {
    if (!copyTextToClipboard(text)) return;
    if (notices != nullptr)
        notices->showNotice(0, kSuccessNotice, 0, false, false, false, L"", L"msg_share_copy_success");
}

void ShareLinkCountDialog::mailLink(int slot) {
    if (m_PaintManager.FindControl(slotName(L"CreateLinkDialog_EditUrl", slot).c_str()) == nullptr) return;
    const std::string code = slotCode[slot - 1];
    ShareResMgr* shares = userContext != nullptr ? userContext->getShareResMgr() : nullptr;
    if (code.empty() || shares == nullptr) return;
    ShareLinkNode link;
    // The link is read afresh, so the mail carries its present settings. A link that is gone gets
    // a notice of its own; other read errors end the action silently.
    const int read = shares->getShareLink(item.fileInfo.id, code, link);
    if (isLinkGone(read)) {
        if (notices != nullptr)
            notices->showNotice(0, kWarningNotice, 1, false, false, false, L"", L"msg_share_link_expired");
        return;
    }
    if (read != 0) return;
    // The send dialog gets pointers to a local and a member. Both outlive it, since it runs
    // modally and is deleted before this method returns. This window stays visible and is its
    // parent.
    auto* send = new SendShareLinkDialog(userContext, &link, &item);
    if (send->Create(GetHWND(), L"SendShareLinkDialog", 0x96C80000, kDialogExStyle) != nullptr) {
        send->CenterWindow();
        send->ShowModal();
    }
    delete send;
}

void ShareLinkCountDialog::confirmDeleteLink(int index) {
    // Without a notice manager the question cannot be asked, so nothing is deleted.
    if (notices == nullptr || index < 0 || index > 2) return;
    notices->showNotice(1, kConfirmNotice, 1, false, false, false, L"", L"msg_share_cancel_ask");
    // The answer is a static member, not part of one notice, so it must be read before another
    // notice is shown.
    if (!NoticeFrame::answer_) return;
    const int slot = index + 1;
    CControlUI* url = m_PaintManager.FindControl(slotName(L"CreateLinkDialog_EditUrl", slot).c_str());
    CControlUI* container = m_PaintManager.FindControl(slotName(L"CreateLinkDialog_Layout", slot).c_str());
    if (url != nullptr && container != nullptr) deleteLinkOfSlot(slot, container);
}

void ShareLinkCountDialog::deleteLinkOfSlot(int slot, CControlUI* container) {
    const std::string code = slotCode[slot - 1];
    ShareResMgr* shares = userContext != nullptr ? userContext->getShareResMgr() : nullptr;
    if (code.empty() || shares == nullptr) return;
    const int removed = shares->delShareLink(item.fileInfo.id, code, "");
    if (removed != 0) {
        // The link is still public: the user must know the delete did not happen.
        CLogAssist::WriteLog("Vessa::ShareLinkCountDialog::deleteLinkOfSlot", __LINE__, kModule,
                             loglevel::kError, removed, "delShareLink failed.");
        if (notices != nullptr)
            notices->showNotice(0, kFailureNotice, 0, false, false, false, L"", L"msg_share_delete_failed");
        return;
    }
    // The slot is hidden only once the server has confirmed the delete. The others stay where they
    // are: removing slot 2 of 3 leaves 1 and 3. Clearing the code makes edit, mail and delete
    // return early for this slot.
    container->SetVisible(false);
    slotCode[slot - 1].clear();
    if (CControlUI* create = m_PaintManager.FindControl(L"ShareLinkDialog_BtnCreate"))
        create->SetVisible(true);
}

// ---- opening ----

void showShareLinkCountDialog(CPaintManagerUI* paintManager, UserContext* userContext, const UIFileNode* item,
                              bool showShareButton, bool approvalFlow) {
    auto* dialog = new ShareLinkCountDialog(userContext, item, paintManager);
    // Both settings must be in place before runCentred, because InitWindow reads them during the
    // window's creation.
    dialog->showShareButton = showShareButton;
    dialog->approvalFlow = approvalFlow;
    runCentred(*dialog, windowOf(paintManager), L"CreateLinkDialog");
    delete dialog;
}

void showShareLinkCountDialogForNodes(CPaintManagerUI* paintManager, UserContext* userContext,
                                      const std::vector<UIFileNode>& items) {
    auto* dialog = new ShareLinkCountDialog(userContext, items, paintManager);
    dialog->showShareButton = false;
    runCentred(*dialog, windowOf(paintManager), L"CreateLinkDialog");
    delete dialog;
}

int openLinkContextDialog(HWND parent, UserContext* userContext, const UIFileNode* item,
                          const std::wstring& code, bool approvalFlow) {
    auto* dialog = new ShareLinkContextDialog(userContext, item, parent);
    dialog->linkCode = code;
    dialog->approvalFlow = approvalFlow;
    runCentred(*dialog, parent, L"ShareLinkDialog");
    // The result lives in the dialog, so it is copied out before the delete.
    const int result = dialog->result;
    delete dialog;
    return result;
}

int openBatchLinkContextDialog(const std::vector<UIFileNode>& items, const std::wstring& code, HWND parent,
                               UserContext* userContext) {
    auto* dialog = new (std::nothrow) ShareLinkContextDialog(userContext, items, parent);
    // The 0 returned here equals ShareLinkClosed, so a failed allocation looks to the caller like
    // a dialog that was closed.
    if (dialog == nullptr) return 0;
    dialog->linkCode = code;
    runCentred(*dialog, parent, L"ShareLinkDialog");
    const int result = dialog->result;
    delete dialog;
    return result;
}

}  // namespace Vessa
