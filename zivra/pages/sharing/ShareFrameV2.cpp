// The older share dialog's window: creation, set-up, the role tables, the two states of the
// invitation area, the hit test, system commands and the routing of control notifications.
#include "zivra/pages/sharing/ShareFrameV2.h"

#include <cwctype>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/Utility.h"
#include "common/resources/NodeControlResMgr.h"
#include "common/session/PathMgr.h"
#include "common/session/UserContext.h"
#include "common/session/UserInfoMgr.h"
#include "metastore/ProxyMgr.h"
#include "platform/messages/Messages.h"
#include "platform/messages/Window.h"
#include "zivra/controls/DialogBuilderCallbackImpl.h"
#include "zivra/controls/NoticeMgr.h"
#include "zivra/pages/sharing/ShareFrameV3.h"
#include "zivra/ui_kit/LanguageHelper.h"

using namespace DuiLib;

namespace Vessa {

namespace {

constexpr char kModule[] = "ShareFrame";
// The maximise a double click on the caption sends.
constexpr WPARAM kCaptionMaximize = 0xF032;
constexpr DWORD kPlaceholderColour = 0x99999999;
// Opening the invitation area adds this much to a window below the open height.
constexpr int kInvitationAreaPx = 80;
// At this height or above the invitation area is taken to be open. cancelInvitation shrinks the
// window only then, so a window of 400 pixels keeps its height.
constexpr int kOpenHeightPx = 480;

// One opener for all dialogs of the program, empty until it is set. As a static inside the
// function it is made at the first call, so it does not depend on the order in which other static
// objects are set up.
ShareFrameV2::ShareLinkOpener& linkOpener() {
    static ShareFrameV2::ShareLinkOpener opener;
    return opener;
}

}  // namespace

// Clicks go to OnClick first, which hands on what it does not finish itself; the other listed
// types go straight to dispatchEvent. A handler stored under an event type that is not listed here
// would not be reached through this map.
DUI_BEGIN_MESSAGE_MAP(ShareFrameV2, WindowImplBase)
DUI_ON_MSGTYPE(DUI_MSGTYPE_CLICK, ShareFrameV2::OnClick)
DUI_ON_MSGTYPE(DUI_MSGTYPE_SELECTCHANGED, ShareFrameV2::dispatchEvent)
DUI_ON_MSGTYPE(DUI_MSGTYPE_TEXTCHANGED, ShareFrameV2::dispatchEvent)
DUI_ON_MSGTYPE(DUI_MSGTYPE_RETURN, ShareFrameV2::dispatchEvent)
DUI_ON_MSGTYPE(DUI_MSGTYPE_SETFOCUS, ShareFrameV2::dispatchEvent)
DUI_ON_MSGTYPE(DUI_MSGTYPE_KILLFOCUS, ShareFrameV2::dispatchEvent)
DUI_ON_MSGTYPE(DUI_MSGTYPE_ITEMDBCLICK, ShareFrameV2::dispatchEvent)
DUI_ON_MSGTYPE(DUI_MSGTYPE_ITEMCLICK, ShareFrameV2::dispatchEvent)
DUI_ON_MSGTYPE(DUI_MSGTYPE_ITEMSELECT, ShareFrameV2::dispatchEvent)
DUI_END_MESSAGE_MAP()

ShareFrameV2::ShareFrameV2(UserContext* userContext, const UIFileNode& node,
                           CPaintManagerUI* openerPaintManager)
    : userContext(userContext), fileNode(node), openerPaintManager(openerPaintManager) {
    // Wraps a member function so that it can be stored in the table. The wrapper holds this, which
    // is sound because the table is a member and goes with the dialog.
    auto bind = [this](void (ShareFrameV2::*member)(TNotifyUI&)) {
        return [this, member](TNotifyUI& msg) { (this->*member)(msg); };
    };
    // A key is the control's name in the skin, "_" and the event type, so renaming a control in
    // the skin silently cuts it off from its handler.
    handlers[L"shareFrame_users_setfocus"] = bind(&ShareFrameV2::usersSetFocus);
    handlers[L"shareFrame_users_textchanged"] = bind(&ShareFrameV2::usersTextChanged);
    handlers[L"shareFrame_users_killfocus"] = bind(&ShareFrameV2::usersKillFocus);
    handlers[L"shareFrame_users_return"] = bind(&ShareFrameV2::usersReturn);
    // The add button does the same as the return key in the edit, so both keys lead to one
    // handler.
    handlers[L"shareFrame_add_click"] = bind(&ShareFrameV2::usersReturn);
    handlers[L"shareFrame_listUserItem_itemclick"] = bind(&ShareFrameV2::listUserItemClick);
    handlers[L"shareFrame_listUserItem_itemdbclick"] = bind(&ShareFrameV2::listUserItemClick);
    handlers[L"shareFrame_message_setfocus"] = bind(&ShareFrameV2::messageSetFocus);
    handlers[L"shareFrame_message_killfocus"] = bind(&ShareFrameV2::messageKillFocus);
    handlers[L"shareFrame_message_return"] = bind(&ShareFrameV2::messageReturn);
    handlers[L"shareFrame_menu_itemselect"] = bind(&ShareFrameV2::menuItemSelect);
    handlers[L"shareFrame_invite_click"] = bind(&ShareFrameV2::inviteClick);
    handlers[L"shareFrame_item_combo_itemselect"] = bind(&ShareFrameV2::itemComboSelect);
    // The role label gaining focus and the click on the role button both open the row's combo.
    handlers[L"shareFrame_item_label_setfocus"] = bind(&ShareFrameV2::openItemCombo);
    handlers[L"shareFrame_scale_button_click"] = bind(&ShareFrameV2::openItemCombo);
    handlers[L"shareFrame_item_delete_click"] = bind(&ShareFrameV2::deleteShareUserList);
    handlers[L"shareFrame_deleteall_click"] = bind(&ShareFrameV2::deleteAllClick);
    handlers[L"shareFrame_copyall_click"] = bind(&ShareFrameV2::copyallClick);
    handlers[L"shareFrame_ShareLink_click"] = bind(&ShareFrameV2::shareLinkClick);
    handlers[L"shareFrame_compelete_click"] = bind(&ShareFrameV2::completeClick);
}

// Uses userContext, which the dialog does not own, so the context has to outlive the dialog.
ShareFrameV2::~ShareFrameV2() {
    // The node's shares and links may have changed: its cached record is read again.
    PathMgr* paths = userContext != nullptr ? userContext->getPathMgr() : nullptr;
    if (paths != nullptr) {
        Path path = paths->makePath();
        path.id = fileNode.fileInfo.id;
        // Type 1 is kept and any other type is sent as 0.
        path.type = fileNode.fileInfo.type == 1 ? 1 : 0;
        if (ProxyMgr* proxy = ProxyMgr::getInstance(userContext)) proxy->flushFileInfo(userContext, path);
    }
    // The dialog owns its notices. They are still null when the window was not created or init
    // stopped early, and deleting null does nothing.
    delete notices;
}

// The opener has to be set before a dialog's window is created: init looks for it once to decide
// whether the share-link button shows, and a button hidden there is not brought back by a later
// call.
void ShareFrameV2::setShareLinkOpener(ShareLinkOpener opener) { linkOpener() = std::move(opener); }

LPCTSTR ShareFrameV2::GetWindowClassName() const { return L"VessaShareFrame"; }

CDuiString ShareFrameV2::GetSkinFolder() { return skinFolder().c_str(); }

CDuiString ShareFrameV2::GetSkinFile() { return L"shareFrameAlone.xml"; }

std::wstring ShareFrameV2::skinFolder() const { return LanguageHelper().getSkinFolder(); }

CControlUI* ShareFrameV2::CreateControl(LPCTSTR pstrClass) {
    return DialogBuilderCallbackImpl::getInstance()->CreateControl(pstrClass);
}

void ShareFrameV2::Notify(TNotifyUI& msg) { WindowImplBase::Notify(msg); }

// Also gives 0 when no window could be made, so a caller cannot tell that from the system menu's
// close.
unsigned ShareFrameV2::doModal() {
    HWND parent = openerPaintManager != nullptr ? openerPaintManager->GetPaintWindow() : nullptr;
    const std::wstring title = LanguageHelper().getWindowName(L"windowname_share_key");
    // Create sends WM_CREATE before it returns, so OnCreate and init have already run and the
    // controls are looked up by the time the message is loaded and the buttons are refreshed.
    if (Create(parent, title.c_str(), 0x80B, 0x100, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
               CW_USEDEFAULT, nullptr) == nullptr)
        return 0;
    loadMailMessage();
    refreshButtons();
    CenterWindow();
    return ShowModal();
}

// Handles four messages itself and leaves the rest to the base class. The handlers start with
// handled set to TRUE; one that sets it to FALSE has its result dropped and the message passed on
// to the base class.
LRESULT ShareFrameV2::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    BOOL handled = TRUE;
    LRESULT result = 0;
    switch (uMsg) {
        case WM_CREATE:
            result = OnCreate(uMsg, wParam, lParam, handled);
            break;
        case WM_NCHITTEST:
            result = OnNcHitTest(uMsg, wParam, lParam, handled);
            break;
        case WM_SYSCOMMAND:
            result = OnSysCommand(uMsg, wParam, lParam, handled);
            break;
        case WM_TIMER:
            // Timers with another number are not the dialog's own and go to the base class.
            if (wParam != kRoleChangeTimer) return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
            // A Windows timer repeats until it is killed. Killing it before the change is applied
            // keeps a further tick from starting the same change again while the first still runs.
            KillTimer(GetHWND(), kRoleChangeTimer);
            applyRoleChange();
            return 0;
        default:
            return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
    }
    if (handled) return result;
    return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

LRESULT ShareFrameV2::OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    // The base class builds the controls from the skin, so it has to run before init looks for
    // them. A result other than 0 means creation failed and is passed on without any set-up.
    const LRESULT created = WindowImplBase::OnCreate(uMsg, wParam, lParam, bHandled);
    if (created != 0) return created;
    init();
    // Keeps HandleMessage from passing WM_CREATE to the base class a second time, which would
    // build the skin again.
    bHandled = TRUE;
    return 0;
}

