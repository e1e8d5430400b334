// The service manager's side: handles, the records, start, stop and status.
#include <signal.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/fs/DriveMap.h"
#include "platform/registry/Registry.h"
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

// Carries out the service-manager calls on stored service records and Linux processes. A caller
// opens a manager handle, then opens or creates a service through it; the rights settled at that
// moment are what later calls check. A service handle carries a name rather than a record, so
// later calls load the record again to see the present state. Creating, configuring, starting and
// deleting take ServicesLock before their deciding load and write, while queries and
// ControlService read without it. A stop travels as SIGTERM to the recorded process, and the
// service's own reports come back through the record.
const DWORD kDeleteRight = 0x00010000u;
const DWORD kWriteDac = 0x00040000u;
const DWORD kWriteOwner = 0x00080000u;
const DWORD kReadControl = 0x00020000u;
const DWORD kGenericRead = 0x80000000u;
const DWORD kGenericWrite = 0x40000000u;
const DWORD kGenericExecute = 0x20000000u;
const DWORD kGenericAll = 0x10000000u;
// Counted in wide characters: a name of 256 passes CreateServiceW, one of 257 is refused.
const size_t kMaxServiceName = 256;
// How long StartServiceW waits for the program's dispatcher, on the wait clock.
const uint32_t kDispatcherTimeoutMs = 30000;

class ManagerObject : public zplat::HandleObject {
public:
    explicit ManagerObject(DWORD a) : access(a) {}
    DWORD access;
};

// Holds the name, not a copy of the record, so a handle stays open after its service is deleted;
// later calls through it then fail when they load the record.
class ServiceObject : public zplat::HandleObject {
public:
    ServiceObject(std::wstring n, DWORD a) : name(std::move(n)), access(a) {}
    std::wstring name;
    DWORD access;
};

// Replaces the four generic bits by the specific rights they stand for and passes other bits
// through. With the usual Windows values, GENERIC_READ (0x80000000) becomes 0x00020015: read
// control, enumerate, query lock status, and the connect right that is added to every request,
// even one of 0.
DWORD managerRights(DWORD asked) {
    DWORD r = asked & ~(kGenericRead | kGenericWrite | kGenericExecute | kGenericAll);
    if (asked & kGenericRead) r |= kReadControl | SC_MANAGER_ENUMERATE_SERVICE | SC_MANAGER_QUERY_LOCK_STATUS;
    if (asked & kGenericWrite) r |= kReadControl | SC_MANAGER_CREATE_SERVICE | SC_MANAGER_MODIFY_BOOT_CONFIG;
    if (asked & kGenericExecute) r |= kReadControl | SC_MANAGER_CONNECT | SC_MANAGER_LOCK;
    if (asked & kGenericAll) r |= SC_MANAGER_ALL_ACCESS;
    return r | SC_MANAGER_CONNECT;
}

// Same expansion as managerRights, but with no right added by default: a request of 0 yields a
// handle that the access checks below refuse.
DWORD serviceRights(DWORD asked) {
    DWORD r = asked & ~(kGenericRead | kGenericWrite | kGenericExecute | kGenericAll);
    if (asked & kGenericRead)
        r |= kReadControl | SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS | SERVICE_INTERROGATE |
             SERVICE_ENUMERATE_DEPENDENTS;
    if (asked & kGenericWrite) r |= kReadControl | SERVICE_CHANGE_CONFIG;
    if (asked & kGenericExecute)
        r |= kReadControl | SERVICE_START | SERVICE_STOP | SERVICE_PAUSE_CONTINUE |
             SERVICE_USER_DEFINED_CONTROL;
    if (asked & kGenericAll) r |= SERVICE_ALL_ACCESS;
    return r;
}

// Rights that change the machine: granted only to a process that may write the machine store,
// as Windows grants them to administrators.
bool managerRightsChange(DWORD rights) {
    // Tested on expanded rights, so generic requests count by their content: GENERIC_EXECUTE
    // brings in SC_MANAGER_LOCK and therefore needs a writable machine store, while GENERIC_READ
    // does not.
    return (rights & (SC_MANAGER_CREATE_SERVICE | SC_MANAGER_LOCK | SC_MANAGER_MODIFY_BOOT_CONFIG |
                      kDeleteRight | kWriteDac | kWriteOwner)) != 0;
}

bool serviceRightsChange(DWORD rights) {
    return (rights & (SERVICE_CHANGE_CONFIG | SERVICE_START | SERVICE_STOP | SERVICE_PAUSE_CONTINUE |
                      SERVICE_USER_DEFINED_CONTROL | kDeleteRight | kWriteDac | kWriteOwner)) != 0;
}

