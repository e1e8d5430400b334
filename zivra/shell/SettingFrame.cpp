// The settings window: its life, the user information tab, the transfer tab, the reactions to
// its controls and the save. The advanced tab's loading, test and storing are in
// AdvancedSettings.cpp.
#include "zivra/shell/SettingFrame.h"

#include <vector>

#include "cloudwire/model/Configure.h"
#include "cloudwire/model/LoginInfo.h"
#include "common/foundation/Utility.h"
#include "common/session/ConfigureMgr.h"
#include "common/session/NotifyMgr.h"
#include "common/session/NotifyMsg.h"
#include "common/session/ServerPages.h"
#include "common/session/UserContext.h"
#include "common/session/UserInfoMgr.h"
#include "metastore/ProxyMgr.h"
#include "platform/com/Com.h"
#include "platform/text/Text.h"
#include "zivra/controls/DialogBuilderCallbackImpl.h"
#include "zivra/controls/InputControls.h"
#include "zivra/controls/NoticeFrame.h"
#include "zivra/controls/NoticeMgr.h"
#include "zivra/ui_kit/FileUtility.h"
#include "zivra/ui_kit/InstallPath.h"
#include "zivra/ui_kit/LanguageHelper.h"
#include "zivra/ui_kit/ShellCommonFileDialog.h"
#include "zivra/ui_kit/UserConfig.h"

