// The main window's control notifications: the tray's first, the edit tooltips and the user
// menu, then the message map, which sends "click" to the window's own buttons and every other
// routed type to the page that owns the sender, chosen by a prefix of the sender's name.
#include <memory>
#include <string>

#include "cloudwire/client/RestClient.h"
#include "cloudwire/model/Configure.h"
#include "cloudwire/model/LoginInfo.h"
#include "common/session/ConfigureMgr.h"
#include "common/session/UserContext.h"
#include "common/session/UserInfoMgr.h"
#include "platform/text/Text.h"
#include "zivra/controls/ClickMenu.h"
#include "zivra/controls/NoticeFrame.h"
#include "zivra/controls/NoticeMgr.h"
#include "zivra/controls/SimpleNoticeFrame.h"
#include "zivra/login/LoginMgr.h"
#include "zivra/pages/backup/FullBackUpMgr.h"
#include "zivra/pages/myfiles/MyFileMgr.h"
#include "zivra/pages/mylinks/MyLinkMgr.h"
#include "zivra/pages/myshares/MyShareMgr.h"
#include "zivra/pages/sharedwithme/Share2MeMgr.h"
#include "zivra/pages/teamspaces/TeamSpaceMgr.h"
#include "zivra/pages/transfers/TransTaskMgr.h"
#include "zivra/pages/trash/TrashFrame.h"
#include "zivra/shell/AboutFrame.h"
#include "zivra/shell/LeftRegionMgr.h"
#include "zivra/shell/MainFrame.h"
#include "zivra/shell/MsgFrame.h"
#include "zivra/shell/NotifyIconMgr.h"
#include "zivra/ui_kit/CRenameRichEditUI.h"
#include "zivra/ui_kit/InstallPath.h"
#include "zivra/ui_kit/LanguageHelper.h"
#include "zivra/ui_kit/TextUtility.h"
#include "zivra/ui_kit/UserConfig.h"

