// What the recorder writes for changes on the disk: reasons, ids, parents and names; paths by id.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>
#include <set>

#include "platform/usnjournal/tests/JournalTestKit.h"

namespace {

using journaltest::Volume;

// Makes changes on a temporary drive, reads the journal back and compares the records with what
// was done. The usual path is to prepare the drive, open a Volume, keep NextUsn, make the change,
// read from that USN and pick out the records of one file id. The ids from idOf link paths on
// disk, records and opens by id. Some tests close the volume in between, alter the drive or the
// recorder's own state files, and open it again to see what is caught up, repaired or started
// afresh.
class RecorderTest : public journaltest::JournalFixture {};

uint64_t idOf(const std::string& path) { return zplat::fileIdOfLinuxPath(path); }

void makeFolder(const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path; }

// One change and what its records must say.
struct ReasonCase {
    const char* name;
    // Runs before the volume is opened and the start USN taken, so what it does stays out of the
    // records being checked.
    std::function<void(const std::string& c, const std::string& outside)> setup;
    // Runs after the start USN is taken. Its second argument is a folder outside the drive, for
    // moves across the border.
    std::function<void(const std::string& c, const std::string& outside)> change;
    const char* target;       // the entry the records are about, relative to the drive folder
    bool targetBefore;        // its id is taken before the change (it is gone after it)
    DWORD expected;           // reasons that must show in its records
    DWORD forbidden;          // reasons that must not
    const char* parentAfter;  // the folder its last record names as parent ("" the root)
    const char* nameAfter;    // the name its last record carries
};

TEST_F(RecorderTest, EachChangeCarriesItsReasons) {
    auto none = [](const std::string&, const std::string&) {};
    const ReasonCase cases[] = {
        {"file made with data", none,
         [](const std::string& c, const std::string&) { journaltest::writeBytes(c + "/a.txt", 10); }, "a.txt",
         false, USN_REASON_FILE_CREATE | USN_REASON_DATA_EXTEND | USN_REASON_CLOSE, USN_REASON_FILE_DELETE,
         "", "a.txt"},
        {"empty file made", none,
         [](const std::string& c, const std::string&) { journaltest::writeBytes(c + "/e.txt", 0); }, "e.txt",
         false, USN_REASON_FILE_CREATE | USN_REASON_CLOSE, USN_REASON_DATA_EXTEND, "", "e.txt"},
        {"folder made", none, [](const std::string& c, const std::string&) { makeFolder(c + "/d"); }, "d",
         false, USN_REASON_FILE_CREATE | USN_REASON_CLOSE, USN_REASON_DATA_EXTEND, "", "d"},
        {"file extended",
         [](const std::string& c, const std::string&) { journaltest::writeBytes(c + "/a.txt", 10); },
         [](const std::string& c, const std::string&) {
             // Append mode keeps the ten bytes and adds four, so the size just grows; a mode that
             // empties the file first could add the forbidden truncation.
             std::FILE* f = std::fopen((c + "/a.txt").c_str(), "ab");
             std::fputs("more", f);
             std::fclose(f);
         },
         "a.txt", false, USN_REASON_DATA_EXTEND | USN_REASON_CLOSE,
         USN_REASON_FILE_CREATE | USN_REASON_DATA_TRUNCATION, "", "a.txt"},
        {"file truncated",
         [](const std::string& c, const std::string&) { journaltest::writeBytes(c + "/a.txt", 100); },
         [](const std::string& c, const std::string&) { ASSERT_EQ(truncate((c + "/a.txt").c_str(), 10), 0); },
         "a.txt", false, USN_REASON_DATA_TRUNCATION | USN_REASON_CLOSE, USN_REASON_DATA_EXTEND, "", "a.txt"},
        {"file overwritten in place",
         [](const std::string& c, const std::string&) { journaltest::writeBytes(c + "/a.txt", 100); },
         [](const std::string& c, const std::string&) {
             int fd = open((c + "/a.txt").c_str(), O_WRONLY);
             // Bytes 10 to 12 of 100 are replaced, and the file is opened without O_TRUNC: the
             // size stays at 100, so neither extend nor truncation may show.
             ASSERT_EQ(pwrite(fd, "abc", 3, 10), 3);
             close(fd);
         },
         "a.txt", false, USN_REASON_DATA_OVERWRITE | USN_REASON_CLOSE,
         USN_REASON_DATA_EXTEND | USN_REASON_DATA_TRUNCATION, "", "a.txt"},
        {"file renamed",
         [](const std::string& c, const std::string&) { journaltest::writeBytes(c + "/a.txt", 1); },
         [](const std::string& c, const std::string&) {
             // The id is the same before and after a rename, so the target can be looked up at its
             // new place.
             ASSERT_EQ(rename((c + "/a.txt").c_str(), (c + "/b.txt").c_str()), 0);
         },
         "b.txt", false, USN_REASON_RENAME_OLD_NAME | USN_REASON_RENAME_NEW_NAME | USN_REASON_CLOSE,
         USN_REASON_FILE_CREATE | USN_REASON_FILE_DELETE, "", "b.txt"},
        {"file moved to a folder",
         [](const std::string& c, const std::string&) {
             journaltest::writeBytes(c + "/a.txt", 1);
             makeFolder(c + "/d");
         },
         [](const std::string& c, const std::string&) {
             ASSERT_EQ(rename((c + "/a.txt").c_str(), (c + "/d/a.txt").c_str()), 0);
         },
         "d/a.txt", false, USN_REASON_RENAME_OLD_NAME | USN_REASON_RENAME_NEW_NAME, USN_REASON_FILE_CREATE,
         "d", "a.txt"},
        {"folder renamed",
         [](const std::string& c, const std::string&) {
             makeFolder(c + "/d");
             journaltest::writeBytes(c + "/d/inner.txt", 1);
         },
         [](const std::string& c, const std::string&) {
             ASSERT_EQ(rename((c + "/d").c_str(), (c + "/e").c_str()), 0);
         },
         "e", false, USN_REASON_RENAME_OLD_NAME | USN_REASON_RENAME_NEW_NAME, USN_REASON_FILE_CREATE, "",
         "e"},
        {"made read-only",
         [](const std::string& c, const std::string&) { journaltest::writeBytes(c + "/a.txt", 1); },
         [](const std::string& c, const std::string&) { ASSERT_EQ(chmod((c + "/a.txt").c_str(), 0444), 0); },
         "a.txt", false, USN_REASON_SECURITY_CHANGE | USN_REASON_BASIC_INFO_CHANGE | USN_REASON_CLOSE,
         USN_REASON_DATA_EXTEND, "", "a.txt"},
        {"execute right given",
         [](const std::string& c, const std::string&) {
             journaltest::writeBytes(c + "/a.txt", 1);
             // The mode is fixed first so that the umask plays no part. Going from 0644 to 0744
             // adds an execute bit and leaves the write bits alone, so the read-only attribute
             // stays as it was and no basic info change may show.
             ASSERT_EQ(chmod((c + "/a.txt").c_str(), 0644), 0);
         },
         [](const std::string& c, const std::string&) { ASSERT_EQ(chmod((c + "/a.txt").c_str(), 0744), 0); },
         "a.txt", false, USN_REASON_SECURITY_CHANGE | USN_REASON_CLOSE, USN_REASON_BASIC_INFO_CHANGE, "",
         "a.txt"},
        {"made hidden",
         [](const std::string& c, const std::string&) { journaltest::writeBytes(c + "/a.txt", 1); },
         [](const std::string& c, const std::string&) {
             const std::wstring path = zplat::linuxToWindowsPath(c + "/a.txt");
             // Hidden is a Windows attribute with no mode bit behind it, which is why the change
             // goes through the file API and must not read as a change of rights.
             ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_HIDDEN));
         },
         "a.txt", false, USN_REASON_BASIC_INFO_CHANGE | USN_REASON_CLOSE, USN_REASON_SECURITY_CHANGE, "",
         "a.txt"},
        {"times set",
         [](const std::string& c, const std::string&) { journaltest::writeBytes(c + "/a.txt", 1); },
         [](const std::string& c, const std::string&) {
             struct timeval times[2] = {{1000000, 0}, {1000000, 0}};
             ASSERT_EQ(utimes((c + "/a.txt").c_str(), times), 0);
         },
         "a.txt", false, USN_REASON_BASIC_INFO_CHANGE | USN_REASON_CLOSE, USN_REASON_DATA_OVERWRITE, "",
         "a.txt"},
        {"folder's rights changed while it is being listed",
         [](const std::string& c, const std::string&) {
             makeFolder(c + "/d");
             journaltest::writeBytes(c + "/d/x.txt", 1);
         },
         [](const std::string& c, const std::string&) {
             // The listing's own opens and closes of the folder are no change; what happens to the
             // folder while it is open still is.
             DIR* dir = opendir((c + "/d").c_str());
             ASSERT_NE(dir, nullptr);
             while (readdir(dir) != nullptr) {
             }
             ASSERT_EQ(chmod((c + "/d").c_str(), 0711), 0);
             closedir(dir);
         },
         "d", false, USN_REASON_SECURITY_CHANGE | USN_REASON_CLOSE, USN_REASON_DATA_EXTEND | USN_REASON_FILE_CREATE,
         "", "d"},
        {"file deleted",
         [](const std::string& c, const std::string&) { journaltest::writeBytes(c + "/a.txt", 1); },
         [](const std::string& c, const std::string&) { ASSERT_EQ(unlink((c + "/a.txt").c_str()), 0); },
         "a.txt", true, USN_REASON_FILE_DELETE | USN_REASON_CLOSE, USN_REASON_FILE_CREATE, "", "a.txt"},
        {"folder deleted", [](const std::string& c, const std::string&) { makeFolder(c + "/d"); },
         [](const std::string& c, const std::string&) { ASSERT_EQ(rmdir((c + "/d").c_str()), 0); }, "d", true,
         USN_REASON_FILE_DELETE | USN_REASON_CLOSE, 0, "", "d"},
        {"file replaced by a rename",
         [](const std::string& c, const std::string&) {
             journaltest::writeBytes(c + "/a.txt", 1);
             journaltest::writeBytes(c + "/b.txt", 1);
         },
         [](const std::string& c, const std::string&) {
             // The rename puts the file of a.txt under the name b.txt and removes the file that
             // was there. The target is that removed file, so its id is taken beforehand; looked
             // up afterwards, the path would give the id of the other file.
             ASSERT_EQ(rename((c + "/a.txt").c_str(), (c + "/b.txt").c_str()), 0);
         },
         "b.txt", true, USN_REASON_FILE_DELETE | USN_REASON_CLOSE, USN_REASON_RENAME_NEW_NAME, "", "b.txt"},
        {"second name made",
         [](const std::string& c, const std::string&) { journaltest::writeBytes(c + "/a.txt", 1); },
         [](const std::string& c, const std::string&) {
             // Both names lead to one file with one id. Nothing went away, so a deletion may not
             // show, and the last record is expected to carry the first name.
             ASSERT_EQ(link((c + "/a.txt").c_str(), (c + "/a2.txt").c_str()), 0);
         },
         "a.txt", false, USN_REASON_HARD_LINK_CHANGE, USN_REASON_FILE_DELETE, "", "a.txt"},
        {"folder with contents moved in from outside",
         [](const std::string&, const std::string& outside) {
             makeFolder(outside + "/tree");
             makeFolder(outside + "/tree/sub");
             journaltest::writeBytes(outside + "/tree/sub/deep.txt", 7);
         },
         [](const std::string& c, const std::string& outside) {
             // One rename brings in three entries, but just the top folder itself moves. deep.txt
             // sits two levels down and must still get a creation record with its data, as it is
             // new to this drive. rename works within one file system, so both temporary folders
             // have to share one.
             ASSERT_EQ(rename((outside + "/tree").c_str(), (c + "/tree").c_str()), 0);
         },
         "tree/sub/deep.txt", false, USN_REASON_FILE_CREATE | USN_REASON_DATA_EXTEND, USN_REASON_FILE_DELETE,
         "tree/sub", "deep.txt"},
        {"file moved out of the drive",
         [](const std::string& c, const std::string&) { journaltest::writeBytes(c + "/a.txt", 1); },
         [](const std::string& c, const std::string& outside) {
             // The file lives on outside, but for this drive it is gone: a deletion is expected,
             // and no new name, since there is no place on the drive to name.
             ASSERT_EQ(rename((c + "/a.txt").c_str(), (outside + "/a.txt").c_str()), 0);
         },
         "a.txt", true, USN_REASON_FILE_DELETE | USN_REASON_CLOSE, USN_REASON_RENAME_NEW_NAME, "", "a.txt"},
        {"file made at once in a new folder", none,
         [](const std::string& c, const std::string&) {
             makeFolder(c + "/fresh");
             // Written straight after the folder is made, when a watch on the folder may not be in
             // place yet; the file has to be found even if its own events were missed.
             journaltest::writeBytes(c + "/fresh/x.txt", 3);
         },
         "fresh/x.txt", false, USN_REASON_FILE_CREATE | USN_REASON_DATA_EXTEND | USN_REASON_CLOSE, 0, "fresh",
         "x.txt"},
    };
    for (const ReasonCase& k : cases) {
        SCOPED_TRACE(k.name);
        testkit::TempDrives drives("C");
        testkit::TempDir outside;
        const std::string c = drives.root('C');
        k.setup(c, outside.path());
        Volume v;
        ASSERT_TRUE(v.ok());
        ASSERT_EQ(v.create(), ERROR_SUCCESS);
        // Taken after setup and create, so that the records from here on belong to the change
        // alone.
        const USN from = v.journal().NextUsn;
        const uint64_t before = k.targetBefore ? idOf(c + "/" + k.target) : 0;
        k.change(c, outside.path());
        const uint64_t id = k.targetBefore ? before : idOf(c + "/" + k.target);
        ASSERT_NE(id, 0u);
        std::vector<zplat::UsnRecordFields> records;
        ASSERT_EQ(v.readFrom(from, records), ERROR_SUCCESS);
        const std::vector<zplat::UsnRecordFields> mine = journaltest::recordsOf(records, id);
        ASSERT_FALSE(mine.empty());
        const DWORD reasons = journaltest::reasonsOf(records, id);
        EXPECT_EQ(reasons & k.expected, k.expected) << std::hex << reasons;
        EXPECT_EQ(reasons & k.forbidden, 0u) << std::hex << reasons;
        // Each record carries the reasons gathered since the last close, so the last one of a
        // change that ended holds them all, and its place names where the entry is.
        const zplat::UsnRecordFields& last = mine.back();
        const std::string parent = std::string(k.parentAfter);
        // An empty parentAfter means the root of the drive, whose fixed id is written out here;
        // PathsByIdFollowTheTree opens the same id and gets a single backslash.
        EXPECT_EQ(last.parentId, parent.empty() ? 0x0005000000000005ull : idOf(c + "/" + parent));
        EXPECT_EQ(journaltest::name8(last), k.nameAfter);
        // Cases that leave CLOSE out of expected, such as the move to a folder, are not held to a
        // closing last record.
        if (k.expected & USN_REASON_CLOSE) {
            EXPECT_NE(last.reason & USN_REASON_CLOSE, 0u) << std::hex << last.reason;
        }
        // Folder targets are told by their names d and e, so a new case about a folder has to use
        // one of these or extend this check. std::string makes it a comparison of text and not of
        // pointers.
        EXPECT_EQ(
            last.attributes & FILE_ATTRIBUTE_DIRECTORY,
            (k.target == std::string("d") || k.target == std::string("e")) ? FILE_ATTRIBUTE_DIRECTORY : 0u);
    }
}