namespace Vessa {

using namespace DuiLib;

namespace {

// These are page positions in the tab layout: SelectItem takes them and GetCurSel returns them, so
// they must follow the order of the pages in the skin. The constructor's openTab is a different
// number.
constexpr int kTabUserInfo = 0;
constexpr int kTabTransfer = 1;
constexpr int kTabAdvanced = 2;
constexpr int kNotifyCollectLogs = 400;
// In KB/s, while the configuration stores bytes: a stored limit under 10 * 1024 = 10240 is shown
// as no limit.
constexpr int kSpeedFloor = 10;
// What a download folder may not hold. The checker skips a path's drive part ("D:"); the two
// leading blanks, which no check counts, keep the list the same under a checker that skips the
// list's own first two characters instead.
const wchar_t* const kForbiddenFolderCharacters = L"  *|<>?/\"";

// OnClick treats these alike: each opens the same server page. Names are compared exactly, so a
// renamed control in the skin must be renamed here too.
const wchar_t* const kAccountButtons[] = {
    L"settingFrame_userInfo_btnAccountType", L"settingFrame_userInfo_btnDataCentre",
    L"settingFrame_userInfo_changepwd",      L"settingFrame_userInfo_changemobile",
    L"settingFrame_userInfo_bindingmobile",  L"settingFrame_userInfo_changeemail",
    L"settingFrame_userInfo_bindingemail",   L"settingFrame_userInfo_changeaccount",
    L"settingFrame_userInfo_verifyemail"};

// A control the skin does not have counts as unticked, so callers need no null check of their own.
bool isChecked(const CCheckBoxUI* box) { return box != nullptr && box->GetCheck(); }

void setVisible(CPaintManagerUI& manager, const wchar_t* name, bool visible) {
    if (CControlUI* control = manager.FindControl(name)) control->SetVisible(visible);
}

// The edit's text as a speed in KB/s: an empty text or one below the floor becomes the floor.
void keepSpeedFloor(CControlUI* edit) {
    const std::wstring text = edit->GetText().GetData();
    if (text.empty() || wstringToInt(text) < kSpeedFloor) edit->SetText(std::to_wstring(kSpeedFloor).c_str());
}

}  // namespace

// Clicks and selection changes arrive through this map. Focus loss, edited text and combo choices
// are picked out in Notify, which then hands every message on to the base class.
DUI_BEGIN_MESSAGE_MAP(CSettingFrame, WindowImplBase)
DUI_ON_MSGTYPE(DUI_MSGTYPE_CLICK, CSettingFrame::OnClick)
DUI_ON_MSGTYPE(DUI_MSGTYPE_SELECTCHANGED, CSettingFrame::OnSelectChanged)
DUI_END_MESSAGE_MAP()

CSettingFrame::CSettingFrame(UserContext* userContext, int openTab)
    : userContext_(userContext), openTab_(openTab) {}

// The notice manager belongs to this window; InitWindow creates it.
CSettingFrame::~CSettingFrame() {
    delete noticeMgr_;
    noticeMgr_ = nullptr;
}

LPCTSTR CSettingFrame::GetWindowClassName() const { return L"DUI_SETTINGFRAME_CLS_NAME"; }
CDuiString CSettingFrame::GetSkinFolder() { return processLanguage().getSkinFolder().c_str(); }
CDuiString CSettingFrame::GetSkinFile() { return L"settingFrame.xml"; }

CControlUI* CSettingFrame::CreateControl(LPCTSTR pstrClass) {
    return DialogBuilderCallbackImpl::getInstance()->CreateControl(pstrClass);
}

// Looks up the controls once for the loaders, the comparisons and the save. The pointers belong to
// the paint manager, and each may be null when the skin lacks the name. The static casts rely on
// the skin declaring the matching control type.
void CSettingFrame::findControls() {
    CPaintManagerUI& m = m_PaintManager;
    tab_ = static_cast<CTabLayoutUI*>(m.FindControl(L"Setting_tab"));
    userHead_ = m.FindControl(L"settingFrame_UserHead");
    userTitle_ = m.FindControl(L"settingFrame_userInfo_title");
    userContextLabel_ = m.FindControl(L"settingFrame_userInfo_context");
    mobileTitle_ = m.FindControl(L"settingFrame_userInfo_mobile_title");
    mobile_ = m.FindControl(L"settingFrame_userInfo_mobile");
    accountTitle_ = m.FindControl(L"settingFrame_userInfo_account_title");
    account_ = m.FindControl(L"settingFrame_userInfo_account");
    email_ = m.FindControl(L"settingFrame_userInfo_email");
    domain_ = m.FindControl(L"settingFrame_Domain");
    version_ = m.FindControl(L"settingFrame_version");
    threadCombo_ = static_cast<CComboUI*>(m.FindControl(L"settingFrame_transfer_combo"));
    uploadLimit_ = static_cast<CCheckBoxUI*>(m.FindControl(L"settingFrame_transfer_UploadPlace"));
    uploadSpeed_ = static_cast<CEditUI*>(m.FindControl(L"settingFrame_transfer_edtUploadSpeed"));
    downloadLimit_ = static_cast<CCheckBoxUI*>(m.FindControl(L"settingFrame_transfer_DownPlace"));
    downloadSpeed_ = static_cast<CEditUI*>(m.FindControl(L"settingFrame_transfer_edtDownSpeed"));
    fixedFolder_ = static_cast<CCheckBoxUI*>(m.FindControl(L"settingFrame_transfer_Option_Autodir"));
    // The cast is checked at run time: a control of another type in the skin gives null, and the
    // folder code then acts as if there were no edit.
    folderEdit_ = dynamic_cast<CSearchTxtUI*>(m.FindControl(L"settingFrame_transfer_edtAutodir"));
    if (folderEdit_ != nullptr)
        folderEdit_->placeholder = processLanguage().getCommonText(L"comment_download_title");
    chooseFolder_ = m.FindControl(L"settingFrame_transfer_btnSelDir");
    autoRun_ = static_cast<CCheckBoxUI*>(m.FindControl(L"settingFrame_advanced_AutoRun"));
    systemNotification_ =
        static_cast<CCheckBoxUI*>(m.FindControl(L"settingFrame_advanced_SystemNotification"));
    resourceNotification_ =
        static_cast<CCheckBoxUI*>(m.FindControl(L"settingFrame_advanced_ResourceNotification"));
    rememberPassword_ = static_cast<CCheckBoxUI*>(m.FindControl(L"settingFrame_advanced_rempsw"));
    autoLogin_ = static_cast<CCheckBoxUI*>(m.FindControl(L"settingFrame_advanced_autologin"));
    domainLogin_ = static_cast<CCheckBoxUI*>(m.FindControl(L"settingFrame_advanced_autologin_domain"));
    autoBackup_ = static_cast<CCheckBoxUI*>(m.FindControl(L"settingFrame_advanced_AutoBackup"));
    backupHour_ = static_cast<CEditUI*>(m.FindControl(L"modifiedBackupTimeHour"));
    backupMinute_ = static_cast<CEditUI*>(m.FindControl(L"modifiedBackupTimeMinute"));
    okButton_ = m.FindControl(L"settingFrame_btnOk");
    cancelButton_ = m.FindControl(L"settingFrame_btnCancel");
}

// The order matters: the controls are found before the three loaders fill them, and the page asked
// for is opened after that, when its values are in place.
void CSettingFrame::InitWindow() {
    delete noticeMgr_;
    noticeMgr_ = new NoticeMgr(GetHWND(), nullptr);
    if (auto* tab = static_cast<CTabLayoutUI*>(m_PaintManager.FindControl(L"Setting_tab")))
        tab->SelectItem(kTabUserInfo);
    findControls();
    loadUserInfo();
    loadTransferSettings();
    loadAdvancedSettings();
    // Here 1 means the advanced page, although kTabAdvanced is 2. Selecting the option on the left
    // raises the selection change that switches the page and shows the OK and Cancel buttons.
    if (openTab_ == 1) {
        if (auto* advanced =
                static_cast<COptionUI*>(m_PaintManager.FindControl(L"leftRegion_advanced_Setting")))
            advanced->Selected(true);
    }
    // Set last, so that selections made while loading do not count as the user's changes and
    // enable the OK button.
    windowReady_ = true;
}

// ---- the user information tab ----

void CSettingFrame::loadUserInfo() {
    // Without a context or a proxy the record keeps its default values, and the fields below are
    // filled from those.
    StorageUserInfo user;
    if (userContext_ != nullptr) {
        if (ProxyMgr* proxy = ProxyMgr::getInstance(userContext_)) proxy->getCurUserInfo(user);
    }
    const std::wstring description = zplat::utf8ToWide(user.description);
    if (userTitle_ != nullptr) userTitle_->SetText(zplat::utf8ToWide(user.name).c_str());
    if (userContextLabel_ != nullptr) {
        userContextLabel_->SetText(description.c_str());
        userContextLabel_->SetToolTip(description.c_str());
    }
    UserInfoMgr* info = userContext_ != nullptr ? userContext_->getUserInfoMgr() : nullptr;
    const std::wstring& install = processInstallPath();
    if (userHead_ != nullptr) {
        std::wstring picture = install + L"skin\\Image\\userPhoto.png";
        const std::wstring localData = getLocalAppDataPath();
        // The default picture stays unless the fetch returns 0. The folder is kept per cloud user
        // and user, and it is made before the fetch because the picture is to be written into it.
        if (info != nullptr && !localData.empty()) {
            const std::wstring folder = localData + L"\\Zivra\\Companylogo\\userHeadPortrail\\" +
                                        std::to_wstring(info->getCloudUserId()) + L"\\" +
                                        std::to_wstring(info->getUserId());
            if (!isPathExist(folder)) createOwnerOnlyDirectories(folder);
            const std::wstring file = folder + L"\\userHeadPortrail.png";
            if (info->getUserHeadPortrail(info->getUserId(), file) == 0) picture = file;
        }
        userHead_->SetAttribute(L"bkimage", picture.c_str());
        userHead_->SetAttribute(L"fixedimage",
                                (install + L"skin\\Image\\ic_popup_setting_portrait.png").c_str());
    }
    if (domain_ != nullptr && getUserConfigValue<int>(L"SETTINGS", L"DomainLoginOnOff", 0) == 1)
        domain_->SetVisible(false);
    if (mobile_ != nullptr) mobile_->SetText(zplat::utf8ToWide(user.mobile).c_str());
    if (getUserConfigValue<int>(L"SETTINGS", L"PhoneOnOff", 1) == 0) {
        if (mobile_ != nullptr) mobile_->SetVisible(false);
        if (mobileTitle_ != nullptr) mobileTitle_->SetVisible(false);
    }
    // With the account shown, an empty login name is replaced by the "no account" text in
    // brackets. Any value other than 1 hides both the account and its title.
    if (getUserConfigValue<int>(L"SETTINGS", L"AccountOnOff", 1) == 1) {
        std::wstring loginName = zplat::utf8ToWide(user.loginName);
        if (loginName.empty())
            loginName = L"( " + processLanguage().getCommonText(L"comment_no_account") + L" )";
        if (account_ != nullptr) {
            account_->SetText(loginName.c_str());
            account_->SetVisible(true);
        }
        setVisible(m_PaintManager, L"settingFrame_userInfo_changeaccount", false);
        if (accountTitle_ != nullptr) accountTitle_->SetVisible(true);
    } else {
        if (account_ != nullptr) account_->SetVisible(false);
        if (accountTitle_ != nullptr) accountTitle_->SetVisible(false);
    }
    if (email_ != nullptr) email_->SetText(zplat::utf8ToWide(user.email).c_str());
    // State 3 offers binding an address, state 2 verifying or changing it, and other states
    // changing it, except for an enterprise manager. A missing user manager counts as not being
    // one. Nothing is hidden here, so the rows not named keep the visibility the skin gave them.
    if (user.emailState == 3) {
        setVisible(m_PaintManager, L"settingFrame_userInfo_bindingeamile_layout", true);
        setVisible(m_PaintManager, L"settingFrame_userInfo_bindingemail", true);
    } else if (user.emailState == 2) {
        setVisible(m_PaintManager, L"settingFrame_userInfo_verifyemail_layout", true);
        setVisible(m_PaintManager, L"settingFrame_userInfo_changeemail", true);
    } else if (info == nullptr || info->getRole() != L"ENTERPRISE_MANAGER") {
        setVisible(m_PaintManager, L"settingFrame_userInfo_changeemail", true);
    }
    for (const wchar_t* name : {L"settingFrame_userInfo_DataLine", L"settingFrame_userInfo_btnDataCentre",
                                L"settingFrame_userInfo_dataContext"})
        setVisible(m_PaintManager, name, false);
}

// ---- the transfer tab ----

void CSettingFrame::loadTransferSettings() {
    // Freshly loaded values hold no change to save. checkLeavePage also comes through here when
    // the user discards the edits.
    setOkEnabled(false);
    int threads = getUserConfigValue<int>(L"TRANSTASK", L"MaxAsyncTransThread", 3);
    // A stored count outside 1 to 5 is shown as 3. The combo's entries count from 0, so 3 threads
    // select entry 2.
    if (threads < 1 || threads > 5) threads = 3;
    if (threadCombo_ != nullptr) {
        threadCombo_->SetInternVisible(true);
        threadCombo_->SelectItem(threads - 1, false);
    }
    struct Limit {
        const wchar_t* key;
        CCheckBoxUI* box;
        CEditUI* edit;
    } limits[] = {{L"MaxUploadSpeed", uploadLimit_, uploadSpeed_},
                  {L"MaxDownloadSpeed", downloadLimit_, downloadSpeed_}};
    for (const Limit& limit : limits) {
        // Bytes become whole KB/s: 51200 gives 50 and a ticked box. A stored 5120 gives 5, which
        // is under the floor, so the box is unticked and the disabled edit shows 10.
        int64_t kilobytes = getUserConfigValue<int64_t>(L"NETWORK", limit.key, 0) / 1024;
        const bool on = kilobytes >= kSpeedFloor;
        if (!on) kilobytes = kSpeedFloor;
        if (limit.box != nullptr) limit.box->SetCheck(on, false);
        if (limit.edit != nullptr) {
            limit.edit->SetNumberOnly(true);
            limit.edit->SetEnabled(on);
            limit.edit->SetText(std::to_wstring(kilobytes).c_str());
        }
    }
    const std::wstring folder = getUserConfigValue<std::wstring>(L"SETTINGS", L"DownloadPath", L"");
    // There is no separate stored switch for the fixed folder: an empty DownloadPath means it is
    // off. transferSettingsChanged and saveDownloadFolder follow the same rule.
    const bool fixed = !folder.empty();
    if (fixedFolder_ != nullptr) fixedFolder_->SetCheck(fixed, false);
    if (chooseFolder_ != nullptr) chooseFolder_->SetEnabled(fixed);
    if (folderEdit_ != nullptr) {
        folderEdit_->SetEnabled(fixed);
        folderEdit_->resetSearchText();
        folderEdit_->setSearchText(folder);
    }
}

std::wstring CSettingFrame::typedDownloadFolder() const {
    std::wstring folder =
        folderEdit_ != nullptr ? std::wstring(folderEdit_->GetText().GetData()) : std::wstring();
    while (!folder.empty() && (folder.back() == L' ' || folder.back() == L'\\')) folder.pop_back();
    return folder;
}

// Returns the key of the message to show, or an empty text when the folder may be used. Whether
// the folder exists is not asked here; saveDownloadFolder does that.
std::wstring CSettingFrame::folderProblem(const std::wstring& folder) {
    // A true result refuses the path. The backslash goes back on because typedDownloadFolder has
    // cut it, so a drive root is checked as "D:\" and not as "D:".
    if (checkLocalDrivePath(folder + L"\\")) return L"msg_setsyncdir_invalidpath";
    if (containsAnyChar(folder, kForbiddenFolderCharacters)) return L"msg_setsyncdir_invalidchar";
    return std::wstring();
}

// Reads the number shown in the combo, not the entry's position, so the texts in the skin must be
// plain numbers. Without the combo the result is 0.
int CSettingFrame::comboNumber() const {
    return threadCombo_ != nullptr ? wstringToInt(threadCombo_->GetText().GetData()) : 0;
}

int CSettingFrame::editNumber(CControlUI* edit) {
    return edit != nullptr ? wstringToInt(edit->GetText().GetData()) : 0;
}

// Compares the controls with the stored configuration and answers at the first difference. It sets
// restart to true but does not clear it, so callers pass it in as false.
bool CSettingFrame::transferSettingsChanged(bool& restart) {
    const std::wstring stored = getUserConfigValue<std::wstring>(L"SETTINGS", L"DownloadPath", L"");
    const std::wstring typed = typedDownloadFolder();
    // The tick box is compared with whether a path is stored at all. The paths are compared
    // without regard to case, so "d:\data" typed over "D:\Data" is no change.
    if (isChecked(fixedFolder_) != !stored.empty() || CDuiString(typed.c_str()).CompareNoCase(stored.c_str()) != 0) {
        // A side effect for onCloseRequest, which sets closeAfter_ before it calls this: a changed
        // folder that is empty or refused clears the flag and keeps the window open.
        if (typed.empty() || !folderProblem(typed).empty()) closeAfter_ = false;
        return true;
    }
    const int threads = getUserConfigValue<int>(L"TRANSTASK", L"MaxAsyncTransThread", 3);
    // A stored count of 0 is not compared with the combo, so it does not count as a change by
    // itself.
    if (threads != 0 && threads != comboNumber()) {
        restart = true;
        return true;
    }
    const int64_t upload = getUserConfigValue<int64_t>(L"NETWORK", L"MaxUploadSpeed", 0) / 1024;
    const int64_t download = getUserConfigValue<int64_t>(L"NETWORK", L"MaxDownloadSpeed", 0) / 1024;
    // The numbers count only while their box is ticked. An unticked limit is stored as 0 but its
    // edit shows the floor of 10, and comparing the two would report a change nobody made.
    if (isChecked(uploadLimit_) != (upload != 0) || isChecked(downloadLimit_) != (download != 0) ||
        (isChecked(uploadLimit_) && editNumber(uploadSpeed_) != upload) ||
        (isChecked(downloadLimit_) && editNumber(downloadSpeed_) != download)) {
        restart = true;
        return true;
    }
    return false;
}

// ---- reactions ----

void CSettingFrame::setOkEnabled(bool enabled) {
    if (okButton_ != nullptr) okButton_->SetEnabled(enabled);
}

// Sees each notification before the base class does, corrects fields that lose the focus and
// enables the OK button after an edit.
void CSettingFrame::Notify(TNotifyUI& msg) {
    const CDuiString name = msg.pSender != nullptr ? msg.pSender->GetName() : CDuiString();
    if (msg.sType == DUI_MSGTYPE_KILLFOCUS && msg.pSender != nullptr) {
        // The floor is applied when the field is left, not while typing; otherwise the "5" on the
        // way to "50" would at once turn into 10.
        if (msg.pSender == uploadSpeed_ || msg.pSender == downloadSpeed_) {
            keepSpeedFloor(msg.pSender);
        } else if ((msg.pSender == backupHour_ || msg.pSender == backupMinute_) &&
                   msg.pSender->GetText().IsEmpty()) {
            msg.pSender->SetText(L"0");
        }
    } else if (msg.sType == DUI_MSGTYPE_TEXTCHANGED) {
        // Any edit field that reports changed text enables the button, without a look at whether
        // the value differs from the stored one; OnClick makes that comparison.
        setOkEnabled(true);
    } else if (msg.sType == DUI_MSGTYPE_ITEMSELECT && name == L"settingFrame_transfer_combo" &&
               windowReady_) {
        setOkEnabled(true);
    }
    WindowImplBase::Notify(msg);
}

// Handles two kinds of sender. The options on the left switch the page and return early; the tick
// boxes adjust the controls that depend on them and go on to the last line, which enables the OK
// button. Other names return before it.
void CSettingFrame::OnSelectChanged(TNotifyUI& msg) {
    if (tab_ == nullptr || msg.pSender == nullptr) return;
    const CDuiString name = msg.pSender->GetName();
    if (name == L"leftRegion_userInfo") {
        // Must come before SelectItem: checkLeavePage finds the page being left by asking the tab
        // for its current one.
        checkLeavePage();
        tab_->SelectItem(kTabUserInfo);
        if (okButton_ != nullptr) okButton_->SetVisible(false);
        if (cancelButton_ != nullptr) cancelButton_->SetVisible(false);
        return;
    }
    if (name == L"leftRegion_transfer_Setting" || name == L"leftRegion_advanced_Setting") {
        checkLeavePage();
        // The page being left has had its question by now, and the new page starts with nothing to
        // save.
        setOkEnabled(false);
        tab_->SelectItem(name == L"leftRegion_transfer_Setting" ? kTabTransfer : kTabAdvanced);
        if (okButton_ != nullptr) okButton_->SetVisible(true);
        if (cancelButton_ != nullptr) cancelButton_->SetVisible(true);
        return;
    }
    const bool fixed = isChecked(fixedFolder_);
    if (name == L"settingFrame_transfer_usedownload") {
        if (folderEdit_ != nullptr) folderEdit_->SetEnabled(fixed);
        if (chooseFolder_ != nullptr) chooseFolder_->SetEnabled(fixed);
    } else if (name == L"settingFrame_transfer_UploadPlace") {
        if (uploadSpeed_ != nullptr) uploadSpeed_->SetEnabled(isChecked(uploadLimit_));
    } else if (name == L"settingFrame_transfer_DownPlace") {
        if (downloadSpeed_ != nullptr) downloadSpeed_->SetEnabled(isChecked(downloadLimit_));
    } else if (name == L"settingFrame_transfer_Option_Autodir") {
        if (chooseFolder_ != nullptr) chooseFolder_->SetEnabled(fixed);
        if (folderEdit_ != nullptr) {
            folderEdit_->SetEnabled(fixed);
            // Unticking clears the text as well, which matches the stored form, where an empty
            // path means no fixed folder.
            if (fixed) {
                folderEdit_->SetFocus();
            } else {
                folderEdit_->setSearchText(L"");
            }
        }
    } else if (name == L"settingFrame_advanced_autologin") {
        // Automatic sign-in needs the remembered password, so ticking it ticks the other box, and
        // unticking the password below unticks automatic sign-in. That rules out the pair
        // "automatic without password".
        if (isChecked(autoLogin_) && rememberPassword_ != nullptr) rememberPassword_->SetCheck(true, false);
    } else if (name == L"settingFrame_advanced_rempsw") {
        if (!isChecked(rememberPassword_) && autoLogin_ != nullptr) autoLogin_->SetCheck(false, false);
    } else if (name == L"settingFrame_advanced_AutoBackup") {
        if (backupHour_ != nullptr) backupHour_->SetEnabled(isChecked(autoBackup_));
        if (backupMinute_ != nullptr) backupMinute_->SetEnabled(isChecked(autoBackup_));
    } else if (name != L"settingFrame_advanced_AutoRun" &&
               name != L"settingFrame_advanced_SystemNotification" &&
               name != L"settingFrame_advanced_ResourceNotification" &&
               name != L"settingFrame_advanced_autologin_domain") {
        return;
    }
    if (windowReady_) setOkEnabled(true);
}

// The answer comes back through a static member of NoticeFrame. It is reset first, so a notice
// closed without an answer, or a missing notice manager, counts as no. Reading it straight after
// the call requires showNotice to return after the user has answered.
bool CSettingFrame::confirm(const std::wstring& textKey, bool restartButton) {
    NoticeFrame::answer_ = false;
    if (noticeMgr_ == nullptr) return false;
    noticeMgr_->showNotice(1, 2, 1, false, restartButton, false, L"msg_setting_savetile", textKey);
    return NoticeFrame::answer_;
}

// Asks about unsaved edits on the current page, if it is the transfer or the advanced one. Yes
// saves the settings of both pages; no loads the stored values back over the edits of the page
// being left.
void CSettingFrame::checkLeavePage() {
    if (tab_ == nullptr) return;
    const int current = tab_->GetCurSel();
    bool restart = false;
    if (current == kTabAdvanced && advancedSettingsChanged()) {
        if (confirm(L"msg_setting_change_page_issave")) {
            saveSettings();
        } else {
            loadAdvancedSettings();
        }
    } else if (current == kTabTransfer && transferSettingsChanged(restart)) {
        if (confirm(L"msg_setting_change_page_issave")) {
            saveSettings();
            // Remembered until the window is closed, when onCloseRequest asks about the restart.
            // It is not reset in between, so a later save without such a change does not lose it.
            if (restart) restartNeeded_ = true;
        } else {
            loadTransferSettings();
        }
    }
}

void CSettingFrame::OnClick(TNotifyUI& msg) {
    if (msg.pSender == nullptr) return;
    const CDuiString name = msg.pSender->GetName();
    if (name.CompareNoCase(L"settingFrame_btnCancel") == 0 || name.CompareNoCase(L"settingFrame_btnClose") == 0) {
        // Cancel and the close button take the same way, so both ask about unsaved edits first.
        onCloseRequest();
        return;
    }
    if (name == L"settingFrame_btnOk") {
        bool restart = false;
        // The advanced page is compared only when the transfer page shows no change. That is
        // enough, because saveSettings writes both pages whichever of them differed.
        if (transferSettingsChanged(restart) || advancedSettingsChanged()) {
            saveSettings();
            if (restart) restartNeeded_ = true;
        }
        setOkEnabled(false);
        return;
    }
    if (name == L"btn_collectLog") {
        // Close posts the window's close message and does not destroy the object at once, so the
        // members can still be used for the notification below.
        Close(0);
        if (userContext_ != nullptr) {
            if (NotifyMgr* notify = userContext_->getNotifyMgr())
                notify->notify(NotifyMsg(kNotifyCollectLogs, L"", L"", L"", L"", L"", L"", L"", L""));
        }
        return;
    }
    for (const wchar_t* button : kAccountButtons) {
        if (name != button) continue;
        // The manager adds the one-time key itself; the address here carries none, and none is logged.
        if (userContext_ == nullptr || userContext_->getUserInfoMgr() == nullptr) return;
        ConfigureMgr* configure = userContext_->getConfigureMgr();
        const std::wstring root = configure != nullptr && configure->getConfigure() != nullptr
                                      ? serverPageRoot(*configure->getConfigure())
                                      : std::wstring();
        userContext_->getUserInfoMgr()->OpenIE(root + L"loginFree?", 3);
        return;
    }
    if (name == L"settingFrame_transfer_btnSelDir") {
        // Empty stands for a cancelled chooser and also for one that is already open; in both
        // cases the typed folder stays as it is.
        const std::wstring chosen = chooseDownloadFolder();
        if (!chosen.empty()) {
            if (folderEdit_ != nullptr) folderEdit_->setSearchText(chosen);
            setOkEnabled(true);
        }
    }
}

LRESULT CSettingFrame::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    // Windows uses the low four bits of this value itself, so they are masked off before the
    // comparison: 0xF063 becomes 0xF060, which is SC_CLOSE.
    if ((wParam & 0xFFF0) == SC_CLOSE) {
        Close(1);
        bHandled = TRUE;
        return 0;
    }
    return WindowImplBase::OnSysCommand(uMsg, wParam, lParam, bHandled);
}

