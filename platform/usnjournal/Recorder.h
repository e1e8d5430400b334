#pragma once
// The recorder of one volume: keeps the kept index in step with the tree and writes the change
// records into the journal. It watches every folder with inotify; at start, and whenever the
// kernel lost events, a catch-up walk compares the tree with the index and records what differs.
// Folders it cannot watch (the watch limit) are kept by a walk before each query and read.
// One process records a volume at a time (see VolumeJournal).
#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/usnjournal/EntryIndex.h"
#include "platform/usnjournal/JournalStore.h"

namespace zplat {
namespace usn {

class Recorder {
public:
    Recorder(std::string linuxRoot, std::string stateFolder, JournalStore& store);
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Brings the index up to date with the tree (recording the differences when the index could be
    // trusted), then records in the background. 0 or the Win32 error.
    DWORD start();
    // Records everything the kernel has queued so far and walks the folders that are not watched,
    // so that a change finished before the call is in the journal when it returns.
    void sync();

private:
    struct Event {
        int wd;
        uint32_t mask;
        uint32_t cookie;
        std::string name;
    };
    // What the disk says of an entry.
    struct Seen {
        uint64_t id = 0;
        IndexEntry entry;
    };
    enum class Look { Modify, Attributes, Close, Walk };
    struct MoveFrom {
        uint64_t id;
        uint64_t parent;
        std::string name;
    };

    // Kernel events.
    void readKernel();
    void readerLoop();
    void processorLoop();
    void drain();
    void process(const Event& event);
    void endOfDrain();
    void flush();

    // What an event means for the index and the journal.
    void created(uint64_t folder, const std::string& name);
    void movedFrom(uint64_t folder, const std::string& name, uint32_t cookie);
    void movedTo(uint64_t folder, const std::string& name, uint32_t cookie);
    void deleted(uint64_t folder, const std::string& name);
    void changed(uint64_t folder, const std::string& name, Look look);
    void opened(uint64_t folder, const std::string& name);
    void closed(uint64_t folder, const std::string& name, bool wrote);

    // Comparing the disk with the index.
    // dirFd: the folder the entry was listed in, so that a walk asks about the entry through its
    // folder instead of looking its path up several times.
    bool look(const std::string& path, uint64_t parent, const std::string& name, Seen& seen, int dirFd = -1);
    void place(uint64_t parent, const std::string& name, const Seen& seen, bool scanNewFolders);
    void compare(uint64_t id, const IndexEntry& before, const IndexEntry& now, Look look);
    void removeEntry(uint64_t id);
    void runScans();
    bool rescanFolder(uint64_t folder);
    void walkAll();
    void walkUnwatched();
    void walkSubtree(uint64_t top, bool watch, std::unordered_set<uint64_t>& seen);
    void handleLost();

    // Watches.
    bool watchFolder(uint64_t id, const std::string& path, uint32_t mask);
    void unwatchFolder(uint64_t id);
    bool insideUnwatched(uint64_t id) const;
    void upgradeWatches();

    // Records.
    void addReason(uint64_t id, DWORD reason);
    void closeFile(uint64_t id);
    void writeRecord(uint64_t id, uint64_t parent, const std::string& name, DWORD attributes, DWORD reason);
    std::string pathOf(uint64_t id) const;

    const std::string root_;
    const std::string stateFolder_;
    JournalStore& store_;
    EntryIndex index_;
    dev_t device_ = 0;
    std::set<std::pair<dev_t, ino_t>> skipped_;  // the state folder and the roots of other drives
    long watchLimit_ = 0;
    long overflowAfter_ = 0;
    uint32_t mask_ = 0;  // of the watches added now

    int inotify_ = -1;
    int wake_[2] = {-1, -1};
    std::thread reader_;
    std::thread processor_;
    bool stopping_ = false;

    // The kernel's events, moved out of its queue as fast as they come so that it does not overflow.
    std::mutex queueMutex_;
    std::condition_variable queued_;
    std::deque<Event> queue_;
    long eventsRead_ = 0;
    bool overflowForced_ = false;

    // Everything below belongs to whoever holds processMutex_.
    std::mutex processMutex_;
    bool recording_ = true;
    bool journalEndedThisPass_ = false;
    std::unordered_map<int, uint64_t> wdFolder_;
    std::unordered_map<uint64_t, int> folderWd_;
    std::set<uint64_t> unwatched_;
    std::unordered_map<uint64_t, DWORD> reasons_;  // gathered since the entry's last close
    std::unordered_map<uint64_t, int> openCount_;
    std::map<uint32_t, MoveFrom> moves_;
    std::map<uint64_t, int> recheck_;  // folders to look at again, with the tries left
    std::vector<uint64_t> scans_;      // new folders whose contents are still to be read
    bool resync_ = false;
    std::vector<UsnRecordFields> batch_;
};

}  // namespace usn
}  // namespace zplat
