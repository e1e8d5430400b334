// The login window's login action, its worker and the handling of the worker's result.
#include "common/foundation/Utility.h"
#include "common/session/UserContext.h"
#include "common/session/UserInfoMgr.h"
#include "zivra/controls/InputControls.h"
#include "zivra/controls/NoticeFrame.h"
#include "zivra/controls/NoticeMgr.h"
#include "zivra/login/Declare.h"
#include "zivra/login/LoginFrame.h"
#include "zivra/login/LoginWindowParts.h"
#include "zivra/ui_kit/LanguageHelper.h"
#include "zivra/ui_kit/UserConfig.h"

namespace Vessa {

using namespace DuiLib;
using namespace loginparts;

namespace {

// These three results have no row in kResultTexts because each gets its own handling:
// handleLoginResult ends the run for a new password, onLogin catches the inactive mail address in
// the two-factor answer, and showResultNotice picks the text of a switched-off sign-in from the
// settings.
constexpr int kNeedChangePassword = -1017;
constexpr int kEmailNotActive = -1029;
constexpr int kSignInSwitchedOff = -1030;

struct ResultText {
    int result;
    const wchar_t* key;
};

// Result codes of a sign-in and their notices; -(2000 + n) is the transfer library's error n.
constexpr ResultText kResultTexts[] = {
    {-1403, L"msg_login_locked"},          {-1006, L"msg_login_securitymatrixforbidden"},
    {-2006, L"msg_login_couldntconnect"},  {-2007, L"msg_login_couldntconnect"},
    {-2077, L"msg_login_noncert"},         {-2060, L"msg_login_crterror"},
    {-2035, L"msg_login_networkerror"},    {-2028, L"msg_login_couldconnecttimeout"},
    {-1021, L"msg_login_devicedisable"},   {-1022, L"msg_login_ipdisable"},
    {-1023, L"msg_login_verifycodeerror"}, {-1025, L"msg_login_phoneonoff"},
};

// The notice of a sign-in the server's switches refused; null when the switches explain nothing.
const wchar_t* switchedOffText() {
    // Both switches at 1, or a value other than 0 and 1, match no case. The null result makes
    // showResultNotice stay silent instead of falling back to the general failure text.
    const int64_t phone = getUserConfigValue<int64_t>(L"SETTINGS", L"PhoneOnOff", 1);
    const int64_t account = getUserConfigValue<int64_t>(L"SETTINGS", L"AccountOnOff", 1);
    if (phone == 1 && account == 0) return L"msg_login_accountonoff";
    if (phone == 0 && account == 0) return L"msg_login_acc_phone_off";
    if (phone == 0 && account == 1) return L"msg_login_phoneonoff";
    return nullptr;
}

// Every space of a typed secret goes: pasted passwords and codes often carry them.
std::wstring withoutSpaces(const std::wstring& text) {
    // Only the plain blank is dropped, at the ends and inside alike: "123 456 " becomes "123456".
    // Tabs and other white space stay.
    std::wstring kept;
    kept.reserve(text.size());
    for (wchar_t c : text)
        if (c != L' ') kept.push_back(c);
    return kept;
}

// Failures are negative but a WPARAM is unsigned and pointer-sized, so the value goes through
// intptr_t both ways: -1021 packed here comes back from resultOf as -1021.
WPARAM resultParam(int result) { return static_cast<WPARAM>(static_cast<intptr_t>(result)); }
int resultOf(WPARAM param) { return static_cast<int>(static_cast<intptr_t>(param)); }

}  // namespace

void LoginFrame::showFailure(const wchar_t* textKey) {
    if (noticeMgr != nullptr)
        noticeMgr->showNotice(0, 4, 0, false, false, false, L"msg_failure_title", textKey);
}

// The visible layout decides which sign-in a click means: name and password, the check code of the
// two-factor step, or phone number and SMS code. The two-factor calls are made right here; only
// authen is left to the worker.
void LoginFrame::onLogin() {
    // The branches below use these controls without further checks. editMsgCheck is not in the
    // list, so it is tested where it is used.
    if (editUserName == nullptr || btnCancel == nullptr || btnLogin == nullptr || editPassword == nullptr ||
        optRemPsw == nullptr || optAutoLogin == nullptr || editPhoneNum == nullptr || editMsg == nullptr)
        return;
    // One sign-in at a time: Enter in an edit while the worker runs starts nothing.
    if (workerRunning_) return;

    if (visible(layoutPwdLogin) && visible(layoutPwdNomal)) {
        userName = editUserName->GetText();
        // The placeholder the edit shows while empty is no password: what counts is the edit's
        // own state, so a typed password that reads like the placeholder still signs in.
        const bool noPassword = passwordIsEmpty();
        password = noPassword ? CDuiString() : editPassword->GetText();
        // The inputs are locked before they are checked, so each refusal in this branch has to
        // call restoreInputs before it returns.
        show(btnCancel, true);
        show(btnLogin, false);
        for (CControlUI* input :
             {static_cast<CControlUI*>(editUserName), static_cast<CControlUI*>(editPassword),
              static_cast<CControlUI*>(optRemPsw), static_cast<CControlUI*>(optAutoLogin), btnLogin})
            enable(input, false);
        if (userName.IsEmpty() || sameText(userName.GetData(), userNameHint) || noPassword ||
            password.IsEmpty()) {
            restoreInputs();
            showFailure(L"msg_login_noticeInput");
            return;
        }
        // Cleared first, so that the flag and addresses of an earlier account cannot open the
        // check step for this one.
        twoFactor = TwoFactorAuthInfo();
        UserInfoMgr* account = userContext != nullptr ? userContext->getUserInfoMgr() : nullptr;
        const int result =
            account != nullptr ? account->getTwoFactorAuth(wstringToAnsi(userName.GetData()), twoFactor) : -1;
        // No worker starts yet. userName and password keep what was typed, and the next click, now
        // on the check page, signs in with them.
        if (result == 0 && twoFactor.twoFactorsAuthIsOn) {
            showTwoFactorStep(ansiToWString(twoFactor.mobile));
            return;
        }
        if (result == kEmailNotActive) {
            restoreInputs();
            showFailure(L"msg_login_EmailNotActive");
            return;
        }
        startWorker();
        return;
    }

    if (visible(layoutMsgCheck) && twoFactor.twoFactorsAuthIsOn) {
        checkCode = editMsgCheck != nullptr ? wstringToAnsi(textOf(editMsgCheck)) : std::string();
        if (checkCode.empty()) {
            showFailure(L"msg_login_NoMsg");
            if (editMsgCheck != nullptr) editMsgCheck->SetText(L"");
            return;
        }
        UserInfoMgr* account = userContext != nullptr ? userContext->getUserInfoMgr() : nullptr;
        if (account == nullptr) return;
        TwoMsgCheck check;
        // Both addresses go along, whichever of them the code was sent to. A refused code leaves
        // the step open for another try.
        if (account->checkVerCode(twoFactor.mobile, twoFactor.email, checkCode, check) != 0) {
            showCodeError(check.code);
            return;
        }
        startWorker();
        return;
    }

    // What remains is the SMS sign-in: the phone number takes the place of the user name and the
    // code that of the password.
    userName = editPhoneNum->GetText();
    password = editMsg->GetText();
    show(btnCancel, true);
    show(btnLogin, false);
    enable(editPhoneNum, false);
    enable(editMsg, false);
    if (userName.IsEmpty() || sameText(userName.GetData(), phoneHint) || password.IsEmpty()) {
        restoreInputs();
        showFailure(L"msg_login_noticeInputverify");
        return;
    }
    startWorker();
}

// Everything the worker needs is read from the controls and members here and handed over as
// copies, so the thread itself touches no control.
void LoginFrame::startWorker() {
    const std::wstring secret = withoutSpaces(password.GetData());
    const bool codeLogin = visible(layoutMsgLogin);
    loginKind_ = codeLogin ? LoginKind::Code : LoginKind::Password;
    // A finished worker has cleared workerRunning_, but its thread stays joinable, and assigning
    // over a joinable std::thread terminates the process. onLogin has already ruled out a running
    // worker, so this wait is short.
    joinWorker();
    // Set before the thread exists. Set afterwards, it could overwrite the false of a worker that
    // finished quickly, and onLogin would then refuse further sign-ins.
    workerRunning_ = true;
    const HWND window = GetHWND();
    const std::wstring name = userName.GetData();
    // The thread uses this object through the captured pointer, so it must be joined before the
    // frame goes away.
    loginThread = std::thread(
        [this, window, name, secret, codeLogin] { loginWorker(window, name, secret, codeLogin); });
}

// Harmless when repeated: the thread is not joinable before the first sign-in or after a join.
void LoginFrame::joinWorker() {
    if (loginThread.joinable()) loginThread.join();
}

// Runs on its own thread and blocks in authen. The result travels back as a posted message, so
// notices and controls are handled on the window's thread.
void LoginFrame::loginWorker(HWND window, const std::wstring& name, const std::wstring& secret,
                             bool codeLogin) {
    UserInfoMgr* account = userContext != nullptr ? userContext->getUserInfoMgr() : nullptr;
    if (account == nullptr) {
        workerRunning_ = false;
        return;
    }
    const int result = account->authen(name, secret, codeLogin);
    // Cleared before the result is posted; otherwise a new click right after the handling could
    // still find the worker marked as running and be ignored.
    workerRunning_ = false;
    // A window closed meanwhile (a cancel, the end of the run) gets nothing.
    if (IsWindow(window)) ::PostMessage(window, kLoginMessageResult, resultParam(result), 0);
}

// Returns true for the messages it handles and false for others, which stay with the caller. The
// QR confirm poll posts the same result message with 0, so its success takes the path of a
// worker's.
bool LoginFrame::onLoginMessage(UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case kLoginMessageResult:
            ++resultsHandled_;
            handleLoginResult(resultOf(wParam));
            return true;
        case kLoginMessagePasswordHint:
            onPasswordHint();
            return true;
        case kLoginMessagePasswordLeft:
            onPasswordLeft();
            return true;
        case kLoginMessageCodeHint:
            onEditHint(editMsg, editMsgNotice);
            return true;
        case kLoginMessageCheckHint:
            onEditHint(editMsgCheck, editNoticeCheck);
            return true;
        default:
            return false;
    }
}

