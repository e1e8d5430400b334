#include "platform/usnjournal/Recorder.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/fs/DriveMap.h"
#include "platform/fs/FsLinux.h"
#include "platform/text/Text.h"
#include "platform/usnjournal/JournalSettings.h"

namespace zplat {
namespace usn {
namespace {

const uint64_t kRoot = kDriveRootFileId;
// While the first walk reads every file of the tree its own opens would flood the queue; the opens
// and read-only closes of others are watched once it is done.
const uint32_t kCoreMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_ATTRIB |
                           IN_CLOSE_WRITE | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;
const uint32_t kFullMask = kCoreMask | IN_OPEN | IN_CLOSE_NOWRITE;
// Events held in memory beyond this count are treated as a kernel queue that ran full.
const size_t kQueueLimit = 4u << 20;
const int kRecheckTries = 5;
const DWORD kDataReasons =
    USN_REASON_FILE_CREATE | USN_REASON_DATA_EXTEND | USN_REASON_DATA_TRUNCATION | USN_REASON_DATA_OVERWRITE;

std::string childPath(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

int64_t nanosecondsOf(const struct timespec& ts) {
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

}  // namespace

Recorder::Recorder(std::string linuxRoot, std::string stateFolder, JournalStore& store)
    : root_(std::move(linuxRoot)),
      stateFolder_(std::move(stateFolder)),
      store_(store),
      index_(stateFolder_ + "/index.db") {}

Recorder::~Recorder() {
    if (reader_.joinable() || processor_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(queueMutex_);
            stopping_ = true;
        }
        queued_.notify_all();
        if (wake_[1] >= 0) {
            char c = 1;
            ssize_t ignored = write(wake_[1], &c, 1);
            (void)ignored;
        }
        if (reader_.joinable()) reader_.join();
        if (processor_.joinable()) processor_.join();
        // What the kernel holds for us still goes into the journal before recording ends here.
        drain();
    }
    if (inotify_ >= 0) close(inotify_);
    for (int fd : wake_)
        if (fd >= 0) close(fd);
}

DWORD Recorder::start() {
    struct stat rootStat;
    if (lstat(root_.c_str(), &rootStat) != 0 || !S_ISDIR(rootStat.st_mode)) return ERROR_NOT_READY;
    device_ = rootStat.st_dev;
    struct stat st;
    if (stat(stateFolder_.c_str(), &st) == 0) skipped_.insert({st.st_dev, st.st_ino});
    // Other drives mapped inside this one are volumes of their own.
    for (const MappedDrive& d : mappedDrives()) {
        if (stat(d.root.c_str(), &st) == 0 && !(st.st_dev == rootStat.st_dev && st.st_ino == rootStat.st_ino))
            skipped_.insert({st.st_dev, st.st_ino});
    }
    const std::string identity = std::to_string(static_cast<unsigned long long>(rootStat.st_dev)) + ":" +
                                 std::to_string(static_cast<unsigned long long>(rootStat.st_ino)) + ":" +
                                 root_;
    bool trusted = false;
    DWORD error = index_.open(identity, trusted);
    if (error != ERROR_SUCCESS) return error;
    store_.recover();
    watchLimit_ = watchLimit();
    overflowAfter_ = overflowAfter();

    inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify_ < 0) return win32ErrorFromErrno(errno);
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) return win32ErrorFromErrno(errno);

