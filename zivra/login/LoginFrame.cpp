/*
 * Carries a sign-in from start to end. login() tries a silent sign-in if the stored IsLogOut
 * reason allows it, and otherwise opens the login window and blocks in its modal loop. InitWindow
 * looks up the controls and fills them from the stored settings; their notifications then lead to
 * onLogin or, through logout() and exitForRelogin(), to a quit request that ends the loop.
 * loginSucceeded_ takes the outcome back to login(). The IsLogOut and PassWord entries outlive the
 * run and tell the next start what to do.
 */
#include "zivra/login/LoginFrame.h"

#include "cloudwire/model/Configure.h"
#include "common/foundation/Utility.h"
#include "common/session/ConfigureMgr.h"
#include "common/session/ServerPages.h"
#include "common/session/UserContext.h"
#include "common/session/UserInfoMgr.h"
#include "hostprobe/CCHostprobeMgr.h"
#include "platform/ini/Ini.h"
#include "platform/registry/Registry.h"
#include "zivra/controls/DialogBuilderCallbackImpl.h"
#include "zivra/controls/InputControls.h"
#include "zivra/controls/NoticeMgr.h"
#include "zivra/login/LoginWindowParts.h"
#include "zivra/ui_kit/InstallPath.h"
#include "zivra/ui_kit/LanguageHelper.h"
#include "zivra/ui_kit/RegistryAccess.h"
#include "zivra/ui_kit/UserConfig.h"