namespace Vessa {

// A notification type without a line here does not reach dispatchNotify through this table, so a
// page that starts to use a new type needs its line added. Click has its own handler, and OnClick
// itself calls dispatchNotify for the senders it has not finished with.
DUI_BEGIN_MESSAGE_MAP(MainFrame, CNotifyPump)
DUI_ON_MSGTYPE(DUI_MSGTYPE_CLICK, MainFrame::OnClick)
DUI_ON_MSGTYPE(L"selectchanged", MainFrame::dispatchNotify)
DUI_ON_MSGTYPE(L"itemdbclick", MainFrame::dispatchNotify)
DUI_ON_MSGTYPE(L"itemclick", MainFrame::dispatchNotify)
DUI_ON_MSGTYPE(L"setfocus", MainFrame::dispatchNotify)
DUI_ON_MSGTYPE(L"killfocus", MainFrame::dispatchNotify)
DUI_ON_MSGTYPE(L"headerclick", MainFrame::dispatchNotify)
DUI_ON_MSGTYPE(L"mouseenter", MainFrame::dispatchNotify)
DUI_ON_MSGTYPE(L"mouseleave", MainFrame::dispatchNotify)
DUI_ON_MSGTYPE(L"return", MainFrame::dispatchNotify)
DUI_ON_MSGTYPE(L"textchanged", MainFrame::dispatchNotify)
DUI_ON_MSGTYPE(L"itemDragMove", MainFrame::dispatchNotify)
DUI_ON_MSGTYPE(L"itemDragCopy", MainFrame::dispatchNotify)
DUI_ON_MSGTYPE(L"itemDragFile", MainFrame::dispatchNotify)
DUI_ON_MSGTYPE(L"selectItemChanged", MainFrame::dispatchNotify)
DUI_ON_MSGTYPE(L"itemdelete", MainFrame::dispatchNotify)
DUI_ON_MSGTYPE(L"itemselectall", MainFrame::dispatchNotify)
DUI_ON_MSGTYPE(L"nextPage", MainFrame::dispatchNotify)
DUI_ON_MSGTYPE(L"back", MainFrame::dispatchNotify)
DUI_ON_MSGTYPE(L"listselectall", MainFrame::dispatchNotify)
DUI_ON_MSGTYPE(L"menuitemclick", MainFrame::dispatchNotify)
DUI_ON_MSGTYPE(L"menuadded", MainFrame::dispatchNotify)
DUI_END_MESSAGE_MAP()

namespace {

// The edit's rectangle as the rename edit packs it: left and right in wParam, top and bottom in
// lParam, each a signed 16-bit number.
RECT packedRect(WPARAM wParam, LPARAM lParam) {
    // The cast to short keeps the sign, so an edit that starts left of the origin stays there:
    // wParam 0x0064FFF6 gives left -10 and right 100.
    RECT rect;
    rect.left = static_cast<short>(wParam & 0xFFFF);
    rect.right = static_cast<short>((wParam >> 16) & 0xFFFF);
    rect.top = static_cast<short>(lParam & 0xFFFF);
    // lParam is a signed type, so it is shifted as an unsigned number and then cut to 16 bits;
    // 0x00280014 gives top 20 and bottom 40.
    rect.bottom = static_cast<short>((static_cast<uint64_t>(lParam) >> 16) & 0xFFFF);
    return rect;
}

// The address without its last six characters ("api/v2"-like tails of the server address).
std::wstring withoutLastSix(const std::wstring& address) {
    // The tail is cut by length and not compared with anything. An address of six characters or
    // fewer gives an empty string, where the bare subtraction would wrap round for a shorter one.
    return address.size() > 6 ? address.substr(0, address.size() - 6) : std::wstring();
}

}  // namespace

// Takes the few types that need the window itself and returns, which keeps them from the base
// class and so from the message map. Everything else goes on to WindowImplBase, which runs the
// map.
void MainFrame::Notify(DuiLib::TNotifyUI& msg) {
    if (notifyIconMgr != nullptr && notifyIconMgr->handleNotify(msg)) return;
    LanguageHelper& language = processLanguage();
    // The type is compared exactly as spelt here, so this string and the one the edit sends have
    // to change together.
    if (msg.sType == L"richeditcharacterexcced") {
        showEditTooltip(packedRect(msg.wParam, msg.lParam),
                        language.getCommonText(L"common_tooltip_maxchar"));
        return;
    }
    if (msg.sType == L"richeditinvalidcharacter") {
        if (msg.pSender == nullptr) return;
        std::wstring limits;
        // The sender may be another kind of control; the cast then gives null and the tooltip
        // shows empty brackets after its text.
        if (auto* edit = dynamic_cast<CRenameRichEditUI*>(msg.pSender)) limits = edit->getLimitChars();
        showEditTooltip(packedRect(msg.wParam, msg.lParam),
                        language.getCommonText(L"common_tooltip_character") + L"(" + limits + L")");
        return;
    }
    // This only hides the tooltip. The window and tooltipInfo are kept, and showEditTooltip uses
    // the same window again.
    if (msg.sType == L"richeditrestornormal") {
        if (tooltipWindow != nullptr)
            ::SendMessageW(tooltipWindow, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&tooltipInfo));
        return;
    }
    if (msg.sType == L"menu" && msg.pSender != nullptr && msg.pSender->GetName() == L"btn_userName") {
        fillUserMenu(msg);
        return;
    }
    WindowImplBase::Notify(msg);
}