// Lets a failing call set the error and return in one statement. The callers below name T
// explicitly, because nullptr alone would deduce the wrong type for SC_HANDLE.
template <class T>
T fail(DWORD error, T value) {
    SetLastError(error);
    return value;
}

BOOL failBool(DWORD error) { return fail<BOOL>(error, FALSE); }
SC_HANDLE failHandle(DWORD error) { return fail<SC_HANDLE>(error, nullptr); }

BOOL succeed() {
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// Yields null when the handle is not a manager's, which callers report as ERROR_INVALID_HANDLE.
// The shared pointer keeps the object alive for the length of the call, even if another thread
// closes the handle meanwhile.
std::shared_ptr<ManagerObject> managerOf(SC_HANDLE h) {
    return zplat::lookupHandleAs<ManagerObject>(reinterpret_cast<HANDLE>(h));
}

std::shared_ptr<ServiceObject> serviceOf(SC_HANDLE h) {
    return zplat::lookupHandleAs<ServiceObject>(reinterpret_cast<HANDLE>(h));
}

bool sameText(const wchar_t* a, const wchar_t* b) { return StrCmpIW(a, b) == 0; }

// A missing record means a missing service to callers that expect one. CreateServiceW does not use
// this mapping, since there a missing record is the case that lets it go on.
DWORD errorOfLoad(LONG e) {
    return e == ERROR_FILE_NOT_FOUND ? ERROR_SERVICE_DOES_NOT_EXIST : static_cast<DWORD>(e);
}

// Narrows the extended status to the older structure, which has no room for the process id and the
// service flags.
void copyStatus(const SERVICE_STATUS_PROCESS& from, LPSERVICE_STATUS to) {
    if (to == nullptr) return;
    to->dwServiceType = from.dwServiceType;
    to->dwCurrentState = from.dwCurrentState;
    to->dwControlsAccepted = from.dwControlsAccepted;
    to->dwWin32ExitCode = from.dwWin32ExitCode;
    to->dwServiceSpecificExitCode = from.dwServiceSpecificExitCode;
    to->dwCheckPoint = from.dwCheckPoint;
    to->dwWaitHint = from.dwWaitHint;
}

// A deleted service whose process has ended is gone; its record is removed by whoever may.
bool staleDeleted(const ServiceRecord& r) { return r.deleted && !r.processAlive(); }

// The program to run for an image path: Windows forms through the drive map, Linux paths as they are.
DWORD programOf(const std::wstring& imagePath, std::string& program, std::vector<std::string>& arguments) {
    std::vector<std::wstring> parts = zplat::services::splitImagePath(imagePath);
    if (parts.empty() || parts[0].empty()) return ERROR_FILE_NOT_FOUND;
    const std::wstring& p = parts[0];
    if (p[0] == L'/') {
        program = zplat::wideToUtf8(p);
    } else if (p.size() >= 3 && p[1] == L':' && (p[2] == L'\\' || p[2] == L'/')) {
        program = zplat::windowsToLinuxPath(p);
        if (program.empty()) return ERROR_PATH_NOT_FOUND;
    } else {
        return ERROR_FILE_NOT_FOUND;  // a service names its program by its full path
    }
    arguments.clear();
    for (size_t i = 1; i < parts.size(); ++i) arguments.push_back(zplat::wideToUtf8(parts[i]));
    return ERROR_SUCCESS;
}

}  // namespace

SC_HANDLE OpenSCManagerW(LPCWSTR machineName, LPCWSTR databaseName, DWORD desiredAccess) {
    // Only the local manager is served: a null or empty name means this machine, and any other
    // text is refused, even this machine's own name.
    if (machineName != nullptr && *machineName != L'\0') return failHandle(RPC_S_SERVER_UNAVAILABLE);
    if (databaseName != nullptr && !sameText(databaseName, L"ServicesActive"))
        return failHandle(ERROR_DATABASE_DOES_NOT_EXIST);
    // The rights are expanded before the check and stored in the handle expanded, so later calls
    // can test single specific bits.
    const DWORD rights = managerRights(desiredAccess);
    if (managerRightsChange(rights) && !zplat::registryHiveWritable(HKEY_LOCAL_MACHINE))
        return failHandle(ERROR_ACCESS_DENIED);
    HANDLE h = zplat::registerHandle(std::make_shared<ManagerObject>(rights));
    SetLastError(ERROR_SUCCESS);
    return reinterpret_cast<SC_HANDLE>(h);
}