LRESULT ShareFrameV2::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    if (wParam == SC_CLOSE) {
        bHandled = TRUE;
        // Ends the modal loop with 0, whereas the dialog's own buttons close with 1; doModal
        // returns this number.
        Close(0);
        return 0;
    }
    if (wParam == kCaptionMaximize) {
        bHandled = TRUE;
        return 0;
    }
    return WindowImplBase::OnSysCommand(uMsg, wParam, lParam, bHandled);
}

LRESULT ShareFrameV2::OnNcHitTest(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
    bHandled = TRUE;
    // Both share dialogs use the same caption test. The message counts as handled whatever the
    // answer, so the base class does not test the point again.
    return ShareFrameV3::captionHitTest(GetHWND(), m_PaintManager, lParam);
}

// Looks up the controls, stops if one is missing, then fills texts, roles and members in that
// order. It runs once per window, inside WM_CREATE. The title step appends to the text already in
// the label, so a second run would put the name there twice.
void ShareFrameV2::init() {
    m_editSharedUsers = dynamic_cast<CEditUI*>(m_PaintManager.FindControl(L"shareFrame_users"));
    m_editSharedMessage = dynamic_cast<CRichEditUI*>(m_PaintManager.FindControl(L"shareFrame_message"));
    closeButton = m_PaintManager.FindControl(L"shareFrame_close");
    m_btnSharedCancel = m_PaintManager.FindControl(L"shareFrame_cancel");
    inviteButton = m_PaintManager.FindControl(L"shareFrame_invite");
    deleteAllButton = m_PaintManager.FindControl(L"shareFrame_deleteall");
    shareLinkButton = m_PaintManager.FindControl(L"shareFrame_ShareLink");
    countLabel = m_PaintManager.FindControl(L"shareFrame_text");
    sharedList = dynamic_cast<CListUI*>(m_PaintManager.FindControl(L"shareFrame_sharedUsersList"));
    candidateList = dynamic_cast<CListUI*>(m_PaintManager.FindControl(L"shareFrame_listUserView"));
    shareMenu = dynamic_cast<CComboUI*>(m_PaintManager.FindControl(L"shareFrame_menu"));
    titleLabel = m_PaintManager.FindControl(L"shareFrame_title");
    recipientsLayout = m_PaintManager.FindControl(L"shareFrame_user_Layout");
    menuLayout = m_PaintManager.FindControl(L"shareFrame_menulayout");
    messageLayout = m_PaintManager.FindControl(L"shareFrame_messagelayout");
    // Without a share-link list to open the button has nothing to do.
    if (shareLinkButton != nullptr && (!showShareLinkButton || !linkOpener()))
        shareLinkButton->SetVisible(false);
    CControlUI* const required[] = {
        m_editSharedUsers, m_editSharedMessage, closeButton,      m_btnSharedCancel, inviteButton,
        deleteAllButton,   shareLinkButton,     countLabel,       sharedList,        candidateList,
        shareMenu,         titleLabel,          recipientsLayout, menuLayout,        messageLayout};
    // A control of the wrong class counts as missing too, since its dynamic_cast gave null.
    // Stopping here leaves notices null, so showMessage stays silent, but the window itself still
    // opens because OnCreate returns 0.
    for (CControlUI* control : required) {
        if (control != nullptr) continue;
        CLogAssist::WriteLog("Vessa::ShareFrameV2::init", __LINE__, kModule, loglevel::kError, -1,
                             "init ControlUI failed.");
        // Nothing reacts but closing: every handler starts from these controls.
        m_editSharedUsers = nullptr;
        m_editSharedMessage = nullptr;
        sharedList = nullptr;
        candidateList = nullptr;
        shareMenu = nullptr;
        return;
    }
    m_editSharedUsers->SetText(placeholder().c_str());
    m_editSharedUsers->SetTextColor(kPlaceholderColour);
    // The skin's label text up to its "(" is kept for every count written after.
    countText = countLabel->GetText().GetData();
    // A label "Members (0)" is cut to "Members " here and loses its trailing space below, leaving
    // "Members". A label without a bracket keeps its whole text apart from spaces at the end.
    const size_t bracket = countText.find(L'(');
    if (bracket != std::wstring::npos) countText.erase(bracket);
    while (!countText.empty() && countText.back() == L' ') countText.pop_back();
    titleLabel->SetText(
        (std::wstring(titleLabel->GetText().GetData()) + L" \"" + fileNode.fileInfo.name + L"\"").c_str());
    // Made before the members are loaded, so showMessage can already show a box during that load.
    notices = new NoticeMgr(GetHWND(), nullptr);

    UserInfoMgr* account = userContext != nullptr ? userContext->getUserInfoMgr() : nullptr;
    NodeControlResMgr* roles = userContext != nullptr ? userContext->getNodeControlMgr() : nullptr;
    // Without a user context or its managers the list stays empty, and fillRoleTables then offers
    // "viewer" alone.
    systemRoles.clear();
    if (roles != nullptr && account != nullptr)
        roles->listSystemComboRole(systemRoles, account->getEnterpriseId());
    // The role tables come before the members so that roleNames and roleTexts are ready for rows
    // built during the load.
    fillRoleTables();
    loadSharedUsersList(true);
    refreshButtons();
}

