#pragma once
// An in-memory change journal put in place of a drive letter, for the tests of journal readers.
// It answers the volume calls as the stand-in does (sizes, ids, 1179 before a journal exists,
// 1181 below the first record, reads that continue from the USN they hand back) and scripts what
// a recorder of real changes cannot make: records of version 3 and 4, any SourceInfo, records
// with RecordLength 0, backlogs of any size, 1178 while a deletion runs and failures on demand.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/usnjournal/UsnRecords.h"
#include "platform/usnjournal/VolumeDevice.h"

namespace testkit {

class FakeUsnJournal : public zplat::VolumeDevice {
public:
    FakeUsnJournal() = default;

    // The journal: active with this id from this first USN, or none at all.
    void activate(uint64_t journalId, USN firstUsn = 0, uint64_t maximumSize = 32ull << 20,
                  uint64_t allocationDelta = 8ull << 20);
    void deactivate();
    uint64_t journalId() const;
    USN firstUsn() const;
    USN nextUsn() const;
    uint64_t maximumSize() const;
    uint64_t allocationDelta() const;
    bool active() const;
    // Cuts the records below usn, as a journal that outgrew its size does.
    void dropRecordsBefore(USN usn);

    // Records, each at the next USN (its Usn field set to it); the USN is returned.
    USN appendV2(zplat::UsnRecordFields fields);
    USN appendV3(zplat::UsnRecordFields fields);
    USN appendV4(zplat::UsnRecordFields fields, const std::vector<std::pair<int64_t, int64_t>>& extents);
    // Bytes taken as they are (a broken record, one with RecordLength 0); the next USN moves on by
    // their size rounded up to 8.
    USN appendRaw(const std::vector<uint8_t>& bytes);

    // Scripts: the next `times` calls of a control code fail with that error.
    void failNext(DWORD code, DWORD error, int times = 1);
    // Opening the volume fails with that error (0 again: it opens).
    void failOpen(DWORD error);
    // A deletion runs for the next `calls` journal calls (each answers 1178), then the journal is gone.
    void deletingFor(int calls);
    // A read hands back at most this many bytes of records (0: as many as the buffer holds).
    void limitReadBytes(size_t bytes);

    // Files by id.
    void setPath(uint64_t id, const std::u16string& path, bool folder = false);
    void removePath(uint64_t id);
    void failOpenById(NTSTATUS status);

    // What the reader asked for, in order.
    struct Call {
        DWORD code;
        std::vector<uint8_t> input;
        DWORD error;
    };
    std::vector<Call> calls() const;
    int count(DWORD code) const;
    int openCount() const;
    int openByIdCount() const;

    // The device.
    DWORD open(DWORD desiredAccess) override;
    DWORD control(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
                  DWORD& returned) override;
    NTSTATUS openById(uint64_t fileId, ACCESS_MASK desiredAccess, ULONG createOptions,
                      std::shared_ptr<zplat::VolumeFile>& file) override;
    // The path of an id now, for the files opened by id.
    NTSTATUS pathOf(uint64_t fileId, std::u16string& path);

private:
    struct Record {
        USN usn;
        std::vector<uint8_t> bytes;
    };
    DWORD answer(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD& returned);
    DWORD read(const void* in, DWORD inSize, void* out, DWORD outSize, DWORD& returned);
    USN appendLocked(std::vector<uint8_t> bytes);

    mutable std::mutex mutex_;
    bool active_ = false;
    uint64_t journalId_ = 0;
    uint64_t lastJournalId_ = 0;
    USN first_ = 0;
    USN next_ = 0;
    uint64_t maximumSize_ = 0;
    uint64_t allocationDelta_ = 0;
    std::vector<Record> records_;
    std::map<DWORD, std::vector<DWORD>> failures_;
    DWORD openError_ = 0;
    int deletingCalls_ = -1;  // -1: no deletion under way
    size_t readLimit_ = 0;
    std::map<uint64_t, std::pair<std::u16string, bool>> paths_;
    NTSTATUS openByIdStatus_ = 0;
    std::vector<Call> calls_;
    int opens_ = 0;
    int opensById_ = 0;
};

// Puts a device in place of a drive letter for the lifetime of the object.
class ScopedVolumeDevice {
public:
    ScopedVolumeDevice(wchar_t letter, std::shared_ptr<zplat::VolumeDevice> device);
    ~ScopedVolumeDevice();
    ScopedVolumeDevice(const ScopedVolumeDevice&) = delete;
    ScopedVolumeDevice& operator=(const ScopedVolumeDevice&) = delete;

private:
    wchar_t letter_;
};

}  // namespace testkit