    {
        std::lock_guard<std::mutex> lock(processMutex_);
        journalEndedThisPass_ = false;
        // An index that cannot be trusted cannot tell what changed while nothing recorded.
        if (!trusted && store_.isActive()) {
            store_.endLostJournal();
            journalEndedThisPass_ = true;
        }
        // Rebuilt from nothing, the index says nothing of changes: the walk then records none.
        recording_ = trusted;
        mask_ = kCoreMask;
        walkAll();
        recording_ = true;
        upgradeWatches();
        flush();
    }
    reader_ = std::thread([this] { readerLoop(); });
    processor_ = std::thread([this] { processorLoop(); });
    return ERROR_SUCCESS;
}

void Recorder::sync() {
    drain();
    std::lock_guard<std::mutex> lock(processMutex_);
    if (unwatched_.empty()) return;
    journalEndedThisPass_ = false;
    walkUnwatched();
    runScans();
    flush();
}

// ---- kernel events ----

void Recorder::readKernel() {
    alignas(struct inotify_event) char buffer[64 * 1024];
    for (;;) {
        ssize_t n = read(inotify_, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (char* p = buffer; p < buffer + n;) {
            const struct inotify_event* ev = reinterpret_cast<const struct inotify_event*>(p);
            p += sizeof(struct inotify_event) + ev->len;
            if (overflowAfter_ > 0 && !overflowForced_ && ++eventsRead_ >= overflowAfter_) {
                // As a kernel queue that ran full: the events behind are lost.
                overflowForced_ = true;
                while (read(inotify_, buffer, sizeof(buffer)) > 0) {
                }
                queue_.push_back(Event{-1, IN_Q_OVERFLOW, 0, std::string()});
                return;
            }
            // A folder opened or closed after reading changes nothing the journal records, yet every
            // walk of the tree (a backup's, an indexer's) brings two of each per folder. They stop
            // here, so that they neither wake the processor nor end in a commit of the index.
            if ((ev->mask & IN_ISDIR) && (ev->mask & ~(IN_ISDIR | IN_OPEN | IN_CLOSE_NOWRITE)) == 0) continue;
            queue_.push_back(
                Event{ev->wd, ev->mask, ev->cookie, ev->len > 0 ? std::string(ev->name) : std::string()});
        }
    }
    if (queue_.size() > kQueueLimit) {
        queue_.clear();
        queue_.push_back(Event{-1, IN_Q_OVERFLOW, 0, std::string()});
    }
}

void Recorder::readerLoop() {
    for (;;) {
        struct pollfd fds[2] = {{inotify_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        int n = poll(fds, 2, -1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || (fds[1].revents & POLLIN)) break;
        {
            std::lock_guard<std::mutex> lock(queueMutex_);
            if (stopping_) break;
            readKernel();
        }
        queued_.notify_one();
    }
}

void Recorder::processorLoop() {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(queueMutex_);
            queued_.wait_for(lock, std::chrono::milliseconds(250),
                             [this] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
        }
        drain();
    }
}

void Recorder::drain() {
    std::lock_guard<std::mutex> lock(processMutex_);
    journalEndedThisPass_ = false;
    for (int round = 0;; ++round) {
        std::deque<Event> events;
        {
            std::lock_guard<std::mutex> queueLock(queueMutex_);
            readKernel();
            events.swap(queue_);
        }
        for (const Event& e : events) process(e);
        runScans();
        // The two halves of a rename are queued by one call; a half seen alone may have its other
        // half just behind it.
        if (moves_.empty() || round >= 3) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    endOfDrain();
    flush();
}

void Recorder::process(const Event& e) {
    if (e.mask & IN_Q_OVERFLOW) {
        handleLost();
        return;
    }
    auto w = wdFolder_.find(e.wd);
    if (w == wdFolder_.end()) return;
    const uint64_t folder = w->second;
    if (e.mask & IN_IGNORED) {
        folderWd_.erase(folder);
        wdFolder_.erase(w);
        return;
    }
    if (e.name.empty()) {
        // Events of a watched folder itself reach its parent's watch too; only the root has none.
        if (folder == kRoot && (e.mask & IN_ATTRIB)) {
            Seen seen;
            const IndexEntry* before = index_.find(kRoot);
            if (before != nullptr && look(root_, kRoot, std::string(), seen)) {
                IndexEntry was = *before;
                seen.entry.parent = kRoot;
                compare(kRoot, was, seen.entry, Look::Attributes);
                index_.put(kRoot, seen.entry);
                closeFile(kRoot);
            }
        }
        return;
    }
    if (e.mask & IN_CREATE) created(folder, e.name);
    if (e.mask & IN_MOVED_FROM) movedFrom(folder, e.name, e.cookie);
    if (e.mask & IN_MOVED_TO) movedTo(folder, e.name, e.cookie);
    if (e.mask & IN_DELETE) deleted(folder, e.name);
    if (e.mask & IN_MODIFY) changed(folder, e.name, Look::Modify);
    if (e.mask & IN_ATTRIB) changed(folder, e.name, Look::Attributes);
    if ((e.mask & IN_OPEN) && !(e.mask & IN_ISDIR)) opened(folder, e.name);
    if ((e.mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE)) && !(e.mask & IN_ISDIR))
        closed(folder, e.name, (e.mask & IN_CLOSE_WRITE) != 0);
}

void Recorder::endOfDrain() {
    if (!moves_.empty()) {
        // The entry left the watched folders: into one kept by walks, or out of the volume.
        if (!unwatched_.empty()) walkUnwatched();
        std::map<uint32_t, MoveFrom> left;
        left.swap(moves_);
        for (const auto& m : left) {
            const IndexEntry* e = m.second.id != 0 ? index_.find(m.second.id) : nullptr;
            if (e != nullptr && e->parent == m.second.parent && e->name == m.second.name)
                removeEntry(m.second.id);
        }
    }
    runScans();
    if (!recheck_.empty()) {
        std::map<uint64_t, int> folders;
        folders.swap(recheck_);
        for (auto& f : folders) {
            if (index_.find(f.first) == nullptr) continue;
            if (!rescanFolder(f.first) && f.second > 1) recheck_[f.first] = f.second - 1;
        }
        runScans();
    }
    // Whatever nobody holds open any more has its close record.
    std::vector<uint64_t> closing;
    for (const auto& r : reasons_) {
        auto c = openCount_.find(r.first);
        if (c == openCount_.end() || c->second <= 0) closing.push_back(r.first);
    }
    for (uint64_t id : closing) closeFile(id);
    if (resync_) {
        resync_ = false;
        walkAll();
    }
}

void Recorder::flush() {
    // The records first, then the index: a recorder killed between the two records those changes
    // again at its next start instead of losing them.
    if (!batch_.empty()) {
        store_.append(batch_);
        batch_.clear();
    }
    index_.commit();
}

// ---- what an event means ----

void Recorder::created(uint64_t folder, const std::string& name) {
    const std::string path = childPath(pathOf(folder), name);
    Seen seen;
    if (!look(path, folder, name, seen)) {
        // Gone again, or its folder moved on meanwhile: the folder is looked at once more.
        recheck_.emplace(folder, kRecheckTries);
        return;
    }
    const IndexEntry* known = index_.find(seen.id);
    if (known != nullptr && !seen.entry.folder && seen.entry.links > 1 &&
        !(known->parent == folder && known->name == name)) {
        // Another name of a file we know: the index keeps the first one.
        IndexEntry now = *known;
        now.links = seen.entry.links;
        index_.put(seen.id, now);
        addReason(seen.id, USN_REASON_HARD_LINK_CHANGE);
        return;
    }
    place(folder, name, seen, true);
    if (seen.entry.folder) closeFile(seen.id);
}

void Recorder::movedFrom(uint64_t folder, const std::string& name, uint32_t cookie) {
    moves_[cookie] = MoveFrom{index_.childOf(folder, name), folder, name};
}

void Recorder::movedTo(uint64_t folder, const std::string& name, uint32_t cookie) {
    auto m = moves_.find(cookie);
    if (m != moves_.end()) {
        const MoveFrom from = m->second;
        moves_.erase(m);
        const IndexEntry* e = from.id != 0 ? index_.find(from.id) : nullptr;
        if (e != nullptr && e->parent == from.parent && e->name == from.name) {
            const uint64_t holder = index_.childOf(folder, name);
            if (holder != 0 && holder != from.id) removeEntry(holder);  // replaced by the move
            IndexEntry now = *index_.find(from.id);
            auto r = reasons_.find(from.id);
            const DWORD gathered = r == reasons_.end() ? 0 : r->second;
            writeRecord(from.id, now.parent, now.name, now.attributes, gathered | USN_REASON_RENAME_OLD_NAME);
            now.parent = folder;
            now.name = name;
            index_.put(from.id, now);
            addReason(from.id, USN_REASON_RENAME_NEW_NAME);
            auto c = openCount_.find(from.id);
            if (c == openCount_.end() || c->second <= 0) closeFile(from.id);
            return;
        }
    }
    // Moved in from outside what we know: what arrived is looked at (a known id is a rename).
    const std::string path = childPath(pathOf(folder), name);
    Seen seen;
    if (!look(path, folder, name, seen)) {
        recheck_.emplace(folder, kRecheckTries);
        return;
    }
    place(folder, name, seen, true);
    auto c = openCount_.find(seen.id);
    if (c == openCount_.end() || c->second <= 0) closeFile(seen.id);
}

void Recorder::deleted(uint64_t folder, const std::string& name) {
    const uint64_t id = index_.childOf(folder, name);
    if (id != 0) removeEntry(id);
}

void Recorder::changed(uint64_t folder, const std::string& name, Look how) {
    const uint64_t id = index_.childOf(folder, name);
    const std::string path = childPath(pathOf(folder), name);
    Seen seen;
    if (id != 0) seen.id = id;
    if (!look(path, folder, name, seen)) {
        if (id != 0) recheck_.emplace(folder, kRecheckTries);
        return;
    }
    if (id == 0 || seen.id != id) {
        place(folder, name, seen, true);
        return;
    }
    IndexEntry before = *index_.find(id);
    seen.entry.parent = before.parent;
    seen.entry.name = before.name;
    compare(id, before, seen.entry, how);
    index_.put(id, seen.entry);
    if (how == Look::Attributes) {
        auto c = openCount_.find(id);
        if (c == openCount_.end() || c->second <= 0) closeFile(id);
    }
}

void Recorder::opened(uint64_t folder, const std::string& name) {
    const uint64_t id = index_.childOf(folder, name);
    if (id != 0) ++openCount_[id];
}

void Recorder::closed(uint64_t folder, const std::string& name, bool wrote) {
    const uint64_t id = index_.childOf(folder, name);
    if (id == 0) return;
    int left = 0;
    auto c = openCount_.find(id);
    if (c != openCount_.end()) {
        if (c->second > 0) --c->second;
        left = c->second;
        if (left <= 0) openCount_.erase(c);
    }
    // Writes through a mapping leave no modify event: the close is the last chance to see them.
    if (wrote) changed(folder, name, Look::Close);
    if (left <= 0) closeFile(id);
}

// ---- the disk against the index ----

bool Recorder::look(const std::string& path, uint64_t parent, const std::string& name, Seen& seen, int dirFd) {
    // Asked through its folder rather than opened where the file system allows: an open and close of
    // our own would come back as events of that folder, and cost two calls per entry.
    struct stat own;
    if ((dirFd >= 0 ? fstatat(dirFd, name.c_str(), &own, AT_SYMLINK_NOFOLLOW) : lstat(path.c_str(), &own)) != 0)
        return false;
    if (own.st_dev != device_ || skipped_.count({own.st_dev, own.st_ino}) != 0) return false;
    struct stat st = own;
    bool isLink = S_ISLNK(own.st_mode);
    if (isLink && !statLinuxEntry(path, st, isLink)) return false;
    const bool folder = S_ISDIR(own.st_mode);
    const uint64_t expected = seen.id;
    if (expected != 0 && !isLink &&
        (expected == kRoot ? path == root_
                           : (expected & 0x0000FFFFFFFFFFFFull) ==
                                 (static_cast<uint64_t>(st.st_ino) & 0x0000FFFFFFFFFFFFull))) {
        // The inode that had the name still has it: its id cannot have changed.
        seen.id = expected;
    } else {
        seen.id = dirFd >= 0 ? fileIdOfLinuxEntryAt(dirFd, name, st) : fileIdOfLinuxEntry(path, st, -1);
    }
    if (seen.id == kRoot && path != root_) return false;  // the root of another drive
    IndexEntry& e = seen.entry;
    e.parent = parent;
    e.name = name;
    e.folder = folder;
    e.size = folder ? 0 : static_cast<int64_t>(st.st_size);
    e.modified = nanosecondsOf(st.st_mtim);
    e.attributes = dirFd >= 0 ? fileAttributesOfLinuxEntryAt(dirFd, name, path, st, isLink)
                              : fileAttributesOfLinuxEntry(path, st, isLink);
    e.mode = static_cast<uint32_t>(own.st_mode & 07777);
    e.uid = static_cast<uint32_t>(own.st_uid);
    e.gid = static_cast<uint32_t>(own.st_gid);
    e.links = static_cast<uint32_t>(own.st_nlink);
    return true;
}

void Recorder::place(uint64_t parent, const std::string& name, const Seen& seen, bool scanNewFolders) {
    const uint64_t id = seen.id;
    const uint64_t holder = index_.childOf(parent, name);
    if (holder != 0 && holder != id) removeEntry(holder);  // the name belongs to another entry now
    const IndexEntry* known = index_.find(id);
    IndexEntry now = seen.entry;
    now.parent = parent;
    now.name = name;
    if (known == nullptr) {
        index_.put(id, now);
        addReason(id, USN_REASON_FILE_CREATE);
        if (!now.folder && now.size > 0) addReason(id, USN_REASON_DATA_EXTEND);
        if (now.folder && scanNewFolders) scans_.push_back(id);
        return;
    }
    const IndexEntry before = *known;
    if (before.parent != parent || before.name != name) {
        auto r = reasons_.find(id);
        const DWORD gathered = r == reasons_.end() ? 0 : r->second;
        writeRecord(id, before.parent, before.name, before.attributes, gathered | USN_REASON_RENAME_OLD_NAME);
        index_.put(id, now);
        addReason(id, USN_REASON_RENAME_NEW_NAME);
    }
    compare(id, before, now, Look::Walk);
    index_.put(id, now);
}

void Recorder::compare(uint64_t id, const IndexEntry& before, const IndexEntry& now, Look how) {
    DWORD reason = 0;
    if (!now.folder) {
        auto r = reasons_.find(id);
        const DWORD gathered = r == reasons_.end() ? 0 : r->second;
        if (now.size > before.size) {
            reason |= USN_REASON_DATA_EXTEND;
        } else if (now.size < before.size) {
            reason |= USN_REASON_DATA_TRUNCATION;
        } else if (how == Look::Modify) {
            // A write that kept the size; after one that changed it the record says enough.
            if (!(gathered & kDataReasons)) reason |= USN_REASON_DATA_OVERWRITE;
        } else if (now.modified != before.modified) {
            reason |= how == Look::Attributes ? USN_REASON_BASIC_INFO_CHANGE : USN_REASON_DATA_OVERWRITE;
        }
    } else if (how == Look::Attributes && now.modified != before.modified) {
        reason |= USN_REASON_BASIC_INFO_CHANGE;  // a folder's times set by hand
    }
    if (now.attributes != before.attributes) reason |= USN_REASON_BASIC_INFO_CHANGE;
    if (now.mode != before.mode || now.uid != before.uid || now.gid != before.gid)
        reason |= USN_REASON_SECURITY_CHANGE;
    if (how == Look::Attributes && now.links != before.links && !now.folder)
        reason |= USN_REASON_HARD_LINK_CHANGE;
    if (reason != 0) addReason(id, reason);
}

void Recorder::removeEntry(uint64_t id) {
    std::vector<uint64_t> ids{id};
    index_.subtree(id, ids);
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
        const uint64_t x = *it;
        const IndexEntry* e = index_.find(x);
        if (e == nullptr) continue;
        auto r = reasons_.find(x);
        DWORD reason = (r == reasons_.end() ? 0 : r->second) | USN_REASON_CLOSE;
        if (!e->folder && e->links > 1) {
            // One name of several went: the file lives on under another, which a walk will find.
            reason |= USN_REASON_HARD_LINK_CHANGE;
            resync_ = true;
        } else {
            reason |= USN_REASON_FILE_DELETE;
        }
        writeRecord(x, e->parent, e->name, e->attributes, reason);
        if (r != reasons_.end()) reasons_.erase(r);
        openCount_.erase(x);
        if (e->folder) {
            unwatchFolder(x);
            unwatched_.erase(x);
            recheck_.erase(x);
        }
        index_.erase(x);
    }
}

void Recorder::runScans() {
    while (!scans_.empty()) {
        const uint64_t folder = scans_.back();
        scans_.pop_back();
        const IndexEntry* e = index_.find(folder);
        if (e == nullptr || !e->folder) continue;
        const std::string path = pathOf(folder);
        if (path.empty()) continue;
        if (!insideUnwatched(folder)) watchFolder(folder, path, mask_);
        // Entries made before the watch was there are seen here; later ones come as events.
        DIR* dir = opendir(path.c_str());
        if (dir == nullptr) continue;
        while (struct dirent* d = readdir(dir)) {
            const std::string name = d->d_name;
            if (name == "." || name == "..") continue;
            Seen seen;
            if (look(childPath(path, name), folder, name, seen, dirfd(dir))) {
                place(folder, name, seen, true);
                if (seen.entry.folder) closeFile(seen.id);
            }
        }
        closedir(dir);
    }
}

bool Recorder::rescanFolder(uint64_t folder) {
    const std::string path = pathOf(folder);
    if (path.empty()) return false;
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) return errno != ENOENT && errno != ENOTDIR;
    while (struct dirent* d = readdir(dir)) {
        const std::string name = d->d_name;
        if (name == "." || name == "..") continue;
        Seen seen;
        if (look(childPath(path, name), folder, name, seen, dirfd(dir)))
            place(folder, name, seen, true);
    }
    closedir(dir);
    return true;
}

void Recorder::walkSubtree(uint64_t top, bool watch, std::unordered_set<uint64_t>& seen) {
    std::vector<uint64_t> stack{top};
    seen.insert(top);
    while (!stack.empty()) {
        const uint64_t folder = stack.back();
        stack.pop_back();
        const std::string path = pathOf(folder);
        if (path.empty()) continue;
        // The watch comes before the listing, so that nothing changes unseen between the two.
        if (watch && !insideUnwatched(folder)) watchFolder(folder, path, mask_);
        DIR* dir = opendir(path.c_str());
        if (dir == nullptr) continue;
        while (struct dirent* d = readdir(dir)) {
            const std::string name = d->d_name;
            if (name == "." || name == "..") continue;
            Seen found;
            if (!look(childPath(path, name), folder, name, found, dirfd(dir))) continue;
            if (!seen.insert(found.id).second) continue;  // a second name of a file already seen
            place(folder, name, found, false);
            if (found.entry.folder) stack.push_back(found.id);
            auto c = openCount_.find(found.id);
            if (c == openCount_.end() || c->second <= 0) closeFile(found.id);
        }
        closedir(dir);
    }
}

void Recorder::walkAll() {
    Seen rootSeen;
    if (!look(root_, kRoot, std::string(), rootSeen)) return;
    rootSeen.entry.parent = kRoot;
    const IndexEntry* before = index_.find(kRoot);
    if (before != nullptr) {
        const IndexEntry was = *before;
        compare(kRoot, was, rootSeen.entry, Look::Walk);
    }
    index_.put(kRoot, rootSeen.entry);
    closeFile(kRoot);

    std::unordered_set<uint64_t> seen;
    seen.reserve(index_.size() + 1024);
    walkSubtree(kRoot, true, seen);
    std::vector<uint64_t> ids;
    index_.allIds(ids);
    std::unordered_set<uint64_t> gone;
    for (uint64_t id : ids)
        if (seen.count(id) == 0) gone.insert(id);
    for (uint64_t id : gone) {
        const IndexEntry* e = index_.find(id);
        // Each vanished subtree goes from its top, children first.
        if (e != nullptr && gone.count(e->parent) == 0) removeEntry(id);
    }
    for (uint64_t id : gone)
        if (index_.find(id) != nullptr) removeEntry(id);
}

void Recorder::walkUnwatched() {
    const std::set<uint64_t> tops = unwatched_;
    for (uint64_t top : tops) {
        if (index_.find(top) == nullptr) {
            unwatched_.erase(top);
            continue;
        }
        std::vector<uint64_t> before;
        index_.subtree(top, before);
        std::unordered_set<uint64_t> seen;
        walkSubtree(top, false, seen);
        std::unordered_set<uint64_t> gone;
        for (uint64_t id : before)
            if (seen.count(id) == 0) gone.insert(id);
        for (uint64_t id : gone) {
            const IndexEntry* e = index_.find(id);
            if (e != nullptr && gone.count(e->parent) == 0) removeEntry(id);
        }
        for (uint64_t id : gone)
            if (index_.find(id) != nullptr) removeEntry(id);
    }
}

void Recorder::handleLost() {
    moves_.clear();
    reasons_.clear();
    openCount_.clear();
    recheck_.clear();
    scans_.clear();
    flush();  // what was recorded before the loss belongs to the journal that ends now
    if (!journalEndedThisPass_) {
        store_.endLostJournal();
        journalEndedThisPass_ = true;
    }
    walkAll();
}

// ---- watches ----

bool Recorder::watchFolder(uint64_t id, const std::string& path, uint32_t mask) {
    if (folderWd_.count(id) != 0) return true;
    int wd = -1;
    if (watchLimit_ <= 0 || static_cast<long>(folderWd_.size()) < watchLimit_) {
        wd = inotify_add_watch(inotify_, path.c_str(), mask);
        if (wd < 0 && (errno == ENOENT || errno == ENOTDIR)) return true;  // gone: its event says so
    }
    if (wd >= 0) {
        auto old = wdFolder_.find(wd);
        if (old != wdFolder_.end() && old->second != id) folderWd_.erase(old->second);
        wdFolder_[wd] = id;
        folderWd_[id] = wd;
        return true;
    }
    // Beyond what can be watched: the folder is kept by walks from now on. The first such folder
    // ends the journal, which can no longer give every change as it happened.
    const bool first = unwatched_.empty();
    unwatched_.insert(id);
    if (first && !journalEndedThisPass_) {
        flush();
        store_.endLostJournal();
        journalEndedThisPass_ = true;
    }
    return false;
}

void Recorder::unwatchFolder(uint64_t id) {
    auto f = folderWd_.find(id);
    if (f == folderWd_.end()) return;
    inotify_rm_watch(inotify_, f->second);
    wdFolder_.erase(f->second);
    folderWd_.erase(f);
}

bool Recorder::insideUnwatched(uint64_t id) const {
    if (unwatched_.empty()) return false;
    uint64_t at = id;
    for (int depth = 0; depth < 4096; ++depth) {
        if (unwatched_.count(at) != 0) return true;
        const IndexEntry* e = index_.find(at);
        if (e == nullptr || at == kRoot) return false;
        at = e->parent;
    }
    return false;
}

void Recorder::upgradeWatches() {
    mask_ = kFullMask;
    const std::unordered_map<uint64_t, int> watched = folderWd_;
    for (const auto& w : watched) {
        const std::string path = pathOf(w.first);
        if (path.empty()) continue;
        int wd = inotify_add_watch(inotify_, path.c_str(), kFullMask);
        if (wd < 0 || wd == w.second) continue;
        wdFolder_.erase(w.second);
        wdFolder_[wd] = w.first;
        folderWd_[w.first] = wd;
    }
}

// ---- records ----

void Recorder::addReason(uint64_t id, DWORD reason) {
    const IndexEntry* e = index_.find(id);
    if (e == nullptr) return;
    DWORD& gathered = reasons_[id];
    const DWORD next = gathered | reason;
    if (next == gathered) return;  // nothing new since the last record of this file
    gathered = next;
    writeRecord(id, e->parent, e->name, e->attributes, gathered);
}

void Recorder::closeFile(uint64_t id) {
    auto r = reasons_.find(id);
    if (r == reasons_.end()) return;
    const IndexEntry* e = index_.find(id);
    if (e != nullptr && r->second != 0)
        writeRecord(id, e->parent, e->name, e->attributes, r->second | USN_REASON_CLOSE);
    reasons_.erase(r);
}

void Recorder::writeRecord(uint64_t id, uint64_t parent, const std::string& name, DWORD attributes,
                           DWORD reason) {
    if (!recording_) return;
    UsnRecordFields f;
    f.fileId = id;
    f.parentId = parent;
    f.timeStamp = nowFileTime();
    f.reason = reason;
    f.attributes = attributes;
    f.name = utf8ToUtf16(name);
    batch_.push_back(std::move(f));
}

std::string Recorder::pathOf(uint64_t id) const {
    if (id == kRoot) return root_;
    std::vector<const std::string*> names;
    uint64_t at = id;
    for (int depth = 0;; ++depth) {
        const IndexEntry* e = index_.find(at);
        if (e == nullptr || depth >= 4096) return std::string();
        names.push_back(&e->name);
        if (e->parent == kRoot) break;
        at = e->parent;
    }
    std::string path = root_ == "/" ? std::string() : root_;
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        path += '/';
        path += **it;
    }
    return path;
}

}  // namespace usn
}  // namespace zplat
