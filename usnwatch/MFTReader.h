#pragma once
// The change-journal reader of one local NTFS volume: opens the volume, keeps its journal there and
// sized, gives its next USN, turns its records into KestroBackupNode records and names files by id.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "KestroThriftService_types.h"
#include "platform/usnjournal/UsnJournal.h"

namespace usnwatch {

class MFTReader {
public:
    MFTReader();
    virtual ~MFTReader();
    MFTReader(const MFTReader&) = delete;
    MFTReader& operator=(const MFTReader&) = delete;

    // ---- volume ----
    int Init();
    int OpenVolume(wchar_t letter);

    // ---- journal ----
    // The journal's next USN (the journal is made when there is none); -1 when not initialised.
    int getNextUsn(int64_t& next);
    // Appends the records after startUsn, up to the next USN of the last getNextUsn.
    int ReadChangeJournal(std::vector<KestroThriftService::KestroBackupNode>& list, int64_t startUsn);
    int CreateChangeJournal();
    // Deletes and makes the journal again when its size is not maxSize (after a successful query).
    void RecreateChangejournal();
    // Makes and deletes a hidden file of its own in the root of the volume.
    void writeProbeFile();

    // ---- paths ----
    // The full path ("C:\...") of a file id on the volume of root's first character; empty on failure.
    static std::wstring GetFullPathByFileId(const std::wstring& root, int64_t id);
    // A fresh name in the root of root's drive, for one probe file.
    static std::wstring getProbeFilePath(const std::wstring& root);

    // ---- state the service handler sets and reads ----
    bool initialized = false;
    std::wstring root;
    HANDLE volume = INVALID_HANDLE_VALUE;
    USN_JOURNAL_DATA journal;
    int64_t maxSize = 0x4000000;  // bytes
    // The last read failed; the next GetNextUSN of the volume answers -1 once, so that its client
    // scans again instead of taking the failure for "no change".
    bool readFailed = false;
    // Operations of one reader run one at a time when several connections name the same volume.
    std::mutex mutex;

private:
    bool journalQueried_ = false;  // journal holds the answer of a successful query
};

}  // namespace usnwatch
