// The task database: schema, task row and progress, volumes, paths; the id lists.
#include <gtest/gtest.h>

#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "fullsave/db/FullsaveIdList.h"
#include "fullsave/db/FullsaveTaskDbImpl.h"
#include "fullsave/db/tests/FullsaveDbTestSupport.h"
#include "fullsave/engine/FullsaveTaskState.h"
#include "tools/testkit/TempDir.h"

using namespace fullsavetest;

namespace {

// Checks the task database from its creation to the changes of a running task, together with the
// helpers that join ids into comma lists. The fixture opens a database in a temporary folder.
// Tests call its methods and compare the stored rows through a second, plain SQL access to the
// same file. Two result codes recur: -9301 when no row fits, and -9300 when the database is not
// open or a statement fails. Calls that write several rows are also made to fail halfway, to show
// that they leave the earlier rows in place.
const Rows kSchema = {
    {"tb_fullsaveTaskInfo",
     "CREATE TABLE tb_fullsaveTaskInfo (remote_id INTEGER PRIMARY KEY NOT NULL,type INTEGER,user_define "
     "VARCHAR,next_start_time INTEGER NOT NULL,status INTEGER NOT NULL,first_start_time INTEGER NOT "
     "NULL,cur_start_time INTEGER NOT NULL,cur_run_time INTEGER NOT NULL,is_filter_change INTEGER NOT NULL)"},
    {"tb_fullsaveVolume",
     "CREATE TABLE tb_fullsaveVolume (volume VARCHAR PRIMARY KEY NOT NULL,usn INTEGER NOT NULL DEFAULT "
     "0,status "
     "INTEGER NOT NULL DEFAULT 0)"},
    {"tb_fullsavePath",
     "CREATE TABLE tb_fullsavePath (local_path VARCHAR PRIMARY KEY NOT NULL,local_id INTEGER NOT NULL "
     "DEFAULT "
     "-1,type INTEGER NOT NULL)"},
    {"tb_fullsaveCurInfo",
     "CREATE TABLE tb_fullsaveCurInfo (total_cnt INTEGER NOT NULL,cur_cnt INTEGER NOT NULL,left_cnt INTEGER "
     "NOT "
     "NULL,failed_cnt INTEGER NOT NULL,total_size INTEGER NOT NULL,cur_size INTEGER NOT NULL,left_size "
     "INTEGER NOT "
     "NULL,left_time INTEGER NOT NULL)"},
};

// The list form keeps order and duplicates, while the set form is sorted. Both ends of the 64-bit
// range are included, so no id may pass through a narrower type.
TEST(FullsaveIdListTest, JoinsIdsWithCommas) {
    struct Case {
        std::list<int64_t> ids;
        std::string list;  // in list order
        std::string set;   // ascending, duplicates once
    };
    const std::vector<Case> cases = {
        {{}, "", ""},
        {{7}, "7", "7"},
        {{5, -2, 40}, "5,-2,40", "-2,5,40"},
        {{INT64_MIN, INT64_MAX, 3, 3},
         "-9223372036854775808,9223372036854775807,3,3",
         "-9223372036854775808,3,9223372036854775807"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Fullsave::joinIdList(c.ids), c.list);
        // Building the set from the list sorts it and drops repeats: 5, -2, 40 becomes "-2,5,40".
        EXPECT_EQ(Fullsave::joinIdSet(std::set<int64_t>(c.ids.begin(), c.ids.end())), c.set);
    }
}

// A remote_id of -1 stands for no task; the other fields start at zero, empty or false.
TEST(FullsaveTaskInfoTest, StartsWithoutATask) {
    const FullsaveTaskInfo info;
    EXPECT_EQ(info.remote_id, -1);
    EXPECT_EQ(info.type, 0);
    EXPECT_TRUE(info.user_define.empty());
    EXPECT_EQ(
        info.next_start_time + info.status + info.first_start_time + info.cur_start_time + info.cur_run_time,
        0);
    EXPECT_FALSE(info.is_filter_change);
}

// Holds the database under test and a probe on its file. Calling open() again plays a restart of
// the program on the same folder.
class TaskDb : public ::testing::Test {
protected:
    void SetUp() override { open(); }
    void open() {
        // The old object has to go first. With a single reset(new ...) the new one would be built,
        // and would open the file, while the old one still held it.
        db_.reset();
        db_.reset(new FullsaveTaskDbImpl(folder()));
    }
    // Two levels below the temporary folder, so the database has to make nested folders by itself.
    std::wstring folder() const { return folder_.windows() + L"\\user\\data"; }
    Probe& probe() {
        // Opened at first use, when the constructor of db_ has already made the file, and kept for
        // the rest of the test.
        if (!probe_) probe_.reset(new Probe(folder() + L"\\fullsaveTaskInfo.db"));
        return *probe_;
    }
    // Gives each field a value that differs from its default. is_filter_change is true so that a
    // test can see addNode store 0 instead.
    FullsaveTaskInfo task(int64_t remoteId) {
        FullsaveTaskInfo info;
        info.remote_id = remoteId;
        info.type = 2;
        info.user_define = L"3_12:30 it's";
        info.next_start_time = 1000;
        info.status = 1;
        info.first_start_time = 10;
        info.cur_start_time = 20;
        info.cur_run_time = 30;
        info.is_filter_change = true;
        return info;
    }

