// A second program of the backup tests, as the main program holds the backup: signs alice in on
// the test cloud, puts the transfers online and drives the one backup task through the manager,
// so that a test can kill it with kill -9 at any moment and start it again. The test's
// environment (drives, settings, registry, change-journal port) is inherited.
//
//   fullsave_host <install folder> define <root name> <selected folder>... [-- <filtered folder>...]
//                 [++ <filtered folder>...]   (at once a second definition, the same folders with
//                                              these filtered: the first scan starts over)
//   fullsave_host <install folder> resume      (what the stored task asks for: a run goes on)
//   fullsave_host <install folder> restart     (run now)
//
// Prints "signed in", "state <n>" at each change of state, and "ended <n>" once a run has ended
// in state 3 or 4; exits 0 then.
#include <chrono>
#include <cstdio>
#include <list>
#include <string>
#include <thread>

#include "common/foundation/Utility.h"
#include "common/session/ConfigureMgr.h"
#include "common/session/UserContext.h"
#include "common/session/UserContextMgr.h"
#include "common/session/WorkModeMgr.h"
#include "tools/testkit/session/TestUserInfoMgr.h"
#include "common/transfer/AsyncTaskMgr.h"
#include "fullsave/engine/FullsaveMgr.h"
#include "platform/fs/FileSystem.h"

namespace {

constexpr int64_t kMainWindow = 0x7a11;

int fail(const char* what, int code) {
    std::printf("failed %s %d\n", what, code);
    std::fflush(stdout);
    return 2;
}

bool finished(int state) { return state == FULLSAVE_FINISHED || state == FULLSAVE_FINISHED_WITH_FAILURES; }

// Reports every change of state until the condition holds of it.
template <class Done>
int follow(FullsaveTaskState* record, Done done) {
    int last = -1;
    for (;;) {
        const int state = record->state;
        if (state != last) {
            std::printf("state %d\n", state);
            std::fflush(stdout);
            last = state;
        }
        if (done(state)) return state;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The backup engine's own log as far as it is written.
std::string engineLog() {
    const std::wstring path = getLocalAppDataPath() + L"\\Zivra\\Fullsave.log";
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::string();
    std::string content;
    char buffer[65536];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) content.append(buffer, read);
    CloseHandle(file);
    return content;
}

size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return fail("usage", 0);
    if (!SetCurrentDirectoryW(utf8ToWString(argv[1]).c_str())) return fail("install folder", 0);
    const std::string command = argv[2];
    UserContextMgr* registry = UserContextMgr::getInstance();
    UserContext* context = registry ? registry->createUserContext(kMainWindow) : nullptr;
    if (!context) return fail("context", 0);
    sessiontest::TestUserInfoMgr* account = sessiontest::testAccountOf(context);
    if (!account) return fail("account", 0);
    int code = account->signIn("alice", "alice-pass");
    if (code != 0) return fail("sign-in", code);
    context->getConfigureMgr()->load();
    AsyncTaskMgr* transfers = context->getAsyncTaskMgr();
    if (!transfers) return fail("transfers", 0);
    code = transfers->init();
    if (code != 0) return fail("transfers init", code);
    // Online through the session's work mode: its detection renews the token of a long run.
    WorkModeMgr* modes = context->getWorkmodeMgr();
    code = modes ? modes->changeWorkMode(WorkMode_Online) : -1;
    if (code != 0) return fail("online", code);
    for (int waited = 0; modes->getWorkMode() != WorkMode_Online; waited += 20) {
        if (waited > 120000) return fail("online", modes->getWorkMode());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::printf("signed in\n");
    std::fflush(stdout);

    FullsaveMgr* manager = FullsaveMgr::getInstance(context);
    if (!manager) return fail("manager", 0);
    FullsaveTaskState* record = manager->getBackupTaskInfo();
    int state = -1;
    if (command == "define") {
        if (argc < 5) return fail("usage", 0);
        std::list<std::wstring> selected, filtered, filteredAfter;
        std::list<std::wstring>* into = &selected;
        bool redefine = false;
        for (int i = 4; i < argc; ++i) {
            const std::string word = argv[i];
            if (word == "--" || word == "++") {
                redefine = redefine || word == "++";
                into = word == "--" ? &filtered : &filteredAfter;
                continue;
            }
            into->push_back(utf8ToWString(argv[i]));
        }
        const std::wstring rootName = utf8ToWString(argv[3]);
        code = manager->setBackupTask(selected, filtered, FULLSAVE_CONTINUOUS, L"_0:0", rootName);
        if (code != 0) return fail("setBackupTask", code);
        if (redefine) {
            // The second definition comes once the run's diff thread has begun, in its first wait,
            // before it opened the transfer batch: the restart a second quick definition makes.
            const size_t before = occurrences(engineLog(), "processDiff");
            for (int waited = 0; occurrences(engineLog(), "processDiff") == before; waited += 5) {
                if (waited > 60000) return fail("diff thread", 0);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            code = manager->setBackupTask(selected, filteredAfter, FULLSAVE_CONTINUOUS, L"_0:0", rootName);
            if (code != 0) return fail("setBackupTask again", code);
        }
        state = follow(record, finished);
    } else if (command == "resume") {
        state = follow(record, finished);
    } else if (command == "restart") {
        // The stored state first, then run now.
        follow(record, finished);
        manager->restartBackupTask();
        state = follow(record, finished);
    } else {
        return fail("usage", 0);
    }
    std::printf("ended %d\n", state);
    std::fflush(stdout);
    FullsaveMgr::releaseInstance();
    modes->changeWorkMode(WorkMode_Offline);
    UserContextMgr::releaseInstance();
    return 0;
}
