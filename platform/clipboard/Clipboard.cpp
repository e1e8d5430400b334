/*
 * Keeps one clipboard for the user's processes as a file, and hands its contents around as heap
 * blocks behind handles. A handle is the address of a Block and is checked against the set of live
 * blocks before it is used. Opening the clipboard records the calling thread in OpenState and
 * holds an flock on a lock file; setting, getting and emptying check that mark first. Data is
 * copied out of the caller's block into the store and back into a new block on reading. Two
 * mutexes guard the shared state, and where both are needed stateLock is taken before blockLock.
 */
#include "platform/clipboard/Clipboard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "platform/clock/Clock.h"
#include "platform/kobj/KernelObjects.h"
#include "platform/text/Text.h"
#include "platform/win/LastError.h"

namespace {

constexpr DWORD kNotLocked = 158;  // ERROR_NOT_LOCKED

// ---- global memory ----

struct Block {
    // The size asked for, which may be 0 even though at least one data byte is allocated.
    size_t size;
    unsigned locks;
    // First byte of the contents. The allocation runs on past the struct, and the alignment lets
    // callers lay any ordinary type over it.
    alignas(std::max_align_t) unsigned char data[1];
};

// Guards the live set and the blocks' lock counts. It is created on first use and never destroyed,
// so calls during static destruction still find it.
std::mutex& blockLock() {
    static auto* m = new std::mutex;
    return *m;
}
std::set<Block*>& liveBlocks() {
    static auto* s = new std::set<Block*>;
    return *s;
}

// The caller holds blockLock. The handle is only compared as a pointer, so a stale or made-up one
// is turned down without being dereferenced.
Block* blockOf(HGLOBAL handle) {
    auto* b = static_cast<Block*>(handle);
    return liveBlocks().count(b) ? b : nullptr;
}

// Fills the new block from bytes, or with zeros if asked; with neither, its contents are left
// uninitialised.
HGLOBAL allocate(const void* bytes, size_t size, bool zero) {
    // A request for 0 bytes still gets one, so it too yields a handle of its own.
    void* memory = std::malloc(offsetof(Block, data) + (size ? size : 1));
    if (memory == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto* b = static_cast<Block*>(memory);
    b->size = size;
    b->locks = 0;
    if (bytes)
        std::memcpy(b->data, bytes, size);
    else if (zero)
        std::memset(b->data, 0, size);
    // The lock can wait until here because no other thread knows the block yet.
    std::lock_guard<std::mutex> guard(blockLock());
    liveBlocks().insert(b);
    return b;
}

// Copies under the lock, so a GlobalFree in another thread cannot take the block away halfway.
bool bytesOf(HGLOBAL handle, std::vector<unsigned char>* out) {
    std::lock_guard<std::mutex> guard(blockLock());
    Block* b = blockOf(handle);
    if (b == nullptr) return false;
    out->assign(b->data, b->data + b->size);
    return true;
}

// GlobalFree takes blockLock itself, so the caller must not hold it. A handle that is already dead
// is refused there and simply dropped from the list.
void freeBlocks(std::vector<HGLOBAL>* blocks) {
    for (HGLOBAL b : *blocks) GlobalFree(b);
    blocks->clear();
}

// ---- the store: "ZCB1", then per format a 32-bit format, a 64-bit size and the bytes ----

typedef std::map<UINT, std::vector<unsigned char>> Formats;

std::string storeFolder() { return zplat::userRuntimeFolder("clipboard"); }

// A missing folder or file and a wrong magic all read as an empty clipboard.
Formats readStore() {
    Formats formats;
    const std::string folder = storeFolder();
    if (folder.empty()) return formats;
    std::ifstream in(folder + "/data", std::ios::binary);
    std::vector<char> all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (all.size() < 4 || std::memcmp(all.data(), "ZCB1", 4) != 0) return formats;
    size_t at = 4;
    // Each record needs its full 12-byte header before its size can be read.
    while (at + 12 <= all.size()) {
        uint32_t format;
        uint64_t size;
        std::memcpy(&format, all.data() + at, 4);
        std::memcpy(&size, all.data() + at + 4, 8);
        at += 12;
        // Comparing with the bytes left avoids at + size, which could wrap for a huge stored size.
        if (size > all.size() - at) break;  // a cut-off store keeps what came before
        formats[format].assign(all.begin() + static_cast<std::ptrdiff_t>(at),
                               all.begin() + static_cast<std::ptrdiff_t>(at + size));
        at += static_cast<size_t>(size);
    }
    return formats;
}

// Rewrites the whole store. One format holding 4 bytes gives 4 + 12 + 4 = 20 bytes, with the
// numbers in the machine's own byte order.
bool writeStore(const Formats& formats) {
    const std::string folder = storeFolder();
    if (folder.empty()) return false;
    std::string bytes = "ZCB1";
    for (const auto& f : formats) {
        const uint32_t format = f.first;
        const uint64_t size = f.second.size();
        bytes.append(reinterpret_cast<const char*>(&format), 4);
        bytes.append(reinterpret_cast<const char*>(&size), 8);
        bytes.append(f.second.begin(), f.second.end());
    }
    // Readers that do not hold the clipboard see the old content or the new one, never a part.
    // What the user copies (links with their access codes) is for the user's eyes only.
    const std::string temp = folder + "/data." + std::to_string(getpid());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t written = 0;
    // write may accept only part of the bytes, so the loop goes on from where it stopped and
    // retries after a signal.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += static_cast<size_t>(n);
    }
    // The mode given to open counts only for a newly created file and is narrowed by the umask;
    // fchmod sets it in either case.
    const bool complete = written == bytes.size() && ::fchmod(fd, 0600) == 0;
    // close comes first in the condition so that the descriptor is released even when the writing
    // failed.
    if (::close(fd) != 0 || !complete) {
        ::unlink(temp.c_str());
        return false;
    }
    // rename swaps the file in one step, which lets readStore work without the clipboard's lock.
    return ::rename(temp.c_str(), (folder + "/data").c_str()) == 0;
}

// ---- who has the clipboard open ----

struct OpenState {
    pid_t process = 0;  // the process this state is of (a forked child starts afresh)
    DWORD thread = 0;   // the thread of this process that has it open, 0 for none
    // Holds the flock while the clipboard is open, -1 otherwise.
    int lockFd = -1;
    std::vector<HGLOBAL> given;  // blocks handed out by GetClipboardData
    std::vector<HGLOBAL> taken;  // blocks handed in by SetClipboardData
};

std::mutex& stateLock() {
    static auto* m = new std::mutex;
    return *m;
}
// The caller holds stateLock. The process check runs on each call because a fork copies this
// object with the parent's marks still in it.
OpenState& state() {
    static auto* s = new OpenState;
    if (s->process != getpid()) {
        // A child of a process that had it open holds nothing: its copy of the lock is closed
        // without unlocking, which would unlock the parent's.
        if (s->process != 0 && s->lockFd >= 0) ::close(s->lockFd);
        s->lockFd = -1;
        s->thread = 0;
        s->given.clear();
        s->taken.clear();
        s->process = getpid();
    }
    return *s;
}

// The caller holds stateLock. Another thread of the process that has the clipboard open does not
// count.
bool openByMe() {
    if (state().thread != GetCurrentThreadId()) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return false;
    }
    return true;
}

}  // namespace