TEST_F(RecorderTest, RenameGivesTheOldNameThenTheNew) {
    testkit::TempDrives drives("C");
    const std::string c = drives.root('C');
    makeFolder(c + "/from");
    makeFolder(c + "/to");
    journaltest::writeBytes(c + "/from/a.txt", 1);
    Volume v;
    ASSERT_EQ(v.create(), ERROR_SUCCESS);
    const USN start = v.journal().NextUsn;
    ASSERT_EQ(rename((c + "/from/a.txt").c_str(), (c + "/to/b.txt").c_str()), 0);
    std::vector<zplat::UsnRecordFields> records;
    ASSERT_EQ(v.readFrom(start, records), ERROR_SUCCESS);
    const auto mine = journaltest::recordsOf(records, idOf(c + "/to/b.txt"));
    ASSERT_GE(mine.size(), 2u);
    // The whole reason is compared, not a single bit: the first record carries the old name with
    // the old parent, the second the new name with the new parent. The closing record repeats the
    // new name reason without the old one, so RENAME_OLD_NAME does not pile up as other reasons
    // do.
    EXPECT_EQ(mine[0].reason, USN_REASON_RENAME_OLD_NAME);
    EXPECT_EQ(journaltest::name8(mine[0]), "a.txt");
    EXPECT_EQ(mine[0].parentId, idOf(c + "/from"));
    EXPECT_EQ(mine[1].reason, USN_REASON_RENAME_NEW_NAME);
    EXPECT_EQ(journaltest::name8(mine[1]), "b.txt");
    EXPECT_EQ(mine[1].parentId, idOf(c + "/to"));
    EXPECT_EQ(mine.back().reason, USN_REASON_RENAME_NEW_NAME | USN_REASON_CLOSE);
    // USNs rise record by record.
    for (size_t i = 1; i < records.size(); ++i) EXPECT_GT(records[i].usn, records[i - 1].usn);
}

