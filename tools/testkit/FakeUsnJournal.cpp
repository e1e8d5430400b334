/*
 * Keeps a change journal in memory and answers the control codes a journal reader sends to a
 * volume. Tests append records and script failures; the reader's calls come in through control,
 * which takes a scripted error first and otherwise lets answer work on the journal state, with
 * read filling the buffer for record reads. Public methods lock mutex_, and the private helpers
 * expect it to be held already; the mutex is not recursive, so a helper must not call a public
 * method. USNs act as positions: each record takes the next one and moves it on by its rounded
 * size.
 */
#include "tools/testkit/FakeUsnJournal.h"

#include <cstring>

namespace testkit {
namespace {

// A file opened by id holds just the id and asks the journal for the path each time, so a later
// setPath or removePath shows through files that are already open.
class FakeFile : public zplat::VolumeFile {
public:
    FakeFile(FakeUsnJournal& journal, uint64_t id) : journal_(journal), id_(id) {}
    NTSTATUS pathFromVolumeRoot(std::u16string& path) override { return journal_.pathOf(id_, path); }

private:
    FakeUsnJournal& journal_;  // the test keeps the fake alive while its files are open
    uint64_t id_;
};

// Rounds up to a multiple of 8: 61 becomes 64, and 64 stays 64.
size_t aligned(size_t size) { return (size + 7) & ~static_cast<size_t>(7); }

}  // namespace

void FakeUsnJournal::activate(uint64_t journalId, USN firstUsn, uint64_t maximumSize,
                              uint64_t allocationDelta) {
    std::lock_guard<std::mutex> lock(mutex_);
    active_ = true;
    journalId_ = journalId;
    // Remembers the highest id used, so that a journal created later gets a fresh one: after
    // activate with 7 and then with 3, the next created journal has id 8.
    if (journalId > lastJournalId_) lastJournalId_ = journalId;
    first_ = next_ = firstUsn;
    maximumSize_ = maximumSize;
    allocationDelta_ = allocationDelta;
    records_.clear();
    deletingCalls_ = -1;
}

// next_ and lastJournalId_ are kept, because creating a journal afterwards derives its first USN
// and its id from them.
void FakeUsnJournal::deactivate() {
    std::lock_guard<std::mutex> lock(mutex_);
    active_ = false;
    records_.clear();
    deletingCalls_ = -1;
}

uint64_t FakeUsnJournal::journalId() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return journalId_;
}
USN FakeUsnJournal::firstUsn() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return first_;
}
USN FakeUsnJournal::nextUsn() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return next_;
}
uint64_t FakeUsnJournal::maximumSize() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return maximumSize_;
}
uint64_t FakeUsnJournal::allocationDelta() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return allocationDelta_;
}
bool FakeUsnJournal::active() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return active_;
}

void FakeUsnJournal::dropRecordsBefore(USN usn) {
    std::lock_guard<std::mutex> lock(mutex_);
    while (!records_.empty() && records_.front().usn < usn) records_.erase(records_.begin());
    // With records at 0, 64 and 128, a cut at 100 leaves first_ at 128, and a read from 64 is then
    // refused. If no record is left, first_ meets next_, which describes an empty journal whose
    // USNs still go on upward.
    first_ = records_.empty() ? next_ : records_.front().usn;
}

// Expects mutex_ to be held. The record keeps its unrounded bytes; only the distance to the next
// USN is rounded.
USN FakeUsnJournal::appendLocked(std::vector<uint8_t> bytes) {
    const USN usn = next_;
    next_ += static_cast<USN>(aligned(bytes.size()));
    records_.push_back(Record{usn, std::move(bytes)});
    return usn;
}

USN FakeUsnJournal::appendV2(zplat::UsnRecordFields fields) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The USN is stamped under the same lock that appends the record, so the field inside the
    // bytes and the record's position agree even when several threads append.
    fields.usn = next_;
    return appendLocked(zplat::usnRecordV2(fields));
}

