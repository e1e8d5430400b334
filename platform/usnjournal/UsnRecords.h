#pragma once
// Change records and read requests in their Windows layout, shared by the stand-in and the fakes
// of tests, so that both lay out and parse them alike.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Export.h"
#include "platform/usnjournal/UsnJournal.h"

namespace zplat {

struct UsnRecordFields {
    uint64_t fileId = 0;
    uint64_t parentId = 0;
    uint64_t fileIdHigh = 0;  // the upper halves of 128-bit ids (version 3 and 4)
    uint64_t parentIdHigh = 0;
    USN usn = 0;
    int64_t timeStamp = 0;  // FILETIME
    DWORD reason = 0;
    DWORD sourceInfo = 0;
    DWORD securityId = 0;
    DWORD attributes = 0;
    std::u16string name;
};

// The size of a version 2 record with a name of that many UTF-16 units.
ZPLAT_API size_t usnRecordV2Size(size_t nameUnits);
// Encodes one record at out (which holds usnRecordV2Size bytes); returns its length.
ZPLAT_API size_t encodeUsnRecordV2(const UsnRecordFields& fields, uint8_t* out);
ZPLAT_API std::vector<uint8_t> usnRecordV2(const UsnRecordFields& fields);
ZPLAT_API std::vector<uint8_t> usnRecordV3(const UsnRecordFields& fields);
// A version 4 record (range tracking) with the given extents as (offset, length) pairs.
ZPLAT_API std::vector<uint8_t> usnRecordV4(const UsnRecordFields& fields,
                                           const std::vector<std::pair<int64_t, int64_t>>& extents);
// Reads a version 2 record back; false when the bytes are not one whole record of that version.
ZPLAT_API bool decodeUsnRecordV2(const uint8_t* bytes, size_t size, UsnRecordFields& fields);
// The Reason field of a record of version 2, 3 or 4 (0 for another version or too few bytes).
ZPLAT_API DWORD usnRecordReason(const uint8_t* bytes, size_t size);

// A read request of version 0 or 1 (by its size); false with 87 for anything else.
struct UsnReadRequest {
    USN startUsn = 0;
    DWORD reasonMask = 0;
    DWORD returnOnlyOnClose = 0;
    uint64_t journalId = 0;
    WORD minMajorVersion = 2;
    WORD maxMajorVersion = 2;
};
ZPLAT_API DWORD parseUsnReadRequest(const void* in, DWORD inSize, UsnReadRequest& request);
// Whether a record with that reason passes the request's filter.
ZPLAT_API bool usnRecordWanted(const UsnReadRequest& request, DWORD reason);

}  // namespace zplat