    // Members are destroyed in reverse order, so the probe and the database let go of the file
    // before the folder goes. Keep folder_ first.
    DbFolder folder_;
    std::unique_ptr<FullsaveTaskDbImpl> db_;
    std::unique_ptr<Probe> probe_;
};

TEST_F(TaskDb, FirstStartMakesTheFolderFileAndTables) {
    // SQLite keeps the text of each CREATE statement, so this compares the wording and spacing of
    // the schema as well as its columns. Ordering by rowid also fixes the order in which the
    // tables are made.
    EXPECT_EQ(probe().rows("SELECT name, sql FROM sqlite_master WHERE type='table' ORDER BY rowid"), kSchema);
    // Primary keys bring their own indexes; nothing else is in the file.
    EXPECT_EQ(probe().scalar("SELECT COUNT(1) FROM sqlite_master WHERE type<>'table' AND sql IS NOT NULL"),
              0);
    FullsaveTaskInfo info = task(1);
    FullsaveTaskState state;
    state.total_cnt = 77;
    // An empty table gives -9301, and the record passed in keeps its values: remote_id stays 1 and
    // total_cnt stays 77.
    EXPECT_EQ(db_->getNode(info), -9301);
    EXPECT_EQ(info.remote_id, 1);
    EXPECT_EQ(db_->getTaskInfo(state), -9301);
    EXPECT_EQ(state.total_cnt, 77);
}

TEST_F(TaskDb, LaterStartsKeepRowsAndAddMissingTables) {
    ASSERT_EQ(0, db_->addNode(task(42)));
    ASSERT_EQ(0, db_->updatePathInfo({L"C:\\a"}, {}, {}, {}));
    // Closed before the table is dropped, so that the next open() is what finds it missing.
    db_.reset();
    probe().exec("DROP TABLE tb_fullsaveVolume");
    open();
    // Sorted by name, since a table made again need not return to its old place in the file.
    EXPECT_EQ(
        probe().rows("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"),
        (Rows{{"tb_fullsaveCurInfo"}, {"tb_fullsavePath"}, {"tb_fullsaveTaskInfo"}, {"tb_fullsaveVolume"}}));
    FullsaveTaskInfo info;
    ASSERT_EQ(0, db_->getNode(info));
    EXPECT_EQ(info.remote_id, 42);
    std::set<std::wstring> selected, filtered;
    ASSERT_EQ(0, db_->getPathInfo(selected, filtered));
    EXPECT_EQ(selected, (std::set<std::wstring>{L"C:\\a"}));
}

TEST_F(TaskDb, FolderThatCannotBeMadeFailsEveryOperation) {
    // A plain file takes the name of the parent folder, so the folder below it cannot be made.
    testkit::writeFile(folder_.sub("file"), "x");
    // Stands before the database object so that messages from its constructor are captured too.
    LogCapture log;
    FullsaveTaskDbImpl db(folder_.windows() + L"\\file\\sub");
    FullsaveTaskInfo info;
    std::map<std::wstring, int64_t> volumes;
    // The constructor does not report the failure to its caller. Each later call does, with -9300
    // and not the -9301 of an empty table.
    EXPECT_EQ(db.getNode(info), -9300);
    EXPECT_EQ(db.addNode(info), -9300);
    EXPECT_EQ(db.updateStatus(1), -9300);
    EXPECT_EQ(db.getVolumeInfo(volumes), -9300);
    EXPECT_EQ(db.updatePathInfo({L"C:\\a"}, {}, {}, {}), -9300);
    const std::string text = log.text();
    EXPECT_NE(text.find("path create failed."), std::string::npos) << text;
    EXPECT_NE(text.find("[FullsaveTaskDbImpl::createBackupTaskTable,"), std::string::npos);
    EXPECT_NE(text.find("Database not open"), std::string::npos);
    EXPECT_NE(text.find("[FullsaveTaskDb]"), std::string::npos);
}

TEST_F(TaskDb, TaskRowIsWrittenAndReadBack) {
    ASSERT_EQ(0, db_->addNode(task(42)));
    // remote_id is the primary key, so a second insert of 42 is refused.
    EXPECT_EQ(db_->addNode(task(42)), -9300);  // one task row per remote root
    FullsaveTaskInfo info;
    ASSERT_EQ(0, db_->getNode(info));
    EXPECT_EQ(info.user_define, L"3_12:30 it's");
    EXPECT_FALSE(info.is_filter_change);  // always stored as 0 by addNode
    EXPECT_EQ(info.cur_run_time, 30);
    FullsaveTaskInfo changed = task(42);
    changed.status = 2;
    changed.first_start_time = 11;
    changed.cur_start_time = 21;
    changed.cur_run_time = 31;
    changed.type = 3;
    // The text would end the statement and drop a table if it were pasted into the SQL. It has to
    // come back unchanged, with tb_fullsavePath still there.
    changed.user_define = L"'; DROP TABLE tb_fullsavePath; --";
    changed.next_start_time = 2000;
    ASSERT_EQ(0, db_->setStartInfo(changed));
    ASSERT_EQ(0, db_->setPeriodInfo(changed));
    ASSERT_EQ(0, db_->getNode(info));
    EXPECT_EQ(info.status, 2);
    EXPECT_EQ(info.first_start_time, 11);
    EXPECT_EQ(info.cur_run_time, 31);
    EXPECT_EQ(info.type, 3);
    EXPECT_EQ(info.user_define, changed.user_define);
    EXPECT_EQ(probe().scalar("SELECT COUNT(1) FROM sqlite_master WHERE name='tb_fullsavePath'"), 1);
    ASSERT_EQ(0, db_->updateFilterChange(true));
    ASSERT_EQ(0, db_->getNode(info));
    EXPECT_TRUE(info.is_filter_change);
    ASSERT_EQ(0, db_->updateNextStartTime(42, L"0_1:2", 3000));
    int64_t next = -5;
    ASSERT_EQ(0, db_->selectNextStartTime(42, next));
    EXPECT_EQ(next, 3000);
    next = -5;
    // An id without a row is no error here: the call returns 0 and next keeps its -5. A caller has
    // to preset the variable to notice, unlike with getNode, which returns -9301.
    ASSERT_EQ(0, db_->selectNextStartTime(43, next));
    EXPECT_EQ(next, -5);
    // These three calls take no remote id to select by, and the last one changes the primary key
    // of the row itself.
    ASSERT_EQ(0, db_->updateStatus(0));
    ASSERT_EQ(0, db_->updateBackupType(1));
    ASSERT_EQ(0, db_->updateRemoteId(77));
    ASSERT_EQ(0, db_->getNode(info));
    EXPECT_EQ(info.remote_id, 77);
    EXPECT_EQ(info.status, 0);
    EXPECT_EQ(info.type, 1);
}

// An UPDATE that matches no row is a success in SQLite, so these calls return 0 and insert
// nothing. The count of changed rows shows up in the log.
TEST_F(TaskDb, UpdatesOfAnEmptyTaskTableChangeNothing) {
    LogCapture log;
    EXPECT_EQ(0, db_->updateRemoteId(5));
    EXPECT_EQ(0, db_->updateStatus(1));
    EXPECT_EQ(0, db_->updateFilterChange(true));
    EXPECT_EQ(0, db_->updateBackupType(2));
    EXPECT_EQ(probe().scalar("SELECT COUNT(1) FROM tb_fullsaveTaskInfo"), 0);
    EXPECT_NE(log.text().find("iModify:0, sqlStr:UPDATE tb_fullsaveTaskInfo SET status=1"), std::string::npos)
        << log.text();
}

TEST_F(TaskDb, RunTimeAddsUpAndProgressIsReplaced) {
    ASSERT_EQ(0, db_->addNode(task(42)));
    FullsaveTaskState state;
    state.total_cnt = 1;
    state.cur_cnt = 2;
    state.left_cnt = 3;
    state.failed_cnt = 4;
    state.total_size = 5;
    state.cur_size = 6;
    state.left_size = 7;
    state.left_time = 8;
    ASSERT_EQ(0, db_->addRunTime(100, state));
    // Larger than 32 bits can hold, so the size must stay a 64-bit value on its way in and out.
    state.total_size = 5000000000LL;
    state.left_time = -1;
    ASSERT_EQ(0, db_->addRunTime(50, state));
    // The second call replaced the progress row, so there is one row and not two. Its columns come
    // in the order of the schema, with left_time last.
    EXPECT_EQ(probe().rows("SELECT * FROM tb_fullsaveCurInfo"),
              (Rows{{"1", "2", "3", "4", "5000000000", "6", "7", "-1"}}));
    FullsaveTaskInfo info;
    ASSERT_EQ(0, db_->getNode(info));
    // The task began with 30, and 100 and 50 were added to it.
    EXPECT_EQ(info.cur_run_time, 180);
    FullsaveTaskState read;
    ASSERT_EQ(0, db_->getTaskInfo(read));
    EXPECT_EQ(read.total_size, 5000000000LL);
    EXPECT_EQ(read.failed_cnt, 4);
    EXPECT_EQ(read.left_time, -1);
}

TEST_F(TaskDb, FailedRunTimeLosesNeitherTheProgressRowNorTheTime) {
    ASSERT_EQ(0, db_->addNode(task(42)));
    FullsaveTaskState state;
    state.total_cnt = 9;
    ASSERT_EQ(0, db_->addRunTime(100, state));
    // The trigger refuses just the insert of the new progress row. RAISE(ABORT) undoes that one
    // statement, so addRunTime itself has to roll back the rest of its work.
    probe().exec(
        "CREATE TRIGGER refuse BEFORE INSERT ON tb_fullsaveCurInfo WHEN NEW.total_cnt=666 BEGIN SELECT "
        "RAISE(ABORT, "
        "'refused'); END");
    state.total_cnt = 666;
    EXPECT_EQ(db_->addRunTime(50, state), -9300);
    // The old row with 9 is still there although its replacement was refused, and the run time is
    // 30+100 = 130, without the 50 of the failed call.
    EXPECT_EQ(probe().column("SELECT total_cnt FROM tb_fullsaveCurInfo"), (std::vector<std::string>{"9"}));
    EXPECT_EQ(probe().scalar("SELECT cur_run_time FROM tb_fullsaveTaskInfo"), 130);
    state.total_cnt = 10;
    // A further call works, so the failed one left no transaction open.
    EXPECT_EQ(db_->addRunTime(1, state), 0);
}

TEST_F(TaskDb, VolumesWithTheirJournalPositions) {
    // Names in the first argument get status 0, those in the second get status 2. The 99 given for
    // E: is not stored; its position starts at 0 like the others.
    ASSERT_EQ(0, db_->updateVolumeInfo({L"C:", L"D:"}, {{L"E:", 99}}));
    std::map<std::wstring, int64_t> volumes{{L"old", 1}};
    // Without a status the call returns the volumes with status 0. The map is emptied first, so
    // "old" is gone.
    ASSERT_EQ(0, db_->getVolumeInfo(volumes));
    EXPECT_EQ(volumes, (std::map<std::wstring, int64_t>{{L"C:", 0}, {L"D:", 0}}));
    ASSERT_EQ(0, db_->getVolumeInfo(volumes, 2));
    EXPECT_EQ(volumes, (std::map<std::wstring, int64_t>{{L"E:", 0}}));
    // A full scan stores its start position negated; its end turns it positive and marks it scanned.
    ASSERT_EQ(0, db_->updateVolumeUsn(L"C:", -500));
    ASSERT_EQ(0, db_->updateVolumeUsn(L"D:", 500));
    ASSERT_EQ(0, db_->updateVolumeUsn(L"C:"));
    // D: was stored as a positive 500, not as the start of a scan, so ending the scan leaves it
    // with status 0.
    ASSERT_EQ(0, db_->updateVolumeUsn(L"D:"));
    EXPECT_EQ(probe().rows("SELECT volume, usn, status FROM tb_fullsaveVolume ORDER BY volume"),
              (Rows{{"C:", "500", "1"}, {"D:", "500", "0"}, {"E:", "0", "2"}}));
    ASSERT_EQ(0, db_->getVolumeInfo(volumes, 1));
    EXPECT_EQ(volumes, (std::map<std::wstring, int64_t>{{L"C:", 500}}));
    // Removes the volume with status 2 and keeps those with 0 and 1.
    ASSERT_EQ(0, db_->deleteVolumeInfo());
    EXPECT_EQ(probe().column("SELECT volume FROM tb_fullsaveVolume ORDER BY volume"),
              (std::vector<std::string>{"C:", "D:"}));
    // Every row is rewritten; a volume in both containers fails the whole call.
    ASSERT_EQ(0, db_->updateVolumeInfo({L"C:"}, {}));
    EXPECT_EQ(probe().rows("SELECT volume, usn, status FROM tb_fullsaveVolume"), (Rows{{"C:", "0", "0"}}));
    // volume is the primary key, so D: collides with itself. The rewrite is rolled back and C: is
    // still there.
    EXPECT_EQ(db_->updateVolumeInfo({L"D:"}, {{L"D:", 0}}), -9300);
    EXPECT_EQ(probe().rows("SELECT volume, usn, status FROM tb_fullsaveVolume"), (Rows{{"C:", "0", "0"}}));
    // A walk that began at position 0 of a journal made for it is as complete as another.
    ASSERT_EQ(0, db_->updateVolumeUsn(L"C:", 0));
    // Zero has no negative form, so the end of a scan has to accept 0 as well as negative
    // positions.
    ASSERT_EQ(0, db_->updateVolumeUsn(L"C:"));
    EXPECT_EQ(probe().rows("SELECT volume, usn, status FROM tb_fullsaveVolume"), (Rows{{"C:", "0", "1"}}));
}

TEST_F(TaskDb, PathsAtOrUnderAFolderMatchAsThemselves) {
    // The paths come in look-alike pairs: Data2 shares a prefix with Data, and 50x and axb would
    // match if % and _ acted as LIKE wildcards. The last path differs from its folder in case.
    ASSERT_EQ(0, db_->updatePathInfo({L"C:\\Data", L"C:\\Data\\x", L"C:\\Data2", L"C:\\50%", L"C:\\50x",
                                      L"C:\\a_b", L"C:\\axb", L"C:\\it's"},
                                     {L"c:\\data\\y"}, {}, {}));
    struct Case {
        std::wstring folder;
        std::map<std::wstring, int> paths;
    };
    // The value is 0 for a selected path and 1 for a filtered one. C:\Data finds itself, Data\x
    // and the lower-case data\y, but not Data2, so a match must end at a backslash or at the end
    // of the path.
    const std::vector<Case> cases = {
        {L"C:\\Data", {{L"C:\\Data", 0}, {L"C:\\Data\\x", 0}, {L"c:\\data\\y", 1}}},
        {L"C:\\50%", {{L"C:\\50%", 0}}},
        {L"C:\\a_b", {{L"C:\\a_b", 0}}},
        {L"C:\\it's", {{L"C:\\it's", 0}}},
        {L"C:\\none", {}},
    };
    for (const Case& c : cases) {
        std::map<std::wstring, int> paths;
        ASSERT_EQ(0, db_->getPathInfo(c.folder, paths));
        EXPECT_EQ(paths, c.paths);
    }
    // The map is added to; paths already in it keep their value.
    std::map<std::wstring, int> paths{{L"C:\\50%", 7}};
    ASSERT_EQ(0, db_->getPathInfo(L"C:\\50%", paths));
    EXPECT_EQ(paths, (std::map<std::wstring, int>{{L"C:\\50%", 7}}));
}

TEST_F(TaskDb, PathFormsAndTheLongestPath) {
    unsigned length = 99;
    std::map<std::wstring, int> all;
    ASSERT_EQ(0, db_->getPathInfo(all, length));
    // With no paths stored, the length is set to 0 and does not keep the caller's 99.
    EXPECT_EQ(length, 0u);
    EXPECT_TRUE(all.empty());
    // U+1F600 takes two UTF-16 units.
    ASSERT_EQ(0, db_->updatePathInfo({L"C:\\a", L"C:\\\U0001F600\U0001F600"}, {L"C:\\a\\tmp"}, {}, {}));
    ASSERT_EQ(0, db_->updateIdByPath(L"C:\\a", 11));
    ASSERT_EQ(0, db_->updateIdByPath(L"C:\\a\\tmp", 12));
    ASSERT_EQ(0, db_->getPathInfo(all, length));
    // The longest is the filtered C:\a\tmp with 8 units. The path with two emoji has 3 + 2*2 = 7,
    // though in UTF-8 it would be 11 bytes and win.
    EXPECT_EQ(length, 8u);
    EXPECT_EQ(all.size(), 3u);
    // This form returns ids instead of types, empties the maps first and gives -1 for a path that
    // has no id yet.
    std::map<std::wstring, int64_t> selected{{L"old", 1}}, filtered;
    ASSERT_EQ(0, db_->getPathInfo(selected, filtered));
    EXPECT_EQ(selected, (std::map<std::wstring, int64_t>{{L"C:\\a", 11}, {L"C:\\\U0001F600\U0001F600", -1}}));
    EXPECT_EQ(filtered, (std::map<std::wstring, int64_t>{{L"C:\\a\\tmp", 12}}));
    std::wstring path;
    ASSERT_EQ(0, db_->getSelectPathById(11, path));
    EXPECT_EQ(path, L"C:\\a");
    path = L"untouched";
    EXPECT_EQ(db_->getSelectPathById(12, path), -9301);  // a filtered path
    EXPECT_EQ(path, L"untouched");
    // Changes the path in place: the row of id 11 now reads C:\b.
    ASSERT_EQ(0, db_->updatePathById(11, L"C:\\b"));
    ASSERT_EQ(0, db_->updateIdByPath(L"C:\\a\\tmp", -1));  // -1 deletes the path
    std::set<std::wstring> selectedSet, filteredSet;
    ASSERT_EQ(0, db_->getPathInfo(selectedSet, filteredSet));
    EXPECT_EQ(selectedSet, (std::set<std::wstring>{L"C:\\b", L"C:\\\U0001F600\U0001F600"}));
    EXPECT_TRUE(filteredSet.empty());
    ASSERT_EQ(0, db_->deletePath(L"C:\\b"));
    ASSERT_EQ(0, db_->deleteAllPathInfo());
    EXPECT_EQ(probe().scalar("SELECT COUNT(1) FROM tb_fullsavePath"), 0);
}

TEST_F(TaskDb, NextSelectedPathInPathOrder) {
    ASSERT_EQ(0, db_->updatePathInfo({L"C:\\b", L"C:\\a"}, {L"C:\\a\\f"}, {}, {}));
    ASSERT_EQ(0, db_->updateIdByPath(L"C:\\b", 2));
    ASSERT_EQ(0, db_->updateIdByPath(L"C:\\a", 1));
    ASSERT_EQ(0, db_->updateIdByPath(L"C:\\a\\f", 3));
    // The parent 55 is set beforehand to show that the call fills in the path and id but leaves
    // local_parent alone.
    FullsaveLocalNode out = node(-1, 55, 1, L"");
    // The ids limit which paths may be returned. Of the two selected ones, C:\a comes first in
    // path order; id 3 belongs to a filtered path and cannot be chosen.
    ASSERT_EQ(0, db_->getNextSelectPath({1, 2, 3}, out));
    EXPECT_EQ(out.path, L"C:\\a");
    EXPECT_EQ(out.local_id, 1);
    EXPECT_EQ(out.local_parent, 55);
    EXPECT_EQ(db_->getNextSelectPath({3}, out), -9301);
    // An empty id list gives -9301, as if no path fitted, and not an SQL error. The node keeps the
    // result of the earlier call.
    EXPECT_EQ(db_->getNextSelectPath({}, out), -9301);
    EXPECT_EQ(out.local_id, 1);
}

TEST_F(TaskDb, SelectionChangeIsOneTransaction) {
    ASSERT_EQ(0, db_->updatePathInfo({L"C:\\a", L"C:\\it's"}, {L"C:\\a\\x"}, {}, {}));
    // The arguments are the selected and filtered paths to add, then the selected and filtered
    // ones to remove. New rows start with id -1.
    ASSERT_EQ(0, db_->updatePathInfo({L"C:\\b"}, {L"C:\\b\\y"}, {L"C:\\a"}, {L"C:\\a\\x"}));
    EXPECT_EQ(probe().rows("SELECT local_path, type, local_id FROM tb_fullsavePath ORDER BY local_path"),
              (Rows{{"C:\\b", "0", "-1"}, {"C:\\b\\y", "1", "-1"}, {"C:\\it's", "0", "-1"}}));
    // Inserting a path that exists fails the whole call and leaves every row.
    const Rows before = probe().rows("SELECT local_path, type FROM tb_fullsavePath ORDER BY local_path");
    // C:\it's already exists, so the insert fails. C:\c must not appear and C:\b must not be
    // removed.
    EXPECT_EQ(db_->updatePathInfo({L"C:\\c", L"C:\\it's"}, {}, {L"C:\\b"}, {}), -9300);
    EXPECT_EQ(probe().rows("SELECT local_path, type FROM tb_fullsavePath ORDER BY local_path"), before);
    EXPECT_EQ(db_->deletePath(L"C:\\it's"), 0);
    EXPECT_EQ(probe().scalar("SELECT COUNT(1) FROM tb_fullsavePath"), 2);
}

}  // namespace
