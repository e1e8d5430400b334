// The volume device through CreateFileW, DeviceIoControl and the native calls by file id.
#include <sys/stat.h>

#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/fs/DriveMap.h"
#include "platform/fs/FsLinux.h"
#include "platform/loader/Loader.h"
#include "platform/text/Text.h"
#include "platform/usnjournal/UsnJournal.h"
#include "platform/usnjournal/VolumeDevice.h"
#include "platform/usnjournal/VolumeJournal.h"
#include "platform/win/Handle.h"
#include "platform/win/LastError.h"

namespace {

// Ties a Windows handle to a volume device. The calls below recognise a volume handle by this
// type, and the shared pointer keeps the device alive while the handle object exists, even after
// an override for its letter is removed.
class VolumeHandle : public zplat::HandleObject {
public:
    explicit VolumeHandle(std::shared_ptr<zplat::VolumeDevice> device) : device_(std::move(device)) {}
    // The reference is good while the handle object lives, so callers hold the shared pointer from
    // the look-up during the call.
    zplat::VolumeDevice& device() { return *device_; }

private:
    std::shared_ptr<zplat::VolumeDevice> device_;
};

// A volume of another file system: it opens, but has no journal and no file ids to open by.
class PlainVolume : public zplat::VolumeDevice {
public:
    // Accepts whatever access is asked for; refusal comes later, from the control and open-by-id
    // calls.
    DWORD open(DWORD) override { return ERROR_SUCCESS; }
    DWORD control(DWORD, const void*, DWORD, void*, DWORD, DWORD& returned) override {
        returned = 0;
        return ERROR_INVALID_FUNCTION;
    }
    NTSTATUS openById(uint64_t, ACCESS_MASK, ULONG, std::shared_ptr<zplat::VolumeFile>&) override {
        return STATUS_NOT_SUPPORTED;
    }
};

// Devices set by hand for a drive letter, keyed by the upper-case letter. The mutex guards the
// map.
struct Overrides {
    std::mutex mutex;
    std::map<wchar_t, std::shared_ptr<zplat::VolumeDevice>> devices;
};

// Created on first use and not destroyed, so it can be reached from static constructors and
// destructors in whatever order they run.
Overrides& overrides() {
    static Overrides* o = new Overrides();
    return *o;
}

// Changes ASCII letters only. Other characters come back as they are, and openDevice then turns
// them down with its A to Z check.
wchar_t upper(wchar_t c) { return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

HANDLE failHandle(DWORD error) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
}

// Finds the device for a drive letter, asks it to open, and wraps it in a new handle. An override
// wins over the mapped drive of the same letter. The last three arguments have no effect.
HANDLE openDevice(const std::wstring& path, DWORD access, DWORD, DWORD, DWORD) {
    // Only "\\.\X:" names a volume here.
    if (path.size() != 6 || path[5] != L':') return failHandle(ERROR_FILE_NOT_FOUND);
    // In "\\.\c:" the prefix takes positions 0 to 3, the letter is at 4 and the colon at 5. A
    // trailing backslash makes seven characters and has already been refused.
    const wchar_t letter = upper(path[4]);
    if (letter < L'A' || letter > L'Z') return failHandle(ERROR_FILE_NOT_FOUND);
    std::shared_ptr<zplat::VolumeDevice> device;
    {
        Overrides& o = overrides();
        // The lock covers just the look-up. The copied shared pointer keeps the device alive
        // afterwards, so its open runs without holding up other users of the map.
        std::lock_guard<std::mutex> lock(o.mutex);
        auto it = o.devices.find(letter);
        if (it != o.devices.end()) device = it->second;
    }
    if (!device) {
        zplat::MappedDrive drive;
        if (!zplat::findMappedDrive(letter, drive)) return failHandle(ERROR_FILE_NOT_FOUND);
        struct stat st;
        // A drive that is mapped but whose root is missing or no directory reports "not ready",
        // which callers can tell from a letter with no mapping at all.
        if (stat(drive.root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return failHandle(ERROR_NOT_READY);
        // The file system name has to match exactly; any other one gets a device that opens but
        // has no journal.
        if (drive.fileSystem != L"NTFS") {
            device = std::make_shared<PlainVolume>();
        } else {
            DWORD error = ERROR_SUCCESS;
            device = zplat::usn::VolumeJournal::of(drive, error);
            if (!device) return failHandle(error);
        }
    }
    // The device has its say before a handle is registered, so a refused open leaves no handle
    // behind to close.
    DWORD error = device->open(access);
    if (error != ERROR_SUCCESS) return failHandle(error);
    HANDLE h = zplat::registerHandle(std::make_shared<VolumeHandle>(device));
    // Clears what earlier steps may have left as last error, so that success reads as success.
    SetLastError(ERROR_SUCCESS);
    return h;
}

// The file calls hand "\\.\" paths to the volume devices from the moment this module is loaded.
struct Registration {
    Registration() { zplat::setDeviceOpener(&openDevice); }
} registration;

// Puts the status in the caller's block and returns the same value, so that the two cannot differ.
// A null block is skipped.
NTSTATUS finish(IO_STATUS_BLOCK* io, NTSTATUS status, ULONG_PTR information) {
    if (io != nullptr) {
        io->Status = status;
        io->Information = information;
    }
    return status;
}

}  // namespace

namespace zplat {
// A null device removes the override. The change takes effect at the next open; handles already
// open keep the device they were given.
void setVolumeDeviceOverride(wchar_t letter, std::shared_ptr<VolumeDevice> device) {
    Overrides& o = overrides();
    std::lock_guard<std::mutex> lock(o.mutex);
    if (device)
        o.devices[upper(letter)] = std::move(device);
    else
        o.devices.erase(upper(letter));
}
}  // namespace zplat

// Passes a control code to the device behind a volume handle and translates its error into the
// BOOL and last-error form. It runs synchronously, so an OVERLAPPED is refused.
BOOL DeviceIoControl(HANDLE device, DWORD ioControlCode, LPVOID inBuffer, DWORD inBufferSize,
                     LPVOID outBuffer, DWORD outBufferSize, LPDWORD bytesReturned, LPOVERLAPPED overlapped) {
    // Done before any check, so an early failure reports zero bytes instead of whatever the
    // caller's variable held.
    if (bytesReturned != nullptr) *bytesReturned = 0;
    if (overlapped != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::shared_ptr<VolumeHandle> volume = zplat::lookupHandleAs<VolumeHandle>(device);
    if (!volume) {
        // A live handle of another kind gets "invalid function"; one that is not known at all gets
        // "invalid handle".
        SetLastError(zplat::lookupHandle(device) ? ERROR_INVALID_FUNCTION : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // A null buffer is fine with size 0. Refusing the other combination lets a device go by the
    // size alone.
    if ((inBuffer == nullptr && inBufferSize > 0) || (outBuffer == nullptr && outBufferSize > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The count goes to the caller even when the device reports an error, since a device may set
    // both.
    DWORD returned = 0;
    DWORD error =
        volume->device().control(ioControlCode, inBuffer, inBufferSize, outBuffer, outBufferSize, returned);
    if (bytesReturned != nullptr) *bytesReturned = returned;
    SetLastError(error);
    return error == ERROR_SUCCESS ? TRUE : FALSE;
}

// Opens an existing file by its id on a volume. RootDirectory holds the volume handle and
// ObjectName the raw id. The unnamed arguments are ignored.
NTSTATUS NtCreateFile(PHANDLE fileHandle, ACCESS_MASK desiredAccess, OBJECT_ATTRIBUTES* objectAttributes,
                      IO_STATUS_BLOCK* ioStatusBlock, PLARGE_INTEGER, ULONG, ULONG, ULONG createDisposition,
                      ULONG createOptions, PVOID, ULONG) {
    // These cannot be reported through the status block, which may itself be null, so the status
    // is just returned. From here on each exit goes through finish.
    if (fileHandle == nullptr || objectAttributes == nullptr || ioStatusBlock == nullptr)
        return STATUS_INVALID_PARAMETER;
    *fileHandle = nullptr;
    if (objectAttributes->Length != sizeof(OBJECT_ATTRIBUTES))
        return finish(ioStatusBlock, STATUS_INVALID_PARAMETER, 0);
    if (!(createOptions & FILE_OPEN_BY_FILE_ID)) return finish(ioStatusBlock, STATUS_NOT_IMPLEMENTED, 0);
    const UNICODE_STRING* name = objectAttributes->ObjectName;
    // The buffer holds a binary id, not text, so Length is the id's size in bytes: 8 or 16.
    if (name == nullptr || name->Buffer == nullptr || (name->Length != 8 && name->Length != 16) ||
        name->MaximumLength < name->Length)
        return finish(ioStatusBlock, STATUS_INVALID_PARAMETER, 0);
    // An id belongs to a file that already exists, so creating or replacing makes no sense here.
    if (createDisposition != FILE_OPEN) return finish(ioStatusBlock, STATUS_INVALID_PARAMETER, 0);
    std::shared_ptr<VolumeHandle> volume =
        zplat::lookupHandleAs<VolumeHandle>(objectAttributes->RootDirectory);
    if (!volume) return finish(ioStatusBlock, STATUS_INVALID_HANDLE, 0);
    uint64_t id = 0;
    // Copied rather than read through a cast, because a buffer of 16-bit units need not be aligned
    // for a 64-bit value.
    std::memcpy(&id, name->Buffer, sizeof(id));  // a 128-bit id holds the 64-bit one in its low half
    std::shared_ptr<zplat::VolumeFile> file;
    NTSTATUS status = volume->device().openById(id, desiredAccess, createOptions, file);
    // Success without a file object is turned into an error, so no handle is registered for a null
    // object.
    if (status != STATUS_SUCCESS || !file)
        return finish(ioStatusBlock, status != STATUS_SUCCESS ? status : STATUS_INVALID_PARAMETER, 0);
    *fileHandle = zplat::registerHandle(file);
    return finish(ioStatusBlock, STATUS_SUCCESS, 1 /* FILE_OPENED */);
}

// Writes the path of an open file from the volume root, without the drive letter: the length in
// bytes, then the UTF-16 units with no NUL. Files opened by id supply the path themselves; for
// other handles it is worked out from the Linux path.
NTSTATUS NtQueryInformationFile(HANDLE fileHandle, IO_STATUS_BLOCK* ioStatusBlock, PVOID fileInformation,
                                ULONG length, FILE_INFORMATION_CLASS fileInformationClass) {
    if (ioStatusBlock == nullptr) return STATUS_INVALID_PARAMETER;
    if (fileInformationClass != FileNameInformation)
        return finish(ioStatusBlock, STATUS_INVALID_INFO_CLASS, 0);
    const size_t head = offsetof(FILE_NAME_INFORMATION, FileName);
    // The length field must fit in full, as it is written even when the name is cut short.
    if (fileInformation == nullptr || length < head)
        return finish(ioStatusBlock, STATUS_INFO_LENGTH_MISMATCH, 0);
    std::u16string path;
    if (auto byId = zplat::lookupHandleAs<zplat::VolumeFile>(fileHandle)) {
        NTSTATUS status = byId->pathFromVolumeRoot(path);
        if (status != STATUS_SUCCESS) return finish(ioStatusBlock, status, 0);
    } else {
        const std::string linuxPath = zplat::linuxPathOfHandle(fileHandle);
        if (linuxPath.empty()) return finish(ioStatusBlock, STATUS_INVALID_HANDLE, 0);
        const std::wstring windowsPath = zplat::linuxToWindowsPath(linuxPath);
        // Dropping "C:" turns C:\dir\a into \dir\a. With fewer than three characters nothing would
        // be left after the colon.
        if (windowsPath.size() < 3) return finish(ioStatusBlock, STATUS_OBJECT_NAME_NOT_FOUND, 0);
        path = zplat::wideToUtf16(windowsPath.substr(2));
    }
    const size_t bytes = path.size() * sizeof(char16_t);
    // The full length is stored whether or not the name fits, which tells the caller how large a
    // buffer to bring next time.
    const ULONG fullLength = static_cast<ULONG>(bytes);
    std::memcpy(fileInformation, &fullLength, sizeof(fullLength));
    const size_t room = length - head;
    // A cut name ends on a whole UTF-16 unit. With a 20-byte path and 15 bytes of room, 15 is
    // rounded down to 14, so seven units are copied and the call returns STATUS_BUFFER_OVERFLOW.
    const size_t copied = bytes <= room ? bytes : room & ~static_cast<size_t>(1);
    std::memcpy(static_cast<char*>(fileInformation) + head, path.data(), copied);
    if (copied < bytes) return finish(ioStatusBlock, STATUS_BUFFER_OVERFLOW, head + copied);
    return finish(ioStatusBlock, STATUS_SUCCESS, head + bytes);
}

namespace {

// Programs reach the open-by-id calls as exports of "ntdll.dll", as on Windows.
struct NativeExports {
    // Runs when the static object below is built. The addresses lose their type as void*, so a
    // change to either signature would not be caught at compile time in programs that look them up
    // by name.
    NativeExports() {
        zplat::registerSystemExport(L"ntdll.dll", "NtCreateFile", reinterpret_cast<void*>(&NtCreateFile));
        zplat::registerSystemExport(L"ntdll.dll", "NtQueryInformationFile",
                                    reinterpret_cast<void*>(&NtQueryInformationFile));
    }
} nativeExports;

}  // namespace
