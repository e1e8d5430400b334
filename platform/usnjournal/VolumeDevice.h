#pragma once
// What a volume handle talks to. The stand-in answers for every NTFS drive of the drive map; a test
// puts a device of its own (an in-memory fake) in place of a drive letter.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Export.h"
#include "platform/usnjournal/UsnJournal.h"
#include "platform/win/Handle.h"

namespace zplat {

// A file opened by id (NtCreateFile).
class VolumeFile : public HandleObject {
public:
    // The file's path now, from the volume root ("\a\b.txt", "\" for the root); an NTSTATUS.
    virtual NTSTATUS pathFromVolumeRoot(std::u16string& path) = 0;
};

class VolumeDevice {
public:
    virtual ~VolumeDevice() = default;
    // Opening "\\.\X:": 0, or the Win32 error CreateFileW reports.
    virtual DWORD open(DWORD desiredAccess) = 0;
    // One control code: 0 and the bytes written, or the Win32 error.
    virtual DWORD control(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
                          DWORD& returned) = 0;
    // Opening by id (createOptions as NtCreateFile got them): an NTSTATUS and the file.
    virtual NTSTATUS openById(uint64_t fileId, ACCESS_MASK desiredAccess, ULONG createOptions,
                              std::shared_ptr<VolumeFile>& file) = 0;
};

// Puts a device in place of the stand-in for a drive letter (either case), for the handles opened
// afterwards; null gives the letter back to the stand-in.
ZPLAT_API void setVolumeDeviceOverride(wchar_t letter, std::shared_ptr<VolumeDevice> device);

}  // namespace zplat
