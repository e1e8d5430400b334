#pragma once
// The login window (class "VessaLoginFrame", skin "LoginDialog.xml"): account and password, a
// code sent by SMS and a QR code, each on a tab; the remembered name and password, automatic and
// silent sign-in, and the sign-outs that end the run.
//
// Why the program last ended is [USERINFO] "IsLogOut" of the user's Config.ini: 0 a normal end,
// 1 a sign-out for a new sign-in (no automatic login), 2 and 3 a restart after a settings or a
// language change (silent sign-in with the remembered name and password).
//
// The remembered password never shows in clear: the eye button reveals only what was typed in
// this run, and the first key typed over a remembered password replaces it. Without "remember
// password" the stored password does not outlive the run: forgetUnrememberedPassword, at
// shutdown, deletes it unless the program restarts itself (then it is stored for the restart,
// whose silent sign-in deletes it again once used).
#include <atomic>
#include <string>
#include <thread>

#include "cloudwire/model/LoginInfo.h"
#include "platform/dui/Dui.h"
#include "zivra/login/LoginMgr.h"

class UserContext;

namespace Vessa {

class NoticeMgr;
class CSearchTxtUI;

// Window messages of the login window handled with the login action.
constexpr UINT kLoginMessageResult = 2025;
constexpr UINT kLoginMessagePasswordHint = 2026;
constexpr UINT kLoginMessageCodeHint = 2027;
constexpr UINT kLoginMessageCheckHint = 2028;
constexpr UINT kLoginMessagePasswordLeft = 2030;

// Values of IsLogOut.
constexpr int kLogOutNormal = 0;
constexpr int kLogOutRelogin = 1;
constexpr int kLogOutSettingsRestart = 2;
constexpr int kLogOutLanguageRestart = 3;

// "SOFTWARE\Microsoft\Windows\CurrentVersion\Run"
extern const wchar_t* const kRunKey;

// Nothing when the key is empty; an empty value name deletes the whole key tree under
// HKEY_CURRENT_USER, else the value. The Windows error code.
LONG deleteRegistryValue(const std::wstring& key, const std::wstring& valueName);

// At shutdown: without "remember password" the stored password is deleted, unless IsLogOut asks
// for a restart (2 or 3); then the password this run signed in with is stored for it.
void forgetUnrememberedPassword();

class LoginFrame : public DuiLib::WindowImplBase, public LoginMgr {
public:
    explicit LoginFrame(HWND mainWindow);
    ~LoginFrame() override;

    bool login(UserContext* userContext, DuiLib::CPaintManagerUI* ignored) override;
    void logout(int value) override;
    void exitForRelogin() override;
    HWND getLoginWnd() override;

    // True once a login of this run has succeeded.
    static bool loginSucceeded_;
    static bool checkTargetIsMobile_;

    // The hint the user-name edit shows while empty.
    const std::wstring& userNameHintText() const { return userNameHint; }
    // Whether the password edit holds no password (its placeholder shows); kept apart from its
    // text, so a password that reads like the placeholder is a password.
    bool passwordIsEmpty() const;
    // Whether the password edit holds the remembered password, which is never shown.
    bool holdsRememberedPassword() const { return rememberedPasswordShown_; }
    // The window's notice boxes (null before the window is made).
    const NoticeMgr* notices() const { return noticeMgr; }
    // The QR image of the live code ("" before the first one).
    const std::wstring& qrImageFile() const { return qrImagePath; }
    // Whether a login worker runs now, and how many sign-in results the window has handled.
    bool workerRunning() const { return workerRunning_; }
    int resultsHandled() const { return resultsHandled_; }

    DUI_DECLARE_MESSAGE_MAP()

protected:
    LPCTSTR GetWindowClassName() const override;
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    void InitWindow() override;
    void OnClick(DuiLib::TNotifyUI& msg) override;
    DuiLib::CDuiString GetSkinFolder() override;
    DuiLib::CDuiString GetSkinFile() override;
    LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;
    LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

    virtual void OnSetFocus(DuiLib::TNotifyUI& msg);
    virtual void OnKillFocus(DuiLib::TNotifyUI& msg);
    virtual void showTwoFactorStep(const std::wstring& target);
    virtual void switchTwoFactorTarget();

    void OnReturn(DuiLib::TNotifyUI& msg);
    void OnTextChanged(DuiLib::TNotifyUI& msg);
    void OnButtonDown(DuiLib::TNotifyUI& msg);

    // ---- the login action and its flows ----
    // The login of the active tab (the login button, Enter and the automatic-login timer).
    virtual void onLogin();
    virtual void sendLoginCode();
    virtual void sendCheckCode();
    virtual void refreshQrCode();
    // Timers 1, 7, 8, 9 and 10.
    virtual void onLoginTimer(UINT_PTR id);
    // Messages 2025 to 2030 (2029 excepted); false passes them on.
    virtual bool onLoginMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // Body of the login worker: signs in and posts the result while the window exists.
    void loginWorker(HWND window, const std::wstring& name, const std::wstring& secret, bool codeLogin);
    // Shows and enables the inputs again after a refused or failed login.
    void restoreInputs();
    // The notice for a server code word of a code request or check.
    void showCodeError(const std::string& codeWord);

private:
    // How the login in flight signs in: what the result handling keeps of its secret.
    enum class LoginKind { Password, Code, Qr };