namespace Vessa {

using namespace DuiLib;
using namespace loginparts;

// Set by the two signedIn methods and cleared by logout() and exitForRelogin(). login() returns
// it, whichever path was taken.
bool LoginFrame::loginSucceeded_ = false;
// Kept in step with checkTarget by showTwoFactorStep, and read by sendCheckCode to pick the
// parameter the target goes into.
bool LoginFrame::checkTargetIsMobile_ = false;

namespace {

constexpr DWORD kWindowStyle = 0x96C80000;
constexpr DWORD kWindowExStyle = 0x60000;
constexpr UINT kAutoLoginDelay = 500;
constexpr WPARAM kCaptionMaximize = 0xF032;
constexpr DWORD kBlack = 0xFF000000;
constexpr DWORD kGrey = 0xFF999999;
constexpr DWORD kBrowserEmulation = 11000;
constexpr int kWindowIcon = 127;

// The password this run signed in with silently, kept for a restart when it is not remembered.
std::wstring& sessionPassword() {
    static std::wstring password;
    return password;
}

// A notification without a sender matches no name, so the handlers that use this need no null
// check of their own.
bool isName(const TNotifyUI& msg, const wchar_t* name) {
    return msg.pSender != nullptr && msg.pSender->GetName() == name;
}

// The registry value read as a number; -1 when it cannot be read.
long long settingNumber(const wchar_t* name) {
    // The return type is wider than DWORD, so the largest value, 4294967295, still differs from
    // the -1 that stands for a failed read.
    DWORD value = 0;
    if (readRegistryDword(HKEY_CURRENT_USER, kSettingKey, name, value) != ERROR_SUCCESS) return -1;
    return value;
}

// The PassWord entry is stored in protected form, so it has to pass through here before it can be
// shown or used for a sign-in.
std::wstring rememberedPassword() {
    return unprotectPassword(getUserInfoConfig<std::wstring>(L"PassWord", L""));
}

void deleteStoredPassword() {
    const std::wstring path = getUserConfigPath();
    // A null value makes WritePrivateProfileStringW remove the key itself instead of storing an
    // empty entry.
    if (!path.empty()) WritePrivateProfileStringW(L"USERINFO", L"PassWord", nullptr, path.c_str());
}

void writeBrowserEmulation() {
    CCHostprobeMgr* probe = CCHostprobeMgr::getInstance();
    // The key depends on whether the process runs under WOW64. Without a probe the plain key is
    // used.
    const bool wow64 = probe != nullptr && probe->GetOperatingHostprobe().isWow64;
    const std::wstring key =
        wow64 ? L"SOFTWARE\\Wow6432Node\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\"
                L"FEATURE_BROWSER_EMULATION"
              : L"SOFTWARE\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\"
                L"FEATURE_BROWSER_EMULATION";
    writeRegistryValue(key, L"zivra.exe", kBrowserEmulation);
}

// Maps the enabled kinds of sign-in name to the hint for the name field. Accounts enabled, phones
// disabled and mail enabled gives comment_login_account1. With nothing enabled the result is the
// same key as for phones alone.
const wchar_t* userNameHintKey(const SystemConfigInfo& config) {
    const bool account = config.isAccountOpen == 1;
    const bool phone = config.isMobileOpen != 0;
    const bool mail = config.isMailOpen != 0;
    if (account && !phone) return mail ? L"comment_login_account1" : L"comment_login_account6";
    if (account) return mail ? L"comment_login_account" : L"comment_login_account4";
    if (phone) return mail ? L"comment_login_account3" : L"comment_login_account7";
    return mail ? L"comment_login_account2" : L"comment_login_account7";
}

SystemConfigInfo fetchSystemConfig(UserContext* context) {
    SystemConfigInfo config;
    UserInfoMgr* account = context != nullptr ? context->getUserInfoMgr() : nullptr;
    // A failed call may have filled part of the structure, so it is replaced as a whole and
    // callers see either the server's answer or the defaults.
    if (account == nullptr || account->getSystemConfig(config) != 0) config = SystemConfigInfo();
    return config;
}

// What was typed over a text: after the change the caret stands at the end of the typed part,
// and what lies after the caret, or before the typed part in common with the old text, is left
// of the old text. Only the caret tells a key that equals the old text's last character from a
// remnant of it, so without one nothing counts as typed.
std::wstring typedOver(const std::wstring& before, const std::wstring& after, size_t caret) {
    // A caret that could not be read arrives as 4294967295, which is past the end of the text, so
    // the result is empty.
    if (caret > after.size()) return std::wstring();
    // The characters after the caret are the unchanged tail. "abc" turned into "abXc" with the
    // caret at 3 keeps one character, "c", and yields "X".
    const size_t kept = after.size() - caret;
    // Skips the common beginning but stops short of the kept tail. For "aa" turned into "aaa" with
    // the caret at 2, kept is 1 and start stops at 1, which yields "a". Without the bound start
    // would reach 2 and the typed key would be lost.
    size_t start = 0;
    while (start < caret && start + kept < before.size() && before[start] == after[start]) ++start;
    return after.substr(start, caret - start);
}

// The single login object, created by the first getInstance call. The window passed in later calls
// is ignored.
LoginFrame* theInstance = nullptr;

}  // namespace

std::wstring loginparts::serverPageRoot(UserContext* context) {
    ConfigureMgr* configure = context != nullptr ? context->getConfigureMgr() : nullptr;
    // The leading :: selects the global function that takes the configuration; inside this body
    // the plain name would find this function first.
    return configure != nullptr ? ::serverPageRoot(*configure->getConfigure()) : std::wstring();
}

// Decides whether the stored password survives the end of the run. A remembered one stays. For a
// restart after a settings or language change it also stays, or is written again from
// sessionPassword(), so that login() can sign in silently. In the remaining cases it is deleted.
void forgetUnrememberedPassword() {
    if (getUserInfoConfig<int64_t>(L"RemPassWord", 0) == 1) return;
    const int64_t reason = getUserInfoConfig<int64_t>(L"IsLogOut", 0);
    if (reason == kLogOutSettingsRestart || reason == kLogOutLanguageRestart) {
        if (getUserInfoConfig<std::wstring>(L"PassWord", L"").empty() && !sessionPassword().empty())
            setUserInfoConfig(L"PassWord", protectPassword(sessionPassword()));
        return;
    }
    deleteStoredPassword();
}

LoginMgr* LoginMgr::getInstance(HWND mainWindow) {
    if (theInstance == nullptr) theInstance = new LoginFrame(mainWindow);
    return theInstance;
}

DUI_BEGIN_MESSAGE_MAP(LoginFrame, WindowImplBase)
DUI_ON_MSGTYPE(DUI_MSGTYPE_CLICK, LoginFrame::OnClick)
DUI_ON_MSGTYPE(DUI_MSGTYPE_RETURN, LoginFrame::OnReturn)
DUI_ON_MSGTYPE(DUI_MSGTYPE_SETFOCUS, LoginFrame::OnSetFocus)
DUI_ON_MSGTYPE(DUI_MSGTYPE_KILLFOCUS, LoginFrame::OnKillFocus)
DUI_ON_MSGTYPE(DUI_MSGTYPE_TEXTCHANGED, LoginFrame::OnTextChanged)
DUI_ON_MSGTYPE(L"buttondown", LoginFrame::OnButtonDown)
DUI_END_MESSAGE_MAP()

LoginFrame::LoginFrame(HWND mainWindow) : mainWnd(mainWindow) {}

// Both threads have to be finished before the members go: destroying a std::thread that is still
// joinable ends the program.
LoginFrame::~LoginFrame() {
    delete noticeMgr;
    noticeMgr = nullptr;
    joinWorker();
    if (hintThread.joinable()) hintThread.join();
}

LPCTSTR LoginFrame::GetWindowClassName() const { return L"VessaLoginFrame"; }
CDuiString LoginFrame::GetSkinFolder() { return processLanguage().getSkinFolder().c_str(); }
CDuiString LoginFrame::GetSkinFile() { return L"LoginDialog.xml"; }

CControlUI* LoginFrame::CreateControl(LPCTSTR pstrClass) {
    return DialogBuilderCallbackImpl::getInstance()->CreateControl(pstrClass);
}

HWND LoginFrame::getLoginWnd() { return GetHWND(); }

bool LoginFrame::login(UserContext* context, CPaintManagerUI*) {
    // Without a context or an account there is nothing to sign in with, so the result is false and
    // no window opens.
    if (context == nullptr || context->getUserInfoMgr() == nullptr) {
        loginSucceeded_ = false;
        return false;
    }
    userContext = context;
    UserInfoMgr* account = context->getUserInfoMgr();
    const SystemConfigInfo config = fetchSystemConfig(context);
    setUserConfigValue(L"SETTINGS", L"DomainLoginOnOff", config.isAdDomainLoginOpen);
    // The domain sign-in needs both the server's switch and the user's AutoDomain setting. A
    // setting that cannot be read gives -1 and counts as off.
    const bool domain = config.isAdDomainLoginOpen == 1 && settingNumber(L"AutoDomain") == 1;
    const int64_t reason = getUserInfoConfig<int64_t>(L"IsLogOut", 0);

    bool signedIn = false;
    // After a normal end only the domain sign-in is silent. After a restart the stored name and
    // password serve as well. Any other reason, such as the one exitForRelogin stores, goes
    // straight to the window.
    if (reason == kLogOutNormal && domain) {
        signedIn = account->authenDomain() == 0;
    } else if (reason == kLogOutSettingsRestart || reason == kLogOutLanguageRestart) {
        setUserInfoConfig(L"LoginType", static_cast<int64_t>(0));
        if (domain) {
            signedIn = account->authenDomain() == 0;
        } else {
            const std::wstring name = getUserInfoConfig<std::wstring>(L"UserName", L"");
            const std::wstring password = rememberedPassword();
            signedIn = account->authen(name, password, false) == 0;
            // A password the user did not ask to remember was stored only for this restart.
            if (getUserInfoConfig<int64_t>(L"RemPassWord", 0) != 1) {
                // Kept in memory because the stored copy goes next; forgetUnrememberedPassword can
                // write it again if this run also ends in a restart.
                if (signedIn) sessionPassword() = password;
                // Deleted whether or not the sign-in worked, so a failed restart does not leave
                // the password on disk.
                deleteStoredPassword();
            }
        }
    }
    if (signedIn) {
        signedInSilently();
    } else {
        // Returns only when the modal loop has ended. Its own result is not needed, since
        // loginSucceeded_ tells whether the user got in.
        showLoginWindow();
        // A worker still signing in when the loop ended (a cancel, a quit) posts to no window;
        // it never outlives the login.
        joinWorker();
    }

    if (loginSucceeded_) {
        if (GetHWND() != nullptr && IsWindow(GetHWND())) Close(1);
        // The reason is used up by a successful sign-in. Left in place, a restart reason would
        // make the next ordinary start try the stored password. After a failure it stays as it
        // was.
        setUserInfoConfig(L"IsLogOut", static_cast<int64_t>(kLogOutNormal));
    }
    return loginSucceeded_;
}

namespace {

// The whole id: a 32-bit cut would name another user's folder.
void writeSignedInUser(UserInfoMgr* account) {
    writeRegistryValue(kSettingKey, L"UserID", std::to_wstring(account->getCloudUserId()));
    writeBrowserEmulation();
}

void fetchCompanyDetails(UserInfoMgr* account) {
    const std::wstring logoFolder = getLocalAppDataPath() + L"\\Zivra\\Companylogo";
    // The folder has to exist before the logo is written into it. The results of these calls are
    // not looked at, so a missing logo does not undo the sign-in.
    createOwnerOnlyDirectories(logoFolder);
    account->getCompanyLogo(logoFolder + L"\\ic_top_logo_self.png");
    account->getOnlineEditFileType();
}

}  // namespace

// The path without a window: no option boxes were shown, so the stored RemPassWord and AutoLogin
// choices stay as they are.
void LoginFrame::signedInSilently() {
    UserInfoMgr* account = userContext->getUserInfoMgr();
    fetchCompanyDetails(account);
    writeSignedInUser(account);
    loginSucceeded_ = true;
}

void LoginFrame::signedInThroughWindow() {
    UserInfoMgr* account = userContext->getUserInfoMgr();
    writeSignedInUser(account);
    // An option missing from the skin is stored as 0, the same as one that is not ticked.
    setUserInfoConfig(L"RemPassWord", static_cast<int64_t>(optRemPsw != nullptr && optRemPsw->IsSelected()));
    setUserInfoConfig(L"AutoLogin",
                      static_cast<int64_t>(optAutoLogin != nullptr && optAutoLogin->IsSelected()));
    loginSucceeded_ = true;
    fetchCompanyDetails(account);
    // Runs after the authentication, which has already stored the password; applied earlier, the
    // rule would have nothing to delete.
    applyStoredPasswordRule();
}

void LoginFrame::applyStoredPasswordRule() {
    // The sign-in stored what it was given; a code serves once and is no password, and a password
    // the user did not ask to remember lasts only as long as the run (and a restart it asks for).
    if (loginKind_ == LoginKind::Code) {
        // Also forgets a password from an earlier sign-in of this run, so that a later restart
        // cannot use it after a sign-in by code.
        sessionPassword().clear();
        deleteStoredPassword();
    } else if (optRemPsw == nullptr || !optRemPsw->IsSelected()) {
        // Only a sign-in by password refreshes the session copy. Another kind leaves it unchanged,
        // while the stored entry is deleted either way.
        if (loginKind_ == LoginKind::Password) sessionPassword() = password.GetData();
        deleteStoredPassword();
    }
}

bool LoginFrame::showLoginWindow() {
    const int64_t reason = getUserInfoConfig<int64_t>(L"IsLogOut", 0);
    // An existing window is used again; otherwise Create builds one, and InitWindow fills the
    // control pointers that the lines below read.
    if (GetHWND() == nullptr || !IsWindow(GetHWND())) {
        const std::wstring title = processLanguage().getWindowName(L"windowname_login_key");
        if (Create(nullptr, title.c_str(), kWindowStyle, kWindowExStyle, 0, 0, 0, 0) == nullptr) return false;
    }
    CenterWindow();
    // The automatic sign-in runs only after a normal end. After a forced new sign-in, for
    // instance, the user has to press the button. The timer message is handled once ShowModal runs
    // the loop.
    if (optAutoLogin != nullptr && optAutoLogin->IsSelected() && reason == kLogOutNormal)
        SetTimer(GetHWND(), kAutoLoginTimer, kAutoLoginDelay, nullptr);
    ShowModal();
    return true;
}

// Stores why the run ends, for the next login() to read, and asks the message loop to quit. The
// exit code is 1 for a normal end and 0 for the other reasons.
void LoginFrame::logout(int value) {
    loginSucceeded_ = false;
    setUserInfoConfig(L"IsLogOut", static_cast<int64_t>(value));
    PostQuitMessage(value == kLogOutNormal ? 1 : 0);
}

// Like logout(), but with the reason that makes the next start show the window without a silent
// attempt. DeclareFrame calls this too when the declaration is not accepted.
void LoginFrame::exitForRelogin() {
    loginSucceeded_ = false;
    setUserInfoConfig(L"IsLogOut", static_cast<int64_t>(kLogOutRelogin));
    PostQuitMessage(0);
}

// Looks the controls up by their names in the skin. A missing control, or one of another class
// than the cast asks for, becomes null, which is why the rest of the class tests the pointers
// before using them.
void LoginFrame::findControls() {
    CPaintManagerUI& pm = m_PaintManager;
    auto find = [&pm](const wchar_t* name) { return pm.FindControl(name); };
    editUserName = dynamic_cast<CEditUI*>(find(L"edit_username"));
    editPasswordNotice = dynamic_cast<CEditUI*>(find(L"edit_passwordnotice"));
    editPassword = dynamic_cast<CSearchTxtUI*>(find(L"edit_password"));
    layoutShowPassword = find(L"layout_show_password");
    showPassword = find(L"show_password");
    optRemPsw = dynamic_cast<COptionUI*>(find(L"opt_rempsw"));
    optAutoLogin = dynamic_cast<COptionUI*>(find(L"opt_autologin"));
    btnLogin = find(L"btn_login");
    btnCancel = find(L"btn_cancel");
    btnForgetPwd = find(L"btn_forgetpwd");
    editPhoneNum = dynamic_cast<CEditUI*>(find(L"edit_phonenum"));
    editMsgNotice = find(L"edit_msgnotice");
    editMsg = dynamic_cast<CEditUI*>(find(L"edit_msg"));
    btnMsgGet = find(L"btn_msg_get");
    btnPwdSelect = find(L"btn_pwd_select");
    btnMsgSelect = find(L"btn_msg_select");
    btnQrSelect = find(L"btn_qr_select");
    controlLinePwd = find(L"control_line_pwd");
    controlLineMsg = find(L"control_line_msg");
    controlLineQr = find(L"control_line_qr");
    btnMsgLayout = find(L"btn_msg_Layout");
    layoutPwdLogin = find(L"layout_pwd_login");
    layoutMsgLogin = find(L"layout_msg_login");
    layoutQrLogin = find(L"layout_qr_login");
    layoutSelectInfo = find(L"layout_select_info");
    layoutLoginButton = find(L"layout_login_button");
    layoutPwdNomal = find(L"layout_pwd_nomal");
    layoutMsgCheck = find(L"layout_msg_check");
    editNoticeCheck = find(L"edit_notice_check");
    editMsgCheck = dynamic_cast<CEditUI*>(find(L"edit_msg_check"));
    btnMsgCheck = find(L"btn_msg_check");
    showAccounts = find(L"show_accounts");
    btnChange = find(L"btn_change");
    btnChangeAgain = find(L"btn_change");
    controlQrImg = find(L"control_qr_img");
    layoutQrConfirm = find(L"layout_qr_confirm");
    layoutQrRefresh = find(L"layout_qr_refresh");
}

void LoginFrame::InitWindow() {
    findControls();
    // Read before any countdown can replace the caption. Both code buttons get this text back when
    // their countdown ends.
    if (btnMsgGet != nullptr) codeButtonText = textOf(btnMsgGet);
    SetIcon(kWindowIcon);

    const SystemConfigInfo config = fetchSystemConfig(userContext);
    setUserConfigValue(L"SETTINGS", L"PhoneOnOff", config.isMobileOpen);
    setUserConfigValue(L"SETTINGS", L"AccountOnOff", config.isAccountOpen);
    setUserConfigValue(L"SETTINGS", L"MailOnOff", config.isMailOpen);
    if (config.isMobileOpen == 0) show(btnMsgLayout, false);
    userNameHint = processLanguage().getCommonText(userNameHintKey(config));
    // These hints are the skin's own texts, read before anything is typed. The focus handlers
    // later compare the fields with them, so they have to be taken here.
    passwordHint = textOf(editPasswordNotice);
    phoneHint = textOf(editPhoneNum);

    if (editUserName != nullptr) {
        const std::wstring name = getUserInfoConfig<std::wstring>(L"UserName", L"");
        // Without a stored name the hint goes in as real text, and its grey colour is what tells
        // it apart for the user.
        editUserName->SetText(name.empty() ? userNameHint.c_str() : name.c_str());
        editUserName->SetTextColor(name.empty() ? kGrey : kBlack);
    }
    if (editPassword != nullptr) {
        // The edit keeps its placeholder state itself; that state, not the text, says whether a
        // password was given.
        editPassword->placeholder = L"search";
        const bool remember = getUserInfoConfig<int64_t>(L"RemPassWord", 0) == 1;
        const bool autoLogin = getUserInfoConfig<int64_t>(L"AutoLogin", 0) == 1;
        // Has to come before the emptiness test below, which decides which of the two password
        // fields is visible.
        if (remember || autoLogin) setPasswordText(rememberedPassword(), true);
        if (remember && optRemPsw != nullptr) optRemPsw->Selected(true, false);
        if (autoLogin && optAutoLogin != nullptr) optAutoLogin->Selected(true, false);
        const bool hasPassword = !passwordIsEmpty();
        // The notice field and the real password field take turns: one is shown exactly when the
        // other is hidden.
        show(editPasswordNotice, !hasPassword);
        show(layoutShowPassword, hasPassword);
        show(editPassword, hasPassword);
    }
    if (editPhoneNum != nullptr) {
        editPhoneNum->SetMaxChar(11);
        editPhoneNum->SetNumberOnly(true);
    }
    if (editMsgCheck != nullptr) {
        editMsgCheck->SetMaxChar(6);
        editMsgCheck->SetNumberOnly(true);
    }

    // Brings the autostart entry in line with the setting each time the window is set up. The path
    // is quoted because it may contain spaces. An unreadable setting gives -1 and removes the
    // entry.
    if (settingNumber(L"AutoStart") == 1) {
        writeRegistryValue(kRunKey, L"Zivra", L"\"" + getInstallPath() + L"zivra.exe\"");
    } else {
        deleteRegistryValue(kRunKey, L"Zivra");
    }

    show(layoutMsgCheck, false);
    // The login object outlives its window, so InitWindow can run again for a new one. The old
    // notice manager was made for the old handle and is replaced.
    delete noticeMgr;
    noticeMgr = new NoticeMgr(GetHWND(), userContext);
}

// A missing field counts as empty, and so does one that shows its placeholder, because GetText
// alone could not tell that text from a password.
bool LoginFrame::passwordIsEmpty() const {
    return editPassword == nullptr || editPassword->showingPlaceholder || editPassword->GetText().IsEmpty();
}

void LoginFrame::setPasswordText(const std::wstring& text, bool remembered) {
    if (editPassword == nullptr) return;
    // Setting the text raises a change notification. While the flag is set OnTextChanged ignores
    // it and does not take it for the user's typing.
    settingPassword_ = true;
    editPassword->setSearchText(text);
    settingPassword_ = false;
    // An empty text never counts as a remembered password. The flag and the copy change together,
    // so the copy holds text only while the flag is set.
    rememberedPasswordShown_ = remembered && !text.empty();
    rememberedPassword_ = rememberedPasswordShown_ ? text : std::wstring();
    if (rememberedPasswordShown_) editPassword->SetPasswordMode(true);
    show(showPassword, !text.empty());
}

LRESULT LoginFrame::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_SHOWWINDOW) {
        // The window's 32-bit number, as the main window records it: it reaches the window from
        // every process of the user, and "start" and "stop" read the value as a 32-bit number.
        writeRegistryValue(kSettingKey, L"hWnd",
                           std::to_wstring(static_cast<DWORD>(reinterpret_cast<uintptr_t>(GetHWND()))));
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
            // Null buffers ask only whether the value exists. The default of 1 is written just
            // when it is missing, so a choice the user made earlier is kept.
            const LONG read = RegQueryValueExW(key, L"AutoDomain", nullptr, nullptr, nullptr, nullptr);
            RegCloseKey(key);
            if (read != ERROR_SUCCESS) writeRegistryValue(kSettingKey, L"AutoDomain", std::wstring(L"1"));
        }
        return 0;
    }
    // These are the ids that onLoginTimer knows. Other timers go on to the base class.
    if (uMsg == WM_TIMER && (wParam == 1 || (wParam >= 7 && wParam <= 10))) {
        onLoginTimer(wParam);
        return 0;
    }
    // Messages in this range, except 2029, are offered to onLoginMessage first. One that it does
    // not handle falls through to the base class.
    if (uMsg >= kLoginMessageResult && uMsg <= kLoginMessagePasswordLeft && uMsg != 2029 &&
        onLoginMessage(uMsg, wParam, lParam))
        return 0;
    return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

