/*
 * Emulates the Windows file mapping calls on top of mmap, and fills in the system information
 * callers size their mappings by. Creating a mapping wraps a descriptor, either a duplicate of the
 * file's or a fresh memory file, in a handle object. Mapping a view looks that object up, checks
 * offset, length and access against it, and enters the new address in one process-wide table
 * guarded by a mutex. Unmapping and flushing get only an address, so they depend on that table to
 * find the view's length. Each call reports its outcome through the last error.
 */
#include "platform/fs/FileMapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <map>
#include <memory>
#include <mutex>

#include "platform/fs/FsInternal.h"
#include "platform/win/Handle.h"
#include "platform/win/LastError.h"

namespace {

// Reported by GetSystemInfo and enforced on offsets by MapViewOfFile, so callers that align by the
// reported value pass the check.
const uint64_t kAllocationGranularity = 65536;

// Owns fd and closes it with the last reference, held by the handle or by a view. The size is
// fixed at creation; views are checked against it, not against the file's current length.
class FileMappingObject : public zplat::HandleObject {
public:
    FileMappingObject(int fd, uint64_t size, bool writable, bool copyOnWrite)
        : fd(fd), size(size), writable(writable), copyOnWrite(copyOnWrite) {}
    ~FileMappingObject() override { close(fd); }
    FileMappingObject(const FileMappingObject&) = delete;
    FileMappingObject& operator=(const FileMappingObject&) = delete;

    int fd;
    uint64_t size;
    bool writable;
    bool copyOnWrite;
};

struct View {
    size_t length;
    std::shared_ptr<FileMappingObject> mapping;  // a view keeps its mapping, as on Windows
};

// Keyed by the base address mmap returned. Live views never overlap, so the ordered map can also
// find the view around an inner address, which FlushViewOfFile needs.
struct Views {
    std::mutex mutex;
    std::map<uintptr_t, View> byAddress;
};

// Never deleted, so views can still be unmapped while static objects are destroyed at exit.
Views& views() {
    static Views* v = new Views();
    return *v;
}

HANDLE failNull(DWORD error) {
    SetLastError(error);
    return nullptr;
}

BOOL fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

}  // namespace

namespace {
// Level and revision as Windows gives them for x86 processors: the family, and the model and
// stepping as two bytes. Left 0 where the processor tells no family.
void readProcessorModel(WORD& level, WORD& revision) {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    long family = -1, model = -1, stepping = -1;
    // An empty line ends the first processor's block, so the values describe that processor alone.
    while (std::getline(in, line) && !line.empty()) {
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        // Cuts the padding before the colon and compares whole keys: "model" matches, while "model
        // name" does not and cannot overwrite the number.
        std::string key = line.substr(0, line.find_last_not_of(" \t", colon - 1) + 1);
        long value = std::strtol(line.c_str() + colon + 1, nullptr, 10);
        if (key == "cpu family") family = value;
        if (key == "model") model = value;
        if (key == "stepping") stepping = value;
    }
    if (family < 0) return;
    level = static_cast<WORD>(family);
    // Model in the high byte, stepping in the low one: model 85 and stepping 7 give 0x5507. A
    // missing value counts as 0.
    revision = static_cast<WORD>(((model < 0 ? 0 : model) & 0xFF) << 8 | ((stepping < 0 ? 0 : stepping) & 0xFF));
}
}  // namespace

