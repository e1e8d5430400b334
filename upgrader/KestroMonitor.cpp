/*
 * Starts the configured desktop program once as the user of the active session. The manager opens
 * the log, makes the monitor and asks it first whether the program already runs; if not, the
 * monitor's thread wakes every 100 ms until somebody is signed in and a start succeeds. The
 * process id kept from that start is the thread's sign that its work is done, after which it only
 * waits for the stop event. Teardown runs the other way: signal, join, close the event, then close
 * the log.
 */
#include "upgrader/KestroMonitor.h"

#include <cstdlib>

#include "common/foundation/CInIHelper.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "platform/clock/Clock.h"
#include "platform/knownfolders/KnownFolders.h"
#include "platform/kobj/KernelObjects.h"
#include "platform/process/SessionProcess.h"
#include "platform/text/Text.h"
#include "platform/win/Handle.h"
#include "platform/win/LastError.h"
#include "upgrader/ModuleFolder.h"

namespace upgrader {

namespace {

const char kMonitorModule[] = "KestroMonitor";
const char kManagerModule[] = "CKestroPrpcessManager";
// At 100 ms a pass this is about 1000 seconds, so an idle service writes a line roughly every 17
// minutes.
constexpr int kPassesPerLog = 10000;
// A start that failed is tried again after this long, not on every pass of 100 ms.
constexpr ULONGLONG kRetryAfterFailureMs = 10000;

std::string ansi(const std::wstring& text) { return zplat::wideToAnsi(text); }

// A file name of the service folder: no folder part, no way out of the folder.
bool isPlainFileName(const std::wstring& name) {
    return !name.empty() && name.find_first_of(L"\\/:") == std::wstring::npos &&
           name.find(L"..") == std::wstring::npos;
}

}  // namespace

std::wstring getAppName() {
    CInIHelper ini(getModuleFolder() + L"UpdateService.ini");
    return ini.readString(L"UpdateService", L"AppName", L"");
}

int getTokenIntegrityLevel(uint32_t uid) { return uid == 0 ? 0x4000 : 0x2000; }

int getLoggedOnUserName(wchar_t* name, size_t size) {
    uint32_t uid = 0;
    std::wstring user;
    if (!zplat::activeSessionUser(uid, user)) return resultcode::kFailed;
    if (name != nullptr && size > 0) {
        // One place is kept for the terminator: a buffer of 260 takes at most 259 characters, and
        // a longer name is cut. When nobody is signed in the buffer is left untouched.
        const size_t length = std::min(user.size(), size - 1);
        user.copy(name, length);
        name[length] = L'\0';
    }
    return getTokenIntegrityLevel(uid);
}

CKestroMonitor::CKestroMonitor() = default;

// The thread waits on the event, so the handle may be closed only after the join. The id check
// keeps the monitor's own thread from joining itself, which could never finish.
CKestroMonitor::~CKestroMonitor() {
    if (stopEvent_ != nullptr) SetEvent(stopEvent_);
    if (thread_.joinable() && thread_.get_id() != boost::this_thread::get_id()) thread_.join();
    if (stopEvent_ != nullptr) CloseHandle(stopEvent_);
    runningProcessIds_.clear();
}

bool CKestroMonitor::IsAppRunning() {
    const std::wstring name = getAppName();
    // An empty name ends here, before the search, and leaves the ids of the last search in place.
    if (name.empty()) return false;
    runningProcessIds_ = zplat::findProcessesByName(name);
    return !runningProcessIds_.empty();
}

int CKestroMonitor::Start() {
    // The event must exist before the thread, whose first step is to wait on it. It resets itself
    // after one successful wait, which suffices for a single waiting thread.
    if (stopEvent_ == nullptr) stopEvent_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // A second call starts no second thread, since a thread object stays joinable until it is
    // joined, even after its function has returned.
    if (GetRunType() != L"NoUpdate" && !thread_.joinable())
        thread_ = boost::thread([this] { ServiceWorkThread(); });
    return 0;
}

std::wstring CKestroMonitor::GetRunType() {
    std::wstring folder;
    const char* programData = std::getenv("programdata");
    if (programData != nullptr && *programData != '\0') {
        folder = ansiToWString(programData);
    } else {
        // Without the variable, the machine's program-data folder it would name.
        wchar_t buffer[4096] = {0};
        if (SHGetSpecialFolderPathW(nullptr, buffer, CSIDL_COMMON_APPDATA, FALSE)) folder = buffer;
    }
    const std::wstring path = folder + L"\\Type.ini";
    CLogAssist::WriteLog("CKestroMonitor::GetRunType", __LINE__, kMonitorModule, loglevel::kEvent,
                         resultcode::kOk, "GetRunType%s", ansi(path).c_str());
    CInIHelper ini(path);
    // A missing file or value gives an empty type, which is not "NoUpdate", so monitoring is the
    // default.
    const std::wstring type = ini.readString(L"com", L"UpdateType", L"");
    CLogAssist::WriteLog("CKestroMonitor::GetRunType", __LINE__, kMonitorModule, loglevel::kEvent,
                         resultcode::kOk, "UpdateType1111111%s", ansi(type).c_str());
    return type;
}

int CKestroMonitor::ServiceWorkThread() {
    CLogAssist::WriteLog("CKestroMonitor::ServiceWorkThread", __LINE__, kMonitorModule, loglevel::kEvent,
                         resultcode::kOk, "%s", "start service workthread!");
    int passes = 0;
    ULONGLONG lastFailure = 0;
    // Needed beside lastFailure, whose 0 would count as a failure at system start: with the tick
    // count at 5000, 5000 - 0 is below 10000 and the very first try would be held back.
    bool failedBefore = false;
    while (true) {
        const DWORD wait = WaitForSingleObject(stopEvent_, 100);
        if (wait == WAIT_OBJECT_0) break;
        wchar_t user[260] = {0};
        // An idle pass: the program was started already or nobody is signed in. The first line is
        // logged on idle pass 10001 and then one on every 10000th after it, because the counter is
        // set to 0 and at once raised to 1.
        if (startedProcessId_ != 0 || getLoggedOnUserName(user, 260) == -1) {
            if (passes == kPassesPerLog) {
                CLogAssist::WriteLog("CKestroMonitor::ServiceWorkThread", __LINE__, kMonitorModule,
                                     loglevel::kEvent, resultcode::kOk, "%s", "get user name failed!");
                passes = 0;
            }
            ++passes;
            continue;
        }
        // After a failure at tick 50000, a pass at 59900 is skipped and one at 60000 tries again.
        // These waiting passes do not count towards the idle log.
        if (failedBefore && GetTickCount64() - lastFailure < kRetryAfterFailureMs) continue;
        CLogAssist::WriteLog("CKestroMonitor::ServiceWorkThread", __LINE__, kMonitorModule, loglevel::kEvent,
                             resultcode::kOk, "get user name %s!", ansi(user).c_str());
        // Read again for each try, so a name corrected in the settings is picked up without a
        // restart.
        const std::wstring appName = getAppName();
        const std::wstring program = getModuleFolder() + appName;
        DWORD pid = 0;
        // The name comes from a settings file: one that names another folder starts nothing.
        const bool started = isPlainFileName(appName) && CreateLowProcess(program, {}, pid);
        if (started) {
            // Nothing sets this back to 0, so a program that the user closes later is not started
            // again by this thread. It is atomic because startedProcessId() may be called from
            // other threads.
            startedProcessId_ = pid;
            failedBefore = false;
            CLogAssist::WriteLog("CKestroMonitor::ServiceWorkThread", __LINE__, kMonitorModule,
                                 loglevel::kEvent, static_cast<int>(wait), "Start %s ok pid=%d",
                                 ansi(program).c_str(), static_cast<int>(pid));
        } else {
            // The id stays 0, so the start is tried again after a while.
            failedBefore = true;
            lastFailure = GetTickCount64();
            CLogAssist::WriteLog("CKestroMonitor::ServiceWorkThread", __LINE__, kMonitorModule,
                                 loglevel::kError, static_cast<int>(wait), "Start %s failed",
                                 ansi(program).c_str());
        }
    }
    CLogAssist::WriteLog("CKestroMonitor::ServiceWorkThread", __LINE__, kMonitorModule, loglevel::kEvent,
                         resultcode::kOk, "%s", "stop service workthread!");
    return 0;
}

bool CKestroMonitor::CreateLowProcess(const std::wstring& program, const std::vector<std::wstring>& arguments,
                                      DWORD& processId) {
    uint32_t uid = 0;
    std::wstring user;
    // Asked again here because the start needs the uid, and getLoggedOnUserName passes on only the
    // name and the level. The user may also have signed out since then.
    if (!zplat::activeSessionUser(uid, user)) return false;
    // Only as the session's own user: the service's rights never reach the program.
    HANDLE process = zplat::startProcessAsUser(uid, program, arguments, &processId);
    if (process == nullptr) {
        CLogAssist::WriteLog("CKestroMonitor::CreateLowProcess", __LINE__, kMonitorModule, loglevel::kError,
                             static_cast<int>(GetLastError()), "%s", "Start process failed!");
        return false;
    }
    // Closing the handle does not end the process; the caller goes on with the id alone.
    CloseHandle(process);
    return true;
}

CKestroPrpcessManager::CKestroPrpcessManager() {
    const std::wstring folder = getModuleFolder();
    CLogAssist::InitFileLog(ansi(folder + L"log4cpp.conf"), CLogAssist::OUTPUT_FILE,
                            ansi(folder + L"UpdateService.log"));
}

CKestroPrpcessManager::~CKestroPrpcessManager() {
    // The monitor goes first: its destructor joins the thread, which writes to the log until its
    // last line.
    delete monitor_;
    monitor_ = nullptr;
    CLogAssist::UnInitFileLog();
}

int CKestroPrpcessManager::StartKestro() {
    // The monitor is kept for later calls. It is made even when the program already runs; only its
    // thread is not started then.
    if (monitor_ == nullptr) monitor_ = new CKestroMonitor();
    if (monitor_->IsAppRunning()) return 0;
    const int result = monitor_->Start();
    CLogAssist::WriteLog("CKestroPrpcessManager::StartKestro", __LINE__, kManagerModule, loglevel::kEvent,
                         result, "%s", "start process!");
    return result;
}

}  // namespace upgrader