// Fills two tables: roleTexts with display texts for five known roles, and roleNames with the
// roles the user may pick, in the server's order.
void ShareFrameV2::fillRoleTables() {
    const LanguageHelper texts;
    // The table is keyed by the role's identifier, which need not match the text's key:
    // "uploadAndView" takes its text from "teamSpace_uploadandview", all in lower case.
    roleTexts = {{L"editor", texts.getCommonText(L"teamSpace_editor")},
                 {L"previewer", texts.getCommonText(L"teamSpace_previewer")},
                 {L"uploadAndView", texts.getCommonText(L"teamSpace_uploadandview")},
                 {L"uploader", texts.getCommonText(L"teamSpace_uploader")},
                 {L"viewer", texts.getCommonText(L"teamSpace_viewer")}};
    roleNames.clear();
    // A server that offers no role at all gets the role the newer dialog offers then.
    if (systemRoles.empty()) {
        roleNames.push_back("viewer");
        return;
    }
    // The manager role is left out, and a role without a type goes by its name. Types "manager",
    // "editor" and an empty one named "x" give "editor", "x".
    for (const SysRoleInfo& role : systemRoles) {
        if (role.roleType == "manager") continue;
        roleNames.push_back(role.roleType.empty() ? role.roleName : role.roleType);
    }
    // Reached with no names only when the server listed nothing but managers. A node of type 1
    // then gets two roles; for other types the list stays empty.
    if (fileNode.fileInfo.type == 1 && roleNames.empty()) roleNames = {"viewer", "previewer"};
}