// NtCreateFile by id on a volume handle, then the name query.
NTSTATUS pathById(HANDLE volume, uint64_t id, std::u16string& path, ULONG bufferSize = 528,
                  ULONG* reportedLength = nullptr, ULONG options = FILE_OPEN_BY_FILE_ID) {
    // The name is the id itself: Buffer points at the parameter, which lives until the return, and
    // both lengths are 8 because they count bytes, not characters.
    UNICODE_STRING name;
    name.Length = 8;
    name.MaximumLength = 8;
    name.Buffer = reinterpret_cast<char16_t*>(&id);
    OBJECT_ATTRIBUTES attributes{sizeof(OBJECT_ATTRIBUTES), volume,  &name,
                                 OBJ_CASE_INSENSITIVE,      nullptr, nullptr};
    IO_STATUS_BLOCK io;
    HANDLE file = nullptr;
    NTSTATUS status = NtCreateFile(&file, FILE_GENERIC_READ, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_OPEN, options, nullptr, 0);
    if (status != STATUS_SUCCESS) return status;
    std::vector<uint8_t> buffer(bufferSize);
    status = NtQueryInformationFile(file, &io, buffer.data(), bufferSize, FileNameInformation);
    FILE_NAME_INFORMATION info;
    std::memcpy(&info.FileNameLength, buffer.data(), sizeof(ULONG));
    // Handed out whatever the status of the query is, because a caller with too small a buffer
    // needs the length to try again.
    if (reportedLength != nullptr) *reportedLength = info.FileNameLength;
    if (status == STATUS_SUCCESS) {
        // The name follows the four bytes of its length and has no terminator to rely on. The
        // length counts bytes: \papers is 7 units, so FileNameLength is 14 and Information 18.
        path.assign(reinterpret_cast<const char16_t*>(buffer.data() + sizeof(ULONG)),
                    info.FileNameLength / 2);
        EXPECT_EQ(io.Information, sizeof(ULONG) + info.FileNameLength);
    }
    CloseHandle(file);
    return status;
}