    bool showLoginWindow();
    int silentSignIn(bool domain);
    void signedInSilently();
    void showPasswordTab();
    void showCodeTab();
    void showQrTab();
    void postHint(UINT message);
    // Puts a password into the edit (empty: the placeholder); remembered marks the stored one.
    void setPasswordText(const std::wstring& text, bool remembered);
    void findControls();
    // ---- results and flows (one source file per family) ----
    void startWorker();
    void joinWorker();
    LRESULT handleLoginResult(int result);
    void signedInThroughWindow();
    // Keeps the secret the login stored only with "remember password" ticked; a one-time code is
    // never kept.
    void applyStoredPasswordRule();
    // Whether a declaration the server asks for was signed (true when none is asked for).
    bool declarationSigned();
    void showFailure(const wchar_t* textKey);
    void showResultNotice(int result);
    void onCodeTick();
    void onCheckTick();
    void onQrScanTick();
    void onQrConfirmTick();
    void showQrRefreshPage();
    void onPasswordHint();
    void onPasswordLeft();
    void onEditHint(DuiLib::CControlUI* edit, DuiLib::CControlUI* notice);

    UserContext* userContext = nullptr;
    HWND mainWnd;
    NoticeMgr* noticeMgr = nullptr;
    std::thread loginThread;
    std::thread hintThread;
    std::atomic<bool> workerRunning_{false};
    int resultsHandled_ = 0;
    LoginKind loginKind_ = LoginKind::Password;

    // The last login action's texts and the two-factor and QR state.
    DuiLib::CDuiString userName;
    DuiLib::CDuiString password;
    std::string checkTarget;
    std::string checkCode;
    TwoFactorAuthInfo twoFactor;
    int codeCountdown = 0;
    int checkCountdown = 0;
    int qrCountdown = 0;
    std::string qrSessionId;
    std::wstring qrImagePath;
    bool qrConfirmArmed_ = false;

    std::wstring userNameHint;
    std::wstring passwordHint;
    std::wstring phoneHint;
    std::wstring codeButtonText;
    bool rememberedPasswordShown_ = false;
    bool settingPassword_ = false;
    std::wstring rememberedPassword_;

    DuiLib::CEditUI* editUserName = nullptr;
    DuiLib::CEditUI* editPasswordNotice = nullptr;
    CSearchTxtUI* editPassword = nullptr;
    DuiLib::CControlUI* layoutShowPassword = nullptr;
    DuiLib::CControlUI* showPassword = nullptr;
    DuiLib::COptionUI* optRemPsw = nullptr;
    DuiLib::COptionUI* optAutoLogin = nullptr;
    DuiLib::CControlUI* btnLogin = nullptr;
    DuiLib::CControlUI* btnCancel = nullptr;
    DuiLib::CControlUI* btnForgetPwd = nullptr;
    DuiLib::CEditUI* editPhoneNum = nullptr;
    DuiLib::CControlUI* editMsgNotice = nullptr;
    DuiLib::CEditUI* editMsg = nullptr;
    DuiLib::CControlUI* btnMsgGet = nullptr;
    DuiLib::CControlUI* btnPwdSelect = nullptr;
    DuiLib::CControlUI* btnMsgSelect = nullptr;
    DuiLib::CControlUI* btnQrSelect = nullptr;
    DuiLib::CControlUI* controlLinePwd = nullptr;
    DuiLib::CControlUI* controlLineMsg = nullptr;
    DuiLib::CControlUI* controlLineQr = nullptr;
    DuiLib::CControlUI* btnMsgLayout = nullptr;
    DuiLib::CControlUI* layoutPwdLogin = nullptr;
    DuiLib::CControlUI* layoutMsgLogin = nullptr;
    DuiLib::CControlUI* layoutQrLogin = nullptr;
    DuiLib::CControlUI* layoutSelectInfo = nullptr;
    DuiLib::CControlUI* layoutLoginButton = nullptr;
    DuiLib::CControlUI* layoutPwdNomal = nullptr;
    DuiLib::CControlUI* layoutMsgCheck = nullptr;
    DuiLib::CControlUI* editNoticeCheck = nullptr;
    DuiLib::CEditUI* editMsgCheck = nullptr;
    DuiLib::CControlUI* btnMsgCheck = nullptr;
    DuiLib::CControlUI* showAccounts = nullptr;
    DuiLib::CControlUI* btnChange = nullptr;
    DuiLib::CControlUI* btnChangeAgain = nullptr;
    DuiLib::CControlUI* controlQrImg = nullptr;
    DuiLib::CControlUI* layoutQrConfirm = nullptr;
    DuiLib::CControlUI* layoutQrRefresh = nullptr;
};

}  // namespace Vessa
