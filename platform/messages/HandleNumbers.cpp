/*
 * Gives out window numbers from a table shared by the user's processes and finds the process
 * behind a number. allocate uses up the block this process holds and goes to the shared folder
 * only for the next one, where reserveBlockLocked advances the counter file and leaves a link
 * naming this pid. ownerOf and owners read those links back. lock_ orders the threads of one
 * process, the flock on the counter file orders the processes.
 */
#include "platform/messages/HandleNumbers.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/kobj/KernelObjects.h"

namespace zplat {
namespace messages {

namespace {

// The block is the number divided by 64, so number 0x10000 is in block 0x400 and gives "b000400".
// Six digits are the minimum width; the highest blocks need seven, which the buffer holds.
std::string blockEntryName(uint32_t block) {
    char name[16];
    std::snprintf(name, sizeof name, "b%06x", block);
    return name;
}

// Signal 0 delivers nothing and only tests for the process; EPERM means that it exists but may not
// be signalled. Values of 0 and below are refused first because kill takes them as process groups.
bool processAlive(pid_t pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

// The whole text must be a positive decimal number: "12x" and an empty string both give 0, which
// callers read as no owner.
pid_t parsePid(const char* text) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v <= 0 || v > 0x7FFFFFFF) return 0;
    return static_cast<pid_t>(v);
}

// Reads and writes the counter file whole; false on any failure.
bool readCounter(int fd, uint32_t* value) {
    uint32_t v = 0;
    const ssize_t n = pread(fd, &v, sizeof v, 0);
    // A counter file just created is empty, so the read comes back short and the caller starts a
    // new table.
    if (n != static_cast<ssize_t>(sizeof v)) return false;
    *value = v;
    return true;
}

}  // namespace

// Call with lock_ held. An empty answer is remembered too, so a failure to get the folder lasts
// for the life of the object.
std::string HandleNumbers::folderLocked() {
    if (!folderRead_) {
        folder_ = zplat::userRuntimeFolder("windows");
        folderRead_ = true;
    }
    return folder_;
}

std::string HandleNumbers::folder() {
    std::lock_guard<std::mutex> guard(lock_);
    return folderLocked();
}

std::string HandleNumbers::socketPath(pid_t pid) {
    const std::string base = folder();
    if (base.empty()) return std::string();
    return base + "/" + std::to_string(pid) + ".sock";
}

bool HandleNumbers::reserveBlockLocked(uint32_t* start) {
    const std::string base = folderLocked();
    if (base.empty()) return false;
    if (!swept_) {
        sweepStaleEntries(base);
        swept_ = true;
    }
    const std::string counterPath = base + "/numbers";
    const int fd = ::open(counterPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    // Another process may be taking a block; a signal during the wait ends flock with EINTR, which
    // is retried.
    while (flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(fd);
            return false;
        }
    }
    uint32_t value = 0;
    if (!readCounter(fd, &value) || value < kFirst || value > kLast || value % kBlockSize != 0) {
        // A new table: start somewhere that depends on the time, so that a table made again after
        // the runtime folder was cleared (a new login) is unlikely to repeat the last one's numbers.
        value = kFirst + static_cast<uint32_t>(std::time(nullptr) % (1u << 20)) * kBlockSize;
    }
    uint32_t next = value + kBlockSize;
    // After block start 0x7FFFFF80 the sum is 0x7FFFFFC0, above the limit 0x7FFFFFBF, so the
    // counter goes back to kFirst.
    if (next > kLast - kBlockSize) next = kFirst;
    const bool written = pwrite(fd, &next, sizeof next, 0) == static_cast<ssize_t>(sizeof next);
    ::close(fd);  // drops the lock
    if (!written) return false;

    const uint32_t block = value / kBlockSize;
    const std::string entry = base + "/" + blockEntryName(block);
    const std::string pid = std::to_string(getpid());
    ::unlink(entry.c_str());  // only a table that went round once can leave one here
    // The link appears together with its text, so a reader never finds an entry without a pid. If
    // this fails the counter has already moved on, and the block is merely skipped.
    if (::symlink(pid.c_str(), entry.c_str()) != 0) return false;
    if (ownerPid_ != getpid()) {
        // Entries copied from a parent by fork belong to the parent.
        ownBlocks_.clear();
        ownerPid_ = getpid();
    }
    ownBlocks_.push_back(block);
    *start = value;
    return true;
}

uint32_t HandleNumbers::allocate() {
    std::lock_guard<std::mutex> guard(lock_);
    // The pid check makes a forked child reserve a block of its own instead of continuing its
    // parent's numbers.
    if (ownerPid_ == getpid() && next_ != 0 && next_ < end_) return next_++;
    uint32_t start = 0;
    if (reserveBlockLocked(&start)) {
        next_ = start + 1;
        end_ = start + kBlockSize;
        return start;
    }
    // The low part runs from 1 to 0x7FFFFFFF and then starts at 1 again. The shared table is tried
    // again on the next call.
    if (nextLocal_ >= kLocalBit) nextLocal_ = 1;
    return kLocalBit | nextLocal_++;
}

pid_t HandleNumbers::ownerOf(uint32_t number) {
    if (number < kFirst || number > kLast) return 0;
    const std::string base = folder();
    if (base.empty()) return 0;
    const std::string entry = base + "/" + blockEntryName(number / kBlockSize);
    char target[32];
    // readlink adds no terminator, hence the byte kept free for it.
    const ssize_t n = ::readlink(entry.c_str(), target, sizeof target - 1);
    if (n <= 0) return 0;
    target[n] = '\0';
    return parsePid(target);
}

std::vector<pid_t> HandleNumbers::owners() {
    std::vector<pid_t> out;
    const std::string base = folder();
    if (base.empty()) return out;
    DIR* dir = ::opendir(base.c_str());
    if (!dir) return out;
    while (struct dirent* e = ::readdir(dir)) {
        if (e->d_name[0] != 'b' || e->d_name[1] == '\0') continue;
        char target[32];
        const ssize_t n = ::readlinkat(dirfd(dir), e->d_name, target, sizeof target - 1);
        if (n <= 0) continue;
        target[n] = '\0';
        const pid_t owner = parsePid(target);
        if (owner != 0 && processAlive(owner)) out.push_back(owner);
    }
    ::closedir(dir);
    std::sort(out.begin(), out.end());
    // A process with several blocks has several links but is listed once; unique needs the sorted
    // order.
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

void HandleNumbers::sweepStaleEntries(const std::string& base) {
    DIR* dir = ::opendir(base.c_str());
    if (!dir) return;
    while (struct dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        const std::string path = base + "/" + name;
        pid_t owner = 0;
        if (name.size() > 1 && name[0] == 'b') {
            char target[32];
            const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
            if (n <= 0) continue;
            target[n] = '\0';
            owner = parsePid(target);
        } else if (name.size() > 5 && name.compare(name.size() - 5, 5, ".sock") == 0) {
            owner = parsePid(name.substr(0, name.size() - 5).c_str());
        } else {
            continue;
        }
        // Names that give no pid are left alone, as are the entries of living processes.
        if (owner != 0 && !processAlive(owner)) ::unlink(path.c_str());
    }
    ::closedir(dir);
}

void HandleNumbers::removeOwnEntries() {
    std::lock_guard<std::mutex> guard(lock_);
    // A forked child that never ran exec must not remove its parent's entries.
    if (ownerPid_ != getpid() || folder_.empty()) return;
    for (uint32_t block : ownBlocks_) ::unlink((folder_ + "/" + blockEntryName(block)).c_str());
    ownBlocks_.clear();
}

}  // namespace messages
}  // namespace zplat
