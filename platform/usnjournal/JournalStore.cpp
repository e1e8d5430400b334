/*
 * Keeps a volume's change journal in files and gives every process the same view of it. An
 * operation takes a Turn, loads the state from disk, settles a deletion whose time is up and only
 * then acts; between calls memory holds just the descriptors, not the state. A change counts once
 * storeMeta has written it, so append writes the records first and moves the end of the journal
 * afterwards. Where records are found lost or damaged, endLocked replaces the instance by one with
 * a new id and higher USNs. open must have succeeded before the other calls, which use its
 * descriptors.
 */
#include "platform/usnjournal/JournalStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/usnjournal/JournalSettings.h"
#include "platform/win/LastError.h"

namespace zplat {
namespace usn {
namespace {

const uint64_t kMetaMagic = 0x4154454D4E53555Aull;  // "ZUSNMETA"
const size_t kSlotSize = 128;
const int64_t kMaxUsn = 0x7FFFFFFFFFFF0000ll;
// The offset of the name, not sizeof, which would also count the first character of the name and
// the padding behind it.
const size_t kRecordHead = offsetof(USN_RECORD_V2, FileName);
const size_t kLargestRecord = 0x10000;

// The fixed layout of one copy of the state; the check sum covers everything before it.
struct MetaSlot {
    uint64_t magic;
    uint64_t generation;
    uint32_t state;
    // Fills the gap before the 64-bit fields, so that no hidden padding enters the check sum.
    uint32_t reserved;
    uint64_t journalId;
    int64_t base;
    int64_t first;
    int64_t next;
    uint64_t maximumSize;
    uint64_t allocationDelta;
    uint64_t lastJournalId;
    int64_t usnFloor;
    int64_t deletionStarted;
    // Must stay the last field: checksumOf covers the bytes up to its offset, and a field placed
    // behind it would go unchecked.
    uint32_t checksum;
};
static_assert(sizeof(MetaSlot) <= kSlotSize, "a state copy fits its slot");

uint32_t checksumOf(const MetaSlot& slot) {
    return static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(&slot), static_cast<uInt>(offsetof(MetaSlot, checksum))));
}

// Reads exactly size bytes or fails. The end of the file counts as failure, which is how a missing
// state copy or a record cut short shows itself.
bool preadAll(int fd, void* out, size_t size, off_t at) {
    char* p = static_cast<char*>(out);
    while (size > 0) {
        ssize_t n = pread(fd, p, size, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
        at += n;
    }
    return true;
}

// Goes on after a short write. On failure part of the data may already be in the file, so callers
// publish a position only after this returned true.
bool pwriteAll(int fd, const void* data, size_t size, off_t at) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = pwrite(fd, p, size, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
        at += n;
    }
    return true;
}

// A new instance starts on a fresh 64 KiB step above every position given before.
int64_t aboveFloor(int64_t floor) { return ((floor >> 16) + 1) << 16; }

}  // namespace