void GetSystemInfo(LPSYSTEM_INFO info) {
    if (info == nullptr) return;
    *info = SYSTEM_INFO();
#if defined(__x86_64__)
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
#elif defined(__aarch64__)
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_ARM64;
#elif defined(__i386__)
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_INTEL;
#else
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_UNKNOWN;
#endif
#if defined(__x86_64__)
    info->dwProcessorType = 8664;  // PROCESSOR_AMD_X8664
#elif defined(__i386__)
    info->dwProcessorType = 586;  // PROCESSOR_INTEL_PENTIUM
#elif defined(__arm__) || defined(__aarch64__)
    info->dwProcessorType = 2577;  // PROCESSOR_ARM
#endif
    readProcessorModel(info->wProcessorLevel, info->wProcessorRevision);
    long page = sysconf(_SC_PAGESIZE);
    long processors = sysconf(_SC_NPROCESSORS_ONLN);
    info->dwPageSize = page > 0 ? static_cast<DWORD>(page) : 4096;
    info->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(static_cast<uintptr_t>(info->dwPageSize));
    info->lpMaximumApplicationAddress =
        reinterpret_cast<LPVOID>(static_cast<uintptr_t>(0x00007FFFFFFEFFFFull));
    info->dwNumberOfProcessors = processors > 0 ? static_cast<DWORD>(processors) : 1;
    // One bit per processor, so 8 give 0xFF. A count filling the whole mask is handled apart
    // because shifting by the full width is undefined.
    info->dwActiveProcessorMask = info->dwNumberOfProcessors >= sizeof(DWORD_PTR) * 8
                                      ? ~static_cast<DWORD_PTR>(0)
                                      : (static_cast<DWORD_PTR>(1) << info->dwNumberOfProcessors) - 1;
    info->dwAllocationGranularity = static_cast<DWORD>(kAllocationGranularity);
    SetLastError(ERROR_SUCCESS);
}

HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES, DWORD protect, DWORD maximumSizeHigh,
                          DWORD maximumSizeLow, LPCWSTR name) {
    if (name != nullptr) return failNull(ERROR_NOT_SUPPORTED);
    bool writable, copyOnWrite = false;
    // Only the low byte selects the protection; higher flag bits are ignored.
    switch (protect & 0xFFu) {
        case PAGE_READONLY:
            writable = false;
            break;
        case PAGE_READWRITE:
            writable = true;
            break;
        case PAGE_WRITECOPY:
            writable = false;
            copyOnWrite = true;
            break;
        default:
            return failNull(ERROR_INVALID_PARAMETER);
    }
    uint64_t size = (static_cast<uint64_t>(maximumSizeHigh) << 32) | maximumSizeLow;
    int fd = -1;
    if (file == INVALID_HANDLE_VALUE) {
        if (size == 0) return failNull(ERROR_INVALID_PARAMETER);
        fd = memfd_create("zivra-mapping", MFD_CLOEXEC);
        if (fd < 0) return failNull(zplat::win32ErrorFromErrno(errno));
        if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
            // Taken before close, which may change errno.
            DWORD e = zplat::win32ErrorFromErrno(errno);
            close(fd);
            return failNull(e);
        }
    } else {
        int fileFd = -1;
        bool canRead = false, canWrite = false;
        if (!zplat::fsdetail::descriptorOfFile(file, fileFd, canRead, canWrite))
            return failNull(ERROR_INVALID_HANDLE);
        if (!canRead || (writable && !canWrite)) return failNull(ERROR_ACCESS_DENIED);
        struct stat st;
        if (fstat(fileFd, &st) != 0) return failNull(zplat::win32ErrorFromErrno(errno));
        uint64_t fileSize = static_cast<uint64_t>(st.st_size);
        // Size 0 means the whole file as it is now.
        if (size == 0) size = fileSize;
        if (size == 0) return failNull(ERROR_FILE_INVALID);  // an empty file cannot be mapped
        // A mapping larger than the file extends the file itself right here, before any view
        // exists, which is why it needs write protection.
        if (size > fileSize) {
            if (!writable) return failNull(ERROR_NOT_ENOUGH_MEMORY);
            if (ftruncate(fileFd, static_cast<off_t>(size)) != 0)
                return failNull(zplat::win32ErrorFromErrno(errno));
        }
        fd = fcntl(fileFd, F_DUPFD_CLOEXEC, 0);  // the mapping outlives the file handle
        if (fd < 0) return failNull(zplat::win32ErrorFromErrno(errno));
    }
    HANDLE h = zplat::registerHandle(std::make_shared<FileMappingObject>(fd, size, writable, copyOnWrite));
    SetLastError(ERROR_SUCCESS);
    return h;
}

