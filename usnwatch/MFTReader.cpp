/*
 * Reads the NTFS change journal of a volume and turns its records into nodes for the client, and
 * finds the path that belongs to a file id. Init opens the volume, getNextUsn queries the journal,
 * creating it if it is not active, and ReadChangeJournal then reads from the client's position up
 * to the NextUsn that query left in journal. The journal member therefore links the two calls, and
 * journalQueried_ tells whether its size and id can be relied on. RecreateChangejournal replaces a
 * journal whose size differs from maxSize. Path lookup is separate and uses handles of its own.
 */
#include "usnwatch/MFTReader.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <cwchar>
#include <random>

#include "common/foundation/CLogAssist.h"
#include "platform/clock/Clock.h"
#include "platform/loader/Loader.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "platform/text/Text.h"

namespace usnwatch {
namespace {

const char kModule[] = "MFTReader";
// USN_REASON_RENAME_OLD_NAME and USN_REASON_CLOSE are left out, so a record that carries nothing
// else is not returned.
const DWORD kReasonMask = USN_REASON_DATA_OVERWRITE | USN_REASON_DATA_EXTEND | USN_REASON_DATA_TRUNCATION |
                          USN_REASON_FILE_CREATE | USN_REASON_FILE_DELETE | USN_REASON_EA_CHANGE |
                          USN_REASON_RENAME_NEW_NAME | USN_REASON_BASIC_INFO_CHANGE;  // 0xA707
const DWORD kReadBufferSize = 0x100000;
const ULONG kNameUnits = 262;

// These two functions are fetched from ntdll.dll at run time, so the types have to match their
// real signatures.
typedef NTSTATUS (*NtCreateFileCall)(PHANDLE, ACCESS_MASK, OBJECT_ATTRIBUTES*, IO_STATUS_BLOCK*,
                                     PLARGE_INTEGER, ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
typedef NTSTATUS (*NtQueryInformationFileCall)(HANDLE, IO_STATUS_BLOCK*, PVOID, ULONG,
                                               FILE_INFORMATION_CLASS);

HANDLE openVolumeDevice(wchar_t letter) {
    wchar_t name[16];
    std::swprintf(name, 16, L"\\\\.\\%lc:", static_cast<wint_t>(letter));
    // Sharing for write is needed because the volume is mounted and others are writing to it.
    return CreateFileW(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0,
                       nullptr);
}

// One record of version 2 or 3, read within its bounds; false for anything shorter than it says.
bool readRecord(const uint8_t* record, size_t room, KestroThriftService::KestroBackupNode& node) {
    // The major version sits at offset 4, straight after the 4-byte record length, in every record
    // version, so it can be read before the layout is known.
    WORD major;
    std::memcpy(&major, record + 4, sizeof(major));
    uint64_t id = 0, parent = 0;
    DWORD attributes = 0, reason = 0;
    WORD nameLength = 0, nameOffset = 0;
    DWORD length;
    std::memcpy(&length, record, sizeof(length));
    if (major == 2) {
        // The fixed part has to be there in full before it is copied. The copy into a local also
        // avoids reading fields at unaligned addresses.
        if (room < offsetof(USN_RECORD_V2, FileName)) return false;
        USN_RECORD_V2 r;
        std::memcpy(&r, record, offsetof(USN_RECORD_V2, FileName));
        id = r.FileReferenceNumber;
        parent = r.ParentFileReferenceNumber;
        attributes = r.FileAttributes;
        reason = r.Reason;
        nameLength = r.FileNameLength;
        nameOffset = r.FileNameOffset;
    } else {
        if (room < offsetof(USN_RECORD_V3, FileName)) return false;
        USN_RECORD_V3 r;
        std::memcpy(&r, record, offsetof(USN_RECORD_V3, FileName));
        std::memcpy(&id, r.FileReferenceNumber.Identifier, sizeof(id));  // the low 64 bits
        std::memcpy(&parent, r.ParentFileReferenceNumber.Identifier, sizeof(parent));
        attributes = r.FileAttributes;
        reason = r.Reason;
        nameLength = r.FileNameLength;
        nameOffset = r.FileNameOffset;
    }
    // Both values are 16 bits wide and are added as size_t, so the sum cannot wrap. The name has
    // to end within the record's own length.
    if (static_cast<size_t>(nameOffset) + nameLength > length) return false;
    // The length counts bytes: 22 bytes make 11 UTF-16 units.
    std::u16string name(nameLength / 2, u'\0');
    if (!name.empty()) std::memcpy(&name[0], record + nameOffset, name.size() * sizeof(char16_t));
    node.localId = static_cast<int64_t>(id);
    node.localParent = static_cast<int64_t>(parent);
    node.fileAttribute = static_cast<int32_t>(attributes);
    // Holds the bare file name, not a path; the folder is known by localParent alone.
    node.path = zplat::wideToAnsi(zplat::utf16ToWide(name));
    // A journal record carries neither the file's size nor its modification time, so both go out
    // as 0.
    node.mtime = 0;
    node.size = 0;
    node.reason = static_cast<int32_t>(reason);
    return true;
}

}  // namespace

// With NextUsn at 0, a read from position 0 or above ends at once until a query has filled the
// structure.
MFTReader::MFTReader() { std::memset(&journal, 0, sizeof(journal)); }

MFTReader::~MFTReader() {
    if (volume != INVALID_HANDLE_VALUE) CloseHandle(volume);
}

int MFTReader::Init() {
    // The first character of root is taken as the drive letter; the rest is ignored.
    const int error = OpenVolume(root.empty() ? L'\0' : root[0]);
    if (error != 0)
        CLogAssist::WriteLog("MFTReader::Init", __LINE__, kModule, loglevel::kError, error, "%s",
                             "open volume handle failed.");
    return error;
}

int MFTReader::OpenVolume(wchar_t letter) {
    HANDLE h = openVolumeDevice(letter);
    if (h == INVALID_HANDLE_VALUE) {
        // Saved before logging, since the calls made for the log may change the last error.
        const int error = static_cast<int>(GetLastError());
        CLogAssist::WriteLog("MFTReader::OpenVolume", __LINE__, kModule, loglevel::kError, error, "%s",
                             "open volume failed.");
        return error;
    }
    // The new handle is already open here, so a failed reopening leaves the old one in use.
    if (volume != INVALID_HANDLE_VALUE) CloseHandle(volume);  // a second Init keeps one handle
    volume = h;
    return 0;
}

// Puts the position after the newest record into next and keeps the whole answer in journal for
// later reads. When there is no active journal it makes one and queries again.
int MFTReader::getNextUsn(int64_t& next) {
    if (!initialized) return resultcode::kFailed;
    NTFS_VOLUME_DATA_BUFFER volumeData;
    DWORD returned = 0;
    // Serves as a test that this is an NTFS volume that answers; the data itself is not used.
    if (!DeviceIoControl(volume, FSCTL_GET_NTFS_VOLUME_DATA, nullptr, 0, &volumeData, sizeof(volumeData),
                         &returned, nullptr)) {
        const int error = static_cast<int>(GetLastError());
        CLogAssist::WriteLog("MFTReader::getNextUsn", __LINE__, kModule, loglevel::kError, error, "%s",
                             "read change journal failed.");
        return error;
    }
    std::memset(&journal, 0, sizeof(journal));
    // Reset before the query, so that a failure below cannot leave an outdated size or id looking
    // current.
    journalQueried_ = false;
    // Limits the creation to one attempt: after it, an inactive journal or a deletion in progress
    // counts as an error instead of looping again.
    bool made = false;
    for (;;) {
        if (DeviceIoControl(volume, FSCTL_QUERY_USN_JOURNAL, nullptr, 0, &journal, sizeof(journal), &returned,
                            nullptr)) {
            journalQueried_ = true;
            next = journal.NextUsn;
            return 0;
        }
        const int error = static_cast<int>(GetLastError());
        if (!made && error == ERROR_JOURNAL_DELETE_IN_PROGRESS) {
            CLogAssist::WriteLog("MFTReader::getNextUsn", __LINE__, kModule, loglevel::kEvent, error, "%s",
                                 "change journal is deleting.");
            // The deletion runs in the background, so the query is repeated each second.
            // GetNextUSN holds the reader's mutex meanwhile, and other calls that need it wait.
            zplat::clockSleep(std::chrono::milliseconds(1000));
            continue;
        }
        if (!made && error == ERROR_JOURNAL_NOT_ACTIVE) {
            CLogAssist::WriteLog("MFTReader::getNextUsn", __LINE__, kModule, loglevel::kEvent, error, "%s",
                                 "change journal is not active.");
            // The result is not needed here, because the repeated query shows whether there is a
            // journal now.
            CreateChangeJournal();
            writeProbeFile();
            made = true;
            continue;
        }
        CLogAssist::WriteLog("MFTReader::getNextUsn", __LINE__, kModule, loglevel::kError, error, "%s",
                             "query change journal failed.");
        std::memset(&journal, 0, sizeof(journal));
        return error;
    }
}

int MFTReader::CreateChangeJournal() {
    // The log shows the low 32 bits of the size: 64 MiB appears as 0x4000000, while 4096 MiB is
    // 0x100000000 and appears as 0x0.
    CLogAssist::WriteLog("MFTReader::CreateChangeJournal", __LINE__, kModule, loglevel::kTrace,
                         resultcode::kOk, "usn size:0x%x", static_cast<unsigned>(maxSize & 0xFFFFFFFF));
    // The same figure serves as the maximum size and as the allocation step.
    CREATE_USN_JOURNAL_DATA create{static_cast<DWORDLONG>(maxSize), static_cast<DWORDLONG>(maxSize)};
    DWORD returned = 0;
    if (!DeviceIoControl(volume, FSCTL_CREATE_USN_JOURNAL, &create, sizeof(create), nullptr, 0, &returned,
                         nullptr)) {
        const int error = static_cast<int>(GetLastError());
        CLogAssist::WriteLog("MFTReader::CreateChangeJournal", __LINE__, kModule, loglevel::kError, error,
                             "%s", "create change journal failed");
        return error;
    }
    return 0;
}

std::wstring MFTReader::getProbeFilePath(const std::wstring& root) {
    // Only the drive root, under a name nobody else has: a client's text never decides where the
    // file goes, and no file of anybody else is opened or deleted.
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    wchar_t name[96];
    std::swprintf(name, 96, L"%lc:\\.usnwatch-probe-%lu-%u-%08x%08x.tmp",
                  static_cast<wint_t>(root.empty() ? L'\0' : root[0]),
                  static_cast<unsigned long>(GetCurrentProcessId()), ++counter, random(), random());
    return name;
}

void MFTReader::writeProbeFile() {
    const std::wstring path = getProbeFilePath(root);
    // CREATE_NEW fails if the name is already there, so an existing file is neither opened nor,
    // below, deleted. Making and deleting the file puts records into the new journal.
    HANDLE probe =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (probe == INVALID_HANDLE_VALUE) return;
    CloseHandle(probe);
    DeleteFileW(path.c_str());  // only the file this call made
}

void MFTReader::RecreateChangejournal() {
    // A zeroed journal (a query that failed) says nothing of the journal's size or id.
    if (!journalQueried_) return;
    // Nothing to do when the journal already has the wanted size, so its records are kept.
    if (static_cast<int64_t>(journal.MaximumSize) == maxSize) return;
    DELETE_USN_JOURNAL_DATA remove{journal.UsnJournalID, USN_DELETE_FLAG_DELETE};
    DWORD returned = 0;
    if (!DeviceIoControl(volume, FSCTL_DELETE_USN_JOURNAL, &remove, sizeof(remove), nullptr, 0, &returned,
                         nullptr)) {
        CLogAssist::WriteLog("MFTReader::RecreateChangejournal", __LINE__, kModule, loglevel::kError,
                             static_cast<int>(GetLastError()), "%s", "change journal recreate failed!");
        return;
    }
    journalQueried_ = false;  // that journal is gone; the next query tells of the new one
    // The delete call above returns before the deletion is complete, so creation is tried each
    // second until it gives another result, be that success or a different error.
    while (CreateChangeJournal() == ERROR_JOURNAL_DELETE_IN_PROGRESS)
        zplat::clockSleep(std::chrono::milliseconds(1000));
    writeProbeFile();
}

// Appends the matching records from startUsn on to list. The end is the NextUsn of the last
// successful getNextUsn, so without that query before it nothing new is seen.
int MFTReader::ReadChangeJournal(std::vector<KestroThriftService::KestroBackupNode>& list, int64_t startUsn) {
    std::vector<uint8_t> buffer(kReadBufferSize);
    // The three zeros ask for records without waiting for the file to be closed, with no timeout
    // and no wait for new data, so the call returns at once at the journal's end.
    READ_USN_JOURNAL_DATA_V0 request{startUsn, kReasonMask, 0, 0, 0, journal.UsnJournalID};
    // The end is tested between buffers, so the last buffer may also bring records written after
    // the query.
    while (request.StartUsn < journal.NextUsn) {
        std::memset(buffer.data(), 0, buffer.size());
        DWORD returned = 0;
        if (!DeviceIoControl(volume, FSCTL_READ_USN_JOURNAL, &request, sizeof(request), buffer.data(),
                             kReadBufferSize, &returned, nullptr)) {
            const int error = static_cast<int>(GetLastError());
            // The start position is older than what the journal still holds. This is the moment to
            // apply a changed size, as the client has to scan the volume anyway.
            if (error == ERROR_JOURNAL_ENTRY_DELETED) RecreateChangejournal();
            CLogAssist::WriteLog("MFTReader::ReadChangeJournal", __LINE__, kModule, loglevel::kError, error,
                                 "%s", "read change journal failed.");
            // Makes the next GetNextUSN answer -1. Nodes from earlier buffers stay in the list.
            readFailed = true;
            return error;
        }
        // An answer of just the 8-byte position holds no records, so the end is reached.
        if (returned <= sizeof(USN)) break;
        if (returned > kReadBufferSize) returned = kReadBufferSize;
        // Records follow the 8-byte position. With 104 bytes returned and a first record of 96, at
        // goes from 8 to 104 and the loop ends. The 8 bytes demanded cover the length and version
        // fields.
        for (size_t at = sizeof(USN); at + 8 <= returned;) {
            DWORD length;
            std::memcpy(&length, buffer.data() + at, sizeof(length));
            // A zero length would keep the loop on the same spot, and a larger one than the rest
            // would lead out of the data.
            if (length == 0 || length > returned - at) break;
            WORD major;
            std::memcpy(&major, buffer.data() + at + 4, sizeof(major));
            if (major == 2 || major == 3) {
                DWORD sourceInfo;
                const size_t sourceAt =
                    major == 2 ? offsetof(USN_RECORD_V2, SourceInfo) : offsetof(USN_RECORD_V3, SourceInfo);
                KestroThriftService::KestroBackupNode node;
                // The record has to reach past SourceInfo, at offset 44 in version 2 and 60 in
                // version 3, so at least 48 or 64 bytes are needed.
                if (sourceAt + 4 <= length) {
                    std::memcpy(&sourceInfo, buffer.data() + at + sourceAt, sizeof(sourceInfo));
                    // Skips records whose source is auxiliary data and nothing else; a combination
                    // with other source flags is kept.
                    if (sourceInfo != USN_SOURCE_AUXILIARY_DATA &&
                        readRecord(buffer.data() + at, length, node))
                        list.push_back(node);
                }
            } else if (major != 4) {
                // Version 4 records hold changed ranges and no file name, so they are passed over
                // silently. Unknown versions are logged and skipped by their length.
                CLogAssist::WriteLog("MFTReader::ReadChangeJournal", __LINE__, kModule, loglevel::kError,
                                     resultcode::kFailed, "%s", "unsupport usn record");
            }
            at += length;
        }
        USN next;
        // The first 8 bytes of the answer are the position at which the next read has to start.
        std::memcpy(&next, buffer.data(), sizeof(next));
        if (next <= request.StartUsn) break;  // a device that hands back no progress ends the read
        request.StartUsn = next;
    }
    // Comes after the reading, because replacing the journal throws away its records.
    RecreateChangejournal();
    return 0;
}

// Opens the file by its id through the native API and asks for its name. Every failure, such as
// the id of a deleted file, gives an empty path.
std::wstring MFTReader::GetFullPathByFileId(const std::wstring& root, int64_t id) {
    const wchar_t letter = root.empty() ? L'\0' : root[0];
    HANDLE volume = openVolumeDevice(letter);
    if (volume == INVALID_HANDLE_VALUE) {
        CLogAssist::WriteLog("MFTReader::GetFullPathByFileId", __LINE__, kModule, loglevel::kError,
                             static_cast<int>(GetLastError()), "%s", "open volume failed.");
        return std::wstring();
    }
    std::wstring path;
    HMODULE ntdll = LoadLibraryW(L"ntdll.dll");
    NtCreateFileCall create = ntdll != nullptr
                                  ? reinterpret_cast<NtCreateFileCall>(GetProcAddress(ntdll, "NtCreateFile"))
                                  : nullptr;
    if (create == nullptr) {
        CLogAssist::WriteLog("MFTReader::GetFullPathByFileId", __LINE__, kModule, loglevel::kError,
                             static_cast<int>(GetLastError()), "%s", "NtCreatefile failed.");
    } else {
        int64_t fileId = id;
        // With FILE_OPEN_BY_FILE_ID the name is not text but the 8 raw bytes of the id, hence both
        // lengths of 8. The volume handle in the attributes tells which volume the id belongs to.
        UNICODE_STRING name{8, 8, reinterpret_cast<char16_t*>(&fileId)};
        OBJECT_ATTRIBUTES attributes{sizeof(OBJECT_ATTRIBUTES), volume,  &name,
                                     OBJ_CASE_INSENSITIVE,      nullptr, nullptr};
        IO_STATUS_BLOCK io;
        HANDLE file = nullptr;
        NTSTATUS status =
            create(&file, FILE_GENERIC_READ, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL,
                   FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_OPEN, FILE_OPEN_BY_FILE_ID, nullptr, 0);
        if (status != STATUS_SUCCESS) {
            CLogAssist::WriteLog("MFTReader::GetFullPathByFileId", __LINE__, kModule, loglevel::kError,
                                 status, "%s", "NtCreatefile failed.");
        } else {
            NtQueryInformationFileCall query =
                reinterpret_cast<NtQueryInformationFileCall>(GetProcAddress(ntdll, "NtQueryInformationFile"));
            if (query == nullptr) {
                CLogAssist::WriteLog("MFTReader::GetFullPathByFileId", __LINE__, kModule, loglevel::kError,
                                     static_cast<int>(GetLastError()), "%s",
                                     "NtQueryInformationFile failed.");
            } else {
                const ULONG head = offsetof(FILE_NAME_INFORMATION, FileName);
                // Room for the 4-byte length and 262 units, 528 bytes in all.
                std::vector<uint8_t> buffer(head + kNameUnits * sizeof(char16_t));
                status =
                    query(file, &io, buffer.data(), static_cast<ULONG>(buffer.size()), FileNameInformation);
                ULONG length = 0;
                std::memcpy(&length, buffer.data(), sizeof(length));
                // On overflow the length field still gives the full need: a name of 300 units
                // reports 600 bytes, more than the 524 there are, and the second query gets 604.
                if (status == STATUS_BUFFER_OVERFLOW && length > buffer.size() - head) {
                    // A longer name is asked for again with the room the query said it needs.
                    buffer.assign(head + length, 0);
                    status = query(file, &io, buffer.data(), static_cast<ULONG>(buffer.size()),
                                   FileNameInformation);
                    std::memcpy(&length, buffer.data(), sizeof(length));
                }
                // The length is checked against the buffer again, as the file may have been
                // renamed between the two queries.
                if (status != STATUS_SUCCESS || length > buffer.size() - head) {
                    CLogAssist::WriteLog("MFTReader::GetFullPathByFileId", __LINE__, kModule,
                                         loglevel::kError, status, "%s", "NtQueryInformationFile failed.");
                } else {
                    std::u16string units(length / 2, u'\0');
                    if (!units.empty())
                        std::memcpy(&units[0], buffer.data() + head, units.size() * sizeof(char16_t));
                    path = zplat::utf16ToWide(units);
                }
            }
            CloseHandle(file);
        }
    }
    // Released after the last call through the function pointers, which point into this library.
    if (ntdll != nullptr) FreeLibrary(ntdll);
    CloseHandle(volume);
    // The name starts with a backslash and has no drive: \dir\a.txt on C becomes C:\dir\a.txt. An
    // empty one is returned as it is, so that a failure does not look like the path "C:".
    if (path.empty()) return path;
    return std::wstring(1, letter) + L":" + path;
}

}  // namespace usnwatch
