// The service program's side: the dispatcher, the control handler and the status reports.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/services/ServiceProcess.h"
#include "platform/services/ServiceRecord.h"
#include "platform/services/Services.h"
#include "platform/text/Text.h"
#include "platform/win/Handle.h"
#include "platform/win/LastError.h"

using zplat::services::ProcessIdentity;
using zplat::services::ServiceRecord;
using zplat::services::ServicesLock;

namespace {

// How long the dispatcher lets the service's main routine finish after the service stopped.
const std::chrono::seconds kMainRoutineGrace(5);

// Bytes on the dispatcher's wake-up pipe.
const char kStopSignal = 'T';  // SIGTERM arrived
const char kChange = 'C';      // a handler was registered, a status reported, the main routine ended

class StatusHandleObject : public zplat::HandleObject {};

// What the service's main routine gets, kept alive while its thread runs.
struct MainArguments {
    std::vector<std::wstring> texts;
    std::vector<LPWSTR> pointers;
};

struct Dispatcher {
    std::mutex mutex;
    std::condition_variable mainEnded;
    bool running = false;
    std::wstring name;
    ProcessIdentity self;
    LPHANDLER_FUNCTION_EX handler = nullptr;
    LPVOID context = nullptr;
    HANDLE statusHandle = nullptr;
    SERVICE_STATUS status = {};
    bool stopped = false;
    bool mainReturned = false;
};

Dispatcher& dispatcher() {
    static Dispatcher* d = new Dispatcher();  // the main routine's thread may outlive static destruction
    return *d;
}

std::atomic<int> wakeFd{-1};

void wake(char what) {
    int fd = wakeFd.load();
    if (fd >= 0) {
        while (::write(fd, &what, 1) < 0 && errno == EINTR) {
        }
    }
}

extern "C" void onTerminate(int) {
    const int saved = errno;
    wake(kStopSignal);
    errno = saved;
}

// Reads what is on the pipe without waiting; true when a stop signal was among it.
bool drain(int fd) {
    bool stop = false;
    char buffer[64];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return stop;
        for (ssize_t i = 0; i < n; ++i) stop = stop || buffer[i] == kStopSignal;
    }
}

// The service this process was started as, from its record; 0 or 1063.
DWORD connect(std::wstring& name, ProcessIdentity& self, std::vector<std::wstring>& arguments) {
    const char* asked = std::getenv(zplat::services::kServiceNameVariable);
    if (asked == nullptr || *asked == '\0') return ERROR_FAILED_SERVICE_CONTROLLER_CONNECT;
    name = zplat::utf8ToWide(asked);
    ServiceRecord record;
    if (ServiceRecord::load(name, record) != ERROR_SUCCESS) return ERROR_FAILED_SERVICE_CONTROLLER_CONNECT;
    // Only the process that StartServiceW recorded is that service; anyone else naming it is not.
    if (!zplat::services::readIdentity(static_cast<DWORD>(getpid()), self) || !(record.process == self))
        return ERROR_FAILED_SERVICE_CONTROLLER_CONNECT;
    arguments = record.startArguments;
    return ERROR_SUCCESS;
}

void tellStarter() {
    const char* fd = std::getenv(zplat::services::kServiceReadyVariable);
    if (fd == nullptr || std::atoi(fd) != zplat::services::kServiceReadyDescriptor) return;
    const char ready = 'r';
    while (::write(zplat::services::kServiceReadyDescriptor, &ready, 1) < 0 && errno == EINTR) {
    }
    ::close(zplat::services::kServiceReadyDescriptor);
}

}  // namespace

