/*
 * Checks the zip functions on real files: archives are made through Windows-style paths and read
 * back with minizip, so that the writer is judged by another reader. The fixture maps drive C: to
 * a temporary folder, which lets a test name a file both as C:\\name for the code and as
 * onDisk(name) for its own checks. The first group covers single archives: content, names, flags,
 * times, attributes, modes and failures. The second group lays out plain backups and older
 * archives, calls zipRolledLogs and looks at which file ended up under which number.
 */
#include <gtest/gtest.h>
#include <minizip/unzip.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/foundation/ZipUtility.h"
#include "platform/clock/Clock.h"
#include "platform/fs/FileSystem.h"
#include "tools/testkit/TempDir.h"

namespace {

// One archive entry as read back: its stored name, its unpacked data and the header fields that
// the tests compare.
struct Entry {
    std::string name;
    std::string data;
    unz_file_info64 info;
};

// Reads a whole archive with minizip's own reader; false when it does not open or an entry fails.
bool readArchive(const std::string& linuxPath, std::vector<Entry>& entries) {
    unzFile zip = unzOpen64(linuxPath.c_str());
    if (!zip) return false;
    bool ok = true;
    for (int at = unzGoToFirstFile(zip); at == UNZ_OK; at = unzGoToNextFile(zip)) {
        Entry entry;
        char name[1024];
        if (unzGetCurrentFileInfo64(zip, &entry.info, name, sizeof(name), nullptr, 0, nullptr, 0) != UNZ_OK ||
            unzOpenCurrentFile(zip) != UNZ_OK) {
            // Without an open entry there is nothing to read, so the walk stops here and the
            // archive counts as unreadable.
            ok = false;
            break;
        }
        entry.name = name;
        char buffer[4096];
        int got;
        while ((got = unzReadCurrentFile(zip, buffer, sizeof(buffer))) > 0) entry.data.append(buffer, got);
        // A bad checksum shows here.
        if (got < 0 || unzCloseCurrentFile(zip) != UNZ_OK) ok = false;
        // Kept even when its data failed, so callers must look at the return value before they use
        // the entries.
        entries.push_back(entry);
    }
    unzClose(zip);
    return ok;
}

std::vector<std::string> names(const std::vector<Entry>& entries) {
    std::vector<std::string> result;
    for (const auto& e : entries) result.push_back(e.name);
    return result;
}

// Drive C: is a fresh folder.
class ZipFixture : public ::testing::Test {
protected:
    ZipFixture() : drives("ZIVRA_DRIVES", "C=" + dir.path()) {}
    std::string onDisk(const std::string& relative) const { return dir.sub(relative); }