TEST_F(RecorderTest, PathsByIdFollowTheTree) {
    testkit::TempDrives drives("C");
    const std::string c = drives.root('C');
    makeFolder(c + "/docs");
    journaltest::writeBytes(c + "/docs/plan.txt", 3);
    journaltest::writeBytes(c + "/gone.txt", 3);
    // The name takes 13 bytes in UTF-8 and 9 units in UTF-16, so a length counted in the wrong
    // unit would show.
    const std::string unicode = "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC.txt";  // "été €.txt"
    journaltest::writeBytes(c + "/docs/" + unicode, 1);
    Volume v;
    ASSERT_TRUE(v.ok());
    // The ids are kept from before the changes. plan.txt itself is not touched, yet its path has
    // to change because the folder above it gets a new name; a full path stored for the file would
    // go stale.
    const uint64_t plan = idOf(c + "/docs/plan.txt");
    const uint64_t gone = idOf(c + "/gone.txt");
    const uint64_t docs = idOf(c + "/docs");
    ASSERT_EQ(unlink((c + "/gone.txt").c_str()), 0);
    ASSERT_EQ(rename((c + "/docs").c_str(), (c + "/papers").c_str()), 0);
    struct Case {
        uint64_t id;
        NTSTATUS status;
        std::u16string path;
    } cases[] = {
        {plan, STATUS_SUCCESS, u"\\papers\\plan.txt"},
        {docs, STATUS_SUCCESS, u"\\papers"},
        {0x0005000000000005ull, STATUS_SUCCESS, u"\\"},
        {idOf(c + "/papers/" + unicode), STATUS_SUCCESS, u"\\papers\\" + zplat::utf8ToUtf16(unicode)},
        {gone, STATUS_INVALID_PARAMETER, u""},
        {0x00FF00000000FFFFull, STATUS_INVALID_PARAMETER, u""},
    };
    for (const Case& k : cases) {
        // Declared inside the loop because a failing open leaves it alone: for the two ids that
        // lead nowhere the expected path is empty.
        std::u16string path;
        EXPECT_EQ(pathById(v.handle(), k.id, path), k.status) << std::hex << k.id;
        EXPECT_EQ(path, k.path) << std::hex << k.id;
    }
    std::u16string path;
    EXPECT_EQ(pathById(v.handle(), plan, path, 528, nullptr, FILE_OPEN_BY_FILE_ID | FILE_DIRECTORY_FILE),
              STATUS_NOT_A_DIRECTORY);
    EXPECT_EQ(pathById(v.handle(), docs, path, 528, nullptr, FILE_OPEN_BY_FILE_ID | FILE_NON_DIRECTORY_FILE),
              STATUS_FILE_IS_A_DIRECTORY);
    // Without the by-id option the eight bytes would have to be read as a name, which is not
    // supported and is told apart from a bad argument.
    EXPECT_EQ(pathById(v.handle(), plan, path, 528, nullptr, 0), STATUS_NOT_IMPLEMENTED);
}

