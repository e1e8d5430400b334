// The table manager: the four databases of a user, item tables opened, cached and removed by group
// id, group ids that name no file, and the flush thread on the platform's wait clock.
#include <gtest/gtest.h>

#include <dirent.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "common/foundation/Utility.h"
#include "common/transfer_tables/TransTableMgr.h"
#include "common/transfer_tables/tests/TransTablesTestSupport.h"
#include "platform/clock/Clock.h"
#include "tools/testkit/LogCapture.h"
#include "tools/testkit/SqliteProbe.h"
#include "tools/testkit/TempDir.h"

using tabletest::group;

namespace {

class TableMgrTest : public ::testing::Test {
protected:
    void SetUp() override { mgr_.reset(new TransTableMgr(nullptr, drive_.folder())); }

    // Every file of the folder, but the write-ahead log and its index of a database that is
    // listed too: SQLite makes and deletes them with the database's connections. The companions
    // of a database that is gone stay listed.
    std::set<std::string> filesIn(const std::wstring& folder) {
        std::set<std::string> names = allFilesIn(folder);
        for (auto name = names.begin(); name != names.end();) {
            // Both suffixes are four characters long, so root_table.db-wal splits into
            // root_table.db and -wal. Names of four characters or fewer get empty parts and are
            // kept.
            const std::string base = name->size() > 4 ? name->substr(0, name->size() - 4) : std::string();
            const std::string suffix = name->size() > 4 ? name->substr(name->size() - 4) : std::string();
            if ((suffix == "-wal" || suffix == "-shm") && names.count(base))
                name = names.erase(name);
            else
                ++name;
        }
        return names;
    }
    // The unfiltered listing, for tests that must see the log and index files as well.
    std::set<std::string> allFilesIn(const std::wstring& folder) {
        std::set<std::string> names;
        DIR* dir = opendir(drive_.linux(folder).c_str());
        // A folder that does not exist gives an empty set, so a check for no files also passes
        // when the folder was never made.
        if (!dir) return names;
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') names.insert(entry->d_name);
        closedir(dir);
        return names;
    }
    std::wstring details() const { return drive_.file(L"details"); }

    // Members are destroyed in reverse order, so the manager below ends its thread and closes its
    // databases before the drive goes away. Keep this order.
    tabletest::TablesDrive drive_;
    std::unique_ptr<TransTableMgr> mgr_;
};

TEST_F(TableMgrTest, MakesTheFolderAndTheFourDatabases) {
    EXPECT_EQ(filesIn(drive_.folder()),
              (std::set<std::string>{"backup_root_table.db", "complete_table.db", "data_table.db", "root_table.db"}));
    ASSERT_NE(mgr_->getRootTable(1), nullptr);
    ASSERT_NE(mgr_->getRootTable(64), nullptr);
    EXPECT_NE(mgr_->getRootTable(64), mgr_->getRootTable(1));
    // 65 contains the bit of 64 but still selects the normal table, because the type is compared
    // as a whole value and not as a mask.
    EXPECT_EQ(mgr_->getRootTable(65), mgr_->getRootTable(1)) << "only type 64 itself is a backup";
    EXPECT_NE(mgr_->getDataTable(), nullptr);
    EXPECT_NE(mgr_->getCompleteTable(), nullptr);
}

TEST_F(TableMgrTest, GroupTableOfAGroupId) {
    ASSERT_EQ(0, mgr_->getRootTable(64)->addNode(group(L"backup", 64)));
    ASSERT_EQ(0, mgr_->getRootTable(1)->addNode(group(L"normal", 1)));
    EXPECT_EQ(mgr_->getRootTable(std::wstring(L"backup")), mgr_->getRootTable(64));
    EXPECT_EQ(mgr_->getRootTable(std::wstring(L"normal")), mgr_->getRootTable(1));
    // An id found in neither table falls back to the normal one, so a non-null result does not
    // prove that the group exists. Only an empty id gives null.
    EXPECT_EQ(mgr_->getRootTable(std::wstring(L"neither")), mgr_->getRootTable(1));
    EXPECT_EQ(mgr_->getRootTable(std::wstring()), nullptr);
}

TEST_F(TableMgrTest, ItemTablesAreCachedOnlyWhenAskedAndCarryTheirGroup) {
    // getDetailTable looks up the group's root record first, so the group has to be added before
    // its item table can be opened.
    ASSERT_EQ(0, mgr_->getRootTable(1)->addNode(group(L"g", 1)));
    auto first = mgr_->getDetailTable(L"g", false);
    auto second = mgr_->getDetailTable(L"g", false);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.get(), second.get());
    auto cached = mgr_->getDetailTable(L"g", true);
    EXPECT_EQ(mgr_->getDetailTable(L"g", true).get(), cached.get());
    EXPECT_EQ(mgr_->createDetailTable(L"g").get(), cached.get()) << "the cached table is handed out, shared";