// Nothing to sign counts as signed. Otherwise the answer is that of the declaration window, and
// this call lasts until show returns.
bool LoginFrame::declarationSigned() {
    UserInfoMgr* account = userContext != nullptr ? userContext->getUserInfoMgr() : nullptr;
    if (account == nullptr || !account->getDeclarationInfo().needDeclaration) return true;
    return createDeclare(GetHWND(), userContext)->show();
}

// The steps come in a fixed order: declaration, forced password change, failure, success. A
// declined declaration turns a result of 0 into -1, so it cannot be taken for a completed sign-in.
LRESULT LoginFrame::handleLoginResult(int result) {
    // A declined declaration has asked the run to end for a new sign-in: this sign-in is over.
    if (!declarationSigned()) return result != 0 ? result : -1;
    UserInfoMgr* account = userContext != nullptr ? userContext->getUserInfoMgr() : nullptr;
    if (result == kNeedChangePassword) {
        if (noticeMgr != nullptr) {
            noticeMgr->showNotice(1, 3, 1, true, false, false, L"msg_login_tile", L"msg_login_changepwd");
            if (NoticeFrame::answer_ && account != nullptr) account->OpenIE(serverPageRoot(userContext), 0);
        }
        // The server accepted the password before asking for a new one: it is kept as for any
        // sign-in of the window.
        applyStoredPasswordRule();
        // The run ends whether or not the user let the notice open the server's page; the new
        // password is used in the next sign-in.
        exitForRelogin();
        return 0;
    }
    if (result != 0) {
        showResultNotice(result);
        restoreInputs();
        return result;
    }
    if (account == nullptr) return -1;
    signedInThroughWindow();
    Close(1);
    return 0;
}