TEST_F(RecorderTest, LongNamesReportTheLengthTheyNeed) {
    testkit::TempDrives drives("C");
    const std::string c = drives.root('C');
    // Three folders of 100 units: a path of more than 300 units.
    std::string path = c;
    std::u16string expected;
    for (int i = 0; i < 3; ++i) {
        const std::string part(100, static_cast<char>('a' + i));
        path += "/" + part;
        expected += u"\\" + zplat::utf8ToUtf16(part);
        makeFolder(path);
    }
    path += "/leaf.txt";
    expected += u"\\leaf.txt";
    journaltest::writeBytes(path, 1);
    Volume v;
    ASSERT_TRUE(v.ok());
    std::u16string got;
    ULONG length = 0;
    // The path has 3 times 101 units plus 9 for \leaf.txt, which makes 312 units or 624 bytes. The
    // 528-byte buffer leaves 524 after the length, so the call overflows and reports the full 624
    // rather than the part that fits.
    EXPECT_EQ(pathById(v.handle(), idOf(path), got, 528, &length), STATUS_BUFFER_OVERFLOW);
    EXPECT_EQ(length, expected.size() * 2);
    // The reported length does not include the four bytes that hold it; with them added, 628 bytes
    // are an exact fit.
    EXPECT_EQ(pathById(v.handle(), idOf(path), got, sizeof(ULONG) + length), STATUS_SUCCESS);
    EXPECT_EQ(got, expected);
    // Too small for even the length.
    EXPECT_EQ(pathById(v.handle(), idOf(path), got, 2), STATUS_INFO_LENGTH_MISMATCH);
}

