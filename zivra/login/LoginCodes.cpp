// The login window's codes: the SMS sign-in code, the two-factor step and its check code, and
// the countdowns of their buttons.
#include <cstring>

#include "common/foundation/Utility.h"
#include "common/session/UserContext.h"
#include "common/session/UserInfoMgr.h"
#include "zivra/controls/InputControls.h"
#include "zivra/controls/NoticeMgr.h"
#include "zivra/login/LoginFrame.h"
#include "zivra/login/LoginWindowParts.h"
#include "zivra/ui_kit/LanguageHelper.h"

namespace Vessa {

using namespace DuiLib;
using namespace loginparts;

namespace {

// HandleMessage passes only the timer ids 1 and 7 to 10 to onLoginTimer, so a timer with another
// id needs a change there as well.
constexpr UINT kAutoLoginTimer = 1;
constexpr UINT kCodeTimer = 7;
constexpr UINT kCheckTimer = 8;
constexpr UINT kQrScanTimer = 9;
constexpr UINT kQrConfirmTimer = 10;
constexpr UINT kSecond = 1000;
// The first tick lowers 60 to 59 and shows " 59 s". The sixtieth reaches 0 and gives the button
// back, so a new code can be asked for after about a minute.
constexpr int kCodeSeconds = 60;
constexpr DWORD kCountdownDisabledColor = 0xFFFFFAFA;

// The word is compared exactly with the server's answer, and the key names the message that
// showFailure gets.
struct CodeWordText {
    const char* word;
    const wchar_t* key;
};

// The server's code words of code requests and checks (exact case).
constexpr CodeWordText kCodeWordTexts[] = {
    {"verifycodeError", L"msg_login_vercodeerror"},
    {"verifyCodeExpired", L"msg_login_verifycodeexpired"},
    {"userUnregistered", L"msg_login_userunregistered"},
    {"sendShortTime", L"msg_login_sendshorttime"},
    // The key ends with a space, as the language files hold it.
    {"verifycodeNumExceeded", L"msg_login_verifycodeNumExceeded "},
    {"NoSuchUser", L"msg_login_NoSuchUser"},
    {"EmailNotActive", L"msg_login_EmailNotActive"},
    {"sendVerifyCodeError", L"msg_login_nophonenumber"},
};

std::wstring secondsLeft(int seconds) { return L" " + std::to_wstring(seconds) + L" s"; }

// A mobile number with its middle hidden: the first three characters, "****", then what follows
// the seventh. A number too short to keep three characters shows as "****" alone.
std::string maskedNumber(const std::string& number) {
    // "12345678901" becomes "123****8901". "12345" becomes "123****", because nothing follows a
    // seventh character, and "12" becomes "****".
    if (number.size() < 3) return "****";
    return number.substr(0, 3) + "****" + (number.size() > 7 ? number.substr(7) : std::string());
}

}  // namespace

// Looks the word up in the table. A word that is not listed, an empty one included, falls back to
// the text for a wrong code, so a failed request does not end without a message.
void LoginFrame::showCodeError(const std::string& codeWord) {
    if (noticeMgr == nullptr) return;
    for (const CodeWordText& text : kCodeWordTexts) {
        if (codeWord == text.word) {
            showFailure(text.key);
            return;
        }
    }
    showFailure(L"msg_login_vercodeerror");
}

void LoginFrame::onLoginTimer(UINT_PTR id) {
    switch (id) {
        case kAutoLoginTimer:
            // A Windows timer repeats until it is killed. Stopping it before onLogin makes the
            // automatic sign-in a single attempt.
            KillTimer(GetHWND(), kAutoLoginTimer);
            onLogin();
            break;
        case kCodeTimer:
            onCodeTick();
            break;
        case kCheckTimer:
            onCheckTick();
            break;
        case kQrScanTimer:
            onQrScanTick();
            break;
        case kQrConfirmTimer:
            onQrConfirmTick();
            break;
        default:
            break;
    }
}

// ---- the SMS sign-in code ----

void LoginFrame::sendLoginCode() {
    // The disabled button doubles as the lock: it is off during the request and the countdown, so
    // no second code can be requested meanwhile.
    if (btnMsgGet == nullptr || !btnMsgGet->IsEnabled()) return;
    const std::wstring number = textOf(editPhoneNum);
    // The hint stands in the edit as ordinary text, so a number equal to the hint means that
    // nothing was typed.
    if (number.empty() || sameText(number, phoneHint)) {
        showFailure(L"msg_login_nophonenumber");
        return;
    }
    if (editMsg != nullptr) editMsg->SetFocus();
    enable(btnMsgGet, false);
    codeCountdown = kCodeSeconds;
    UserInfoMgr* account = userContext != nullptr ? userContext->getUserInfoMgr() : nullptr;
    TwoMsgCheck check;
    // Without an account object the result is -1 and takes the same path as a refused request.
    const int result = account != nullptr ? account->getPhoneMsgInfo(number, check) : -1;
    // On failure the button returns at once and no timer is started, so the user can try again
    // without waiting.
    if (result != 0) {
        showCodeError(check.code);
        enable(btnMsgGet);
        return;
    }
    SetTimer(GetHWND(), kCodeTimer, kSecond, nullptr);
}

void LoginFrame::onCodeTick() {
    --codeCountdown;
    if (btnMsgGet == nullptr) return;
    if (codeCountdown > 0) {
        btnMsgGet->SetText(secondsLeft(codeCountdown).c_str());
        return;
    }
    // At zero the timer stops and the button gets back the caption that InitWindow saved before
    // any countdown could overwrite it.
    KillTimer(GetHWND(), kCodeTimer);
    enable(btnMsgGet);
    btnMsgGet->SetText(codeButtonText.c_str());
}

// ---- the two-factor step ----

void LoginFrame::showTwoFactorStep(const std::wstring& target) {
    // Chooses where the check code goes and switches the window to the check step. target has to
    // match the account's mobile number or mail address. If only one of them is set and target
    // differs from it, checkTarget stays empty and the step opens with its buttons disabled.
    const std::string& mobile = twoFactor.mobile;
    const std::string& email = twoFactor.email;
    const std::string chosen = wstringToAnsi(target);
    std::wstring buttonText;
    // Cleared first, so that an unmatched target cannot leave the previous choice behind for
    // sendCheckCode.
    checkTarget.clear();
    auto showTarget = [this](const std::string& text) {
        if (showAccounts == nullptr) return;
        const std::wstring shown = ansiToWString(text);
        showAccounts->SetText(shown.c_str());
        showAccounts->SetToolTip(shown.c_str());
    };
    // The screen shows the masked number, while checkTarget keeps the full one, which
    // sendCheckCode needs for the request.
    auto chooseMobile = [&] {
        checkTargetIsMobile_ = true;
        buttonText = processLanguage().getFrameLanguageInfo(L"btn_login_to_email_tip");
        showTarget(maskedNumber(chosen));
        checkTarget = mobile;
    };
    if (!mobile.empty() && email.empty()) {
        if (chosen == mobile) chooseMobile();
    } else if (mobile.empty() && !email.empty()) {
        if (chosen == email) {
            checkTargetIsMobile_ = false;
            buttonText = processLanguage().getFrameLanguageInfo(L"btn_login_to_email_tip");
            showTarget(chosen);
            checkTarget = email;
        }
    } else if (!mobile.empty() && !email.empty()) {
        // With both set, anything but the mobile number selects the mail address, so this branch
        // always ends with a target.
        if (chosen == mobile) {
            chooseMobile();
        } else {
            checkTargetIsMobile_ = false;
            checkTarget = email;
            buttonText = processLanguage().getFrameLanguageInfo(L"btn_login_to_phone_tip");
            showTarget(chosen);
        }
    }

    show(layoutMsgCheck, true);
    show(layoutPwdNomal, false);
    show(btnCancel, false);
    show(btnLogin, true);
    enable(btnLogin);
    if (btnLogin != nullptr) btnLogin->SetText(processLanguage().getMsgTitle(L"msg_logincheck_msg").c_str());
    show(editUserName, false);
    show(editPassword, false);

    if (btnChange != nullptr) btnChange->SetText(buttonText.c_str());
    // No usable target: the "no setting" text takes the place of the address, and neither a code
    // request nor a sign-in can be started from here.
    if (checkTarget.empty()) {
        if (showAccounts != nullptr) {
            const std::wstring none = processLanguage().getMsgTitle(L"msg_nosetting_title");
            showAccounts->SetText(none.c_str());
            showAccounts->SetToolTip(none.c_str());
        }
        show(btnChange, false);
        enable(btnMsgCheck, false);
        enable(btnLogin, false);
    }
    // Switching makes sense only between two targets. This last call agrees with the branch above,
    // because checkTarget cannot be empty when both are set.
    show(btnChange, !mobile.empty() && !email.empty());
}

// Passes the other address to showTwoFactorStep, which then updates the text, the caption and
// checkTarget together.
void LoginFrame::switchTwoFactorTarget() {
    if (checkTarget == twoFactor.mobile)
        showTwoFactorStep(ansiToWString(twoFactor.email));
    else
        showTwoFactorStep(ansiToWString(twoFactor.mobile));
}

void LoginFrame::sendCheckCode() {
    if (btnMsgCheck == nullptr || !btnMsgCheck->IsEnabled()) return;
    if (editMsgCheck != nullptr) editMsgCheck->SetFocus();
    enable(btnMsgCheck, false);
    checkCountdown = kCodeSeconds;
    UserInfoMgr* account = userContext != nullptr ? userContext->getUserInfoMgr() : nullptr;
    TwoMsgCheck check;
    int result = -1;
    if (account != nullptr) {
        // The mobile number and the mail address have separate parameters. The one not in use is
        // passed empty, and checkTargetIsMobile_ has to agree with checkTarget for this to work.
        result = checkTargetIsMobile_ ? account->getCheckMsgCode(checkTarget, std::string(), check)
                                      : account->getCheckMsgCode(std::string(), checkTarget, check);
    }
    if (result != 0) {
        showCodeError(check.code);
        enable(btnMsgCheck);
        return;
    }
    SetTimer(GetHWND(), kCheckTimer, kSecond, nullptr);
}

void LoginFrame::onCheckTick() {
    --checkCountdown;
    if (btnMsgCheck == nullptr) return;
    if (checkCountdown > 0) {
        btnMsgCheck->SetText(secondsLeft(checkCountdown).c_str());
        // btnMsgCheck is held as a plain control, and the disabled text colour exists only on a
        // button, hence the cast with its null check.
        if (CButtonUI* button = dynamic_cast<CButtonUI*>(btnMsgCheck))
            button->SetDisabledTextColor(kCountdownDisabledColor);
        // The target cannot be switched while the countdown runs. The button is enabled again
        // below, when the count reaches zero.
        enable(btnChange, false);
        return;
    }
    KillTimer(GetHWND(), kCheckTimer);
    enable(btnMsgCheck);
    btnMsgCheck->SetText(codeButtonText.c_str());
    enable(btnChange);
}

}  // namespace Vessa
