#pragma once
// The change journal of one volume as files in its state folder, shared by every process that
// opens the volume:
// - "journal.meta": the journal's state (id, first and next USN, sizes, deletion) in two copies
//   written in turn, so that a writer killed in the middle leaves the other one whole;
// - "journal-<id>.data": the records of that journal instance, the record of USN u at offset
//   u - base; the oldest part is cut away (a hole) once the journal outgrows its sizes;
// - "journal.lock": held (flock) for each call, so that processes take turns.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/usnjournal/UsnJournal.h"
#include "platform/usnjournal/UsnRecords.h"

namespace zplat {
namespace usn {

class JournalStore {
public:
    explicit JournalStore(std::string folder);
    ~JournalStore();
    JournalStore(const JournalStore&) = delete;
    JournalStore& operator=(const JournalStore&) = delete;

    // Opens (and creates) the lock and state files of the folder; 0 or the Win32 error.
    DWORD open();

    // The control codes.
    DWORD query(USN_JOURNAL_DATA_V0& data);
    DWORD create(uint64_t maximumSize, uint64_t allocationDelta);
    DWORD remove(uint64_t journalId, DWORD flags);
    DWORD read(const UsnReadRequest& request, uint8_t* out, DWORD outSize, DWORD& returned);

    // The recorder's side. append gives the records their USNs; without an active journal they are
    // dropped (nothing records then, as on a volume without a journal).
    DWORD append(std::vector<UsnRecordFields>& records);
    // Ends the active journal as one that lost changes: a new id, and USNs above every position it
    // handed out, so that a reader holding one gets 1181.
    DWORD endLostJournal();
    // Cuts a journal whose writer died while appending back to its last whole record.
    DWORD recover();
    bool isActive();

    // Defaults of a journal created with sizes of 0.
    static const uint64_t kDefaultMaximumSize = 32ull << 20;
    static const uint64_t kDefaultAllocationDelta = 8ull << 20;

private:
    enum State : uint32_t { kNone = 0, kActive = 1, kDeleting = 2 };
    struct Meta {
        uint32_t state = kNone;
        uint64_t journalId = 0;
        int64_t base = 0;  // the lowest valid USN of the instance
        int64_t first = 0;
        int64_t next = 0;
        uint64_t maximumSize = 0;
        uint64_t allocationDelta = 0;
        uint64_t lastJournalId = 0;   // the largest id given on this volume
        int64_t usnFloor = 0;         // later instances start above this
        int64_t deletionStarted = 0;  // FILETIME
        uint64_t generation = 0;
    };
    class Turn;

    bool loadMeta(Meta& meta);
    bool storeMeta(Meta& meta);
    void settleDeletion(Meta& meta);
    void startInstance(Meta& meta, uint64_t maximumSize, uint64_t allocationDelta);
    bool openData(const Meta& meta, bool create);
    void closeData();
    std::string dataPath(uint64_t journalId) const;
    bool readAt(const Meta& meta, int64_t usn, uint8_t* out, size_t size);
    // The length of the whole record at usn, or 0 when none starts there.
    size_t recordAt(const Meta& meta, int64_t usn);
    int64_t boundaryAtOrAfter(const Meta& meta, int64_t usn);
    void dropOldest(Meta& meta);
    DWORD endLocked(Meta& meta);

    std::string folder_;
    std::mutex mutex_;
    int lockFd_ = -1;
    int metaFd_ = -1;
    int dataFd_ = -1;
    uint64_t dataId_ = 0;
};

}  // namespace usn
}  // namespace zplat