TEST_F(RecorderTest, NativeCallsCheckTheirArguments) {
    testkit::TempDrives drives("C");
    const std::string c = drives.root('C');
    journaltest::writeBytes(c + "/a.txt", 1);
    Volume v;
    uint64_t id = idOf(c + "/a.txt");
    UNICODE_STRING name{8, 8, reinterpret_cast<char16_t*>(&id)};
    IO_STATUS_BLOCK io;
    HANDLE file = nullptr;
    // The first three opens are each wrong in one place, so the status can be put down to it: here
    // a length that is not the size of the structure, then a missing volume, then a disposition
    // that would create what the id says exists.
    OBJECT_ATTRIBUTES shortAttributes{24, v.handle(), &name, 0, nullptr, nullptr};
    EXPECT_EQ(NtCreateFile(&file, FILE_GENERIC_READ, &shortAttributes, &io, nullptr, 0, 3, FILE_OPEN,
                           FILE_OPEN_BY_FILE_ID, nullptr, 0),
              STATUS_INVALID_PARAMETER);
    OBJECT_ATTRIBUTES noVolume{sizeof(OBJECT_ATTRIBUTES), nullptr, &name, 0, nullptr, nullptr};
    EXPECT_EQ(NtCreateFile(&file, FILE_GENERIC_READ, &noVolume, &io, nullptr, 0, 3, FILE_OPEN,
                           FILE_OPEN_BY_FILE_ID, nullptr, 0),
              STATUS_INVALID_HANDLE);
    OBJECT_ATTRIBUTES good{sizeof(OBJECT_ATTRIBUTES), v.handle(), &name, 0, nullptr, nullptr};
    EXPECT_EQ(NtCreateFile(&file, FILE_GENERIC_READ, &good, &io, nullptr, 0, 3, 2 /* FILE_CREATE */,
                           FILE_OPEN_BY_FILE_ID, nullptr, 0),
              STATUS_INVALID_PARAMETER);
    // A handle of the file calls answers its name too.
    const std::wstring windowsPath = zplat::linuxToWindowsPath(c + "/a.txt");
    HANDLE plain = CreateFileW(windowsPath.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(plain, INVALID_HANDLE_VALUE);
    uint8_t buffer[64];
    EXPECT_EQ(NtQueryInformationFile(plain, &io, buffer, sizeof(buffer), FileNameInformation),
              STATUS_SUCCESS);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(buffer + 4), 6), u"\\a.txt");
    EXPECT_EQ(
        NtQueryInformationFile(plain, &io, buffer, sizeof(buffer), static_cast<FILE_INFORMATION_CLASS>(5)),
        STATUS_INVALID_INFO_CLASS);
    CloseHandle(plain);
    // The closed handle is used on purpose. Nothing may be opened between the close and this
    // query, as a new handle could get the same value.
    EXPECT_EQ(NtQueryInformationFile(plain, &io, buffer, sizeof(buffer), FileNameInformation),
              STATUS_INVALID_HANDLE);
}