SC_HANDLE OpenServiceW(SC_HANDLE manager, LPCWSTR serviceName, DWORD desiredAccess) {
    if (!managerOf(manager)) return failHandle(ERROR_INVALID_HANDLE);
    if (serviceName == nullptr) return failHandle(ERROR_INVALID_PARAMETER);
    if (*serviceName == L'\0') return failHandle(ERROR_INVALID_NAME);
    const std::wstring name = serviceName;
    ServiceRecord record;
    LONG e = ServiceRecord::load(name, record);
    if (e != ERROR_SUCCESS) return failHandle(errorOfLoad(e));
    const bool writable = zplat::registryHiveWritable(HKEY_LOCAL_MACHINE);
    // Comes before the access check, so that a service that is gone is reported as missing rather
    // than as access denied.
    if (staleDeleted(record)) {
        if (writable) {
            ServicesLock lock;
            // The first load was made without the lock, so the record is read and judged again
            // under it; otherwise a service created anew under this name in between could be
            // removed. Whether the removal succeeds makes no difference to the caller's answer.
            if (lock.error() == 0 && ServiceRecord::load(name, record) == ERROR_SUCCESS &&
                staleDeleted(record))
                ServiceRecord::remove(name);
        }
        return failHandle(ERROR_SERVICE_DOES_NOT_EXIST);
    }
    const DWORD rights = serviceRights(desiredAccess);
    if (serviceRightsChange(rights) && !writable) return failHandle(ERROR_ACCESS_DENIED);
    HANDLE h = zplat::registerHandle(std::make_shared<ServiceObject>(name, rights));
    SetLastError(ERROR_SUCCESS);
    return reinterpret_cast<SC_HANDLE>(h);
}

SC_HANDLE CreateServiceW(SC_HANDLE manager, LPCWSTR serviceName, LPCWSTR displayName, DWORD desiredAccess,
                         DWORD serviceType, DWORD startType, DWORD errorControl, LPCWSTR binaryPathName,
                         LPCWSTR loadOrderGroup, LPDWORD tagId, LPCWSTR dependencies,
                         LPCWSTR serviceStartName,
                         LPCWSTR /*password: never stored; services run as the user that starts them*/) {
    auto m = managerOf(manager);
    if (!m) return failHandle(ERROR_INVALID_HANDLE);
    if (!(m->access & SC_MANAGER_CREATE_SERVICE)) return failHandle(ERROR_ACCESS_DENIED);
    if (serviceName == nullptr || binaryPathName == nullptr || *binaryPathName == L'\0')
        return failHandle(ERROR_INVALID_PARAMETER);
    const std::wstring name = serviceName;
    if (name.empty() || name.size() > kMaxServiceName || name.find_first_of(L"/\\") != std::wstring::npos)
        return failHandle(ERROR_INVALID_NAME);
    // The interactive flag is masked out only for this comparison; the record keeps serviceType as
    // the caller gave it.
    const DWORD kind = serviceType & ~SERVICE_INTERACTIVE_PROCESS;
    if (kind != SERVICE_WIN32_OWN_PROCESS && kind != SERVICE_WIN32_SHARE_PROCESS)
        return failHandle(ERROR_INVALID_PARAMETER);  // drivers cannot be run here
    if (startType < SERVICE_AUTO_START || startType > SERVICE_DISABLED ||
        errorControl > SERVICE_ERROR_CRITICAL || tagId != nullptr)
        return failHandle(ERROR_INVALID_PARAMETER);  // boot and system starts, and tags, are for drivers
    if (serviceStartName != nullptr && !sameText(serviceStartName, L"LocalSystem") &&
        !sameText(serviceStartName, L".\\LocalSystem"))
        return failHandle(ERROR_INVALID_SERVICE_ACCOUNT);

    ServiceRecord record;
    record.type = serviceType;
    record.startType = startType;
    record.errorControl = errorControl;
    record.imagePath = binaryPathName;
    record.displayName = displayName != nullptr && *displayName != L'\0' ? displayName : name;
    if (loadOrderGroup != nullptr) record.group = loadOrderGroup;
    // The list is a run of terminated strings closed by an empty one: A\0B\0\0 gives A and B, the
    // pointer moving past each text and its terminator. A null list gives no dependencies.
    for (LPCWSTR d = dependencies; d != nullptr && *d != L'\0'; d += std::wcslen(d) + 1)
        record.dependencies.push_back(d);

    // Held from the search for an existing record until the new one is written, so two creators
    // cannot both find the name free.
    ServicesLock lock;
    if (lock.error() != 0) return failHandle(lock.error());
    ServiceRecord existing;
    LONG e = ServiceRecord::load(name, existing);
    // A name is free again once a deleted service's process has ended; the leftover record is then
    // removed first. If that process still runs, the caller gets ERROR_SERVICE_MARKED_FOR_DELETE,
    // and a service not marked deleted gives ERROR_SERVICE_EXISTS.
    if (e == ERROR_SUCCESS) {
        if (!staleDeleted(existing))
            return failHandle(existing.deleted ? ERROR_SERVICE_MARKED_FOR_DELETE : ERROR_SERVICE_EXISTS);
        e = ServiceRecord::remove(name);
        if (e != ERROR_SUCCESS) return failHandle(static_cast<DWORD>(e));
    } else if (e != ERROR_FILE_NOT_FOUND) {
        return failHandle(static_cast<DWORD>(e));
    }
    e = ServiceRecord::create(name, record);
    if (e != ERROR_SUCCESS) return failHandle(static_cast<DWORD>(e));
    // No separate check of the machine store is needed for these rights: the manager handle must
    // hold SC_MANAGER_CREATE_SERVICE, which OpenSCManagerW grants only when the store is writable.
    HANDLE h = zplat::registerHandle(std::make_shared<ServiceObject>(name, serviceRights(desiredAccess)));
    SetLastError(ERROR_SUCCESS);
    return reinterpret_cast<SC_HANDLE>(h);
}

