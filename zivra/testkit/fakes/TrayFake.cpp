// The tray manager's and the session record's recording stand-ins, for the main window's tests of
// its start-up and shutdown order (the program links the real ones).
#include <memory>

#include "cloudwire/model/MsgNode.h"
#include "platform/text/Text.h"
#include "zivra/login/LoginMgr.h"
#include "zivra/shell/LoginStatusWatch.h"
#include "zivra/shell/MainFrame.h"
#include "zivra/shell/NotifyIconMgr.h"
#include "zivra/testkit/fakes/ShellFakes.h"

using zivratest::recordCall;

namespace Vessa {

namespace {
const wchar_t* const kIconPictures[] = {L".\\skin\\Image\\tsk_offine.ico", L".\\skin\\Image\\tsk_online.ico",
                                        L".\\skin\\Image\\tsk_online.ico", L".\\skin\\Image\\tsk_online.ico",
                                        L".\\skin\\Image\\tsk_online.ico", L".\\skin\\Image\\ic_upgrade.ico"};
}  // namespace

NotifyIconMgr::NotifyIconMgr(UserContext* context, DuiLib::CNotifyIconUI* icon,
                             DuiLib::CPaintManagerUI* manager, MainFrame* frame)
    : userContext(context),
      notifyIcon(icon),
      paintManager(manager),
      mainFrame(frame),
      settingsOpen(0),
      balloon(nullptr) {
    recordCall("NotifyIconMgr::NotifyIconMgr");
}

NotifyIconMgr::~NotifyIconMgr() { recordCall("delete NotifyIconMgr"); }

void NotifyIconMgr::setIconState(int state) {
    recordCall("NotifyIconMgr::setIconState " + std::to_string(state));
    if (notifyIcon == nullptr || state < 0 || state > 5) return;
    notifyIcon->SetNotifyIcon(kIconPictures[state]);
}

void NotifyIconMgr::showBubble(int kind, const std::wstring& title, const std::wstring& text,
                               const std::wstring&, std::shared_ptr<MsgNode>) {
    recordCall("NotifyIconMgr::showBubble " + std::to_string(kind) + " " + zplat::wideToUtf8(title) + "|" +
               zplat::wideToUtf8(text));
}

// The tray's notifications: its icon's and the balloon's; the icon's menu is not built here.
bool NotifyIconMgr::handleNotify(DuiLib::TNotifyUI& msg) {
    if (msg.sType != L"notifyiconevent") return false;
    recordCall("NotifyIconMgr::handleNotify " + std::to_string(static_cast<int64_t>(msg.lParam)));
    return true;
}

void NotifyIconMgr::openSettings(int page) { recordCall("NotifyIconMgr::openSettings " + std::to_string(page)); }

// As the tray's exit: the reason is a normal end, and the run ends.
void NotifyIconMgr::exitProgram() {
    recordCall("NotifyIconMgr::exitProgram");
    LoginMgr::getInstance(nullptr)->logout(0);
}

void NotifyIconMgr::startCollectLogsJob() { recordCall("NotifyIconMgr::startCollectLogsJob"); }

void MainFrame::collectLogs() { recordCall("MainFrame::collectLogs"); }

}  // namespace Vessa

namespace {
std::unique_ptr<LoginStatusWatch> watchRecord;
}  // namespace

LoginStatusWatch* LoginStatusWatch::getInstance() {
    if (!watchRecord) {
        watchRecord.reset(new LoginStatusWatch());
        recordCall("LoginStatusWatch::getInstance");
    }
    return watchRecord.get();
}

void LoginStatusWatch::release() {
    if (watchRecord) recordCall("LoginStatusWatch::release");
    watchRecord.reset();
}