// Fills the popup of the user button with the name, the space text and the progress bar. Notify
// has already checked that the sender is not null; when the user's data cannot be read, the menu
// stays as it was.
void MainFrame::fillUserMenu(DuiLib::TNotifyUI& msg) {
    UserInfoMgr* userInfo = userContext != nullptr ? userContext->getUserInfoMgr() : nullptr;
    StorageUserInfo user;
    if (userInfo == nullptr || userInfo->getCurUserInfo(userInfo->getUserId(), user) != 0) return;
    DuiLib::CMenuWnd* menu = msg.pSender->GetContextMenu();
    if (menu == nullptr) return;
    // The popup has a paint manager of its own, so its controls are looked up there and not in the
    // window's m_PaintManager.
    DuiLib::CPaintManagerUI& items = menu->Manager();
    if (DuiLib::CControlUI* name = items.FindControl(L"usermenu_username"))
        name->SetText(zplat::utf8ToWide(user.name).c_str());
    const int64_t used = user.spaceUsed;
    const int64_t quota = user.spaceQuota;
    if (DuiLib::CControlUI* space = items.FindControl(L"usermenu_spaceinfo")) {
        // A quota of 0 is shown as a wording from the language file instead of as a size.
        const std::wstring limit = quota == 0
                                       ? processLanguage().getCommonText(L"lookTeamSpace_numDescription")
                                       : formatFileSize(quota);
        space->SetText((formatFileSize(used) + L"/" + limit).c_str());
    }
    auto* progress = static_cast<DuiLib::CProgressUI*>(items.FindControl(L"usermenu_spaceprogress"));
    if (progress == nullptr) return;
    // Without a positive quota there is no share to work out, and the return keeps the division
    // below from dividing by zero.
    if (quota <= 0) {
        progress->SetValue(0);
        return;
    }
    // The bar takes the whole part of the percentage, the picture the unrounded value: 905 used of
    // 1000 gives the bar 90 but already the full picture, while exactly 90 percent still has the
    // normal one.
    const float percent = static_cast<float>(used) / static_cast<float>(quota) * 100.0f;
    progress->SetValue(static_cast<int>(percent));
    const std::wstring picture = percent <= 90.0f ? L"ic_progress_normal.png" : L"ic_progress_full.png";
    progress->SetForeImage((getInstallPath() + L"skin\\Image\\" + picture).c_str());
}

// Shows the one tooltip window, creating it on first use. The text is copied into a member because
// tooltipInfo keeps a bare pointer to it, and tooltipInfo is itself a member because Notify needs
// it again to hide the tooltip.
void MainFrame::showEditTooltip(const RECT& rect, const std::wstring& text) {
    tooltipText_ = text;
    tooltipInfo = TOOLINFOW{};
    tooltipInfo.cbSize = 48;
    tooltipInfo.uFlags = TTF_CENTERTIP;
    tooltipInfo.hwnd = GetHWND();
    tooltipInfo.rect = rect;
    tooltipInfo.lpszText = const_cast<LPWSTR>(tooltipText_.c_str());
    // The tool is registered once, together with the window. Later calls only update it, which
    // works because hwnd and the zero uId, by which the control knows the tool, stay the same.
    if (tooltipWindow == nullptr) {
        tooltipWindow =
            CreateWindowExW(0, L"tooltips_class32", nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, GetHWND(), nullptr,
                            DuiLib::CPaintManagerUI::GetInstance(), nullptr);
        if (tooltipWindow == nullptr) return;
        ::SendMessageW(tooltipWindow, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tooltipInfo));
    }
    ::SendMessageW(tooltipWindow, TTM_SETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&tooltipInfo));
    ::SendMessageW(tooltipWindow, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tooltipInfo));
}