BOOL ChangeServiceConfig2W(SC_HANDLE service, DWORD infoLevel, LPVOID info) {
    auto s = serviceOf(service);
    if (!s) return failBool(ERROR_INVALID_HANDLE);
    if (!(s->access & SERVICE_CHANGE_CONFIG)) return failBool(ERROR_ACCESS_DENIED);
    if (infoLevel != SERVICE_CONFIG_DESCRIPTION) return failBool(ERROR_INVALID_LEVEL);
    if (info == nullptr) return failBool(ERROR_INVALID_PARAMETER);
    ServicesLock lock;
    if (lock.error() != 0) return failBool(lock.error());
    ServiceRecord record;
    LONG e = ServiceRecord::load(s->name, record);
    if (e != ERROR_SUCCESS) return failBool(errorOfLoad(e));
    // A deleted service may keep its record while it runs, so a successful load alone does not
    // mean that it may still be configured.
    if (record.deleted) return failBool(ERROR_SERVICE_MARKED_FOR_DELETE);
    e = ServiceRecord::setDescription(s->name, static_cast<SERVICE_DESCRIPTIONW*>(info)->lpDescription);
    return e == ERROR_SUCCESS ? succeed() : failBool(static_cast<DWORD>(e));
}

BOOL StartServiceW(SC_HANDLE service, DWORD numServiceArgs, LPCWSTR* serviceArgVectors) {
    auto s = serviceOf(service);
    if (!s) return failBool(ERROR_INVALID_HANDLE);
    if (!(s->access & SERVICE_START)) return failBool(ERROR_ACCESS_DENIED);
    if (numServiceArgs > 0 && serviceArgVectors == nullptr) return failBool(ERROR_INVALID_PARAMETER);
    // Copied before the launch so they can be stored with the run; the dispatcher reads them back
    // from the record for the main routine. A null entry becomes an empty string, which keeps the
    // positions of those after it.
    std::vector<std::wstring> arguments;
    for (DWORD i = 0; i < numServiceArgs; ++i)
        arguments.push_back(serviceArgVectors[i] ? serviceArgVectors[i] : L"");

    ServicesLock lock;
    if (lock.error() != 0) return failBool(lock.error());
    ServiceRecord record;
    LONG e = ServiceRecord::load(s->name, record);
    if (e != ERROR_SUCCESS) return failBool(errorOfLoad(e));
    if (record.deleted) return failBool(ERROR_SERVICE_MARKED_FOR_DELETE);
    if (record.startType == SERVICE_DISABLED) return failBool(ERROR_SERVICE_DISABLED);
    // Any state other than stopped counts as running, the pending ones included, so a second start
    // during a slow first one is refused.
    if (record.liveStatus().dwCurrentState != SERVICE_STOPPED) return failBool(ERROR_SERVICE_ALREADY_RUNNING);
    std::string program;
    std::vector<std::string> programArguments;
    if (DWORD pe = programOf(record.imagePath, program, programArguments)) return failBool(pe);

    // Stored together with the process identity, so queries made before the service's first own
    // report see a start in progress. The accepted controls stay zero, and ControlService turns
    // stops away in this state.
    SERVICE_STATUS pending;
    std::memset(&pending, 0, sizeof pending);
    pending.dwServiceType = record.type;
    pending.dwCurrentState = SERVICE_START_PENDING;
    pending.dwWaitHint = 2000;
    const std::wstring name = s->name;
    ProcessIdentity started;
    // Two callbacks tie the launch to the record. The first stores the new process's identity,
    // which the dispatcher compares with its own before it agrees to run. The second gives up the
    // lock, which the service needs for itself in SetServiceStatus; a lock kept while waiting for
    // the service would hold up its reports.
    DWORD error = zplat::services::launchDetached(
        program, programArguments, zplat::wideToUtf8(name), kDispatcherTimeoutMs,
        [&](const ProcessIdentity& identity) {
            return static_cast<DWORD>(ServiceRecord::storeRun(name, identity, pending, arguments));
        },
        [&] { lock.release(); }, started);
    if (error != ERROR_SUCCESS) {
        // After a timeout the program may have run and reported by itself, so its record is left
        // alone. A pid of 0 means that no process was identified, and there is no run to correct.
        if (error != ERROR_SERVICE_REQUEST_TIMEOUT && started.pid != 0) {
            // The program never ran: the record says so, with the reason.
            ServicesLock again;
            ServiceRecord now;
            // The lock may have been released during the launch, so the record is changed only if
            // it still names this very process and not a later run.
            if (ServiceRecord::load(name, now) == ERROR_SUCCESS && now.process == started) {
                SERVICE_STATUS stopped = pending;
                stopped.dwCurrentState = SERVICE_STOPPED;
                stopped.dwWaitHint = 0;
                stopped.dwWin32ExitCode = error;
                ServiceRecord::storeStatus(name, stopped);
            }
        }
        return failBool(error);
    }
    return succeed();
}