// Asks roleTexts first. A known role whose text came back empty is treated like an unknown one, so
// the result is empty only for an empty identifier without a text.
std::wstring ShareFrameV2::roleDisplay(const std::string& role) const {
    const auto known = roleTexts.find(utf8ToWString(role));
    if (known != roleTexts.end() && !known->second.empty()) return known->second;
    // Another role of the server: its text where the language has one, else its identifier.
    const std::wstring wide = utf8ToWString(role);
    const std::wstring text = LanguageHelper().getCommonText(L"teamSpace_" + wide);
    return text.empty() ? wide : text;
}

// Adds the roles in the order of roleNames, so in a combo that was empty and refuses none, an
// entry's index is also the index of its role. A smaller count than roleNames has means that some
// were refused.
int ShareFrameV2::fillItemRoles(CComboUI* combo) {
    if (combo == nullptr) return 0;
    const LanguageHelper texts;
    int added = 0;
    for (const std::string& role : roleNames) {
        const std::wstring wide = utf8ToWString(role);
        std::wstring text = texts.getCommonText(L"teamSpace_" + wide);
        if (text.empty()) text = wide;
        auto* element = new CListLabelElementUI;
        element->SetText(text.c_str());
        // An accepted entry belongs to the combo; a refused one is deleted here, or it would leak.
        if (combo->Add(element))
            ++added;
        else
            delete element;
    }
    return added;
}