TEST_F(RecorderTest, CatchUpWalkRecordsWhatChangedWhileNothingRecorded) {
    testkit::TempDrives drives("C");
    const std::string c = drives.root('C');
    makeFolder(c + "/d");
    journaltest::writeBytes(c + "/keep.txt", 10);
    journaltest::writeBytes(c + "/shrink.txt", 100);
    journaltest::writeBytes(c + "/grow.txt", 10);
    journaltest::writeBytes(c + "/old.txt", 1);
    journaltest::writeBytes(c + "/drop.txt", 1);
    journaltest::writeBytes(c + "/locked.txt", 1);
    USN start;
    uint64_t journalId;
    {
        Volume v;
        ASSERT_EQ(v.create(), ERROR_SUCCESS);
        const USN_JOURNAL_DATA_V0 data = v.journal();
        start = data.NextUsn;
        journalId = data.UsnJournalID;
    }
    // Nothing holds the volume open now: nothing records.
    const uint64_t drop = idOf(c + "/drop.txt");
    ASSERT_EQ(unlink((c + "/drop.txt").c_str()), 0);
    ASSERT_EQ(rename((c + "/old.txt").c_str(), (c + "/d/new.txt").c_str()), 0);
    ASSERT_EQ(truncate((c + "/shrink.txt").c_str(), 5), 0);
    // No event tells what happened here; what remains to be seen is the difference in size, 10 to
    // 50 for this file and 100 to 5 for shrink.txt.
    journaltest::writeBytes(c + "/grow.txt", 50);
    journaltest::writeBytes(c + "/d/made.txt", 4);
    // Taking the write bit away also makes the file read-only, so rights and basic info are both
    // expected to change.
    ASSERT_EQ(chmod((c + "/locked.txt").c_str(), 0400), 0);
    Volume v;
    std::vector<zplat::UsnRecordFields> records;
    USN_JOURNAL_DATA_V0 data{};
    // create is not called again: opening and reading must be enough to bring the journal up to
    // date.
    ASSERT_EQ(v.readFrom(start, records, &data), ERROR_SUCCESS);
    EXPECT_EQ(data.UsnJournalID, journalId);  // the index could be trusted: the journal goes on
    struct Expect {
        uint64_t id;
        DWORD reasons;
        const char* name;
    } expects[] = {
        {drop, USN_REASON_FILE_DELETE, "drop.txt"},
        {idOf(c + "/d/new.txt"), USN_REASON_RENAME_NEW_NAME, "new.txt"},
        {idOf(c + "/shrink.txt"), USN_REASON_DATA_TRUNCATION, "shrink.txt"},
        {idOf(c + "/grow.txt"), USN_REASON_DATA_EXTEND, "grow.txt"},
        {idOf(c + "/d/made.txt"), USN_REASON_FILE_CREATE, "made.txt"},
        {idOf(c + "/locked.txt"), USN_REASON_SECURITY_CHANGE | USN_REASON_BASIC_INFO_CHANGE, "locked.txt"},
    };
    for (const Expect& e : expects) {
        const auto mine = journaltest::recordsOf(records, e.id);
        ASSERT_FALSE(mine.empty()) << e.name;
        EXPECT_EQ(journaltest::reasonsOf(records, e.id) & e.reasons, e.reasons) << e.name;
        EXPECT_EQ(journaltest::name8(mine.back()), e.name);
        EXPECT_NE(mine.back().reason & USN_REASON_CLOSE, 0u) << e.name;
    }
    // The walk meets unchanged files too, and must not record them.
    EXPECT_TRUE(journaltest::recordsOf(records, idOf(c + "/keep.txt")).empty());
}

// The state folder of drive C of the current map.
std::string stateFolderOfC(const std::string& stateRoot) {
    DWORD serial = 0;
    // Just the serial number is wanted, so the other outputs are null. It gives the folder name: a
    // serial of 0x1A2B becomes C-00001A2B, padded to eight digits.
    GetVolumeInformationW(L"C:\\", nullptr, 0, &serial, nullptr, nullptr, nullptr, 0);
    char name[16];
    std::snprintf(name, sizeof(name), "C-%08X", serial);
    return stateRoot + "/" + name;
}