    ASSERT_EQ(0, cached->addNode(tabletest::item(L"C:\\f", L"1")));
    TransDetailTable::Node read;
    ASSERT_EQ(0, cached->getNode(L"C:\\f", read));
    // The item was added without a root. The table attaches its own group's record when it reads
    // the item back.
    ASSERT_TRUE(read->root);
    EXPECT_EQ(read->root->groupId, L"g");

    testkit::LogCapture log;
    EXPECT_FALSE(mgr_->getDetailTable(L"unknown", true));
    EXPECT_NE(log.text().find("get root node of unknown failed."), std::string::npos);
    EXPECT_FALSE(mgr_->getDetailTable(L"", true));

    // A new table for a group that is not cached is the caller's and is not cached.
    auto made = mgr_->createDetailTable(L"fresh");
    ASSERT_TRUE(made);
    // The first table is still held here, so the second cannot reuse its address and the
    // comparison really tells two objects apart.
    EXPECT_NE(mgr_->createDetailTable(L"fresh").get(), made.get());
    EXPECT_TRUE(filesIn(details()).count("fresh.db"));
}

// The file is deleted only when nobody but the cache holds the table. Removal of a held table
// still returns 0 and drops it from the cache, so the return value does not tell whether the file
// is gone.
TEST_F(TableMgrTest, RemovingAHeldItemTableKeepsItsFile) {
    ASSERT_EQ(0, mgr_->getRootTable(1)->addNode(group(L"g", 1)));
    ASSERT_EQ(0, mgr_->getRootTable(1)->addNode(group(L"h", 1)));
    auto held = mgr_->getDetailTable(L"g", true);
    ASSERT_TRUE(mgr_->getDetailTable(L"h", true));
    ASSERT_EQ(0, mgr_->removeDetailTable(L"g"));
    EXPECT_TRUE(filesIn(details()).count("g.db"));
    // This opens a second table on the kept file and caches it. The returned pointer is dropped at
    // once, which leaves the cache as its only holder.
    EXPECT_NE(mgr_->getDetailTable(L"g", true).get(), held.get()) << "the cache forgot the held table";
    held.reset();
    // With the test's own reference gone, the same call now deletes the file as well.
    ASSERT_EQ(0, mgr_->removeDetailTable(L"g"));
    ASSERT_EQ(0, mgr_->removeDetailTable(L"h"));
    EXPECT_TRUE(filesIn(details()).empty());
    EXPECT_EQ(0, mgr_->removeDetailTable(L"never")) << "a group without a file";
}

TEST_F(TableMgrTest, RemovingAnItemTableDeletesItsLogAndJournalToo) {
    // A log or journal left beside a deleted database would be read as part of the next database
    // made under the same name.
    ASSERT_EQ(0, mgr_->getRootTable(1)->addNode(group(L"g", 1)));
    struct Case {
        const char* name;
        bool openTables;  // the cached table and a second connection on the same file are open
    };
    for (const Case& c : {Case{"left by a crash, no table open", false},
                          Case{"beside a second open connection", true}}) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<TransDetailTable> other;
        if (c.openTables) {
            // Opened before the cached one, so that it is a connection of its own.
            other = mgr_->getDetailTable(L"g", false);
            auto cached = mgr_->getDetailTable(L"g", true);
            ASSERT_TRUE(other && cached);
            ASSERT_NE(other.get(), cached.get());
            ASSERT_EQ(0, cached->addNode(tabletest::item(L"C:\\f", L"1")));
            TransDetailTable::Node read;
            // Reading through the second connection shows that it is live on the same database and
            // sees the row the cached table wrote.
            ASSERT_EQ(0, other->getNode(L"C:\\f", read));
            EXPECT_TRUE(allFilesIn(details()).count("g.db-wal")) << "the open connections keep a log";
        } else {
            // No table is open in this case, so the database and its companions are written by
            // hand. Nothing but the removal itself can clear them.
            std::filesystem::create_directories(drive_.linux(details()));
            ASSERT_TRUE(testkit::writeFile(drive_.linux(details()) + "/g.db", ""));
            for (const char* companion : {"g.db-wal", "g.db-shm", "g.db-journal"})
                ASSERT_TRUE(testkit::writeFile(drive_.linux(details()) + "/" + companion, "stale"));
        }
        // The cached pointer went out of scope with its block, so the cache alone holds that
        // table, while the other connection stays open during the removal.
        ASSERT_EQ(0, mgr_->removeDetailTable(L"g"));
        EXPECT_EQ(allFilesIn(details()), std::set<std::string>());
        // Closing the last connection is when SQLite finishes with its log, so the folder is
        // checked again afterwards. In the case without open tables the pointer is null and this
        // does nothing.
        other.reset();
        EXPECT_EQ(allFilesIn(details()), std::set<std::string>()) << "the last connection made no file again";
    }
}