LPVOID MapViewOfFile(HANDLE mappingHandle, DWORD desiredAccess, DWORD fileOffsetHigh, DWORD fileOffsetLow,
                     SIZE_T numberOfBytesToMap) {
    std::shared_ptr<FileMappingObject> mapping = zplat::lookupHandleAs<FileMappingObject>(mappingHandle);
    if (!mapping) return failNull(ERROR_INVALID_HANDLE);
    uint64_t offset = (static_cast<uint64_t>(fileOffsetHigh) << 32) | fileOffsetLow;
    if (offset % kAllocationGranularity != 0) return failNull(ERROR_MAPPED_ALIGNMENT);
    if (offset >= mapping->size) return failNull(ERROR_ACCESS_DENIED);
    // Zero maps the rest: size 100000 at offset 65536 gives 34464 bytes. The offset is already
    // below the size, so the subtraction cannot wrap, and comparing lengths avoids an overflowing
    // offset + length.
    uint64_t length = numberOfBytesToMap == 0 ? mapping->size - offset : numberOfBytesToMap;
    if (length > mapping->size - offset) return failNull(ERROR_ACCESS_DENIED);
    // Write wins when both bits are set, giving a shared view. Copy alone gives a private writable
    // one, allowed even on a read-only mapping because its changes never reach the file.
    bool copy = (desiredAccess & FILE_MAP_COPY) && !(desiredAccess & FILE_MAP_WRITE);
    bool write = (desiredAccess & FILE_MAP_WRITE) != 0 || copy;
    if ((desiredAccess & FILE_MAP_WRITE) && !mapping->writable) return failNull(ERROR_ACCESS_DENIED);
    int prot = PROT_READ | (write ? PROT_WRITE : 0);
    int flags = (copy || mapping->copyOnWrite) ? MAP_PRIVATE : MAP_SHARED;
    void* address =
        mmap(nullptr, static_cast<size_t>(length), prot, flags, mapping->fd, static_cast<off_t>(offset));
    if (address == MAP_FAILED) return failNull(zplat::win32ErrorFromErrno(errno));
    {
        Views& v = views();
        std::lock_guard<std::mutex> lock(v.mutex);
        v.byAddress[reinterpret_cast<uintptr_t>(address)] = View{static_cast<size_t>(length), mapping};
    }
    SetLastError(ERROR_SUCCESS);
    return address;
}

BOOL UnmapViewOfFile(LPCVOID baseAddress) {
    View view;
    {
        Views& v = views();
        std::lock_guard<std::mutex> lock(v.mutex);
        auto it = v.byAddress.find(reinterpret_cast<uintptr_t>(baseAddress));
        if (it == v.byAddress.end()) return fail(ERROR_INVALID_ADDRESS);
        // The copy keeps the mapping alive past the erase, so its descriptor is closed after the
        // lock is released.
        view = it->second;
        // Erased before munmap: once unmapped, the address may be handed to another thread's new
        // view, whose entry would then be the one removed.
        v.byAddress.erase(it);
    }
    munmap(const_cast<void*>(baseAddress), view.length);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL FlushViewOfFile(LPCVOID baseAddress, SIZE_T numberOfBytesToFlush) {
    uintptr_t address = reinterpret_cast<uintptr_t>(baseAddress);
    uintptr_t start = 0;
    size_t length = 0;
    {
        Views& v = views();
        std::lock_guard<std::mutex> lock(v.mutex);
        // The first view above the address; the one before it is the only candidate to contain it.
        auto it = v.byAddress.upper_bound(address);
        if (it == v.byAddress.begin()) return fail(ERROR_INVALID_ADDRESS);
        --it;
        if (address >= it->first + it->second.length) return fail(ERROR_INVALID_ADDRESS);
        start = it->first;
        length = it->second.length;
    }
    size_t rest = start + length - address;
    size_t bytes = numberOfBytesToFlush == 0 || numberOfBytesToFlush > rest ? rest : numberOfBytesToFlush;
    long page = sysconf(_SC_PAGESIZE);
    uintptr_t pageSize = page > 0 ? static_cast<uintptr_t>(page) : 4096;
    // msync needs a page-aligned start, so the range grows downwards. With 4096-byte pages, a view
    // at 0x10000 of length 0x3000 and address 0x11800, rest is 0x1800, from is 0x11000 and 0x2000
    // bytes are synced.
    uintptr_t from = address & ~(pageSize - 1);
    if (msync(reinterpret_cast<void*>(from), address + bytes - from, MS_SYNC) != 0)
        return fail(zplat::win32ErrorFromErrno(errno));
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}