TEST_F(RecorderTest, TornRecordIsCutAtTheNextOpen) {
    testkit::TempDrives drives("C");
    const std::string c = drives.root('C');
    USN next;
    uint64_t journalId;
    {
        Volume v;
        ASSERT_EQ(v.create(), ERROR_SUCCESS);
        journaltest::writeBytes(c + "/a.txt", 3);
        const USN_JOURNAL_DATA_V0 data = v.journal();
        next = data.NextUsn;
        journalId = data.UsnJournalID;
    }
    // A writer killed in the middle of a record: a whole record not yet published, then half of one.
    char dataName[64];
    std::snprintf(dataName, sizeof(dataName), "/journal-%016llx.data",
                  static_cast<unsigned long long>(journalId));
    const std::string dataPath = stateFolderOfC(state.path()) + dataName;
    zplat::UsnRecordFields whole;
    whole.fileId = 77;
    whole.parentId = 0x0005000000000005ull;
    // The USN has to fit the place in the file: the whole record goes at the old end, and the torn
    // one follows by its length in bytes. With next at 400 and a whole record of 80 bytes,
    // torn.usn would be 480.
    whole.usn = next;
    whole.reason = USN_REASON_FILE_CREATE;
    whole.name = u"whole.txt";
    std::vector<uint8_t> bytes = zplat::usnRecordV2(whole);
    zplat::UsnRecordFields torn = whole;
    torn.usn = next + static_cast<USN>(bytes.size());
    torn.name = u"torn.txt";
    std::vector<uint8_t> tornBytes = zplat::usnRecordV2(torn);
    // The 30 bytes stop short of the file name, inside the fixed part of the record.
    bytes.insert(bytes.end(), tornBytes.begin(), tornBytes.begin() + 30);
    // Without O_CREAT a wrong path fails here instead of leaving a stray file that nobody reads.
    // Appending puts the bytes right behind the last record.
    int fd = open(dataPath.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0) << dataPath;
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);

    Volume v;
    std::vector<zplat::UsnRecordFields> records;
    USN_JOURNAL_DATA_V0 data{};
    ASSERT_EQ(v.readFrom(0, records, &data), ERROR_SUCCESS);
    // Cutting off the torn end is a repair, not a loss: the journal keeps its id, and the complete
    // record before the tear is taken in.
    EXPECT_EQ(data.UsnJournalID, journalId);
    ASSERT_FALSE(records.empty());
    bool sawWhole = false;
    for (const auto& r : records) {
        EXPECT_NE(journaltest::name8(r), "torn.txt");
        if (journaltest::name8(r) == "whole.txt") sawWhole = true;
    }
    EXPECT_TRUE(sawWhole);
    struct stat st;
    ASSERT_EQ(stat(dataPath.c_str(), &st), 0);
    // Whole records take multiples of 8 bytes; the 30 bytes left in place would give a remainder
    // of 6.
    EXPECT_EQ(st.st_size % 8, 0);
}

TEST_F(RecorderTest, IndexThatCannotBeTrustedEndsTheJournal) {
    testkit::TempDrives drives("C");
    const std::string c = drives.root('C');
    USN_JOURNAL_DATA_V0 before;
    {
        Volume v;
        ASSERT_EQ(v.create(), ERROR_SUCCESS);
        journaltest::writeBytes(c + "/a.txt", 3);
        before = v.journal();
    }
    const std::string index = stateFolderOfC(state.path()) + "/index.db";
    ASSERT_TRUE(testkit::writeFile(index, "this is not a database of ours, nor of anybody"));
    // SQLite keeps recent changes to index.db in these side files. They belong to the old content,
    // so they go with it; they may not exist, which is why the results of unlink are not looked
    // at.
    unlink((index + "-wal").c_str());
    unlink((index + "-shm").c_str());
    Volume v;
    const USN_JOURNAL_DATA_V0 after = v.journal();
    EXPECT_NE(after.UsnJournalID, before.UsnJournalID);
    // The USNs do not start over. The gap above the old end is what turns a saved position into an
    // error instead of a silent read from the wrong place.
    EXPECT_GT(after.FirstUsn, before.NextUsn);
    std::vector<zplat::UsnRecordFields> records;
    USN next = 0;
    EXPECT_EQ(v.readOnce(before.NextUsn, after.UsnJournalID, records, next),
              static_cast<DWORD>(ERROR_JOURNAL_ENTRY_DELETED));
    // The rebuilt index names paths again, and later changes are recorded.
    std::u16string path;
    // a.txt was made before the index was lost, so its path has to come from a new walk of the
    // drive.
    EXPECT_EQ(pathById(v.handle(), idOf(c + "/a.txt"), path), STATUS_SUCCESS);
    EXPECT_EQ(path, u"\\a.txt");
    journaltest::writeBytes(c + "/b.txt", 3);
    ASSERT_EQ(v.readFrom(after.NextUsn, records), ERROR_SUCCESS);
    EXPECT_NE(journaltest::reasonsOf(records, idOf(c + "/b.txt")) & USN_REASON_FILE_CREATE, 0u);
}

}  // namespace