USN FakeUsnJournal::appendV3(zplat::UsnRecordFields fields) {
    std::lock_guard<std::mutex> lock(mutex_);
    fields.usn = next_;
    return appendLocked(zplat::usnRecordV3(fields));
}

USN FakeUsnJournal::appendV4(zplat::UsnRecordFields fields,
                             const std::vector<std::pair<int64_t, int64_t>>& extents) {
    std::lock_guard<std::mutex> lock(mutex_);
    fields.usn = next_;
    return appendLocked(zplat::usnRecordV4(fields, extents));
}

USN FakeUsnJournal::appendRaw(const std::vector<uint8_t>& bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    return appendLocked(bytes);
}

void FakeUsnJournal::failNext(DWORD code, DWORD error, int times) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Errors queue up per control code behind those already waiting, and control takes them from
    // the front, one a call.
    for (int i = 0; i < times; ++i) failures_[code].push_back(error);
}

void FakeUsnJournal::failOpen(DWORD error) {
    std::lock_guard<std::mutex> lock(mutex_);
    openError_ = error;
}

// With 2, two journal calls answer that a deletion is in progress and the third finds no journal.
// With 0 the very next journal call finds it gone; a negative count means no deletion.
void FakeUsnJournal::deletingFor(int calls) {
    std::lock_guard<std::mutex> lock(mutex_);
    deletingCalls_ = calls;
}

void FakeUsnJournal::limitReadBytes(size_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    readLimit_ = bytes;
}

void FakeUsnJournal::setPath(uint64_t id, const std::u16string& path, bool folder) {
    std::lock_guard<std::mutex> lock(mutex_);
    paths_[id] = {path, folder};
}

void FakeUsnJournal::removePath(uint64_t id) {
    std::lock_guard<std::mutex> lock(mutex_);
    paths_.erase(id);
}

void FakeUsnJournal::failOpenById(NTSTATUS status) {
    std::lock_guard<std::mutex> lock(mutex_);
    openByIdStatus_ = status;
}

std::vector<FakeUsnJournal::Call> FakeUsnJournal::calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

int FakeUsnJournal::count(DWORD code) const {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (const Call& c : calls_)
        if (c.code == code) ++n;
    return n;
}

int FakeUsnJournal::openCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return opens_;
}

int FakeUsnJournal::openByIdCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return opensById_;
}

DWORD FakeUsnJournal::open(DWORD) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++opens_;
    return openError_;
}

DWORD FakeUsnJournal::control(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
                              DWORD& returned) {
    std::lock_guard<std::mutex> lock(mutex_);
    returned = 0;
    Call call{code, std::vector<uint8_t>(), 0};
    if (in != nullptr && inSize > 0)
        call.input.assign(static_cast<const uint8_t*>(in), static_cast<const uint8_t*>(in) + inSize);
    // A scripted error comes before anything else: the journal state is left alone, returned stays
    // 0, and a running deletion does not count this call.
    auto scripted = failures_.find(code);
    if (scripted != failures_.end() && !scripted->second.empty()) {
        call.error = scripted->second.front();
        scripted->second.erase(scripted->second.begin());
    } else {
        call.error = answer(code, in, inSize, out, outSize, returned);
    }
    // Logged only after the answer is known, so that the entry carries the error the caller
    // received.
    calls_.push_back(call);
    return call.error;
}