// One call's turn: the process's mutex, then the folder's lock against other processes.
class JournalStore::Turn {
public:
    // flock belongs to the open file, which all threads of this store share, so it cannot keep
    // them apart; the mutex does that and must come first. The mutex is not recursive: code that
    // holds a Turn must not call a method that takes another, which is why endLocked works on the
    // caller's turn.
    explicit Turn(JournalStore& store) : lock_(store.mutex_), fd_(store.lockFd_) {
        while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    // The folder's lock goes before the mutex, which lock_ releases after this body. The other way
    // round, a second thread could enter and have its flock undone here.
    ~Turn() { flock(fd_, LOCK_UN); }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

private:
    std::unique_lock<std::mutex> lock_;
    int fd_;
};

JournalStore::JournalStore(std::string folder) : folder_(std::move(folder)) {}

JournalStore::~JournalStore() {
    closeData();
    if (metaFd_ >= 0) close(metaFd_);
    if (lockFd_ >= 0) close(lockFd_);
}

// Calling it again is harmless. The members are set only when both files are open, so a failed
// call leaves the store closed and can be repeated.
DWORD JournalStore::open() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (lockFd_ >= 0) return ERROR_SUCCESS;
    int lockFd = ::open((folder_ + "/journal.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd < 0) return win32ErrorFromErrno(errno);
    int metaFd = ::open((folder_ + "/journal.meta").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (metaFd < 0) {
        // errno is kept before close can overwrite it.
        DWORD error = win32ErrorFromErrno(errno);
        close(lockFd);
        return error;
    }
    lockFd_ = lockFd;
    metaFd_ = metaFd;
    return ERROR_SUCCESS;
}

// Takes the valid copy with the higher generation: of 6 and 7 it takes 7, and 6 if the write of 7
// was torn. False means only that the file could not be examined; an empty file gives the default
// state with generation 0.
bool JournalStore::loadMeta(Meta& meta) {
    meta = Meta();
    struct stat st;
    if (fstat(metaFd_, &st) != 0) return false;
    if (st.st_size == 0) return true;  // a volume that never had a journal
    bool found = false;
    for (int i = 0; i < 2; ++i) {
        MetaSlot slot;
        std::memset(&slot, 0, sizeof(slot));
        if (!preadAll(metaFd_, &slot, sizeof(slot), static_cast<off_t>(i * kSlotSize))) continue;
        // After the very first store only the second slot has been written; the first reads as
        // zeros and is dropped here for its magic.
        if (slot.magic != kMetaMagic || slot.checksum != checksumOf(slot)) continue;
        if (found && slot.generation <= meta.generation) continue;
        found = true;
        meta.generation = slot.generation;
        meta.state = slot.state;
        meta.journalId = slot.journalId;
        meta.base = slot.base;
        meta.first = slot.first;
        meta.next = slot.next;
        meta.maximumSize = slot.maximumSize;
        meta.allocationDelta = slot.allocationDelta;
        meta.lastJournalId = slot.lastJournalId;
        meta.usnFloor = slot.usnFloor;
        meta.deletionStarted = slot.deletionStarted;
    }
    if (!found) {
        // Both copies damaged: nothing is known of the positions handed out, so the next journal
        // starts above any USN a volume can reach in practice, and has an id never used.
        meta = Meta();
        meta.usnFloor = nowFileTime();
        meta.lastJournalId = static_cast<uint64_t>(nowFileTime());
        // Anything but 0, which startInstance takes as the sign of a volume that never had a
        // journal.
        meta.generation = 1;
    }
    return true;
}

// Overwrites the older copy: generation 8 goes to slot 0 and leaves 7 whole in slot 1. meta must
// come from loadMeta in the same turn, since a stale generation would lose against the copy on
// disk or replace it.
bool JournalStore::storeMeta(Meta& meta) {
    meta.generation += 1;
    MetaSlot slot;
    std::memset(&slot, 0, sizeof(slot));
    slot.magic = kMetaMagic;
    slot.generation = meta.generation;
    slot.state = meta.state;
    slot.journalId = meta.journalId;
    slot.base = meta.base;
    slot.first = meta.first;
    slot.next = meta.next;
    slot.maximumSize = meta.maximumSize;
    slot.allocationDelta = meta.allocationDelta;
    slot.lastJournalId = meta.lastJournalId;
    slot.usnFloor = meta.usnFloor;
    slot.deletionStarted = meta.deletionStarted;
    slot.checksum = checksumOf(slot);
    return pwriteAll(metaFd_, &slot, sizeof(slot), static_cast<off_t>((meta.generation % 2) * kSlotSize));
}

std::string JournalStore::dataPath(uint64_t journalId) const {
    char name[48];
    std::snprintf(name, sizeof(name), "/journal-%016" PRIx64 ".data", journalId);
    return folder_ + name;
}

// The open descriptor is reused only while it belongs to the instance in meta. Another process may
// have started a new one since the last call, and the different id then makes this open the new
// file. With create an existing file is emptied.
bool JournalStore::openData(const Meta& meta, bool create) {
    if (dataFd_ >= 0 && dataId_ == meta.journalId && !create) return true;
    closeData();
    int flags = O_RDWR | O_CLOEXEC | (create ? O_CREAT | O_TRUNC : 0);
    dataFd_ = ::open(dataPath(meta.journalId).c_str(), flags, 0600);
    if (dataFd_ < 0) return false;
    dataId_ = meta.journalId;
    return true;
}

void JournalStore::closeData() {
    if (dataFd_ >= 0) close(dataFd_);
    dataFd_ = -1;
    dataId_ = 0;
}

// No timer ends a deletion: the first call after its time is up does it here. The length in
// milliseconds becomes FILETIME units, so 250 ms are 2500000; with a length of 0 the deletion ends
// in the very call that began it.
void JournalStore::settleDeletion(Meta& meta) {
    if (meta.state != kDeleting) return;
    const int64_t due = meta.deletionStarted + deletionMilliseconds() * 10000;
    if (nowFileTime() < due) return;
    closeData();
    unlink(dataPath(meta.journalId).c_str());
    // Must happen before next is cleared, or the next instance would hand out the same USNs again.
    if (meta.next > meta.usnFloor) meta.usnFloor = meta.next;
    meta.state = kNone;
    meta.journalId = 0;
    meta.base = meta.first = meta.next = 0;
    storeMeta(meta);
}

// Only fills meta; the caller creates the data file and stores the state.
void JournalStore::startInstance(Meta& meta, uint64_t maximumSize, uint64_t allocationDelta) {
    uint64_t id = static_cast<uint64_t>(nowFileTime());
    // The clock may have been set back or not have moved since the last instance; the id rises all
    // the same.
    if (id <= meta.lastJournalId) id = meta.lastJournalId + 1;
    meta.lastJournalId = id;
    meta.journalId = id;
    // The very first journal of a volume starts at 0; every later one above all earlier positions.
    const bool firstEver = meta.usnFloor == 0 && meta.next == 0 && meta.generation == 0;
    if (meta.next > meta.usnFloor) meta.usnFloor = meta.next;
    // A floor of 100000 gives a base of 131072, and so does a floor of exactly 65536, so the base
    // is strictly above the floor.
    meta.base = firstEver ? 0 : aboveFloor(meta.usnFloor);
    meta.first = meta.next = meta.base;
    meta.maximumSize = maximumSize;
    meta.allocationDelta = allocationDelta;
    meta.state = kActive;
}

DWORD JournalStore::query(USN_JOURNAL_DATA_V0& data) {
    Turn turn(*this);
    Meta meta;
    if (!loadMeta(meta)) return ERROR_INVALID_FUNCTION;
    settleDeletion(meta);
    if (meta.state == kDeleting) return ERROR_JOURNAL_DELETE_IN_PROGRESS;
    if (meta.state != kActive) return ERROR_JOURNAL_NOT_ACTIVE;
    data.UsnJournalID = meta.journalId;
    data.FirstUsn = meta.first;
    data.NextUsn = meta.next;
    // Stays the same for the whole life of the instance, while FirstUsn rises as dropOldest cuts
    // records away.
    data.LowestValidUsn = meta.base;
    data.MaxUsn = kMaxUsn;
    data.MaximumSize = meta.maximumSize;
    data.AllocationDelta = meta.allocationDelta;
    return ERROR_SUCCESS;
}

// Also finishes a deletion that is due, so it can write the state. False covers a state that
// cannot be read as well.
bool JournalStore::isActive() {
    Turn turn(*this);
    Meta meta;
    if (!loadMeta(meta)) return false;
    settleDeletion(meta);
    return meta.state == kActive;
}

DWORD JournalStore::create(uint64_t maximumSize, uint64_t allocationDelta) {
    Turn turn(*this);
    Meta meta;
    if (!loadMeta(meta)) return ERROR_INVALID_FUNCTION;
    settleDeletion(meta);
    if (meta.state == kDeleting) return ERROR_JOURNAL_DELETE_IN_PROGRESS;
    if (meta.state == kActive) {
        // An active journal takes the new sizes and keeps its id and records.
        if (maximumSize != 0) meta.maximumSize = maximumSize;
        if (allocationDelta != 0) meta.allocationDelta = allocationDelta;
        // A smaller size takes effect at once, not only with the next append.
        dropOldest(meta);
        return storeMeta(meta) ? ERROR_SUCCESS : ERROR_DISK_FULL;
    }
    startInstance(meta, maximumSize != 0 ? maximumSize : kDefaultMaximumSize,
                  allocationDelta != 0 ? allocationDelta : kDefaultAllocationDelta);
    // The file is made before the state names it: a process killed between the two leaves an
    // unused file, not an active journal without one.
    if (!openData(meta, true)) return win32ErrorFromErrno(errno);
    return storeMeta(meta) ? ERROR_SUCCESS : ERROR_DISK_FULL;
}

// DELETE begins a deletion and NOTIFY waits for its end; they may be combined, while no flag or an
// unknown one is refused. The id is compared only with an active journal, so a wait for a deletion
// already under way accepts any id.
DWORD JournalStore::remove(uint64_t journalId, DWORD flags) {
    if (flags == 0 || (flags & ~(USN_DELETE_FLAG_DELETE | USN_DELETE_FLAG_NOTIFY)) != 0)
        return ERROR_INVALID_PARAMETER;
    {
        // This turn ends with the block. Held during the wait below, it would stop every other
        // process and block this thread on its own mutex.
        Turn turn(*this);
        Meta meta;
        if (!loadMeta(meta)) return ERROR_INVALID_FUNCTION;
        settleDeletion(meta);
        if (meta.state == kNone) return ERROR_JOURNAL_NOT_ACTIVE;
        if (meta.state == kDeleting && !(flags & USN_DELETE_FLAG_NOTIFY))
            return ERROR_JOURNAL_DELETE_IN_PROGRESS;
        if (meta.state == kActive) {
            if (journalId != meta.journalId) return ERROR_INVALID_PARAMETER;
            if (!(flags & USN_DELETE_FLAG_DELETE)) return ERROR_SUCCESS;  // nothing being deleted to wait for
            meta.state = kDeleting;
            meta.deletionStarted = nowFileTime();
            if (!storeMeta(meta)) return ERROR_DISK_FULL;
            settleDeletion(meta);
            if (!(flags & USN_DELETE_FLAG_NOTIFY) || meta.state != kDeleting) return ERROR_SUCCESS;
        }
    }
    // Notify: wait until the deletion under way has ended (bounded by its length and a margin).
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(deletionMilliseconds() + 60000);
    while (std::chrono::steady_clock::now() < deadline) {
        {
            Turn turn(*this);
            Meta meta;
            if (!loadMeta(meta)) return ERROR_INVALID_FUNCTION;
            settleDeletion(meta);
            // Any other state ends the wait, also a new journal that another process created in
            // the meantime.
            if (meta.state != kDeleting) return ERROR_SUCCESS;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ERROR_TIMEOUT;
}

// With a base of 65536, USN 65600 is read at offset 64. Fails when the range goes past the end of
// the file.
bool JournalStore::readAt(const Meta& meta, int64_t usn, uint8_t* out, size_t size) {
    if (!openData(meta, false)) return false;
    return preadAll(dataFd_, out, size, static_cast<off_t>(usn - meta.base));
}

size_t JournalStore::recordAt(const Meta& meta, int64_t usn) {
    uint8_t head[kRecordHead];
    if (!readAt(meta, usn, head, sizeof(head))) return 0;
    USN_RECORD_V2 r;
    std::memcpy(&r, head, kRecordHead);
    // A record carries its own USN, which must equal the position asked for. That turns away the
    // zeros of a hole and nearly any position inside another record.
    if (r.MajorVersion != 2 || r.RecordLength < kRecordHead || r.RecordLength % 8 != 0 ||
        r.RecordLength > kLargestRecord || r.Usn != usn || r.FileNameOffset != kRecordHead ||
        kRecordHead + r.FileNameLength > r.RecordLength)
        return 0;
    return r.RecordLength;
}

// Records can be followed only forwards by their lengths, so a position inside one is resolved by
// walking from first. With records at 0, 72 and 152, USN 100 gives 152. The direct try before the
// walk keeps the usual case, a position handed out earlier, cheap.
int64_t JournalStore::boundaryAtOrAfter(const Meta& meta, int64_t usn) {
    if (usn <= meta.first) return meta.first;
    if (usn >= meta.next) return meta.next;
    if (recordAt(meta, usn) != 0) return usn;
    int64_t at = meta.first;
    while (at < usn) {
        size_t length = recordAt(meta, at);
        if (length == 0) return meta.next;
        at += static_cast<int64_t>(length);
    }
    return at;
}

// Changes first in meta only; the caller must store it. With 32 MiB and a delta of 8 MiB nothing
// happens up to 40 MiB; beyond that about 8 MiB go at once, so that not every append has to cut.
void JournalStore::dropOldest(Meta& meta) {
    if (meta.state != kActive || meta.maximumSize == 0) return;
    while (static_cast<uint64_t>(meta.next - meta.first) > meta.maximumSize + meta.allocationDelta) {
        // A delta of 0 would move nothing, so the maximum size serves as the step.
        const uint64_t delta = meta.allocationDelta != 0 ? meta.allocationDelta : meta.maximumSize;
        const int64_t oldFirst = meta.first;
        meta.first = boundaryAtOrAfter(meta, meta.first + static_cast<int64_t>(delta));
        // Without progress the loop would never end.
        if (meta.first <= oldFirst) break;
        // Give the space back where the file system can; the records are gone either way.
        const off_t from = static_cast<off_t>(((oldFirst - meta.base) + 4095) & ~4095ll);
        // Only whole 4096-byte blocks are freed: a cut from offset 5000 to 20000 frees 8192 to
        // 16384.
        const off_t to = static_cast<off_t>((meta.first - meta.base) & ~4095ll);
        if (to > from && openData(meta, false))
            fallocate(dataFd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, from, to - from);
    }
}

// The output starts with the USN to continue from, followed by whole records. Records the request
// does not want still move that USN on, so a call may return those 8 bytes alone and yet have made
// progress.
DWORD JournalStore::read(const UsnReadRequest& request, uint8_t* out, DWORD outSize, DWORD& returned) {
    returned = 0;
    Turn turn(*this);
    Meta meta;
    if (!loadMeta(meta)) return ERROR_INVALID_FUNCTION;
    settleDeletion(meta);
    if (meta.state == kDeleting) return ERROR_JOURNAL_DELETE_IN_PROGRESS;
    if (meta.state != kActive) return ERROR_JOURNAL_NOT_ACTIVE;
    // A request for another instance asks for records that are gone with it.
    if (request.journalId != meta.journalId) return ERROR_JOURNAL_ENTRY_DELETED;
    if (request.minMajorVersion > 2 || request.maxMajorVersion < 2) return ERROR_INVALID_PARAMETER;
    if (out == nullptr || outSize < sizeof(USN)) return ERROR_INSUFFICIENT_BUFFER;
    int64_t start = request.startUsn;
    if (start == 0) start = meta.first;  // 0 reads from the first record
    if (start < meta.first) return ERROR_JOURNAL_ENTRY_DELETED;
    // Nothing to read yet: the caller gets its own position back and can ask again with it.
    if (start >= meta.next) {
        std::memcpy(out, &start, sizeof(start));
        returned = sizeof(USN);
        return ERROR_SUCCESS;
    }
    int64_t at = boundaryAtOrAfter(meta, start);
    size_t used = sizeof(USN);
    // The records are read in large pieces and copied out one by one.
    std::vector<uint8_t> chunk;
    int64_t chunkStart = 0;
    const size_t chunkSize = 1 << 20;
    while (at < meta.next) {
        // Reads a new piece when there is none or when the fixed part of the next record would
        // reach past its end.
        if (chunk.empty() || at < chunkStart ||
            at + static_cast<int64_t>(kRecordHead) > chunkStart + static_cast<int64_t>(chunk.size())) {
            const int64_t length = std::min<int64_t>(chunkSize, meta.next - at);
            chunk.resize(static_cast<size_t>(length));
            chunkStart = at;
            if (!readAt(meta, at, chunk.data(), chunk.size())) return endLocked(meta);
        }
        const uint8_t* record = chunk.data() + (at - chunkStart);
        size_t room = chunk.size() - static_cast<size_t>(at - chunkStart);
        USN_RECORD_V2 head;
        std::memcpy(&head, record, kRecordHead);
        if (head.MajorVersion != 2 || head.RecordLength < kRecordHead || head.RecordLength % 8 != 0 ||
            head.RecordLength > kLargestRecord || head.Usn != at ||
            at + static_cast<int64_t>(head.RecordLength) > meta.next)
            return endLocked(meta);  // a damaged journal cannot tell what it lost
        // The record crosses the end of the piece. The next piece starts at it and holds it whole,
        // because a record has at most 64 KiB, a piece up to 1 MiB, and the record was just found
        // to end by next; so this cannot repeat for the same record.
        if (head.RecordLength > room) {
            chunk.clear();  // read again from this record
            continue;
        }
        if (usnRecordWanted(request, head.Reason)) {
            if (used + head.RecordLength > outSize) {
                // Not even one wanted record fits, and success would leave the caller asking for
                // the same position forever. With records already copied the loop stops instead,
                // and at names the one that did not fit.
                if (used == sizeof(USN)) return ERROR_INSUFFICIENT_BUFFER;
                break;
            }
            std::memcpy(out + used, record, head.RecordLength);
            used += head.RecordLength;
        }
        at += head.RecordLength;
    }
    std::memcpy(out, &at, sizeof(at));
    returned = static_cast<DWORD>(used);
    return ERROR_SUCCESS;
}

// The USNs are also set in the caller's records. With next at 65536, records of 72 and 80 bytes
// get 65536 and 65608, and next becomes 65688.
DWORD JournalStore::append(std::vector<UsnRecordFields>& records) {
    if (records.empty()) return ERROR_SUCCESS;
    Turn turn(*this);
    Meta meta;
    if (!loadMeta(meta)) return ERROR_INVALID_FUNCTION;
    settleDeletion(meta);
    if (meta.state != kActive) return ERROR_SUCCESS;
    if (!openData(meta, false)) return endLocked(meta);
    size_t total = 0;
    for (const UsnRecordFields& r : records) total += usnRecordV2Size(r.name.size());
    std::vector<uint8_t> bytes(total);
    size_t offset = 0;
    for (UsnRecordFields& r : records) {
        r.usn = meta.next + static_cast<int64_t>(offset);
        // The bytes encoded must equal what usnRecordV2Size counted: the USNs follow offset, but
        // next rises by total.
        offset += encodeUsnRecordV2(r, bytes.data() + offset);
    }
    if (!pwriteAll(dataFd_, bytes.data(), bytes.size(), static_cast<off_t>(meta.next - meta.base))) {
        // Records that could not be kept are changes lost: the journal must say so.
        return endLocked(meta);
    }
    // Until storeMeta below succeeds, readers see the old end and not the new records; recover
    // finds them if the process dies in between.
    meta.next += static_cast<int64_t>(total);
    dropOldest(meta);
    return storeMeta(meta) ? ERROR_SUCCESS : endLocked(meta);
}

// Needs the caller's Turn. Returns the error even when the new instance started well, so that a
// caller can pass it straight on to a reader whose records are gone.
DWORD JournalStore::endLocked(Meta& meta) {
    if (meta.state != kActive) return ERROR_JOURNAL_ENTRY_DELETED;
    const uint64_t maximumSize = meta.maximumSize;
    const uint64_t allocationDelta = meta.allocationDelta;
    // Kept because startInstance puts the new id into meta.
    const uint64_t oldId = meta.journalId;
    closeData();
    unlink(dataPath(oldId).c_str());
    startInstance(meta, maximumSize, allocationDelta);
    openData(meta, true);
    storeMeta(meta);
    return ERROR_JOURNAL_ENTRY_DELETED;
}

DWORD JournalStore::endLostJournal() {
    Turn turn(*this);
    Meta meta;
    if (!loadMeta(meta)) return ERROR_INVALID_FUNCTION;
    settleDeletion(meta);
    if (meta.state != kActive) return ERROR_SUCCESS;
    endLocked(meta);
    // The error endLocked returns is meant for readers; here ending the journal is what was asked
    // for.
    return ERROR_SUCCESS;
}

// Runs under a Turn, which append holds for its whole write, so what lies beyond next comes from
// an append that ended early and not from one still going on.
DWORD JournalStore::recover() {
    Turn turn(*this);
    Meta meta;
    if (!loadMeta(meta)) return ERROR_INVALID_FUNCTION;
    settleDeletion(meta);
    if (meta.state != kActive) return ERROR_SUCCESS;
    if (!openData(meta, false)) {
        endLocked(meta);  // the records are gone
        return ERROR_SUCCESS;
    }
    // Records a writer wrote whole but did not publish are kept; a torn tail is cut away.
    int64_t at = meta.next;
    for (;;) {
        // The head is checked first for a length to read; the whole record must then be readable
        // and decode before at moves past it.
        size_t length = recordAt(meta, at);
        if (length == 0) break;
        std::vector<uint8_t> record(length);
        if (!readAt(meta, at, record.data(), length)) break;
        UsnRecordFields fields;
        if (!decodeUsnRecordV2(record.data(), length, fields)) break;
        at += static_cast<int64_t>(length);
    }
    // Done even when no record was added: bytes left beyond the end carry USNs that match their
    // positions, and a later recover could take them for records.
    if (ftruncate(dataFd_, static_cast<off_t>(at - meta.base)) != 0) {
        endLocked(meta);
        return ERROR_SUCCESS;
    }
    if (at != meta.next) {
        meta.next = at;
        dropOldest(meta);
        storeMeta(meta);
    }
    return ERROR_SUCCESS;
}

}  // namespace usn
}  // namespace zplat