// Has to be called again after rows come or go, because "remove all" shows only while the list
// holds at least one. The null checks matter after a failed init, when sharedList is null and
// doModal still calls this.
void ShareFrameV2::refreshButtons() {
    if (deleteAllButton != nullptr)
        deleteAllButton->SetVisible(sharedList != nullptr && sharedList->GetCount() > 0);
    if (closeButton != nullptr) closeButton->SetVisible(true);
}

void ShareFrameV2::showMessage(int type, int showMode, const wchar_t* key) {
    if (notices != nullptr) notices->showNotice(kButtonsOk, type, showMode, false, false, false, L"", key);
}

// Measures the whole window with its frame. MoveWindow in setHeight takes the same outer size, so
// a height read here can be changed and written back without drift.
int ShareFrameV2::windowHeight() const {
    RECT r{};
    GetWindowRect(GetHWND(), &r);
    return r.bottom - r.top;
}

void ShareFrameV2::setHeight(int height) {
    RECT r{};
    // The current rectangle is read first so that left, top and width go back unchanged and only
    // the lower edge moves.
    GetWindowRect(GetHWND(), &r);
    MoveWindow(GetHWND(), r.left, r.top, r.right - r.left, height, TRUE);
    m_PaintManager.Invalidate();
}

void ShareFrameV2::resizeBy(int delta) { setHeight(windowHeight() + delta); }

std::wstring ShareFrameV2::placeholder() const {
    return LanguageHelper().getCommonText(L"comment_inputuserid");
}