void LoginFrame::OnClick(TNotifyUI& msg) {
    if (msg.pSender == nullptr) return;
    const std::wstring name = msg.pSender->GetName().GetData();
    if (name == L"btn_close") {
        logout(kLogOutNormal);
    } else if (name == L"btn_min") {
        ::SendMessage(GetHWND(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    } else if (name == L"btn_login") {
        onLogin();
    } else if (name == L"btn_cancel") {
        exitForRelogin();
    } else if (name == L"opt_autologin") {
        // The click is reported before the option changes its state, so "not selected" means that
        // it is about to be ticked. Signing in automatically needs a password, so remembering it
        // is ticked too.
        if (optAutoLogin != nullptr && !optAutoLogin->IsSelected() && optRemPsw != nullptr)
            optRemPsw->Selected(true);
    } else if (name == L"opt_rempsw") {
        // The reverse case: the box is still selected but about to be cleared, and the automatic
        // sign-in cannot stay on without a remembered password.
        if (optRemPsw != nullptr && optRemPsw->IsSelected() && optAutoLogin != nullptr)
            optAutoLogin->Selected(false);
    } else if (name == L"btn_forgetpwd") {
        if (userContext != nullptr && userContext->getUserInfoMgr() != nullptr) {
            userContext->getUserInfoMgr()->OpenIE(serverPageRoot(userContext) + L"ForgetPassWord", 1);
        }
    } else if (name == L"btn_pwd_select") {
        showPasswordTab();
    } else if (name == L"btn_msg_select") {
        showCodeTab();
    } else if (name == L"btn_qr_select") {
        showQrTab();
        refreshQrCode();
    } else if (name == L"btn_msg_get") {
        sendLoginCode();
    } else if (name == L"btn_msg_check") {
        sendCheckCode();
    } else if (name == L"btn_qr_refresh") {
        show(layoutQrRefresh, false);
        qrCountdown = 0;
        refreshQrCode();
    } else if (name == L"btn_return_qr") {
        // Both timers stop before a new code is requested, so that a late tick for the old code
        // does not act on the new one.
        KillTimer(GetHWND(), kQrScanTimer);
        KillTimer(GetHWND(), kQrConfirmTimer);
        qrCountdown = 0;
        show(layoutQrConfirm, false);
        refreshQrCode();
    } else if (name == L"btn_change") {
        switchTwoFactorTarget();
    } else if (name == L"show_password") {
        // The click comes when the button is released and masks the password again, after
        // OnButtonDown has shown it.
        if (editPassword != nullptr) editPassword->SetPasswordMode(true);
    }
}

// Besides switching tabs this undoes showTwoFactorStep: the check layout goes, the name field
// comes back, and the login button gets its normal caption and is enabled again.
void LoginFrame::showPasswordTab() {
    show(controlLinePwd, true);
    show(controlLineMsg, false);
    show(controlLineQr, false);
    show(layoutLoginButton, true);
    show(layoutPwdLogin, true);
    show(layoutMsgLogin, false);
    show(layoutQrLogin, false);
    show(btnForgetPwd, true);
    show(layoutPwdNomal, true);
    show(layoutMsgCheck, false);
    show(layoutSelectInfo, true);
    if (btnLogin != nullptr) btnLogin->SetText(processLanguage().getMsgTitle(L"msg_login_msg").c_str());
    show(editUserName, true);
    enable(editUserName);
    enable(editPasswordNotice);
    // An empty password field stays hidden, because the notice field stands in its place.
    show(editPassword, !passwordIsEmpty());
    enable(editPassword);
    enable(btnLogin);
    enable(optRemPsw);
    enable(optAutoLogin);
}

void LoginFrame::showCodeTab() {
    show(controlLinePwd, false);
    show(controlLineMsg, true);
    show(controlLineQr, false);
    show(layoutLoginButton, true);
    show(layoutPwdLogin, false);
    show(layoutMsgLogin, true);
    show(layoutQrLogin, false);
    show(btnForgetPwd, false);
    show(layoutPwdNomal, false);
    show(layoutMsgCheck, false);
    show(layoutSelectInfo, false);
}

void LoginFrame::showQrTab() {
    show(controlLinePwd, false);
    show(controlLineMsg, false);
    show(controlLineQr, true);
    // The QR sign-in needs no button, so the shared login button is hidden here, while the other
    // two tabs show it again.
    show(layoutLoginButton, false);
    show(layoutPwdLogin, false);
    show(layoutMsgLogin, false);
    show(layoutQrLogin, true);
    show(btnForgetPwd, false);
    show(layoutPwdNomal, false);
    show(layoutMsgCheck, false);
    show(layoutSelectInfo, false);
}

// Enter starts the sign-in from any field; the sender is not looked at.
void LoginFrame::OnReturn(TNotifyUI&) { onLogin(); }

LRESULT LoginFrame::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    // The low four bits are used by Windows itself and are masked off. Closing through the system
    // menu thus ends the run exactly as btn_close does.
    if ((wParam & 0xFFF0) == SC_CLOSE) {
        logout(kLogOutNormal);
        bHandled = TRUE;
        return 0;
    }
    if (wParam == kCaptionMaximize) {
        bHandled = TRUE;
        return 0;
    }
    return WindowImplBase::OnSysCommand(uMsg, wParam, lParam, bHandled);
}

LRESULT LoginFrame::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool&) {
    // Escape minimises the window just as btn_min does, and the sign-in stays open.
    if (uMsg == WM_KEYDOWN && wParam == VK_ESCAPE) {
        ::SendMessage(GetHWND(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
        return 1;
    }
    return 0;
}

void LoginFrame::postHint(UINT message) {
    // Posted from a thread of its own, so that it arrives after the focus notification is done.
    if (hintThread.joinable()) hintThread.join();
    // The handle is copied into the thread, so the thread never reads this object. The join above
    // is needed because assigning to a std::thread that is still joinable ends the program.
    const HWND window = GetHWND();
    hintThread = std::thread([window, message] { ::PostMessage(window, message, 0, 0); });
}

void LoginFrame::OnSetFocus(TNotifyUI& msg) {
    if (isName(msg, L"edit_username")) {
        // A field that still holds the hint is emptied for typing. OnKillFocus puts the hint back
        // if nothing was entered.
        if (editUserName != nullptr && sameText(textOf(editUserName), userNameHint)) {
            editUserName->SetText(L"");
            editUserName->SetTextColor(kBlack);
        }
    } else if (isName(msg, L"edit_phonenum")) {
        if (editPhoneNum != nullptr && sameText(textOf(editPhoneNum), phoneHint)) {
            editPhoneNum->SetText(L"");
            editPhoneNum->SetTextColor(kBlack);
        }
    } else if (isName(msg, L"layout_show_password") || isName(msg, L"edit_passwordnotice")) {
        postHint(kLoginMessagePasswordHint);
    } else if (isName(msg, L"edit_msgnotice")) {
        postHint(kLoginMessageCodeHint);
    } else if (isName(msg, L"edit_notice_check")) {
        postHint(kLoginMessageCheckHint);
    } else if (isName(msg, L"edit_password") && rememberedPasswordShown_ && editPassword != nullptr) {
        // The first key typed replaces the remembered password as a whole.
        editPassword->SetSelAll();
    }
}

void LoginFrame::OnKillFocus(TNotifyUI& msg) {
    if (isName(msg, L"edit_username")) {
        if (editUserName != nullptr && textOf(editUserName).empty()) {
            editUserName->SetText(userNameHint.c_str());
            editUserName->SetTextColor(kGrey);
        }
    } else if (isName(msg, L"edit_phonenum")) {
        if (editPhoneNum != nullptr && textOf(editPhoneNum).empty()) {
            editPhoneNum->SetText(phoneHint.c_str());
            editPhoneNum->SetTextColor(kGrey);
        }
    } else if (isName(msg, L"edit_password")) {
        // The swap back to the notice field is posted instead of done here, because it would
        // change the visible controls in the middle of the focus change.
        if (passwordIsEmpty()) postHint(kLoginMessagePasswordLeft);
    } else if (isName(msg, L"edit_msg")) {
        if (textOf(editMsg).empty()) postHint(kLoginMessageCodeHint);
    } else if (isName(msg, L"edit_msg_check")) {
        if (textOf(editMsgCheck).empty()) postHint(kLoginMessageCheckHint);
    }
}

void LoginFrame::OnTextChanged(TNotifyUI& msg) {
    if (editUserName == nullptr || editPassword == nullptr) return;
    if (isName(msg, L"edit_username")) {
        const std::wstring remembered = getUserInfoConfig<std::wstring>(L"UserName", L"");
        // Another name drops the password, so a remembered one is not sent with a different
        // account. With "user1" stored, typing "user12" empties the field, and going back to
        // "user1" fills it again if remembering is ticked.
        if (!sameText(textOf(editUserName), remembered)) {
            setPasswordText(L"", false);
        } else if (optRemPsw != nullptr && optRemPsw->IsSelected()) {
            setPasswordText(rememberedPassword(), true);
        }
    } else if (isName(msg, L"edit_password")) {
        if (settingPassword_) return;
        if (rememberedPasswordShown_) {
            const std::wstring now = editPassword->GetText().GetData();
            // A notification without a real change must not count as typing, or the remembered
            // password would be thrown away.
            if (now == rememberedPassword_) return;
            // A key typed over the remembered password replaces it: only what was typed stays.
            DWORD selectionStart = 0;
            // Starts past the end of any text, so without a native edit to ask, typedOver returns
            // nothing.
            DWORD caret = static_cast<DWORD>(-1);
            if (HWND native = editPassword->GetNativeWindow())
                ::SendMessage(native, EM_GETSEL, reinterpret_cast<WPARAM>(&selectionStart),
                              reinterpret_cast<LPARAM>(&caret));
            // With the whole password selected, typing "x" leaves "x" with the caret at 1, and the
            // result is "x".
            const std::wstring typed = typedOver(rememberedPassword_, now, caret);
            // From here on the text counts as typed in this run, which is what allows OnButtonDown
            // to show it in clear.
            rememberedPasswordShown_ = false;
            rememberedPassword_.clear();
            setPasswordText(typed, false);
            // The text was just replaced, so the caret is put behind it; otherwise the next key
            // might land in front of what was typed.
            editPassword->SetSel(static_cast<long>(typed.size()), static_cast<long>(typed.size()));
            return;
        }
        show(showPassword, !passwordIsEmpty());
    } else if (isName(msg, L"edit_phonenum")) {
        // Covers a number that gets into the field while its colour is still the grey of the hint.
        if (!textOf(editPhoneNum).empty()) editPhoneNum->SetTextColor(kBlack);
    }
}

void LoginFrame::OnButtonDown(TNotifyUI& msg) {
    // Only a password typed in this run shows in clear; the remembered one stays hidden.
    if (isName(msg, L"show_password") && editPassword != nullptr && !rememberedPasswordShown_)
        editPassword->SetPasswordMode(false);
}

}  // namespace Vessa
