#pragma once
// The backup engine's reader of a volume's change journal. The engine never reads a journal
// itself: it asks the change-journal service over the loopback port. One reader serves one volume
// for the length of one scan call, on the scan's thread, with a connection of its own.
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <set>
#include <string>

#include "fullsave/db/FullsaveLocalNode.h"

class UserContext;

// The converted change records of one read, in journal order, and the folders created in it.
typedef std::function<int(std::list<FullsaveBaseNode>&, std::set<int64_t>&)> UsnNodesCallback;

class MFTReader {
public:
    virtual ~MFTReader();
    // 0 with the next USN the volume's journal will write, or -1. The service's own -1 (a journal
    // it cannot read) is a failure too: it is no position to read from or to store.
    virtual int getNextUsn(int64_t& usn) = 0;
    // Every change record from firstUsn to the journal's end, converted, in one call of the
    // callback (none when there is no record): 0, -1, or the callback's own non-zero result.
    virtual int readUsnJournal(const UsnNodesCallback& callback, int64_t firstUsn) = 0;

    // A reader for the volume whose first character is the drive letter; never null. A reader
    // that could not reach the service is returned all the same, not ready.
    static std::unique_ptr<MFTReader> create(UserContext* context, const std::wstring& root);
};
