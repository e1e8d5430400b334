/*
 * Keeps one process-wide list of call strings behind a mutex, and one script object outside that
 * lock. The doubles append through recordCall; tests take a copy, compare positions to check an
 * order, or clear the list between cases. signInWith goes through the session's own sign-in and
 * then leaves the user's id in the registry.
 */
#include "zivra/testkit/fakes/ShellFakes.h"

#include <memory>
#include <mutex>

#include "cloudwire/model/LoginInfo.h"
#include "common/session/UserContext.h"
#include "common/session/UserInfoMgr.h"
#include "platform/text/Text.h"
#include "zivra/login/LoginMgr.h"
#include "zivra/pages/trash/TrashFrame.h"
#include "zivra/shell/MainFrame.h"
#include "zivra/testkit/fakes/StandInPage.h"
#include "zivra/ui_kit/RegistryAccess.h"

namespace zivratest {

namespace {
std::mutex recordLock;
// Takes no lock itself, so a caller must hold recordLock first.
std::vector<std::string>& calls() {
    static std::vector<std::string> list;
    return list;
}
}  // namespace

ShellScript& shellScript() {
    static ShellScript script;
    return script;
}

void recordCall(const std::string& call) {
    std::lock_guard<std::mutex> hold(recordLock);
    calls().push_back(call);
}

std::vector<std::string> recordedCalls() {
    std::lock_guard<std::mutex> hold(recordLock);
    // The copy is made while the lock is still held, so the caller can walk it as other threads go
    // on recording.
    return calls();
}

void clearRecordedCalls() {
    std::lock_guard<std::mutex> hold(recordLock);
    calls().clear();
}

int recordedIndex(const std::string& prefix) {
    std::lock_guard<std::mutex> hold(recordLock);
    for (size_t i = 0; i < calls().size(); ++i) {
        // Searching backwards from position 0 can match only at the start, so "delete" finds
        // "delete MyFileMgr".
        if (calls()[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
    }
    return -1;
}

bool signInWith(UserContext* userContext, const std::string& account, const std::string& password) {
    UserInfoMgr* userInfo = userContext != nullptr ? userContext->getUserInfoMgr() : nullptr;
    if (userInfo == nullptr ||
        userInfo->authen(zplat::utf8ToWide(account), zplat::utf8ToWide(password), false) != 0) {
        return false;
    }
    // As the sign-in window does: the user's Config.ini is found by the recorded id.
    Vessa::writeRegistryValue(Vessa::kSettingKey, L"UserID", std::to_wstring(userInfo->getUserId()));
    return true;
}

}  // namespace zivratest