// Handles the window's own buttons by exact name. Branches that return are finished here; the
// others, and names not listed, go on to dispatchNotify at the end.
void MainFrame::OnClick(DuiLib::TNotifyUI& msg) {
    // Without a sender the name is empty, which matches no button below.
    const std::wstring name = msg.pSender != nullptr ? msg.pSender->GetName().GetData() : L"";
    UserInfoMgr* userInfo = userContext != nullptr ? userContext->getUserInfoMgr() : nullptr;
    if (name == L"btn_close") {
        // The close button hides the window and does not destroy it, so it can be shown again.
        ShowWindow(false, true);
        windowState = 3;
        return;
    }
    if (name == L"btn_min") {
        SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
        windowState = 1;
        return;
    }
    if (name == L"btn_max") {
        SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
        return;
    }
    if (name == L"btn_restore") {
        SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
        return;
    }
    if (name == L"btn_closeNotice") {
        SimpleNoticeFrame strip(&m_PaintManager);
        strip.hide();
        return;
    }
    if (name == L"btn_contactus") {
        contactUs_.open(GetHWND());
        return;
    }
    if (name == L"btn_userName") {
        // The chosen entry comes back later as a "menuitemclick" from this same button, which
        // dispatchNotify hands to onUserMenuItem.
        openClickMenu(msg);
        return;
    }
    if (name == L"btn_downloadCenter") {
        std::unique_ptr<ConfigureMgr> global(ConfigureMgr::create(nullptr, L""));
        if (global != nullptr && global->getConfigure() != nullptr && userInfo != nullptr)
            userInfo->OpenIE(withoutLastSix(global->getConfigure()->StorageServerURL) + L"clientCenter", 1);
    } else if (name == L"btn_msg" || name == L"msgTip") {
        showMessageCentre();
    } else if (name == L"btn_fav") {
        openFavorites();
    } else if (name == L"btn_console") {
        // For a user with another role the click opens nothing.
        if (userInfo != nullptr && userInfo->getRole() == L"ENTERPRISE_MANAGER")
            userInfo->OpenIE(withoutLastSix(userInfo->getServerUrl(SERVICE_UAM)), 0);
    }
    dispatchNotify(msg);
}

// Swaps the page area for the message panel, clears the selection in the left region and hides the
// badge, then has the message page load itself. If either panel is missing, nothing is changed.
void MainFrame::showMessageCentre() {
    DuiLib::CControlUI* pages = m_PaintManager.FindControl(L"mainFrame");
    DuiLib::CControlUI* centre = m_PaintManager.FindControl(L"msgFrame");
    if (pages == nullptr || centre == nullptr) return;
    pages->SetVisible(false);
    centre->SetVisible(true);
    // The position in this table is the number that getCurrentPage returns, so the order must
    // follow the left region's numbering; 4 is the team space option and 6 the trash.
    static const wchar_t* const options[] = {
        L"leftRegion_myFile",     L"leftRegion_myLink",    L"leftRegion_share2Me",
        L"leftRegion_myShare",    L"leftRegion_teamSpace", L"leftRegion_transfersList",
        L"leftRegion_trashFrame", L"leftRegion_backup",    L"leftRegion_other"};
    const int page = leftRegionMgr != nullptr ? leftRegionMgr->getCurrentPage() : -1;
    auto unselect = [this](const wchar_t* option) {
        if (auto* control = static_cast<DuiLib::COptionUI*>(m_PaintManager.FindControl(option)))
            control->Selected(false);
    };
    // The range check guards the table, and also covers the -1 used when there is no left region
    // yet.
    if (page >= 0 && page <= 8) unselect(options[page]);
    if (page == 6) unselect(L"leftRegion_teamSpace");
    if (DuiLib::CControlUI* badge = m_PaintManager.FindControl(L"msgTip")) badge->SetVisible(false);
    if (msgFrame != nullptr) msgFrame->initPage();
}