std::wstring CSettingFrame::chooseDownloadFolder() {
    // The chooser runs its own message loop, so the button can be clicked again while it is open.
    // The flag turns such a second call into an empty result.
    if (chooserOpen_) return std::wstring();
    chooserOpen_ = true;
    // The shell's chooser objects need COM on the thread; a thread that has it already keeps it.
    const HRESULT com = CoInitialize(nullptr);
    ShellFileDialogParam param;
    param.mode = 2;
    param.owner = GetHWND();
    param.title = processLanguage().getCommonText(L"comment_download_title");
    std::vector<std::wstring> paths;
    bool chosen = false;
    {
        // The inner block destroys the chooser before COM is released; its shell objects must not
        // outlive COM on this thread.
        ShellCommonFileDialog chooser(&param);
        chosen = chooser.show(paths);
    }
    // Each successful CoInitialize needs its own release, and that includes S_FALSE, when COM was
    // already there. A failed call, as on a thread set up for another COM model, must not be
    // matched by one.
    if (SUCCEEDED(com)) CoUninitialize();
    chooserOpen_ = false;
    return chosen && paths.size() == 1 ? paths.front() : std::wstring();
}

// First offers to save the edits, then offers the restart, and closes at the end if nothing has
// cleared closeAfter_. The flag must be set before the comparison, because transferSettingsChanged
// may clear it.
void CSettingFrame::onCloseRequest() {
    closeAfter_ = true;
    bool restart = false;
    if (transferSettingsChanged(restart) || advancedSettingsChanged()) {
        if (confirm(L"msg_setting_change_page_issave")) {
            saveSettings();
            if (restart) restartNeeded_ = true;
        }
    }
    // The need for a restart may come from a save made earlier, on a page change or with the OK
    // button, so it is asked for even when nothing is unsaved now.
    if (restartNeeded_ && confirm(L"msg_setting_restart", true)) {
        // Stored before the quit is posted, so the value is in place when the message loop ends.
        // The quit carries 0, and runApplication then returns 0.
        setUserInfoConfig(L"IsLogOut", static_cast<int64_t>(2));
        PostQuitMessage(0);
    }
    if (closeAfter_) Close(1);
}

