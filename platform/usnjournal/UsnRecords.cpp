/*
 * Packs change records of versions 2, 3 and 4 into bytes, reads version 2 back, and turns a read
 * request into a filter for records. The encoders fill a zeroed local structure, copy its fixed
 * head out and append the name or the extents, so the byte buffers need no particular alignment.
 * parseUsnReadRequest produces the request that usnRecordWanted tests a reason against, and
 * usnRecordReason can supply that reason from raw bytes. No state is kept between calls.
 */
#include "platform/usnjournal/UsnRecords.h"

#include <cstddef>
#include <cstring>

namespace zplat {
namespace {

// Adds 7 and clears the low three bits, which rounds up to a multiple of 8: 70 becomes 72, while
// 72 stays 72.
size_t alignRecord(size_t size) { return (size + 7) & ~static_cast<size_t>(7); }

// Stores both halves least significant byte first whatever the host's byte order: low 0x0102 gives
// the bytes 02 01 and six zeros, and high starts at byte 8.
void putId128(FILE_ID_128& id, uint64_t low, uint64_t high) {
    for (int i = 0; i < 8; ++i) {
        id.Identifier[i] = static_cast<BYTE>(low >> (8 * i));
        id.Identifier[8 + i] = static_cast<BYTE>(high >> (8 * i));
    }
}

}  // namespace

// Counts from the offset of FileName, since sizeof would include one name unit and tail padding.
// The head is 60 bytes, so a name of 5 units gives 60 + 10 = 70, rounded up to 72.
size_t usnRecordV2Size(size_t nameUnits) {
    return alignRecord(offsetof(USN_RECORD_V2, FileName) + nameUnits * sizeof(char16_t));
}

size_t encodeUsnRecordV2(const UsnRecordFields& f, uint8_t* out) {
    const size_t size = usnRecordV2Size(f.name.size());
    // Clears the padding after the name too, which would otherwise keep whatever the caller's
    // buffer held.
    std::memset(out, 0, size);
    USN_RECORD_V2 r;
    std::memset(&r, 0, sizeof(r));
    r.RecordLength = static_cast<DWORD>(size);
    r.MajorVersion = 2;
    r.MinorVersion = 0;
    r.FileReferenceNumber = f.fileId;
    r.ParentFileReferenceNumber = f.parentId;
    r.Usn = f.usn;
    r.TimeStamp.QuadPart = f.timeStamp;
    r.Reason = f.reason;
    r.SourceInfo = f.sourceInfo;
    r.SecurityId = f.securityId;
    r.FileAttributes = f.attributes;
    r.FileNameLength = static_cast<WORD>(f.name.size() * sizeof(char16_t));
    r.FileNameOffset = static_cast<WORD>(offsetof(USN_RECORD_V2, FileName));
    // Stops after the 60 bytes of the head, because the name starts there. The name gets no
    // terminator; FileNameLength alone tells where it ends.
    std::memcpy(out, &r, offsetof(USN_RECORD_V2, FileName));
    std::memcpy(out + offsetof(USN_RECORD_V2, FileName), f.name.data(), f.name.size() * sizeof(char16_t));
    return size;
}

std::vector<uint8_t> usnRecordV2(const UsnRecordFields& fields) {
    std::vector<uint8_t> out(usnRecordV2Size(fields.name.size()));
    encodeUsnRecordV2(fields, out.data());
    return out;
}

std::vector<uint8_t> usnRecordV3(const UsnRecordFields& f) {
    const size_t head = offsetof(USN_RECORD_V3, FileName);
    // The two 16-byte ids make this head 76 bytes, so a name of 5 units gives 86, rounded up to
    // 88.
    std::vector<uint8_t> out(alignRecord(head + f.name.size() * sizeof(char16_t)), 0);
    USN_RECORD_V3 r;
    std::memset(&r, 0, sizeof(r));
    r.RecordLength = static_cast<DWORD>(out.size());
    r.MajorVersion = 3;
    putId128(r.FileReferenceNumber, f.fileId, f.fileIdHigh);
    putId128(r.ParentFileReferenceNumber, f.parentId, f.parentIdHigh);
    r.Usn = f.usn;
    r.TimeStamp.QuadPart = f.timeStamp;
    r.Reason = f.reason;
    r.SourceInfo = f.sourceInfo;
    r.SecurityId = f.securityId;
    r.FileAttributes = f.attributes;
    r.FileNameLength = static_cast<WORD>(f.name.size() * sizeof(char16_t));
    r.FileNameOffset = static_cast<WORD>(head);
    std::memcpy(out.data(), &r, head);
    std::memcpy(out.data() + head, f.name.data(), f.name.size() * sizeof(char16_t));
    return out;
}

// This layout has no name, time stamp, security id or attributes, so those fields of f are
// ignored. The head is 64 bytes and an extent 16, so two extents give a record of 96 bytes.
std::vector<uint8_t> usnRecordV4(const UsnRecordFields& f,
                                 const std::vector<std::pair<int64_t, int64_t>>& extents) {
    const size_t head = offsetof(USN_RECORD_V4, Extents);
    std::vector<uint8_t> out(alignRecord(head + extents.size() * sizeof(USN_RECORD_EXTENT)), 0);
    USN_RECORD_V4 r;
    std::memset(&r, 0, sizeof(r));
    r.RecordLength = static_cast<DWORD>(out.size());
    r.MajorVersion = 4;
    putId128(r.FileReferenceNumber, f.fileId, f.fileIdHigh);
    putId128(r.ParentFileReferenceNumber, f.parentId, f.parentIdHigh);
    r.Usn = f.usn;
    r.Reason = f.reason;
    r.SourceInfo = f.sourceInfo;
    // Zero says that no further record follows with more extents of the same change.
    r.RemainingExtents = 0;
    r.NumberOfExtents = static_cast<WORD>(extents.size());
    r.ExtentSize = static_cast<WORD>(sizeof(USN_RECORD_EXTENT));
    std::memcpy(out.data(), &r, head);
    for (size_t i = 0; i < extents.size(); ++i) {
        USN_RECORD_EXTENT e{extents[i].first, extents[i].second};
        std::memcpy(out.data() + head + i * sizeof(e), &e, sizeof(e));
    }
    return out;
}

// Leaves f untouched when it returns false. Bytes after RecordLength are ignored, so the input may
// be the rest of a buffer that holds several records.
bool decodeUsnRecordV2(const uint8_t* bytes, size_t size, UsnRecordFields& f) {
    const size_t head = offsetof(USN_RECORD_V2, FileName);
    if (size < head) return false;
    USN_RECORD_V2 r;
    std::memcpy(&r, bytes, head);
    if (r.MajorVersion != 2 || r.RecordLength < head || r.RecordLength % 8 != 0 || r.RecordLength > size)
        return false;
    // The name must lie between the head and the end of the record, though not necessarily right
    // after the head. Offset 60 with 10 bytes of name ends at 70: that passes in a record of 72
    // bytes and fails in one of 64.
    if (r.FileNameOffset < head || r.FileNameLength % 2 != 0 ||
        static_cast<size_t>(r.FileNameOffset) + r.FileNameLength > r.RecordLength)
        return false;
    // Starting from defaults drops what an earlier decode left in f; the upper id halves stay 0,
    // as version 2 has none.
    f = UsnRecordFields();
    f.fileId = r.FileReferenceNumber;
    f.parentId = r.ParentFileReferenceNumber;
    f.usn = r.Usn;
    f.timeStamp = r.TimeStamp.QuadPart;
    f.reason = r.Reason;
    f.sourceInfo = r.SourceInfo;
    f.securityId = r.SecurityId;
    f.attributes = r.FileAttributes;
    f.name.resize(r.FileNameLength / 2);
    std::memcpy(&f.name[0], bytes + r.FileNameOffset, r.FileNameLength);
    return true;
}

DWORD usnRecordReason(const uint8_t* bytes, size_t size) {
    if (size < 8) return 0;
    WORD major;
    std::memcpy(&major, bytes + 4, sizeof(major));
    size_t at;
    // The size of the ids and the missing time stamp of version 4 move the field: it lies at byte
    // 40, 56 or 48 for versions 2, 3 and 4.
    switch (major) {
        case 2:
            at = offsetof(USN_RECORD_V2, Reason);
            break;
        case 3:
            at = offsetof(USN_RECORD_V3, Reason);
            break;
        case 4:
            at = offsetof(USN_RECORD_V4, Reason);
            break;
        default:
            return 0;
    }
    if (size < at + 4) return 0;
    DWORD reason;
    std::memcpy(&reason, bytes + at, sizeof(reason));
    return reason;
}

DWORD parseUsnReadRequest(const void* in, DWORD inSize, UsnReadRequest& request) {
    if (in == nullptr) return ERROR_INVALID_PARAMETER;
    // The defaults matter for the shorter request, which names no record versions and so keeps the
    // range 2 to 2.
    request = UsnReadRequest();
    // The size alone selects the layout and must match exactly: 40 bytes here, 48 with the version
    // range and its padding. Timeout and BytesToWaitFor are not carried over in either case.
    if (inSize == sizeof(READ_USN_JOURNAL_DATA_V0)) {
        READ_USN_JOURNAL_DATA_V0 v0;
        std::memcpy(&v0, in, sizeof(v0));
        request.startUsn = v0.StartUsn;
        request.reasonMask = v0.ReasonMask;
        request.returnOnlyOnClose = v0.ReturnOnlyOnClose;
        request.journalId = v0.UsnJournalID;
        return ERROR_SUCCESS;
    }
    if (inSize == sizeof(READ_USN_JOURNAL_DATA_V1)) {
        READ_USN_JOURNAL_DATA_V1 v1;
        std::memcpy(&v1, in, sizeof(v1));
        if (v1.MinMajorVersion > v1.MaxMajorVersion) return ERROR_INVALID_PARAMETER;
        request.startUsn = v1.StartUsn;
        request.reasonMask = v1.ReasonMask;
        request.returnOnlyOnClose = v1.ReturnOnlyOnClose;
        request.journalId = v1.UsnJournalID;
        request.minMajorVersion = v1.MinMajorVersion;
        request.maxMajorVersion = v1.MaxMajorVersion;
        return ERROR_SUCCESS;
    }
    return ERROR_INVALID_PARAMETER;
}

// A mask of 0 lets nothing through. With mask 0x100 and returnOnlyOnClose set, reason 0x100 is
// refused but 0x80000100 passes, because it also has the close bit.
bool usnRecordWanted(const UsnReadRequest& request, DWORD reason) {
    if ((reason & request.reasonMask) == 0) return false;
    return request.returnOnlyOnClose == 0 || (reason & USN_REASON_CLOSE) != 0;
}

}  // namespace zplat