BOOL StartServiceCtrlDispatcherW(const SERVICE_TABLE_ENTRYW* table) {
    if (table == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Dispatcher& d = dispatcher();
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        if (d.running) {
            SetLastError(ERROR_SERVICE_ALREADY_RUNNING);
            return FALSE;
        }
    }
    std::wstring name;
    ProcessIdentity self;
    auto arguments = std::make_shared<MainArguments>();
    std::vector<std::wstring> startArguments;
    if (DWORD e = connect(name, self, startArguments)) {
        SetLastError(e);
        return FALSE;
    }
    // The entry of this service; a program of one service may name it otherwise in its table.
    const SERVICE_TABLE_ENTRYW* entry = nullptr;
    size_t count = 0;
    for (const SERVICE_TABLE_ENTRYW* t = table; t->lpServiceName != nullptr; ++t, ++count)
        if (entry == nullptr && StrCmpIW(t->lpServiceName, name.c_str()) == 0) entry = t;
    if (entry == nullptr && count == 1) entry = table;
    if (entry == nullptr || entry->lpServiceProc == nullptr) {
        SetLastError(ERROR_SERVICE_NOT_IN_EXE);
        return FALSE;
    }

    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        zplat::setLastErrorFromErrno();
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        d.running = true;
        d.name = name;
        d.self = self;
        d.handler = nullptr;
        d.context = nullptr;
        d.statusHandle = nullptr;
        std::memset(&d.status, 0, sizeof d.status);
        d.status.dwCurrentState = SERVICE_START_PENDING;
        d.stopped = false;
        d.mainReturned = false;
    }
    wakeFd = pipeFds[1];
    struct sigaction action, previous;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = onTerminate;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, &previous);
    tellStarter();

    arguments->texts.push_back(name);
    for (const auto& a : startArguments) arguments->texts.push_back(a);
    for (auto& t : arguments->texts) arguments->pointers.push_back(&t[0]);
    arguments->pointers.push_back(nullptr);
    LPSERVICE_MAIN_FUNCTIONW main = entry->lpServiceProc;
    std::thread mainThread([main, arguments] {
        main(static_cast<DWORD>(arguments->texts.size()), arguments->pointers.data());
        Dispatcher& dd = dispatcher();
        {
            std::lock_guard<std::mutex> lock(dd.mutex);
            dd.mainReturned = true;
        }
        dd.mainEnded.notify_all();
        wake(kChange);
    });

    // Controls run here, one at a time, until the service has reported that it stopped.
    bool stopAsked = false;
    for (;;) {
        LPHANDLER_FUNCTION_EX handler = nullptr;
        LPVOID context = nullptr;
        {
            std::lock_guard<std::mutex> lock(d.mutex);
            if (d.stopped) break;
            // A stop waits until the service has a handler and accepts it.
            if (stopAsked && d.handler != nullptr && (d.status.dwControlsAccepted & SERVICE_ACCEPT_STOP) &&
                d.status.dwCurrentState != SERVICE_STOP_PENDING) {
                handler = d.handler;
                context = d.context;
            }
        }
        if (handler != nullptr) {
            stopAsked = false;
            handler(SERVICE_CONTROL_STOP, 0, nullptr, context);
            drain(pipeFds[0]);  // further stops that came while this one was handled are the same stop
            continue;
        }
        pollfd p{pipeFds[0], POLLIN, 0};
        if (poll(&p, 1, -1) < 0 && errno != EINTR) break;
        stopAsked = drain(pipeFds[0]) || stopAsked;
    }

    // The main routine normally returns right after its last report; one that does not is left
    // to end with the process.
    {
        std::unique_lock<std::mutex> lock(d.mutex);
        d.mainEnded.wait_for(lock, kMainRoutineGrace, [&] { return d.mainReturned; });
        const bool returned = d.mainReturned;
        lock.unlock();
        if (returned)
            mainThread.join();
        else
            mainThread.detach();
    }
    sigaction(SIGTERM, &previous, nullptr);
    wakeFd = -1;
    ::close(pipeFds[1]);
    ::close(pipeFds[0]);
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        d.running = false;
        d.handler = nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

SERVICE_STATUS_HANDLE RegisterServiceCtrlHandlerExW(LPCWSTR serviceName, LPHANDLER_FUNCTION_EX handler,
                                                    LPVOID context) {
    Dispatcher& d = dispatcher();
    HANDLE handle;
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        if (!d.running) {
            SetLastError(ERROR_SERVICE_NOT_IN_EXE);
            return nullptr;
        }
        if (serviceName == nullptr || handler == nullptr) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        if (StrCmpIW(serviceName, d.name.c_str()) != 0) {
            SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
            return nullptr;
        }
        d.handler = handler;
        d.context = context;
        if (d.statusHandle == nullptr)
            d.statusHandle = zplat::registerHandle(std::make_shared<StatusHandleObject>());
        handle = d.statusHandle;
    }
    wake(kChange);
    SetLastError(ERROR_SUCCESS);
    return reinterpret_cast<SERVICE_STATUS_HANDLE>(handle);
}

BOOL SetServiceStatus(SERVICE_STATUS_HANDLE statusHandle, LPSERVICE_STATUS serviceStatus) {
    Dispatcher& d = dispatcher();
    std::wstring name;
    ProcessIdentity self;
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        if (!d.running || statusHandle == nullptr ||
            reinterpret_cast<HANDLE>(statusHandle) != d.statusHandle) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        name = d.name;
        self = d.self;
    }
    if (serviceStatus == nullptr || serviceStatus->dwCurrentState < SERVICE_STOPPED ||
        serviceStatus->dwCurrentState > SERVICE_PAUSED) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const SERVICE_STATUS status = *serviceStatus;
    LONG error = ERROR_SUCCESS;
    {
        ServicesLock lock;
        ServiceRecord record;
        // A record that names another process is no longer this run's (deleted and made anew).
        if (lock.error() != 0) {
            error = static_cast<LONG>(lock.error());
        } else if (ServiceRecord::load(name, record) == ERROR_SUCCESS && record.process == self) {
            error = status.dwCurrentState == SERVICE_STOPPED && record.deleted
                        ? ServiceRecord::remove(name)
                        : ServiceRecord::storeStatus(name, status);
        }
    }
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        d.status = status;
        if (status.dwCurrentState == SERVICE_STOPPED) d.stopped = true;
    }
    wake(kChange);
    SetLastError(static_cast<DWORD>(error));
    return error == ERROR_SUCCESS ? TRUE : FALSE;
}
