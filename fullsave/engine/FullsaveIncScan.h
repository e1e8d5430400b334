#pragma once
// The incremental scan of a volume already scanned in full: the change-journal records written
// since the volume's stored USN decide, item by item, what is new, renamed, moved, modified or
// gone, and the outcome goes into the volume's local table as op type bits, which the remote
// execution then carries out on the server. A folder that appears without having been created on
// the volume (moved in from outside the journal's view) fails the scan, and the scan driver then
// walks the volume in full.
#include <cstdint>
#include <memory>
#include <string>

class UserContext;

class FullsaveIncScan {
public:
    virtual ~FullsaveIncScan();
    // 0 when the volume's rows are up to date and its stored USN was advanced; otherwise the
    // failure (-1, a database code or the reader's result) with the stored USN as it was.
    virtual int incBackup(const std::wstring& root, int64_t storedUsn) = 0;

    static std::unique_ptr<FullsaveIncScan> create(UserContext* context);
};
