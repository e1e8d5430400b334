#pragma once
// Starting the desktop program in the signed-in user's session: once a user is signed in, the
// program named by "AppName" of the service's UpdateService.ini is started as that user.
#include <atomic>
#include <boost/thread/thread.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/WinTypes.h"

namespace upgrader {

// "AppName" of section "UpdateService" of the service folder's UpdateService.ini.
std::wstring getAppName();
// The integrity level a user's processes have: Windows' system level (0x4000) for root, the
// medium level (0x2000) for everyone else; levels of their own do not exist here.
int getTokenIntegrityLevel(uint32_t uid);
// -1 when nobody is signed in, else the integrity level of the session user's processes; the
// user's name goes into the buffer (size in characters) when one is given.
int getLoggedOnUserName(wchar_t* name, size_t size);

class CKestroMonitor {
public:
    CKestroMonitor();
    // Signals the stop event and waits for the monitor thread.
    virtual ~CKestroMonitor();
    CKestroMonitor(const CKestroMonitor&) = delete;
    CKestroMonitor& operator=(const CKestroMonitor&) = delete;

    // Whether a process of the configured program runs (its ids are kept).
    bool IsAppRunning();
    // Makes the stop event and starts the monitor thread unless the run type is "NoUpdate"; 0.
    int Start();
    // "UpdateType" of section "com" of Type.ini in the machine's program-data folder.
    std::wstring GetRunType();
    int ServiceWorkThread();
    // Starts the program as the session's user: directly when the service runs as that user,
    // through a change of uid when it runs as root, else not at all (false).
    bool CreateLowProcess(const std::wstring& program, const std::vector<std::wstring>& arguments,
                          DWORD& processId);

    DWORD startedProcessId() const { return startedProcessId_; }
    bool monitoring() const { return thread_.joinable(); }

private:
    std::atomic<DWORD> startedProcessId_{0};
    boost::thread thread_;
    std::vector<DWORD> runningProcessIds_;
    HANDLE stopEvent_ = nullptr;
};

class CKestroPrpcessManager {
public:
    // Starts the process log in the service folder (nothing when it already runs).
    CKestroPrpcessManager();
    // Ends the monitor and its thread, then the log.
    virtual ~CKestroPrpcessManager();
    CKestroPrpcessManager(const CKestroPrpcessManager&) = delete;
    CKestroPrpcessManager& operator=(const CKestroPrpcessManager&) = delete;

    // 0 when the program already runs (no monitor then), else the result of the monitor's Start.
    int StartKestro();

    CKestroMonitor* monitor() { return monitor_; }

private:
    CKestroMonitor* monitor_ = nullptr;
};

}  // namespace upgrader
