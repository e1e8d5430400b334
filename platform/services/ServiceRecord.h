#pragma once
// The record of one service in the machine store, and the lock under which it changes.
// Internal to the services module.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/services/ServiceProcess.h"
#include "platform/services/Services.h"

namespace zplat {
namespace services {

// What the machine store holds of a service under SYSTEM\CurrentControlSet\Services\<name>: the
// values Windows keeps there (Type, Start, ErrorControl, ImagePath, DisplayName, Group,
// DependOnService, ObjectName, Description, DeleteFlag) and the current run (ProcessId,
// ProcessStartTime, BootId, ServiceStatus as the SERVICE_STATUS layout, StartArguments).
struct ServiceRecord {
    DWORD type = SERVICE_WIN32_OWN_PROCESS;
    DWORD startType = SERVICE_DEMAND_START;
    DWORD errorControl = SERVICE_ERROR_NORMAL;
    std::wstring imagePath;
    std::wstring displayName;
    std::wstring group;
    std::vector<std::wstring> dependencies;
    std::wstring objectName = L"LocalSystem";
    std::wstring description;
    bool deleted = false;

    ProcessIdentity process;
    bool hasStatus = false;
    SERVICE_STATUS status = {};
    std::vector<std::wstring> startArguments;

    // 0, 2 when the service does not exist, or a store error.
    static LONG load(const std::wstring& name, ServiceRecord& record);
    // Writes a new record's settings (the key must not exist yet).
    static LONG create(const std::wstring& name, const ServiceRecord& record);
    static LONG remove(const std::wstring& name);
    // A null text keeps the description, an empty one removes it.
    static LONG setDescription(const std::wstring& name, const wchar_t* text);
    static LONG markDeleted(const std::wstring& name);
    // A new run: its process, its first status and the arguments for the service's main routine.
    static LONG storeRun(const std::wstring& name, const ProcessIdentity& process,
                         const SERVICE_STATUS& status, const std::vector<std::wstring>& arguments);
    static LONG storeStatus(const std::wstring& name, const SERVICE_STATUS& status);

    // Whether the recorded process still runs (same pid, start time and boot, not a zombie).
    bool processAlive() const;
    // The status as callers see it: the stored one while the recorded process lives, else stopped
    // (with 1067 as exit code when the process ended without reporting that it stopped).
    SERVICE_STATUS_PROCESS liveStatus() const;
};

// Serialises the changes of service records across processes (a lock file beside the machine
// store, held with flock for the object's lifetime). Readers do without it.
class ServicesLock {
public:
    ServicesLock();
    ~ServicesLock();
    ServicesLock(const ServicesLock&) = delete;
    ServicesLock& operator=(const ServicesLock&) = delete;
    // 0 when held, else the error that kept it.
    DWORD error() const { return error_; }
    void release();

private:
    int fd_ = -1;
    DWORD error_ = 0;
};

}  // namespace services
}  // namespace zplat