// A result listed in the table keeps the typed password: after -2006, for instance, the user can
// simply try again. Only a result without a row gets the general text and an emptied password.
void LoginFrame::showResultNotice(int result) {
    if (result == kSignInSwitchedOff) {
        if (const wchar_t* key = switchedOffText()) showFailure(key);
        return;
    }
    for (const ResultText& text : kResultTexts) {
        if (text.result == result) {
            showFailure(text.key);
            return;
        }
    }
    showFailure(L"msg_login_failed");
    setPasswordText(L"", false);
    show(showPassword, false);
}

// Undoes the locking done by onLogin. On the password tab it also leaves the two-factor step: the
// normal page returns, the check page goes, and the button gets back its sign-in text.
void LoginFrame::restoreInputs() {
    if (editUserName == nullptr || btnCancel == nullptr || btnLogin == nullptr || editPassword == nullptr ||
        optRemPsw == nullptr || optAutoLogin == nullptr)
        return;
    show(btnLogin, true);
    enable(btnLogin);
    show(btnCancel, false);
    if (visible(layoutPwdLogin)) {
        enable(editUserName);
        show(editUserName, true);
        enable(editPassword);
        show(editPassword, true);
        enable(optRemPsw);
        enable(optAutoLogin);
        show(layoutPwdNomal, true);
        show(layoutMsgCheck, false);
        show(showPassword, false);
        btnLogin->SetText(processLanguage().getMsgTitle(L"msg_login_msg").c_str());
    } else {
        enable(editPhoneNum);
        enable(editMsg);
    }
}

// ---- hints ----

void LoginFrame::onPasswordHint() {
    if (editPassword == nullptr || editPasswordNotice == nullptr) return;
    const bool empty = visible(editPassword) && passwordIsEmpty();
    show(editPasswordNotice, empty);
    show(layoutShowPassword, !empty);
    show(editPassword, !empty);
}

void LoginFrame::onPasswordLeft() {
    if (editPassword == nullptr || editPasswordNotice == nullptr) return;
    // Taken before the controls change, because hiding the edit below would make this test false
    // every time.
    const bool wasEmptyAndShown = visible(editPassword) && passwordIsEmpty();
    show(editPasswordNotice, true);
    show(layoutShowPassword, false);
    show(editPassword, false);
    if (!wasEmptyAndShown) {
        editPasswordNotice->SetText(passwordHint.c_str());
        show(showPassword, false);
    }
}

// The same swap for the two code edits. An edit brought back is shown first and then focused, so
// that typing goes straight into it.
void LoginFrame::onEditHint(CControlUI* edit, CControlUI* notice) {
    if (edit == nullptr || notice == nullptr) return;
    if (visible(edit) && textOf(edit).empty()) {
        show(notice, true);
        show(edit, false);
    } else {
        show(notice, false);
        show(edit, true);
        edit->SetFocus();
    }
}

}  // namespace Vessa