// Of the flags only GMEM_ZEROINIT has an effect; fixed and moveable blocks are the same here.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
    return allocate(nullptr, bytes, (flags & GMEM_ZEROINIT) != 0);
}

// A block never moves, so repeated locks give the same pointer.
LPVOID GlobalLock(HGLOBAL handle) {
    std::lock_guard<std::mutex> guard(blockLock());
    Block* b = blockOf(handle);
    if (b == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    ++b->locks;
    return b->data;
}

BOOL GlobalUnlock(HGLOBAL handle) {
    std::lock_guard<std::mutex> guard(blockLock());
    Block* b = blockOf(handle);
    if (b == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (b->locks == 0) {
        SetLastError(kNotLocked);
        return FALSE;
    }
    --b->locks;
    // FALSE is also the answer for a block that was not locked; the last error, 0 here and 158
    // there, tells the two apart.
    SetLastError(ERROR_SUCCESS);
    return b->locks > 0 ? TRUE : FALSE;
}

SIZE_T GlobalSize(HGLOBAL handle) {
    std::lock_guard<std::mutex> guard(blockLock());
    Block* b = blockOf(handle);
    if (b == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return b->size;
}

// The handle leaves the live set before its memory is freed, both under the lock, so no lookup can
// find freed memory.
HGLOBAL GlobalFree(HGLOBAL handle) {
    if (handle == nullptr) return nullptr;
    std::lock_guard<std::mutex> guard(blockLock());
    Block* b = blockOf(handle);
    if (b == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return handle;
    }
    liveBlocks().erase(b);
    std::free(b);
    return nullptr;
}

BOOL OpenClipboard(HWND) {
    std::lock_guard<std::mutex> guard(stateLock());
    OpenState& s = state();
    // Opening again is not counted: however often the holder opens, one CloseClipboard ends it.
    if (s.thread == GetCurrentThreadId()) return TRUE;
    if (s.thread != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    const std::string folder = storeFolder();
    if (folder.empty()) return FALSE;
    const int fd = ::open((folder + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    int rc;
    // LOCK_NB makes a held lock fail at once instead of waiting; only an interrupted call is
    // repeated.
    while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
        ::close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // The mark is set only once the flock is held, so a failed opening leaves the state as it was.
    s.thread = GetCurrentThreadId();
    s.lockFd = fd;
    // Blocks handed out while it was open last time are no longer the caller's to read.
    freeBlocks(&s.given);
    return TRUE;
}

BOOL CloseClipboard() {
    std::lock_guard<std::mutex> guard(stateLock());
    OpenState& s = state();
    if (!openByMe()) return FALSE;
    ::flock(s.lockFd, LOCK_UN);
    ::close(s.lockFd);
    s.lockFd = -1;
    s.thread = 0;
    return TRUE;
}

BOOL EmptyClipboard() {
    std::lock_guard<std::mutex> guard(stateLock());
    OpenState& s = state();
    if (!openByMe()) return FALSE;
    // The store goes first: if it cannot be written, the blocks stay valid and the old content
    // remains.
    if (!writeStore(Formats())) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    freeBlocks(&s.given);
    freeBlocks(&s.taken);
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE block) {
    std::lock_guard<std::mutex> guard(stateLock());
    OpenState& s = state();
    if (!openByMe()) return nullptr;
    std::vector<unsigned char> bytes;
    // Rendering on request (a null block) is not offered.
    if (block == nullptr || format == 0 || !bytesOf(block, &bytes)) {
        SetLastError(block == nullptr || format == 0 ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Reads, changes and rewrites the whole store. The flock keeps other writers out in between,
    // so formats set earlier are kept.
    Formats formats = readStore();
    formats[format] = std::move(bytes);
    if (!writeStore(formats)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    // Ownership passes only after the store is written; on each failure above, the block is still
    // the caller's to free.
    s.taken.push_back(block);
    return block;
}

HANDLE GetClipboardData(UINT format) {
    std::lock_guard<std::mutex> guard(stateLock());
    OpenState& s = state();
    if (!openByMe()) return nullptr;
    const Formats formats = readStore();
    const auto it = formats.find(format);
    if (it == formats.end()) {
        // Clears the error so that a missing format (0) can be told from a clipboard that is not
        // open (1418).
        SetLastError(ERROR_SUCCESS);
        return nullptr;
    }
    // Each call makes a new copy, so what a caller does to it does not reach the store.
    HGLOBAL copy = allocate(it->second.data(), it->second.size(), false);
    if (copy) s.given.push_back(copy);
    return copy;
}

// Needs no opening: it reads the file as it stands, so the answer may be outdated by the time the
// caller acts on it.
BOOL IsClipboardFormatAvailable(UINT format) { return readStore().count(format) ? TRUE : FALSE; }

int CountClipboardFormats() { return static_cast<int>(readStore().size()); }

namespace zplat {

std::wstring clipboardText() {
    if (!OpenClipboard(nullptr)) return std::wstring();
    std::u16string text;
    HANDLE block = GetClipboardData(CF_UNICODETEXT);
    if (block) {
        // The block's size bounds the search for the zero. An odd last byte is left out: 5 bytes
        // give 2 units.
        const size_t units = GlobalSize(block) / sizeof(char16_t);
        const auto* chars = static_cast<const char16_t*>(GlobalLock(block));
        if (chars) {
            // The text ends at its zero, or at the block's end when a writer left it out.
            size_t n = 0;
            while (n < units && chars[n] != u'\0') ++n;
            text.assign(chars, n);
            GlobalUnlock(block);
        }
    }
    CloseClipboard();
    return utf16ToWide(text);
}

bool setClipboardText(const std::wstring& text) {
    if (!OpenClipboard(nullptr)) return false;
    bool done = false;
    if (EmptyClipboard()) {
        const std::u16string units = wideToUtf16(text);
        // Counts the terminating zero: "second" is 6 units, so 14 bytes.
        const size_t bytes = (units.size() + 1) * sizeof(char16_t);
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
        if (block) {
            std::memcpy(GlobalLock(block), units.c_str(), bytes);
            GlobalUnlock(block);
            done = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
            // A refused block was not taken over, so it is freed here.
            if (!done) GlobalFree(block);
        }
    }
    CloseClipboard();
    return done;
}

}  // namespace zplat