    // Declared before drives because the drive mapping is built from dir.path().
    testkit::TempDir dir;
    testkit::ScopedEnv drives;
};

TEST_F(ZipFixture, FileArchiveHoldsOneDeflatedEntryWithTimeAndAttributes) {
    std::string content;
    // Numbered lines repeat a lot, so deflate has to make them smaller, which the size check below
    // relies on.
    for (int i = 0; i < 2000; ++i) content += "line " + std::to_string(i) + "\n";
    ASSERT_TRUE(testkit::writeFile(onDisk("a.log.1"), content));
    ASSERT_EQ(1, createZipArchive("C:\\a.log.1", "C:\\a.zip", false));

    std::vector<Entry> entries;
    ASSERT_TRUE(readArchive(onDisk("a.zip"), entries));
    ASSERT_EQ(1u, entries.size());
    const Entry& e = entries[0];
    // The entry carries the bare file name, without drive or folder.
    EXPECT_EQ("a.log.1", e.name);
    EXPECT_EQ(content, e.data);
    EXPECT_EQ(static_cast<uLong>(Z_DEFLATED), e.info.compression_method);
    // Bits 1 and 2 of the flags tell the deflate level; level 9 is "maximum" (bit 1).
    EXPECT_EQ(2u, e.info.flag & 6u);
    // Bit 11, value 2048, marks a name as UTF-8. It stays clear because the last argument was
    // false.
    EXPECT_EQ(0u, e.info.flag & 2048u);
    // The external attributes hold the Windows attributes of the source unchanged.
    EXPECT_EQ(static_cast<uLong>(GetFileAttributesA("C:\\a.log.1")), e.info.external_fa);
    EXPECT_LT(e.info.compressed_size, e.info.uncompressed_size);

    // The entry's DOS time is the file's last-write time in local time.
    HANDLE file =
        CreateFileA("C:\\a.log.1", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    FILETIME written, local;
    WORD date = 0, time = 0;
    ASSERT_TRUE(GetFileTime(file, nullptr, nullptr, &written));
    CloseHandle(file);
    ASSERT_TRUE(FileTimeToLocalFileTime(&written, &local));
    ASSERT_TRUE(FileTimeToDosDateTime(&local, &date, &time));
    // The zip field packs the DOS date into the upper 16 bits and the time into the lower: date
    // 0x5821 and time 0x6000 give 0x58216000.
    EXPECT_EQ((static_cast<uLong>(date) << 16) | time, e.info.dosDate);
}

TEST_F(ZipFixture, NameFlagFollowsTheUtf8Choice) {
    ASSERT_TRUE(testkit::writeFile(onDisk("d\xc3\xa9j\xc3\xa0.txt"), "x"));
    // Both rounds write to the same archive. One entry after the second round shows that an
    // existing archive is replaced, not added to. The name bytes are the same either way and only
    // the flag differs.
    for (bool utf8 : {false, true}) {
        ASSERT_EQ(1, createZipArchive("C:\\d\xc3\xa9j\xc3\xa0.txt", "C:\\n.zip", utf8));
        std::vector<Entry> entries;
        ASSERT_TRUE(readArchive(onDisk("n.zip"), entries));
        ASSERT_EQ(1u, entries.size());
        EXPECT_EQ("d\xc3\xa9j\xc3\xa0.txt", entries[0].name);
        EXPECT_EQ(utf8 ? 2048u : 0u, entries[0].info.flag & 2048u) << utf8;
    }
}

TEST_F(ZipFixture, FolderArchiveHoldsTheTreeWithFolderEntries) {
    std::filesystem::create_directories(onDisk("tree/sub/deeper"));
    std::filesystem::create_directories(onDisk("tree/empty"));
    ASSERT_TRUE(testkit::writeFile(onDisk("tree/top.txt"), "top"));
    ASSERT_TRUE(testkit::writeFile(onDisk("tree/sub/inner.txt"), "inner"));
    ASSERT_TRUE(testkit::writeFile(onDisk("tree/sub/deeper/zero.txt"), ""));
    ASSERT_EQ(1, createZipArchive("C:\\tree", "C:\\tree.zip", false));

    std::vector<Entry> entries;
    ASSERT_TRUE(readArchive(onDisk("tree.zip"), entries));
    std::vector<std::string> got = names(entries);
    // The order in which a folder lists its content is not fixed, so the names are sorted before
    // comparing. Only the place of the top folder is checked, on the unsorted entries.
    std::sort(got.begin(), got.end());
    EXPECT_EQ((std::vector<std::string>{"tree/", "tree/empty/", "tree/sub/", "tree/sub/deeper/",
                                        "tree/sub/deeper/zero.txt", "tree/sub/inner.txt", "tree/top.txt"}),
              got);
    // The folder's own entry comes ahead of everything in it.
    EXPECT_EQ("tree/", entries[0].name);
    for (const auto& e : entries) {
        if (e.name == "tree/sub/inner.txt") {
            EXPECT_EQ("inner", e.data);
        }
        // Folder entries and the empty file carry no data, yet each must have an entry of its own.
        if (e.name.back() == '/' || e.name == "tree/sub/deeper/zero.txt") {
            EXPECT_EQ(0u, e.info.uncompressed_size) << e.name;
        }
        if (e.name.back() == '/') {
            EXPECT_NE(0u, e.info.external_fa & FILE_ATTRIBUTE_DIRECTORY) << e.name;
        }
    }
}

TEST_F(ZipFixture, EmptyFolderGivesItsOwnEntryOnly) {
    std::filesystem::create_directories(onDisk("lonely"));
    ASSERT_EQ(1, createZipArchive("C:\\lonely", "C:\\lonely.zip", false));
    std::vector<Entry> entries;
    ASSERT_TRUE(readArchive(onDisk("lonely.zip"), entries));
    // The trailing slash is what marks the entry as a folder, and without this entry an empty
    // folder would leave an archive with nothing in it.
    EXPECT_EQ((std::vector<std::string>{"lonely/"}), names(entries));
}

// An archive holds log lines: it is the owner's alone whatever the umask, and a link planted in its
// place is not written through.
TEST_F(ZipFixture, ArchivesAreTheOwnersAloneAndLinksAreRefused) {
    namespace fs = std::filesystem;
    ASSERT_TRUE(testkit::writeFile(onDisk("a.log.1"), "line\n"));
    ASSERT_TRUE(testkit::writeFile(onDisk("target.txt"), "kept"));
    fs::create_symlink(onDisk("target.txt"), onDisk("planted.zip"));
    // An empty umask masks nothing off, so the 0600 below must come from the code that creates the
    // archive.
    const mode_t saved = umask(0);
    // EXPECT rather than ASSERT, so that a failure here still reaches the line that restores the
    // umask.
    EXPECT_EQ(1, createZipArchive("C:\\a.log.1", "C:\\private.zip", false));
    EXPECT_EQ(0, createZipArchive("C:\\a.log.1", "C:\\planted.zip", false));
    umask(saved);
    EXPECT_EQ(fs::status(onDisk("private.zip")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(testkit::readFile(onDisk("target.txt")), "kept");
}

TEST_F(ZipFixture, FailuresGiveZero) {
    std::filesystem::create_directories(onDisk("folder.zip"));
    ASSERT_TRUE(testkit::writeFile(onDisk("present.txt"), "p"));
    struct Case {
        const char* name;
        std::string source;
        std::string archive;
    };
    // Three places to fail: the source cannot be opened, the target name is taken by a folder, and
    // drive Q: is not mapped because the fixture defines only C:.
    const std::vector<Case> cases = {
        {"MissingSource", "C:\\absent.txt", "C:\\out.zip"},
        {"ArchiveIsAFolder", "C:\\present.txt", "C:\\folder.zip"},
        {"ArchiveOnMissingDrive", "C:\\present.txt", "Q:\\out.zip"},
    };
    for (const auto& c : cases) EXPECT_EQ(0, createZipArchive(c.source, c.archive, false)) << c.name;
}

TEST_F(ZipFixture, FileShorterThanItsSizeFailsInsteadOfWaiting) {
    // Kernel attribute files report a size of a page and hold far less.
    const std::string sample = "/sys/kernel/mm/transparent_hugepage/enabled";
    std::error_code ec;
    // When the size cannot be read, file_size returns the largest possible value. The comparison
    // is then false and ec decides, so a system without this file also skips the test.
    if (std::filesystem::file_size(sample, ec) <= testkit::readFile(sample).size() || ec) {
        GTEST_SKIP() << "no file here whose size exceeds its content";
    }
    // The new value replaces the whole mapping, so C: has to be named again next to S:.
    testkit::ScopedEnv mapped("ZIVRA_DRIVES", "C=" + dir.path() + ";S=/sys");
    // A copy loop that counts down the reported size would never get the missing bytes, so an
    // early end of the file must end the call with 0.
    EXPECT_EQ(0, createZipArchive("S:\\kernel\\mm\\transparent_hugepage\\enabled", "C:\\short.zip", false));
}

TEST_F(ZipFixture, FileExistsFollowsThePath) {
    ASSERT_TRUE(testkit::writeFile(onDisk("here.txt"), "h"));
    EXPECT_TRUE(fileExists("C:\\here.txt"));
    // A folder counts as existing too, here the root of the drive, while an empty path does not.
    EXPECT_TRUE(fileExists("C:\\"));
    EXPECT_FALSE(fileExists("C:\\gone.txt"));
    EXPECT_FALSE(fileExists(""));
}

// ---- zipping the plain backups of a rolled log ----

class RolledLogs : public ZipFixture {
protected:
    // An ASSERT leaves only this helper, not the calling test, which goes on and fails at its own
    // checks.
    void backup(const std::string& name, const std::string& content) {
        ASSERT_TRUE(testkit::writeFile(onDisk(name), content));
    }
    std::string archived(const std::string& name) {
        std::vector<Entry> entries;
        // More than one entry is as wrong as a broken archive, since each archive stands for
        // exactly one backup.
        if (!readArchive(onDisk(name), entries) || entries.size() != 1) return "<unreadable>";
        return entries[0].data;
    }
    bool exists(const std::string& name) { return std::filesystem::exists(onDisk(name)); }
};

TEST_F(RolledLogs, OldestBackupBecomesTheHighestArchive) {
    backup("a.log.2", "older");
    backup("a.log.1", "newer");
    backup("a.log.1.zip", "not yet a zip");  // moved up, not read
    // The arguments are the number of archives, the width of the number and the log path. Backup 2
    // goes first: the old archive moves to 2 and "older" becomes 1. Then backup 1 follows: the
    // archives move to 3 and 2, and "newer" becomes 1. Starting with backup 1 would turn the order
    // of the log round.
    zipRolledLogs(3, 1, "C:\\a.log");
    EXPECT_EQ("newer", archived("a.log.1.zip"));
    EXPECT_EQ("older", archived("a.log.2.zip"));
    EXPECT_EQ("not yet a zip", testkit::readFile(onDisk("a.log.3.zip")));
    EXPECT_FALSE(exists("a.log.1"));
    EXPECT_FALSE(exists("a.log.2"));
    EXPECT_FALSE(exists("a.log.zip.tmp"));
}

TEST_F(RolledLogs, NumbersCarryTheIndexWidth) {
    backup("a.log.01", "one");
    // With width 2, number 1 is written 01, both in the backup that is looked for and in the
    // archive that is made.
    zipRolledLogs(12, 2, "C:\\a.log");
    EXPECT_EQ("one", archived("a.log.01.zip"));
    EXPECT_FALSE(exists("a.log.01"));
}

TEST_F(RolledLogs, OldestArchiveGoesWhenTheSeriesIsFull) {
    // Three rounds fill the places 1 to 3. The fourth pushes "roll 1" out, and nothing may appear
    // under number 4.
    for (int i = 1; i <= 3; ++i) {
        backup("a.log.1", "roll " + std::to_string(i));
        zipRolledLogs(3, 1, "C:\\a.log");
    }
    backup("a.log.1", "roll 4");
    zipRolledLogs(3, 1, "C:\\a.log");
    EXPECT_EQ("roll 4", archived("a.log.1.zip"));
    EXPECT_EQ("roll 3", archived("a.log.2.zip"));
    EXPECT_EQ("roll 2", archived("a.log.3.zip"));
    EXPECT_FALSE(exists("a.log.4.zip"));
}

TEST_F(RolledLogs, BackupStaysWhenItsArchiveCannotBeWritten) {
    backup("a.log.1", "keep me");
    backup("a.log.1.zip", "earlier archive");
    // A folder where the work file belongs: the archive cannot be created.
    std::filesystem::create_directories(onDisk("a.log.zip.tmp"));
    zipRolledLogs(3, 1, "C:\\a.log");
    EXPECT_EQ("keep me", testkit::readFile(onDisk("a.log.1")));
    // The archives have already moved up when the new one fails, so place 1 stays empty. The
    // earlier archive is safe in place 2, and the plain backup, the only copy of its lines, must
    // not be deleted.
    EXPECT_FALSE(exists("a.log.1.zip"));
    EXPECT_EQ("earlier archive", testkit::readFile(onDisk("a.log.2.zip")));
}

TEST_F(RolledLogs, BackupStaysWhenTheArchiveCannotTakeItsPlace) {
    backup("a.log.1", "keep me too");
    // With one archive only, a folder named like archive 1 can neither be removed nor replaced.
    std::filesystem::create_directories(onDisk("a.log.1.zip"));
    // Here the archive can be written to its work file, and the failure comes only when it has to
    // take its final name. The backup may go only after that step has worked.
    zipRolledLogs(1, 1, "C:\\a.log");
    EXPECT_EQ("keep me too", testkit::readFile(onDisk("a.log.1")));
    EXPECT_TRUE(std::filesystem::is_directory(onDisk("a.log.1.zip")));
}

// Archives move up only to make room for a new one. Without a plain backup, or with a limit of 0,
// they must stay where they are, or each call would push the oldest one out.
TEST_F(RolledLogs, NoBackupsMeansNoChange) {
    backup("a.log.1.zip", "z");
    zipRolledLogs(3, 1, "C:\\a.log");
    zipRolledLogs(0, 1, "C:\\a.log");
    EXPECT_EQ("z", testkit::readFile(onDisk("a.log.1.zip")));
    EXPECT_FALSE(exists("a.log.2.zip"));
}

}  // namespace