void MainFrame::dispatchNotify(DuiLib::TNotifyUI& msg) {
    // Nothing is routed until these objects exist, so the branches below use them unchecked.
    // myLinkMgr is not in the list and is therefore checked in its own branch.
    if (leftRegionMgr == nullptr || myFileMgr == nullptr || share2MeMgr == nullptr ||
        transTaskMgr == nullptr || myShareMgr == nullptr || teamSpaceMgr == nullptr ||
        fullBackUpMgr == nullptr || msgFrame == nullptr || trashFrame == nullptr) {
        return;  // still starting
    }
    const std::wstring name = msg.pSender != nullptr ? msg.pSender->GetName().GetData() : L"";
    if (name == L"btn_userName" && msg.sType == L"menuitemclick") {
        onUserMenuItem(msg);
        return;
    }
    // The key drops as many characters as the prefix has from the front of the name and type,
    // wherever in the name the prefix was found.
    const std::wstring whole = name + L"_" + msg.sType.GetData();
    // A sender "myFile_upload" with type "click" gives "myFile_upload_click"; dropping the 7
    // characters of "myFile_" leaves the key "upload_click", under which the page looks up its
    // handler.
    auto keyAfter = [&whole](size_t prefixLength) {
        return prefixLength <= whole.size() ? whole.substr(prefixLength) : std::wstring();
    };
    // The prefix may stand anywhere in the name, so the order of the tests below decides which
    // page gets a name that holds two of them.
    auto found = [&name](const wchar_t* prefix) { return name.find(prefix) != std::wstring::npos; };

    if (found(L"leftRegion_")) {
        const std::wstring key = keyAfter(11);
        leftRegionMgr->executeFunc(key, msg);
        // Selecting the team space option is handled by the left region first; while the team
        // space page reports itself busy, that page gets the same notification too.
        if (key == L"teamSpace_selectchanged" && teamSpaceMgr->isBusy()) teamSpaceMgr->dispatchNotify(msg);
        return;
    }
    if (found(L"myFile_")) return myFileMgr->executeFunc(keyAfter(7), msg);
    if (found(L"myLink_")) {
        if (myLinkMgr != nullptr) myLinkMgr->executeFunc(keyAfter(7), msg);
        return;
    }
    if (found(L"share2Me_")) return share2MeMgr->executeFunc(keyAfter(9), msg);
    if (found(L"transTask_")) return transTaskMgr->executeFunc(keyAfter(10), msg);
    if (found(L"myShare_")) return myShareMgr->executeFunc(keyAfter(8), msg);

    // This branch does not return, so a name that also holds "teamSpace_", "msgFrame_" or
    // "fullBackup_" goes on to that page as well.
    if (found(L"trash_")) trashFrame->executeFunc(keyAfter(6), msg);
    if (found(L"teamSpace_"))
        teamSpaceMgr->executeFunc(keyAfter(10), msg);
    else if (found(L"msgFrame_"))
        msgFrame->executeFunc(keyAfter(9), msg);
    else if (found(L"fullBackup_"))
        fullBackUpMgr->executeFunc(keyAfter(11), msg);
}

// lParam carries the number of the chosen entry, so the cases must match the numbers given in the
// menu's layout. Unknown numbers do nothing.
void MainFrame::onUserMenuItem(DuiLib::TNotifyUI& msg) {
    switch (static_cast<int64_t>(msg.lParam)) {
        case 0:
            if (notifyIconMgr != nullptr) notifyIconMgr->openSettings(static_cast<int>(msg.wParam));
            break;
        case 1:
            switchLanguage();
            break;
        case 2:
            LoginMgr::getInstance(GetHWND())->exitForRelogin();
            break;
        case 3:
            if (notifyIconMgr != nullptr) notifyIconMgr->exitProgram();
            break;
        default:
            break;
    }
}

// Asks first, then stores the other language and logs out. Nothing is relabelled here in the
// running window.
void MainFrame::switchLanguage() {
    NoticeMgr owner(GetHWND(), nullptr);
    owner.showNotice(1, 3, 1, false, false, false, L"msg_warning_title", L"msg_setting_confirm_context");
    // The answer is a static member shared by the notices, so it is read straight after this one
    // closes.
    if (!NoticeFrame::answer_) return;
    // 2057 turns into 2052, and any other current value into 2057, so a second switch leads back.
    const int language = processLanguage().languageId == 2057 ? 2052 : 2057;
    setUserConfigValue(L"SETTINGS", L"Language", language);
    if (notifyIconMgr != nullptr) LoginMgr::getInstance(GetHWND())->logout(0);
    setUserInfoConfig(L"IsLogOut", 3);
}

}  // namespace Vessa