// The groups are found by type in the root table that holds them: d1 shares a table with u1 and u2
// but has type 2, and b1 lives in the backup table. No returned item table is kept, since a held
// one would keep its file.
TEST_F(TableMgrTest, RemovesTheItemTablesOfAType) {
    for (const wchar_t* id : {L"u1", L"u2"}) ASSERT_EQ(0, mgr_->getRootTable(1)->addNode(group(id, 1)));
    ASSERT_EQ(0, mgr_->getRootTable(1)->addNode(group(L"d1", 2)));
    ASSERT_EQ(0, mgr_->getRootTable(64)->addNode(group(L"b1", 64)));
    for (const wchar_t* id : {L"u1", L"u2", L"d1", L"b1"}) ASSERT_TRUE(mgr_->getDetailTable(id, true));
    ASSERT_EQ(0, mgr_->removeDetailTables(1));
    EXPECT_EQ(filesIn(details()), (std::set<std::string>{"b1.db", "d1.db"}));
    ASSERT_EQ(0, mgr_->removeDetailTables(64));
    EXPECT_EQ(filesIn(details()), std::set<std::string>{"d1.db"});
    EXPECT_EQ(0, mgr_->removeDetailTables(16)) << "no group of the type";
}

TEST_F(TableMgrTest, GroupIdsThatNameNoFileAreRefused) {
    // This file lies one folder above the item tables, where the id ..\victim would lead once .db
    // is appended. Its content is compared at the end.
    ASSERT_TRUE(testkit::writeFile(drive_.linux(drive_.file(L"victim.db")), "keep"));
    // Dots inside a name are accepted, as in a..b, and 128 characters is the longest id allowed;
    // the list below has one of 129.
    const std::wstring valid[] = {L"abc", L"{A-1}.x_y", L"a..b", std::wstring(128, L'x')};
    const std::wstring invalid[] = {L".",         L"..",          L"..\\victim", L"a/b",          L"a\\b",
                                    L"a b",       L"a:b",         L"a'b",        L"\x00e4",        L"C:\\x",
                                    L"*",         std::wstring(129, L'x')};
    for (const std::wstring& id : invalid) {
        // The root table takes these ids, since there they are only text. The refusal comes where
        // an id would become a file name.
        ASSERT_EQ(0, mgr_->getRootTable(1)->addNode(group(id, 1))) << wstringToUtf8(id);
        EXPECT_FALSE(mgr_->createDetailTable(id)) << wstringToUtf8(id);
        EXPECT_FALSE(mgr_->getDetailTable(id, true)) << wstringToUtf8(id);
        // A refused id gives -1000, while a valid id without a file gives 0, so callers can tell
        // the two apart.
        EXPECT_EQ(-1000, mgr_->removeDetailTable(id)) << wstringToUtf8(id);
        EXPECT_TRUE(mgr_->detailTablePath(id).empty());
    }
    EXPECT_TRUE(filesIn(details()).empty());
    // All the refused ids are groups of type 1 by now. Removing by type must pass over them and
    // still succeed.
    EXPECT_EQ(0, mgr_->removeDetailTables(1));
    EXPECT_EQ(testkit::readFile(drive_.linux(drive_.file(L"victim.db"))), "keep");
    // These ids are never added as groups, which works because createDetailTable does not look for
    // a root record.
    for (const std::wstring& id : valid) {
        ASSERT_TRUE(mgr_->createDetailTable(id)) << wstringToUtf8(id);
        EXPECT_EQ(mgr_->detailTablePath(id), drive_.file(L"details\\" + id + L".db"));
    }
    EXPECT_EQ(filesIn(details()).size(), 4u);
}