DWORD FakeUsnJournal::answer(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
                             DWORD& returned) {
    if (code == FSCTL_GET_NTFS_VOLUME_DATA) {
        if (out == nullptr || outSize < sizeof(NTFS_VOLUME_DATA_BUFFER)) return ERROR_INSUFFICIENT_BUFFER;
        NTFS_VOLUME_DATA_BUFFER data;
        std::memset(&data, 0, sizeof(data));
        data.BytesPerSector = 512;
        data.BytesPerCluster = 4096;
        data.BytesPerFileRecordSegment = 1024;
        std::memcpy(out, &data, sizeof(data));
        returned = sizeof(data);
        return ERROR_SUCCESS;
    }
    // Unknown codes are turned away before the deletion countdown, so neither they nor the volume
    // data query above use up one of its calls.
    if (code != FSCTL_QUERY_USN_JOURNAL && code != FSCTL_CREATE_USN_JOURNAL &&
        code != FSCTL_DELETE_USN_JOURNAL && code != FSCTL_READ_USN_JOURNAL)
        return ERROR_INVALID_FUNCTION;
    if (deletingCalls_ >= 0) {
        if (deletingCalls_ > 0) {
            --deletingCalls_;
            return ERROR_JOURNAL_DELETE_IN_PROGRESS;
        }
        // The countdown is over: the journal goes away first and the current call is then answered
        // without it, so a query reports no active journal while a create makes a new one at once.
        deletingCalls_ = -1;
        active_ = false;
        records_.clear();
    }
    switch (code) {
        case FSCTL_QUERY_USN_JOURNAL: {
            if (out == nullptr || outSize < sizeof(USN_JOURNAL_DATA_V0)) return ERROR_INSUFFICIENT_BUFFER;
            if (!active_) return ERROR_JOURNAL_NOT_ACTIVE;
            // first_ appears twice, as the first USN and as the lowest valid one; the fake makes
            // no difference between them.
            USN_JOURNAL_DATA_V0 data{journalId_,           first_,       next_,           first_,
                                     0x7FFFFFFFFFFF0000ll, maximumSize_, allocationDelta_};
            std::memcpy(out, &data, sizeof(data));
            returned = sizeof(data);
            return ERROR_SUCCESS;
        }
        case FSCTL_CREATE_USN_JOURNAL: {
            if (in == nullptr || inSize < sizeof(CREATE_USN_JOURNAL_DATA)) return ERROR_INVALID_PARAMETER;
            CREATE_USN_JOURNAL_DATA create;
            std::memcpy(&create, in, sizeof(create));
            if (!active_) {
                // A new journal: a new id, and USNs above those of the one before.
                active_ = true;
                journalId_ = ++lastJournalId_;
                // Moves up to the next multiple of 65536, so USNs saved from the old journal lie
                // below the new one: 70000 gives 131072, and 65536 also gives 131072. A journal
                // that never held a USN above 0 starts at 0.
                first_ = next_ = next_ == 0 ? 0 : ((next_ >> 16) + 1) << 16;
                records_.clear();
            }
            // Also reached when a journal is already active: then its id and records stay and only
            // the sizes change, where a zero leaves the present value.
            if (create.MaximumSize != 0) maximumSize_ = create.MaximumSize;
            if (create.AllocationDelta != 0) allocationDelta_ = create.AllocationDelta;
            return ERROR_SUCCESS;
        }
        case FSCTL_DELETE_USN_JOURNAL: {
            if (in == nullptr || inSize < sizeof(DELETE_USN_JOURNAL_DATA)) return ERROR_INVALID_PARAMETER;
            DELETE_USN_JOURNAL_DATA remove;
            std::memcpy(&remove, in, sizeof(remove));
            if (!active_) return ERROR_JOURNAL_NOT_ACTIVE;
            if (remove.UsnJournalID != journalId_) return ERROR_INVALID_PARAMETER;
            // Without the delete flag the call succeeds and changes nothing. With it the journal
            // is gone at once; the in-progress phase comes only from deletingFor.
            if (remove.DeleteFlags & USN_DELETE_FLAG_DELETE) {
                active_ = false;
                records_.clear();
            }
            return ERROR_SUCCESS;
        }
        default:
            return read(in, inSize, out, outSize, returned);
    }
}