// Checks the control code, then the handle's right, then the live state, and carries a stop as a
// signal. Success for a stop means that the signal was sent, not that the service has ended: the
// returned status was taken before it, and callers must query to see the stop finish.
BOOL ControlService(SC_HANDLE service, DWORD control, LPSERVICE_STATUS serviceStatus) {
    auto s = serviceOf(service);
    if (!s) return failBool(ERROR_INVALID_HANDLE);
    if (serviceStatus == nullptr) return failBool(ERROR_INVALID_PARAMETER);
    DWORD needed;
    switch (control) {
        case SERVICE_CONTROL_STOP:
            needed = SERVICE_STOP;
            break;
        case SERVICE_CONTROL_PAUSE:
        case SERVICE_CONTROL_CONTINUE:
            needed = SERVICE_PAUSE_CONTINUE;
            break;
        case SERVICE_CONTROL_INTERROGATE:
            needed = SERVICE_INTERROGATE;
            break;
        default:
            // Codes 128 to 255 are the user-defined range. Code 200 gets past here and needs
            // SERVICE_USER_DEFINED_CONTROL, but is refused further down; code 5 fails at once as
            // an invalid parameter.
            if (control < 128 || control > 255) return failBool(ERROR_INVALID_PARAMETER);
            needed = SERVICE_USER_DEFINED_CONTROL;
    }
    if (!(s->access & needed)) return failBool(ERROR_ACCESS_DENIED);
    ServiceRecord record;
    LONG e = ServiceRecord::load(s->name, record);
    if (e != ERROR_SUCCESS) return failBool(errorOfLoad(e));
    SERVICE_STATUS_PROCESS live = record.liveStatus();
    // Copied before the state is judged, so the caller has the status even when the control is
    // then refused.
    copyStatus(live, serviceStatus);
    if (live.dwCurrentState == SERVICE_STOPPED) return failBool(ERROR_SERVICE_NOT_ACTIVE);
    // Answered from the record and the process; the service's handler is not called.
    if (control == SERVICE_CONTROL_INTERROGATE) return succeed();
    if (control != SERVICE_CONTROL_STOP)
        return failBool(ERROR_INVALID_SERVICE_CONTROL);  // only stops are carried
    if (live.dwCurrentState == SERVICE_START_PENDING || live.dwCurrentState == SERVICE_STOP_PENDING)
        return failBool(ERROR_SERVICE_CANNOT_ACCEPT_CTRL);
    if (!(live.dwControlsAccepted & SERVICE_ACCEPT_STOP)) return failBool(ERROR_INVALID_SERVICE_CONTROL);
    // In the service process SIGTERM wakes the dispatcher's loop, which calls the registered
    // handler with SERVICE_CONTROL_STOP.
    DWORD error = zplat::services::signalIdentity(record.process, SIGTERM);
    // The process ended between the load and the signal, so the status copied above is out of date
    // and is taken again.
    if (error == ERROR_SERVICE_NOT_ACTIVE) {
        SERVICE_STATUS_PROCESS gone = record.liveStatus();
        copyStatus(gone, serviceStatus);
    }
    return error == ERROR_SUCCESS ? succeed() : failBool(error);
}