TEST_F(TableMgrTest, TheFlushThreadWritesTheCachesOnTheWaitClock) {
    ASSERT_EQ(0, mgr_->getRootTable(1)->addNode(group(L"g", 1)));
    std::shared_ptr<st_AsyncTransRootNode> held;
    // The normal table keeps a status change back only for a cached group, so the record is cached
    // and held. The backup group needs no such step.
    ASSERT_EQ(0, mgr_->getRootTable(1)->getNode(L"g", held, true));
    ASSERT_EQ(0, mgr_->getRootTable(1)->updateStatus(L"g", TTS_PAUSED));
    ASSERT_EQ(0, mgr_->getRootTable(64)->addNode(group(L"b", 64)));
    ASSERT_EQ(0, mgr_->getRootTable(64)->updateStatus(L"b", TTS_RUNNING));
    testkit::SqliteProbe root(drive_.file(L"root_table.db"));
    testkit::SqliteProbe backup(drive_.file(L"backup_root_table.db"));
    // The row must still be old here; otherwise the wait below would prove nothing about the flush
    // thread.
    EXPECT_EQ(root.scalar("SELECT status FROM tb_trans_root"), TTS_WAITING);

    // The faster clock shortens the flush thread's wait, so the test does not sit through a full
    // interval.
    zplat::setClockSpeed(1000);
    // The loop ends when both rows are written or after 30 seconds. Running out of time is not
    // reported here; the two checks after the loop fail instead.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((root.scalar("SELECT status FROM tb_trans_root") != TTS_PAUSED ||
            backup.scalar("SELECT status FROM tb_trans_root") != TTS_RUNNING) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The speed is set through a free function and not on the manager, so it is put back before
    // other tests run.
    zplat::setClockSpeed(1);
    EXPECT_EQ(root.scalar("SELECT status FROM tb_trans_root"), TTS_PAUSED);
    EXPECT_EQ(backup.scalar("SELECT status FROM tb_trans_root"), TTS_RUNNING);
}

TEST_F(TableMgrTest, DestructionEndsTheFlushWaitAndWritesTheCachesBack) {
    ASSERT_EQ(0, mgr_->getRootTable(64)->addNode(group(L"b", 64)));
    ASSERT_EQ(0, mgr_->getRootTable(64)->updateTransedSizeAndSize(L"b", 5, 100));
    TransDataTable::Node resume;
    // No record was added for this pair, yet the call succeeds and one row is counted at the end,
    // so the lookup itself makes the record.
    ASSERT_EQ(0, mgr_->getDataTable()->getNode(L"b", L"C:\\f", resume));
    // The reference is dropped first, so that the manager is destroyed without the test still
    // holding one of its records.
    resume.reset();
    {
        testkit::LogCapture log;
        const auto start = std::chrono::steady_clock::now();
        // Destruction has to wake the flush thread, wait for it and write the caches. The time
        // limit catches a thread that sleeps out its interval, and the log line shows that the
        // wait was interrupted.
        mgr_.reset();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << "the wait was not cut";
        EXPECT_NE(log.text().find("flush cache thread interrupted."), std::string::npos) << log.text();
    }
    // The file is read only after the manager is gone, so the values must have been written during
    // destruction; the test never calls a flush itself.
    testkit::SqliteProbe backup(drive_.file(L"backup_root_table.db"));
    EXPECT_EQ(backup.rows("SELECT transedSize, size FROM tb_trans_root"),
              (std::vector<std::vector<std::string>>{{"5", "100"}}));
    EXPECT_EQ(testkit::SqliteProbe(drive_.file(L"data_table.db")).scalar("SELECT COUNT(0) FROM tb_trans_data"), 1);
}

// Without a folder the manager can still be built and used: getters return null and the removal
// returns 0. Callers therefore have to check each table pointer before using it.
TEST(TableMgrWithoutFolderTest, AnEmptyFolderLeavesEveryTableAbsent) {
    // The capture starts before the manager is built, so messages from its constructor are
    // included.
    testkit::LogCapture log;
    TransTableMgr mgr(nullptr, L"");
    EXPECT_EQ(mgr.getRootTable(1), nullptr);
    EXPECT_EQ(mgr.getRootTable(64), nullptr);
    EXPECT_EQ(mgr.getDataTable(), nullptr);
    EXPECT_EQ(mgr.getCompleteTable(), nullptr);
    EXPECT_FALSE(mgr.getDetailTable(L"g", true));
    EXPECT_EQ(0, mgr.removeOrphanDetailTables());
    EXPECT_NE(log.text().find("invalid param, path is empty."), std::string::npos);
}

}  // namespace