void ShareFrameV2::showPlaceholder() {
    // The edit is null after a failed init.
    if (m_editSharedUsers == nullptr) return;
    m_editSharedUsers->SetText(placeholder().c_str());
    // The colour stays with the edit, not with the text, so it has to be changed again when typed
    // text replaces the placeholder.
    m_editSharedUsers->SetTextColor(kPlaceholderColour);
}

// ---- routing ----

void ShareFrameV2::dispatchEvent(TNotifyUI& msg) {
    if (msg.pSender == nullptr) return;
    // Sender "shareFrame_users" with type "return" gives "shareFrame_users_return", which runs
    // usersReturn.
    const std::wstring key = std::wstring(msg.pSender->GetName().GetData()) + L"_" + msg.sType.GetData();
    const auto handler = handlers.find(key);
    // Nothing reads msg after the handler returns, since a handler may have removed the sender
    // from the window.
    if (handler != handlers.end()) handler->second(msg);
}

// Takes the close buttons, the cancel button and the chips' delete buttons by name and leaves
// other clicks to the handler table. A cancel click goes on to dispatchEvent as well, where no key
// matches it.
void ShareFrameV2::OnClick(TNotifyUI& msg) {
    if (msg.pSender == nullptr) return;
    const std::wstring name = msg.pSender->GetName().GetData();
    if (name == L"btn_close" || name == L"shareFrame_close") {
        Close(1);
        return;
    }
    if (name == L"shareFrame_cancel") {
        cancelInvitation();
    } else if (name.rfind(L"userDelete_", 0) == 0) {
        // What follows the prefix is the chip's position: "userDelete_12" leaves "12", read as 1
        // and then 1 * 10 + 2 = 12. Whether a chip stands at that position is not checked here.
        const std::wstring digits = name.substr(std::wcslen(L"userDelete_"));
        int position = 0;
        // At most six digits are taken, so the largest position is 999999 and the sum cannot
        // overflow an int. An empty rest or a character such as the "a" in "1a" makes this no
        // number, and the click goes on to dispatchEvent.
        bool number = !digits.empty() && digits.size() < 7;
        for (wchar_t c : digits) {
            if (c < L'0' || c > L'9') number = false;
            if (number) position = position * 10 + (c - L'0');
        }
        // The chips are drawn anew: the sender is gone, and no handler takes a chip's key.
        if (number) {
            removeChip(position);
            return;
        }
    }
    dispatchEvent(msg);
}

// Brings the dialog back to its closed state: candidates, role menu, message and the two
// invitation buttons go, and the close button shows. Null checks let it run after a failed init
// too.
void ShareFrameV2::cancelInvitation() {
    hideCandidates();
    for (CControlUI* control : {menuLayout, messageLayout, inviteButton, m_btnSharedCancel})
        if (control != nullptr) control->SetVisible(false);
    if (closeButton != nullptr) closeButton->SetVisible(true);
    // Shows "remove all" again if the node still has members in the list.
    refreshButtons();
    // The chosen recipients stay; only what is half typed goes.
    if (!chosenEntries.empty() && m_editSharedUsers != nullptr) m_editSharedUsers->SetText(L"");
    const int height = windowHeight();
    // A window of 500 pixels goes back to 420, while one below 480 is taken as closed already and
    // keeps its height.
    if (height >= kOpenHeightPx) setHeight(height - kInvitationAreaPx);
    m_PaintManager.Invalidate();
}

// Hides this dialog, runs the list in its place and closes once the list has returned. The window
// is only hidden at first because the opener still uses this dialog's fileNode while the list is
// open.
void ShareFrameV2::shareLinkClick(TNotifyUI&) {
    // A copy is called, so setting another opener while the list runs does not replace the
    // function in use.
    const ShareLinkOpener opener = linkOpener();
    if (!opener) return;
    ::ShowWindow(GetHWND(), SW_HIDE);
    // The list gets the paint manager of the window that opened this dialog, since this dialog's
    // own window is hidden and closes right after.
    opener(openerPaintManager, userContext, fileNode);
    Close(1);
}

// Ends with 1, the same result as the close buttons in OnClick.
void ShareFrameV2::completeClick(TNotifyUI&) { Close(1); }

}  // namespace Vessa