// ---- the save ----

bool CSettingFrame::saveDownloadFolder() {
    // The empty path is itself the stored "off", so whatever is left in the edit is ignored here.
    if (!isChecked(fixedFolder_)) {
        setUserConfigValue(L"SETTINGS", L"DownloadPath", std::wstring());
        return true;
    }
    const std::wstring folder = typedDownloadFolder();
    std::wstring problem = folderProblem(folder);
    // Existence is checked only for a path that passed the rules. If the user declines to create
    // the folder, the focus returns to the edit and the stored path stays unchanged.
    if (problem.empty() && !isPathExist(folder)) {
        if (!confirm(L"msg_notcdir_is_create")) {
            if (folderEdit_ != nullptr) folderEdit_->SetFocus();
            return false;
        }
        if (createDirectories(folder) != 0) problem = L"msg_dowloadecdir_create_failed";
    }
    // Shared by a refused path and a folder that could not be created. Returning false makes
    // saveSettings stop before it writes anything.
    if (!problem.empty()) {
        if (noticeMgr_ != nullptr)
            noticeMgr_->showNotice(0, 3, 1, false, false, false, L"msg_setting_savetile", problem);
        if (folderEdit_ != nullptr) folderEdit_->SetFocus();
        return false;
    }
    setUserConfigValue(L"SETTINGS", L"DownloadPath", folder);
    return true;
}