BOOL QueryServiceStatus(SC_HANDLE service, LPSERVICE_STATUS serviceStatus) {
    auto s = serviceOf(service);
    if (!s) return failBool(ERROR_INVALID_HANDLE);
    if (!(s->access & SERVICE_QUERY_STATUS)) return failBool(ERROR_ACCESS_DENIED);
    if (serviceStatus == nullptr) return failBool(ERROR_INVALID_PARAMETER);
    ServiceRecord record;
    LONG e = ServiceRecord::load(s->name, record);
    if (e != ERROR_SUCCESS) return failBool(errorOfLoad(e));
    copyStatus(record.liveStatus(), serviceStatus);
    return succeed();
}

BOOL QueryServiceStatusEx(SC_HANDLE service, SC_STATUS_TYPE infoLevel, LPBYTE buffer, DWORD bufferSize,
                          LPDWORD bytesNeeded) {
    auto s = serviceOf(service);
    if (!s) return failBool(ERROR_INVALID_HANDLE);
    if (!(s->access & SERVICE_QUERY_STATUS)) return failBool(ERROR_ACCESS_DENIED);
    if (infoLevel != SC_STATUS_PROCESS_INFO) return failBool(ERROR_INVALID_LEVEL);
    if (bytesNeeded == nullptr) return failBool(ERROR_INVALID_PARAMETER);
    *bytesNeeded = sizeof(SERVICE_STATUS_PROCESS);
    // The needed size has already been written, so a first call with a null buffer and size 0
    // fails with ERROR_INSUFFICIENT_BUFFER but tells the caller how much to allocate.
    if (buffer == nullptr || bufferSize < sizeof(SERVICE_STATUS_PROCESS))
        return failBool(ERROR_INSUFFICIENT_BUFFER);
    ServiceRecord record;
    LONG e = ServiceRecord::load(s->name, record);
    if (e != ERROR_SUCCESS) return failBool(errorOfLoad(e));
    SERVICE_STATUS_PROCESS live = record.liveStatus();
    std::memcpy(buffer, &live, sizeof live);
    return succeed();
}

// Removes a stopped service's record at once and only marks a running one. In the marked case
// SetServiceStatus removes the record when the service reports that it stopped; if the process
// ends without that report, a later OpenServiceW, CreateServiceW or DeleteService can clear it.
BOOL DeleteService(SC_HANDLE service) {
    auto s = serviceOf(service);
    if (!s) return failBool(ERROR_INVALID_HANDLE);
    if (!(s->access & kDeleteRight)) return failBool(ERROR_ACCESS_DENIED);
    ServicesLock lock;
    if (lock.error() != 0) return failBool(lock.error());
    ServiceRecord record;
    LONG e = ServiceRecord::load(s->name, record);
    if (e != ERROR_SUCCESS) return failBool(errorOfLoad(e));
    if (record.deleted && !staleDeleted(record)) return failBool(ERROR_SERVICE_MARKED_FOR_DELETE);
    // A running service keeps its record until it stops; only its name is given up now.
    e = record.liveStatus().dwCurrentState == SERVICE_STOPPED ? ServiceRecord::remove(s->name)
                                                              : ServiceRecord::markDeleted(s->name);
    return e == ERROR_SUCCESS ? succeed() : failBool(static_cast<DWORD>(e));
}

BOOL CloseServiceHandle(SC_HANDLE handle) {
    // Both lookups are needed because the two kinds of handle share this call; handles of other
    // kinds are refused here instead of being closed.
    if (!managerOf(handle) && !serviceOf(handle)) return failBool(ERROR_INVALID_HANDLE);
    CloseHandle(reinterpret_cast<HANDLE>(handle));
    return TRUE;  // like CloseHandle, a close leaves the last error of the call before it
}