DWORD FakeUsnJournal::read(const void* in, DWORD inSize, void* out, DWORD outSize, DWORD& returned) {
    zplat::UsnReadRequest request;
    DWORD error = zplat::parseUsnReadRequest(in, inSize, request);
    if (error != ERROR_SUCCESS) return error;
    if (!active_) return ERROR_JOURNAL_NOT_ACTIVE;
    if (request.journalId != journalId_) return ERROR_JOURNAL_ENTRY_DELETED;
    if (out == nullptr || outSize < sizeof(USN)) return ERROR_INSUFFICIENT_BUFFER;
    // A start of 0 means the oldest record still held, so it works even after records were cut,
    // while any other start below first_ is refused.
    USN start = request.startUsn == 0 ? first_ : request.startUsn;
    if (start < first_) return ERROR_JOURNAL_ENTRY_DELETED;
    uint8_t* bytes = static_cast<uint8_t*>(out);
    size_t used = sizeof(USN);
    // The limit counts record bytes, so the leading USN is added to it: a limit of 100 gives a
    // room of 108, where one 64-byte record fits (8 + 64 = 72) and a second does not. The caller's
    // buffer size remains the upper bound.
    const size_t room =
        readLimit_ != 0 && readLimit_ + sizeof(USN) < outSize ? readLimit_ + sizeof(USN) : outSize;
    // If the loop gets to the end, the reader continues at next_, past records its filter left
    // out; a start beyond next_ is handed back unchanged.
    USN continueAt = start < next_ ? next_ : start;
    for (const Record& r : records_) {
        if (r.usn < start) continue;
        const DWORD reason = zplat::usnRecordReason(r.bytes.data(), r.bytes.size());
        // Records whose reason reads as 0 are handed out whatever the filter says.
        if (usnRecordWanted(request, reason) || reason == 0) {
            if (used + r.bytes.size() > room) {
                // Nothing has been placed yet, so success would hand back the USN of this same
                // record with no data, and the reader would make no progress. Otherwise the reader
                // continues at the record that did not fit.
                if (used == sizeof(USN)) return ERROR_INSUFFICIENT_BUFFER;
                continueAt = r.usn;
                break;
            }
            std::memcpy(bytes + used, r.bytes.data(), r.bytes.size());
            used += aligned(r.bytes.size());
        }
    }
    std::memcpy(bytes, &continueAt, sizeof(continueAt));
    returned = static_cast<DWORD>(used);
    return ERROR_SUCCESS;
}

// The scripted status comes before the lookup. The kind asked for in createOptions must match the
// folder flag given to setPath, and file is set only on success.
NTSTATUS FakeUsnJournal::openById(uint64_t fileId, ACCESS_MASK, ULONG createOptions,
                                  std::shared_ptr<zplat::VolumeFile>& file) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++opensById_;
    if (openByIdStatus_ != 0) return openByIdStatus_;
    auto it = paths_.find(fileId);
    if (it == paths_.end()) return STATUS_INVALID_PARAMETER;
    if ((createOptions & FILE_DIRECTORY_FILE) && !it->second.second) return STATUS_NOT_A_DIRECTORY;
    if ((createOptions & FILE_NON_DIRECTORY_FILE) && it->second.second) return STATUS_FILE_IS_A_DIRECTORY;
    file = std::make_shared<FakeFile>(*this, fileId);
    return STATUS_SUCCESS;
}

NTSTATUS FakeUsnJournal::pathOf(uint64_t fileId, std::u16string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = paths_.find(fileId);
    if (it == paths_.end()) return STATUS_FILE_DELETED;
    path = it->second.first;
    return STATUS_SUCCESS;
}

ScopedVolumeDevice::ScopedVolumeDevice(wchar_t letter, std::shared_ptr<zplat::VolumeDevice> device)
    : letter_(letter) {
    zplat::setVolumeDeviceOverride(letter, std::move(device));
}

// Clears the override by letter, so the letter must be the one the constructor used.
ScopedVolumeDevice::~ScopedVolumeDevice() { zplat::setVolumeDeviceOverride(letter_, nullptr); }

}  // namespace testkit