// The two steps that can refuse, the backup time and the download folder, come before the other
// writes, so a refused save leaves the stored settings as they were. New checks belong up here
// too.
bool CSettingFrame::saveSettings() {
    if (!isBackupTimeValid()) {
        if (noticeMgr_ != nullptr)
            noticeMgr_->showNotice(0, 4, 1, false, false, false, L"msg_warning_title",
                                   L"msg_setting_daytime_invalid");
        return false;
    }
    if (!saveDownloadFolder()) return false;
    const int threads = comboNumber();
    // Both keys get the combo's number; this window reads back only MaxAsyncTransThread.
    setUserConfigValue(L"TRANSTASK", L"MaxAsyncTransTask", threads);
    setUserConfigValue(L"TRANSTASK", L"MaxAsyncTransThread", threads);
    const bool upload = isChecked(uploadLimit_);
    const bool download = isChecked(downloadLimit_);
    setUserConfigValue(L"NETWORK", L"UseSpeedLimit",
                       downloadLimit_ != nullptr && (upload || download) ? 1 : 0);
    // KB/s go back to bytes, and 0 means no limit. The cast comes before the multiplication
    // because an int would overflow: 3000000 * 1024 is 3072000000, above the int limit of
    // 2147483647.
    setUserConfigValue(L"NETWORK", L"MaxUploadSpeed",
                       upload ? static_cast<int64_t>(editNumber(uploadSpeed_)) * 1024 : 0);
    setUserConfigValue(L"NETWORK", L"MaxDownloadSpeed",
                       download ? static_cast<int64_t>(editNumber(downloadSpeed_)) * 1024 : 0);
    saveAdvancedSettings();
    // Comes after all the writes above, so that the manager's load finds the new values and not a
    // half-saved set.
    if (userContext_ != nullptr && userContext_->getConfigureMgr() != nullptr)
        userContext_->getConfigureMgr()->load();
    return true;
}

}  // namespace Vessa
