/*
 * Keeps a service as one registry key under HKEY_LOCAL_MACHINE and turns that key into a
 * ServiceRecord and back. Typed readers and writers wrap the raw registry calls; load fills a
 * record through the readers, while create, storeRun and storeStatus write the settings and the
 * current run. liveStatus works on the loaded copy and weighs the stored report against the
 * recorded process. None of the record methods takes ServicesLock, so a caller that reads, decides
 * and then writes has to hold one across the whole sequence.
 */
#include "platform/services/ServiceRecord.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/registry/Registry.h"
#include "platform/text/Text.h"
#include "platform/win/LastError.h"

namespace zplat {
namespace services {

namespace {

const wchar_t kServicesKey[] = L"SYSTEM\\CurrentControlSet\\Services";

// The name is joined as given and must already be a valid service name, since a backslash in it
// would address a deeper key.
std::wstring keyOf(const std::wstring& name) { return std::wstring(kServicesKey) + L"\\" + name; }

// A key handle closed by scope.
class Key {
public:
    Key() = default;
    // The null check covers a Key whose open failed or was not tried.
    ~Key() {
        if (key_ != nullptr) RegCloseKey(key_);
    }
    // A copy would close the same handle twice.
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    // For one open per Key: a second would overwrite the first handle, which then stays open.
    HKEY* out() { return &key_; }
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

LONG openRecord(const std::wstring& name, REGSAM access, Key& key) {
    return RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyOf(name).c_str(), 0, access, key.out());
}

// Asks for the size first and then fetches the bytes. The type is handed back unchecked, so the
// typed readers compare it themselves. A value that grows between the two calls makes the second
// one fail, which counts as not read.
bool readBytes(HKEY key, const wchar_t* value, DWORD& type, std::string& bytes) {
    DWORD size = 0;
    if (RegQueryValueExW(key, value, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
    bytes.assign(size, '\0');
    // An empty value is a successful read, and there is no first byte to point at.
    if (size == 0) return true;
    return RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE*>(&bytes[0]), &size) ==
           ERROR_SUCCESS;
}

// Type and size must both match. On false, out keeps what it held, which is how load leaves a
// record's defaults in place.
bool readDword(HKEY key, const wchar_t* value, DWORD& out) {
    DWORD type;
    std::string bytes;
    if (!readBytes(key, value, type, bytes) || type != REG_DWORD || bytes.size() != sizeof(DWORD))
        return false;
    std::memcpy(&out, bytes.data(), sizeof out);
    return true;
}

bool readQword(HKEY key, const wchar_t* value, uint64_t& out) {
    DWORD type;
    std::string bytes;
    if (!readBytes(key, value, type, bytes) || type != REG_QWORD || bytes.size() != sizeof(uint64_t))
        return false;
    std::memcpy(&out, bytes.data(), sizeof out);
    return true;
}

// The wide units of a text value, without its closing zeros.
std::wstring unitsOf(const std::string& bytes) {
    // Bytes that do not fill a last unit are dropped: with a wchar_t of 4 bytes, 10 bytes give 2
    // units. Zeros among the units are kept, and the two callers cut at them.
    std::wstring units(bytes.size() / sizeof(wchar_t), L'\0');
    if (!units.empty()) std::memcpy(&units[0], bytes.data(), units.size() * sizeof(wchar_t));
    return units;
}

// Ends the text at its first zero, or takes it whole when it was stored without one. An expandable
// text comes back with its variables unexpanded.
bool readText(HKEY key, const wchar_t* value, std::wstring& out) {
    DWORD type;
    std::string bytes;
    if (!readBytes(key, value, type, bytes) || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
    std::wstring units = unitsOf(bytes);
    size_t zero = units.find(L'\0');
    out = zero == std::wstring::npos ? units : units.substr(0, zero);
    return true;
}

// Clears out before reading, so a failure leaves an empty list and not the old one. The units "a",
// 0, "bc", 0, 0 give "a" (start moves to 2), then "bc" (start moves to 5), and the zero found at 5
// itself ends the list.
bool readMultiText(HKEY key, const wchar_t* value, std::vector<std::wstring>& out) {
    DWORD type;
    std::string bytes;
    out.clear();
    if (!readBytes(key, value, type, bytes) || type != REG_MULTI_SZ) return false;
    std::wstring units = unitsOf(bytes);
    size_t start = 0;
    while (start < units.size()) {
        size_t zero = units.find(L'\0', start);
        // A last text without its zero runs to the end; start then lies past the size and the loop
        // ends.
        if (zero == std::wstring::npos) zero = units.size();
        if (zero == start) break;  // the closing empty text
        out.push_back(units.substr(start, zero - start));
        start = zero + 1;
    }
    return true;
}

LONG writeDword(HKEY key, const wchar_t* value, DWORD data) {
    return RegSetValueExW(key, value, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data);
}

LONG writeQword(HKEY key, const wchar_t* value, uint64_t data) {
    return RegSetValueExW(key, value, 0, REG_QWORD, reinterpret_cast<const BYTE*>(&data), sizeof data);
}

// The size counts the closing zero: "ab" is stored as 3 units.
LONG writeText(HKEY key, const wchar_t* value, const std::wstring& text, DWORD type = REG_SZ) {
    return RegSetValueExW(key, value, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

// An empty list becomes a single zero, which readMultiText reads back as an empty list.
LONG writeMultiText(HKEY key, const wchar_t* value, const std::vector<std::wstring>& texts) {
    std::wstring units;
    for (const auto& t : texts) {
        units += t;
        units += L'\0';
    }
    units += L'\0';
    return RegSetValueExW(key, value, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(units.data()),
                          static_cast<DWORD>(units.size() * sizeof(wchar_t)));
}

LONG writeStatus(HKEY key, const SERVICE_STATUS& status) {
    // One value, so that a reader never sees half of a report.
    return RegSetValueExW(key, L"ServiceStatus", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&status),
                          sizeof status);
}

// The first failure of a series of writes.
class FirstError {
public:
    // The operand is the result of a write already made, so a chain does not stop at a failure; it
    // goes on and keeps the earliest error.
    FirstError& operator<<(LONG e) {
        if (error_ == ERROR_SUCCESS) error_ = e;
        return *this;
    }
    LONG get() const { return error_; }

private:
    LONG error_ = ERROR_SUCCESS;
};

}  // namespace

// The record is replaced only once the key is open, so a failed open leaves the caller's copy as
// it was. The readers' results are mostly ignored on purpose: a missing or mistyped value leaves
// the default.
LONG ServiceRecord::load(const std::wstring& name, ServiceRecord& record) {
    Key key;
    LONG e = openRecord(name, KEY_READ, key);
    if (e != ERROR_SUCCESS) return e;
    // Without this reset, values absent from the key would survive from an earlier load into the
    // same object.
    record = ServiceRecord();
    readDword(key.get(), L"Type", record.type);
    readDword(key.get(), L"Start", record.startType);
    readDword(key.get(), L"ErrorControl", record.errorControl);
    readText(key.get(), L"ImagePath", record.imagePath);
    readText(key.get(), L"DisplayName", record.displayName);
    readText(key.get(), L"Group", record.group);
    readMultiText(key.get(), L"DependOnService", record.dependencies);
    readText(key.get(), L"ObjectName", record.objectName);
    readText(key.get(), L"Description", record.description);
    DWORD flag = 0;
    record.deleted = readDword(key.get(), L"DeleteFlag", flag) && flag != 0;
    DWORD pid = 0;
    // Start time and boot serve to identify a pid, so they are read only along with one.
    if (readDword(key.get(), L"ProcessId", pid)) {
        record.process.pid = pid;
        readQword(key.get(), L"ProcessStartTime", record.process.startTicks);
        std::wstring boot;
        readText(key.get(), L"BootId", boot);
        record.process.bootId = wideToUtf8(boot);
    }
    DWORD type;
    std::string bytes;
    // A value of another size cannot be this layout and is passed over; hasStatus then stays false
    // and liveStatus answers stopped with exit code 0.
    if (readBytes(key.get(), L"ServiceStatus", type, bytes) && type == REG_BINARY &&
        bytes.size() == sizeof(SERVICE_STATUS)) {
        std::memcpy(&record.status, bytes.data(), sizeof record.status);
        record.hasStatus = true;
    }
    readMultiText(key.get(), L"StartArguments", record.startArguments);
    return ERROR_SUCCESS;
}

LONG ServiceRecord::create(const std::wstring& name, const ServiceRecord& r) {
    Key key;
    DWORD disposition = 0;
    // This call also opens a key that exists, and the disposition is not looked at. The caller
    // must have made sure that the name is free, because a failed write below deletes the whole
    // key.
    LONG e = RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyOf(name).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                             KEY_ALL_ACCESS, nullptr, key.out(), &disposition);
    if (e != ERROR_SUCCESS) return e;
    FirstError first;
    first << writeDword(key.get(), L"Type", r.type) << writeDword(key.get(), L"Start", r.startType)
          << writeDword(key.get(), L"ErrorControl", r.errorControl)
          << writeText(key.get(), L"ImagePath", r.imagePath, REG_EXPAND_SZ)
          << writeText(key.get(), L"DisplayName", r.displayName)
          << writeText(key.get(), L"ObjectName", r.objectName);
    // Group and dependencies are written only when set; load reads their absence as empty.
    if (!r.group.empty()) first << writeText(key.get(), L"Group", r.group);
    if (!r.dependencies.empty()) first << writeMultiText(key.get(), L"DependOnService", r.dependencies);
    // A half-written key would otherwise be found by load and pass for an installed service.
    if (first.get() != ERROR_SUCCESS) RegDeleteTreeW(HKEY_LOCAL_MACHINE, keyOf(name).c_str());
    return first.get();
}

// A key that is already gone counts as removed, so a repeated call succeeds.
LONG ServiceRecord::remove(const std::wstring& name) {
    LONG e = RegDeleteTreeW(HKEY_LOCAL_MACHINE, keyOf(name).c_str());
    return e == ERROR_FILE_NOT_FOUND ? static_cast<LONG>(ERROR_SUCCESS) : e;
}

LONG ServiceRecord::setDescription(const std::wstring& name, const wchar_t* text) {
    // Returns before the key is opened, so a null text succeeds even for a name without a record.
    if (text == nullptr) return ERROR_SUCCESS;
    Key key;
    LONG e = openRecord(name, KEY_ALL_ACCESS, key);
    if (e != ERROR_SUCCESS) return e;
    if (*text == L'\0') {
        e = RegDeleteValueW(key.get(), L"Description");
        return e == ERROR_FILE_NOT_FOUND ? static_cast<LONG>(ERROR_SUCCESS) : e;
    }
    return writeText(key.get(), L"Description", text);
}

// Sets a flag and leaves the rest in place, so that the run still going on can be read and can
// report its status.
LONG ServiceRecord::markDeleted(const std::wstring& name) {
    Key key;
    LONG e = openRecord(name, KEY_ALL_ACCESS, key);
    if (e != ERROR_SUCCESS) return e;
    return writeDword(key.get(), L"DeleteFlag", 1);
}

LONG ServiceRecord::storeRun(const std::wstring& name, const ProcessIdentity& process,
                             const SERVICE_STATUS& status, const std::vector<std::wstring>& arguments) {
    Key key;
    LONG e = openRecord(name, KEY_ALL_ACCESS, key);
    if (e != ERROR_SUCCESS) return e;
    // The status goes first: between the writes a reader sees a stopped service (the old process,
    // or the new pid with the old start time), never a running one.
    FirstError first;
    // The order of the writes rests on << evaluating its left side first, which C++17 guarantees;
    // separate statements would be needed under older rules.
    first << writeStatus(key.get(), status) << writeDword(key.get(), L"ProcessId", process.pid)
          << writeQword(key.get(), L"ProcessStartTime", process.startTicks)
          << writeText(key.get(), L"BootId", utf8ToWide(process.bootId))
          << writeMultiText(key.get(), L"StartArguments", arguments);
    return first.get();
}

// Opens the key without creating it, so a late report cannot bring a removed record back.
LONG ServiceRecord::storeStatus(const std::wstring& name, const SERVICE_STATUS& status) {
    Key key;
    LONG e = openRecord(name, KEY_ALL_ACCESS, key);
    if (e != ERROR_SUCCESS) return e;
    return writeStatus(key.get(), status);
}

bool ServiceRecord::processAlive() const { return process.pid != 0 && identityAlive(process); }

SERVICE_STATUS_PROCESS ServiceRecord::liveStatus() const {
    SERVICE_STATUS_PROCESS s;
    std::memset(&s, 0, sizeof s);
    s.dwServiceType = type;
    // Every state but stopped counts here, so a process that dies while starting or stopping is
    // also found below.
    const bool reportedRunning = hasStatus && status.dwCurrentState != SERVICE_STOPPED;
    if (reportedRunning && processAlive()) {
        // A report that left its type at 0 gets the type from the settings.
        s.dwServiceType = status.dwServiceType != 0 ? status.dwServiceType : type;
        s.dwCurrentState = status.dwCurrentState;
        s.dwControlsAccepted = status.dwControlsAccepted;
        s.dwWin32ExitCode = status.dwWin32ExitCode;
        s.dwServiceSpecificExitCode = status.dwServiceSpecificExitCode;
        s.dwCheckPoint = status.dwCheckPoint;
        s.dwWaitHint = status.dwWaitHint;
        s.dwProcessId = process.pid;
        return s;
    }
    s.dwCurrentState = SERVICE_STOPPED;
    // Stored as running with its process gone, the service reads as stopped with
    // ERROR_PROCESS_ABORTED. Stored as stopped, it keeps the exit codes it reported itself.
    if (reportedRunning) {
        s.dwWin32ExitCode = ERROR_PROCESS_ABORTED;  // it ended without saying it stopped
    } else if (hasStatus) {
        s.dwWin32ExitCode = status.dwWin32ExitCode;
        s.dwServiceSpecificExitCode = status.dwServiceSpecificExitCode;
    }
    return s;
}

// Blocks until the lock is free. A failure does not throw, so the caller has to check error()
// before changing a record.
ServicesLock::ServicesLock() {
    std::string store = registryHiveFile(HKEY_LOCAL_MACHINE);
    std::string folder = store.substr(0, store.rfind('/'));
    // For "/a/bc/d" the slashes found at 2 and 5 make "/a" and "/a/bc"; then find gives npos,
    // substr takes the whole path and the loop ends. The results of mkdir are ignored because the
    // folders usually exist, and a real failure shows in the open below.
    for (size_t at = 1; at != std::string::npos;) {  // the folders down to the store's
        at = folder.find('/', at + 1);
        mkdir(folder.substr(0, at).c_str(), 0755);
    }
    const std::string path = folder + "/services.lock";
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // A user who may not write the file can still take the lock, since flock works on a descriptor
    // opened for reading.
    if (fd_ < 0) fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        error_ = win32ErrorFromErrno(errno);
        return;
    }
    // A signal can interrupt the wait, which is then simply taken up again.
    while (flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            // Taken before release(), whose own calls may change errno.
            error_ = win32ErrorFromErrno(errno);
            release();
            return;
        }
    }
}

ServicesLock::~ServicesLock() { release(); }

// May be called before the object's end: fd_ is -1 afterwards, so the destructor's call does
// nothing.
void ServicesLock::release() {
    if (fd_ < 0) return;
    // Unlocked before the close: a child forked meanwhile shares the descriptor until its exec.
    flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
}

}  // namespace services
}  // namespace zplat
