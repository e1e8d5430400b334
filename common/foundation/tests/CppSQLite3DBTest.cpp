/*
 * Exercises the SQLite wrapper against real databases, from opening and file permissions through
 * queries, tables and transactions to collations and use from several threads. Tests in the
 * fixture start with an open connection and a table of three people, while the closed-connection
 * tests build their own. messageOf and codeOf turn a thrown CppSQLite3Exception into a value, so
 * that failures can be compared like results. A query stands on its first row as soon as it is
 * returned, and open statements must be finalised before the connection can close.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/foundation/CppSQLite3DB.h"
#include "platform/fs/DriveMap.h"
#include "platform/text/Text.h"
#include "tools/testkit/TempDir.h"

namespace {

// Returns the text as a std::string, a copy that outlives the exception. Exceptions of other types
// pass through and fail the test.
std::string messageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const CppSQLite3Exception& e) {
        return e.errorMessage();
    }
    return "<no exception>";
}

int codeOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const CppSQLite3Exception& e) {
        return e.errorCode();
    }
    // A value that is neither an SQLite result code nor the wrapper's own 1000, so an action that
    // fails to throw cannot match an expected code.
    return -12345;
}

class CppSQLite3DBTest : public ::testing::Test {
protected:
    // The three rows are chosen for the conversions tested later: Bert has NULL in age and score,
    // and '12abc' is a text with a leading number. Their ids 1 to 3 also make 4 the next automatic
    // id.
    void SetUp() override {
        path_ = zplat::wideToUtf8(zplat::linuxToWindowsPath(dir_.sub("test.db")));
        ASSERT_FALSE(path_.empty());
        db_.open(path_.c_str());
        db_.execDML("create table people(id integer primary key, name text, age integer, score real);");
        db_.execDML("insert into people values(1, 'Anna', 31, 1.5);");
        db_.execDML("insert into people values(2, 'Bert', null, null);");
        db_.execDML("insert into people values(3, '12abc', 7, 2.0);");
    }

    // Members are destroyed in reverse order, so the connection goes before the directory that
    // holds its file. Keep dir_ first.
    testkit::TempDir dir_;
    std::string path_;
    CppSQLite3DB db_;
};

TEST(CppSQLite3DBClosedTest, EveryOperationNeedsAnOpenConnection) {
    CppSQLite3DB db;
    EXPECT_NO_THROW(db.close());
    const std::vector<std::function<void()>> operations = {
        [&] { db.execDML("select 1"); },
        [&] { db.execQuery("select 1"); },
        [&] { db.execScalar("select 1"); },
        [&] { db.getTable("select 1"); },
        [&] { db.compileStatement("select 1"); },
        [&] { db.tableExists("t"); },
        [&] { db.IsAutoCommitOn(); },
        [&] { db.beginTransaction(); },
    };
    // Each operation runs twice, once for its message and once for its code; with nothing open,
    // the first run changes nothing for the second.
    for (const auto& operation : operations) {
        EXPECT_EQ(messageOf(operation), "CPPSQLITE_ERROR[1000]: Database not open");
        EXPECT_EQ(codeOf(operation), 1000);
    }
    // Rolling back is the exception to the rule above: it returns 1 instead of throwing, so it can
    // be called in error handling without raising a second error.
    EXPECT_EQ(db.rollbackTransaction(), 1);
}

TEST(CppSQLite3DBClosedTest, FileNamesAreWindowsPaths) {
    testkit::TempDir dir;
    const std::wstring windowsPath = zplat::linuxToWindowsPath(dir.sub("Data.db"));
    {
        // The inner scope ends the connection before the file is read from its Linux path, which
        // shows where the Windows path led.
        CppSQLite3DB db;
        db.open(zplat::wideToUtf8(windowsPath).c_str());
        db.execDML("create table t(a);");
    }
    EXPECT_FALSE(testkit::readFile(dir.sub("Data.db")).empty());
    CppSQLite3DB missingDrive;
    EXPECT_EQ(codeOf([&] { missingDrive.open("Q:\\nowhere\\x.db"); }), SQLITE_CANTOPEN);
    // SQLite's special name for an in-memory database has to get past the path conversion,
    // although it is no Windows path.
    CppSQLite3DB memory;
    EXPECT_NO_THROW(memory.open(":memory:"));
}

mode_t modeOf(const std::string& path) {
    struct stat st;
    // lstat reports on a link itself rather than its target. The 01000 for a failed call lies
    // outside the 0777 mask, so a missing file cannot pass for one with the expected permissions.
    return lstat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 01000;
}

// A database holds the user's data from its first byte: it, its rollback journal and its
// write-ahead files are the owner's alone, whatever the process's umask lets through.
TEST(CppSQLite3DBClosedTest, DatabasesAndTheirJournalsArePrivate) {
    testkit::TempDir dir;
    // Under 022 a file created with 0666 would end up as 0644, so a result of 0600 must come from
    // the open itself and not from the umask.
    const mode_t before = umask(022);
    auto windows = [&](const char* name) {
        return zplat::wideToUtf8(zplat::linuxToWindowsPath(dir.sub(name)));
    };
    {
        CppSQLite3DB db;
        db.open(windows("wal.db").c_str());
        db.execDML("pragma journal_mode=WAL;");
        db.execDML("create table t(a);");
        db.execDML("insert into t values(1);");
        // The modes are read while the connection is open, because SQLite normally deletes the
        // -wal and -shm files when the last connection closes.
        for (const char* name : {"wal.db", "wal.db-wal", "wal.db-shm"})
            EXPECT_EQ(modeOf(dir.sub(name)), 0600u) << name;
    }
    {
        CppSQLite3DB db;
        db.open(windows("rollback.db").c_str());
        db.execDML("create table t(a);");
        // Without an explicit transaction each statement would commit by itself, and the rollback
        // journal would be gone before its mode could be read.
        db.execDML("begin;");
        db.execDML("insert into t values(1);");
        db.execDML("create table u(b);");
        EXPECT_EQ(modeOf(dir.sub("rollback.db-journal")), 0600u) << "the journal while it exists";
        db.execDML("commit;");
        EXPECT_EQ(modeOf(dir.sub("rollback.db")), 0600u);
    }
    // One an earlier run left open to others is made private when it is opened.
    ASSERT_TRUE(testkit::writeFile(dir.sub("old.db"), ""));
    // Setting the mode explicitly makes the starting point certain, whatever mode writeFile gave
    // the file. An empty file is a valid, empty database to SQLite.
    ASSERT_EQ(chmod(dir.sub("old.db").c_str(), 0644), 0);
    {
        CppSQLite3DB db;
        db.open(windows("old.db").c_str());
        EXPECT_EQ(modeOf(dir.sub("old.db")), 0600u);
    }
    // A link in a database's place is not opened, and what it names is left as it is.
    ASSERT_TRUE(testkit::writeFile(dir.sub("elsewhere.txt"), "keep"));
    ASSERT_EQ(chmod(dir.sub("elsewhere.txt").c_str(), 0644), 0);
    ASSERT_EQ(symlink(dir.sub("elsewhere.txt").c_str(), dir.sub("planted.db").c_str()), 0);
    CppSQLite3DB planted;
    EXPECT_EQ(codeOf([&] { planted.open(windows("planted.db").c_str()); }), SQLITE_CANTOPEN);
    EXPECT_EQ(modeOf(dir.sub("elsewhere.txt")), 0644u);
    EXPECT_EQ(testkit::readFile(dir.sub("elsewhere.txt")), "keep");
    // The umask belongs to the whole process, so the previous one is put back for the tests that
    // run afterwards.
    umask(before);
}

TEST_F(CppSQLite3DBTest, QueriesStartOnTheFirstRowOrAtTheEnd) {
    CppSQLite3Query none = db_.execQuery("select * from people where id > 100;");
    EXPECT_TRUE(none.eof());
    CppSQLite3Query rows = db_.execQuery("select id, name, age, score from people order by id;");
    // No nextRow comes before the first read: execQuery has already stepped to row one, or to the
    // end as in the empty query above.
    ASSERT_FALSE(rows.eof());
    EXPECT_EQ(rows.numFields(), 4);
    EXPECT_EQ(rows.getIntField(0), 1);
    EXPECT_STREQ(rows.getStringField("name"), "Anna");
    EXPECT_STREQ(rows.fieldName(1), "name");
    EXPECT_STRCASEEQ(rows.fieldDeclType(2), "integer");
    EXPECT_EQ(rows.fieldDataType(3), SQLITE_FLOAT);
    EXPECT_DOUBLE_EQ(rows.getFloatField("score"), 1.5);
    EXPECT_EQ(rows.getInt64Field(0), 1);
    rows.nextRow();
    // NULL gives the null value passed, the very pointer for texts.
    const char* nullText = "<null>";
    EXPECT_TRUE(rows.fieldIsNull("age"));
    EXPECT_EQ(rows.getIntField("age", -7), -7);
    EXPECT_EQ(rows.getInt64Field("age", -8), -8);
    EXPECT_DOUBLE_EQ(rows.getFloatField("score", 9.5), 9.5);
    EXPECT_EQ(rows.getStringField(2, nullText), nullText);
    rows.nextRow();
    EXPECT_EQ(rows.getIntField("name"), 12);  // SQLite's own conversion of the text
    rows.nextRow();
    EXPECT_TRUE(rows.eof());
}

TEST_F(CppSQLite3DBTest, ColumnAccessChecksNamesAndIndexes) {
    // The alias replaces the column's name, so only "Name" is found. With two columns the valid
    // indexes are 0 and 1, which makes 2 the first one too large.
    CppSQLite3Query rows = db_.execQuery("select id, name as Name from people;");
    struct Case {
        const char* name;
        std::function<void()> access;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"name is case-sensitive", [&] { rows.fieldIndex("name"); },
         "CPPSQLITE_ERROR[1000]: Invalid field name requested"},
        {"null name", [&] { rows.fieldIndex(nullptr); },
         "CPPSQLITE_ERROR[1000]: Invalid field name requested"},
        {"index too large", [&] { rows.fieldValue(2); },
         "CPPSQLITE_ERROR[1000]: Invalid field index requested"},
        {"negative index", [&] { rows.getIntField(-1); },
         "CPPSQLITE_ERROR[1000]: Invalid field index requested"},
    };
    for (const auto& c : cases) EXPECT_EQ(messageOf(c.access), c.message) << c.name;
    EXPECT_EQ(rows.fieldIndex("Name"), 1);
}

TEST_F(CppSQLite3DBTest, ScalarQueries) {
    EXPECT_EQ(db_.execScalar("select count(*) from people;"), 3);
    // A row whose value is NULL yields the given null value, here -1. A result with no row at all
    // is an error instead, as the next check shows.
    EXPECT_EQ(db_.execScalar("select age from people where id = 2;", -1), -1);
    EXPECT_EQ(messageOf([&] { db_.execScalar("select id from people where id = 99;"); }),
              "CPPSQLITE_ERROR[1000]: Invalid scalar query");
}

TEST_F(CppSQLite3DBTest, FailuresCarrySQLiteCodeAndText) {
    db_.execDML("create table uniq(a text unique);");
    db_.execDML("insert into uniq values('x');");
    struct Case {
        const char* name;
        std::function<void()> action;
        int code;
        const char* message;
    };
    // The actions run twice, so each must fail the same way again: the second 'x' is rejected both
    // times because the first one stays in the table. The code is SQLite's primary one, 19, not
    // the extended code for a unique constraint.
    const std::vector<Case> cases = {
        {"constraint", [&] { db_.execDML("insert into uniq values('x');"); }, SQLITE_CONSTRAINT,
         "SQLITE_CONSTRAINT[19]: UNIQUE constraint failed: uniq.a"},
        {"syntax in query", [&] { db_.execQuery("selec 1;"); }, SQLITE_ERROR,
         "SQLITE_ERROR[1]: near \"selec\": syntax error"},
        {"missing table in table query", [&] { db_.getTable("select * from nowhere;"); }, SQLITE_ERROR,
         "SQLITE_ERROR[1]: no such table: nowhere"},
        {"missing table in statement", [&] { db_.compileStatement("select * from nowhere;"); }, SQLITE_ERROR,
         "SQLITE_ERROR[1]: no such table: nowhere"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(codeOf(c.action), c.code) << c.name;
        EXPECT_EQ(messageOf(c.action), c.message) << c.name;
    }
}

TEST_F(CppSQLite3DBTest, FailingStepEndsAnOwnedQueryOnce) {
    db_.execDML("create table n(v integer);");
    db_.execDML("insert into n values(1);");
    // This is the smallest 64-bit integer, whose absolute value does not fit, so SQLite's abs()
    // fails with an overflow error. Row one still succeeds, so the error comes from nextRow and
    // not from execQuery.
    db_.execDML("insert into n values(-9223372036854775808);");
    CppSQLite3Query query = db_.execQuery("select abs(v) from n order by rowid;");
    ASSERT_FALSE(query.eof());
    EXPECT_EQ(codeOf([&] { query.nextRow(); }), SQLITE_ERROR);
    EXPECT_EQ(messageOf([&] { query.eof(); }), "CPPSQLITE_ERROR[1000]: Null Virtual Machine pointer");
    // The failed step has already released the statement, so this second release must do nothing.
    query.finalize();
    EXPECT_NO_THROW(db_.close());  // nothing left open
}

TEST_F(CppSQLite3DBTest, CopiedQueryTakesTheStatement) {
    {
        CppSQLite3Query source = db_.execQuery("select name from people order by id;");
        // Copying hands the statement over: the source is left without one, and the copy continues
        // on the row the source had reached.
        CppSQLite3Query copy(source);
        EXPECT_EQ(messageOf([&] { source.eof(); }), "CPPSQLITE_ERROR[1000]: Null Virtual Machine pointer");
        EXPECT_STREQ(copy.getStringField(0), "Anna");
        CppSQLite3Query assigned;
        assigned = copy;
        EXPECT_STREQ(assigned.getStringField(0), "Anna");
        assigned = assigned;  // self-assignment keeps the statement
        assigned.nextRow();
        EXPECT_STREQ(assigned.getStringField(0), "Bert");
    }
    EXPECT_NO_THROW(db_.close());  // both statements were finalised, none twice
}

TEST_F(CppSQLite3DBTest, TablesHoldTheWholeResult) {
    CppSQLite3Table table = db_.getTable("select id, name, age from people order by id;");
    EXPECT_EQ(table.numRows(), 3);
    EXPECT_EQ(table.numFields(), 3);
    EXPECT_STREQ(table.fieldName(1), "name");
    // Unlike a query, which only moves forward, a table can go to its rows in any order, here 2,
    // then 0, then 1.
    table.setRow(2);
    EXPECT_EQ(table.getIntField("name"), 12);  // the leading number of "12abc"
    table.setRow(0);
    EXPECT_EQ(table.getIntField("name", -1), 0);  // no leading digits: 0, not the null value
    EXPECT_STREQ(table.fieldValue(1), "Anna");
    table.setRow(1);
    EXPECT_TRUE(table.fieldIsNull("age"));
    EXPECT_EQ(table.getIntField(2, -3), -3);
    EXPECT_STREQ(table.getStringField("age", "none"), "none");
    EXPECT_EQ(messageOf([&] { table.setRow(3); }), "CPPSQLITE_ERROR[1000]: Invalid row index requested");
    EXPECT_EQ(messageOf([&] { table.fieldValue("Name"); }),
              "CPPSQLITE_ERROR[1000]: Invalid field name requested");
    // As with queries, copying a table moves the result to the new object and leaves the old one
    // unusable.
    CppSQLite3Table moved(table);
    EXPECT_EQ(messageOf([&] { table.numRows(); }), "CPPSQLITE_ERROR[1000]: Null Results pointer");
    EXPECT_EQ(moved.numRows(), 3);
}

TEST_F(CppSQLite3DBTest, TransactionsAndAutoCommit) {
    EXPECT_TRUE(db_.IsAutoCommitOn());
    EXPECT_EQ(db_.rollbackTransaction(), 1);  // nothing to roll back: no exception
    db_.beginTransaction();
    EXPECT_FALSE(db_.IsAutoCommitOn());
    // execDML returns the number of rows changed, here all three, and the count after the rollback
    // shows that they came back.
    EXPECT_EQ(db_.execDML("delete from people;"), 3);
    db_.rollbackTransaction();
    EXPECT_EQ(db_.execScalar("select count(*) from people;"), 3);
    db_.beginTransaction();
    db_.execDML("insert into people(name) values('Cleo');");
    // Cleo is inserted without an id, so SQLite assigns the largest existing one plus one: 3 + 1 =
    // 4.
    const int64_t id = db_.lastRowId();
    db_.commitTransaction();
    EXPECT_EQ(id, 4);
    EXPECT_TRUE(db_.tableExists("people"));
    EXPECT_FALSE(db_.tableExists("nobody"));
    // The name is bound, so quotes in it cannot change the statement.
    EXPECT_FALSE(db_.tableExists("x' or '1'='1"));
}

TEST_F(CppSQLite3DBTest, CloseIsRefusedWhileAStatementIsOpen) {
    CppSQLite3Statement statement = db_.compileStatement("select 1;");
    // The refused close leaves the connection usable, so it can be closed once the statement is
    // finalised.
    EXPECT_EQ(messageOf([&] { db_.close(); }), "CPPSQLITE_ERROR[1000]: Unable to close database");
    statement.finalize();
    EXPECT_NO_THROW(db_.close());
}

TEST_F(CppSQLite3DBTest, BusyDatabaseIsReportedAfterTheTimeout) {
    CppSQLite3DB other;
    other.open(path_.c_str());
    // An immediate transaction takes the write lock at once, before anything is written, so the
    // other connection cannot write until the commit.
    db_.execDML("begin immediate;");
    other.setBusyTimeout(0);
    EXPECT_EQ(codeOf([&] { other.execDML("insert into people(name) values('Dora');"); }), SQLITE_BUSY);
    // Only the prefix built from the code's name and number, 15 characters, is compared; the rest
    // is SQLite's own wording.
    EXPECT_EQ(messageOf([&] { other.execDML("insert into people(name) values('Dora');"); }).substr(0, 15),
              "SQLITE_BUSY[5]:");
    db_.execDML("commit;");
    EXPECT_EQ(other.execDML("insert into people(name) values('Dora');"), 1);
}

TEST_F(CppSQLite3DBTest, TimeoutSetBeforeOpeningAppliesOnceOpen) {
    CppSQLite3DB other;
    other.setBusyTimeout(0);  // nothing open yet: kept for the open
    other.open(path_.c_str());
    db_.execDML("begin immediate;");
    EXPECT_EQ(codeOf([&] { other.execDML("insert into people(name) values('Dora');"); }), SQLITE_BUSY);
    db_.execDML("commit;");
}

TEST_F(CppSQLite3DBTest, VersionsAreThoseOfTheLinkedLibrary) {
    // The library functions report what is linked, while SQLITE_VERSION is fixed by the header at
    // compile time. The two can differ, so each wrapper function is checked against its own
    // source.
    EXPECT_STREQ(CppSQLite3DB::SQLiteLibraryVersion(), sqlite3_libversion());
    EXPECT_EQ(CppSQLite3DB::SQLiteLibraryVersionNumber(), sqlite3_libversion_number());
    EXPECT_STREQ(CppSQLite3DB::SQLiteHeaderVersion(), SQLITE_VERSION);
    EXPECT_STREQ(CppSQLite3DB::SQLiteVersion(), SQLITE_VERSION);
}

// Does no sorting itself: it collects the first column in the order the SQL gives. Each text is
// copied into a string because SQLite's pointer is valid only until the next step.
std::vector<std::string> sorted(CppSQLite3DB& db, const char* sql) {
    std::vector<std::string> out;
    for (CppSQLite3Query q = db.execQuery(sql); !q.eof(); q.nextRow()) out.push_back(q.getStringField(0));
    return out;
}

TEST_F(CppSQLite3DBTest, PinyinSortsNamesWithDigitsByValue) {
    db_.execDML("create table names(n text);");
    // The names go in out of order, so the expected list cannot come from insertion order. It
    // needs 2 to sort before 10, case to be ignored and a prefix to come before the longer name.
    for (const char* n : {"file10", "file2", "", "File1", "b", "a", "file2b"}) {
        CppSQLite3Statement insert = db_.compileStatement("insert into names values(?);");
        // SQLite numbers parameters from 1, while the columns of a result are numbered from 0.
        insert.bind(1, n);
        insert.execDML();
    }
    EXPECT_EQ(sorted(db_, "select n from names order by n collate PINYIN;"),
              (std::vector<std::string>{"", "a", "b", "File1", "file2", "file2b", "file10"}));
}

TEST_F(CppSQLite3DBTest, PinyinIsAConsistentOrderForIndexes) {
    // An empty text is only equal to another empty text, so a unique index keeps both rows.
    db_.execDML("create table keys(k text collate PINYIN unique);");
    db_.execDML("insert into keys values('');");
    EXPECT_NO_THROW(db_.execDML("insert into keys values('abc');"));
    EXPECT_EQ(codeOf([&] { db_.execDML("insert into keys values('');"); }), SQLITE_CONSTRAINT);
    EXPECT_EQ(db_.execScalar("select count(*) from keys where k = 'abc';"), 1);
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    const std::vector<Case> cases = {
        {"x2", "x10", -1},
        {"x10", "x2", 1},
        {"", "a", -1},
        {"a", "", 1},
        {"", "", 0},
        {"Abc", "abc", 0},
        {"\xE4\xB8\xAD", "\xE4\xB8\xAD", 0},
    };
    for (const auto& c : cases) {
        const int r = CppSQLite3DB::pinyinCollate(nullptr, static_cast<int>(strlen(c.a)), c.a,
                                                  static_cast<int>(strlen(c.b)), c.b);
        // A collation promises only the sign of its result, so the value is reduced to -1, 0 or 1:
        // 7 gives 1 - 0 = 1, and -3 gives 0 - 1 = -1.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << "'" << c.a << "' vs '" << c.b << "'";
    }
}

TEST_F(CppSQLite3DBTest, TreeComparesBytes) {
    struct Case {
        std::string a;
        std::string b;
        int result;
    };
    // Here the exact results -1, 0 and 1 are expected, not just their signs. Bytes must be
    // compared as unsigned: 0xC3 is above 'z' (0x7A), but as a signed char it would be negative
    // and sort first.
    const std::vector<Case> cases = {
        {"a", "b", -1},
        {"b", "a", 1},
        {"A", "a", -1},
        {"a\\b", "a\\b", 0},
        {"a", "ab", -1},
        {"z", "\xC3\xA4", -1},                                  // bytes above 0x7F come after ASCII
        {std::string("ab\0c", 4), std::string("ab\0d", 4), 0},  // the comparison ends at a zero byte
    };
    for (const auto& c : cases)
        EXPECT_EQ(CppSQLite3DB::treeCollate(nullptr, static_cast<int>(c.a.size()), c.a.data(),
                                            static_cast<int>(c.b.size()), c.b.data()),
                  c.result)
            << c.a << " vs " << c.b;
    db_.execDML("create table paths(p text);");
    // One call carries three statements, and all of them have to run for the three paths to appear
    // below.
    db_.execDML(
        "insert into paths values('C:\\b'); insert into paths values('C:\\a\\z'); "
        "insert into paths values('C:\\a');");
    EXPECT_EQ(sorted(db_, "select p from paths order by p collate TREE;"),
              (std::vector<std::string>{"C:\\a", "C:\\a\\z", "C:\\b"}));
}

}  // namespace

TEST_F(CppSQLite3DBTest, ConnectionIsSharedSafelyBetweenThreads) {
    EXPECT_TRUE(db_.isSerialized());
    CppSQLite3DB closed;
    EXPECT_FALSE(closed.isSerialized());

    // One thread writes in transactions while others read on the same connection without a
    // lock of their own: the connection must serialise them.
    db_.execDML("create table shared(id integer);");
    // An exception leaving a thread function would end the whole process, so the threads catch
    // everything and report through this flag, which the main thread checks after joining them.
    std::atomic<bool> failed{false};
    std::atomic<bool> writing{true};
    std::thread writer([&] {
        try {
            for (int batch = 0; batch < 200; ++batch) {
                db_.execDML("begin transaction;");
                for (int i = 0; i < 10; ++i) db_.execDML("insert into shared values(1);");
                db_.execDML("commit transaction;");
            }
        } catch (...) {
            failed = true;
        }
        // Set outside the try block, so that the readers stop even when the writer has failed;
        // otherwise joining them would never finish.
        writing = false;
    });
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
        readers.emplace_back([&] {
            try {
                while (writing) {
                    CppSQLite3Query query = db_.execQuery("select count(*) from shared;");
                    // A count yields one row even for an empty table, so eof here means a fault.
                    // The readers share the writer's connection and see its uncommitted rows, so
                    // the count need not be a multiple of ten.
                    if (query.eof() || query.getIntField(0) < 0) failed = true;
                }
            } catch (...) {
                failed = true;
            }
        });
    writer.join();
    for (auto& t : readers) t.join();
    EXPECT_FALSE(failed);
    // 200 batches of 10 inserts give 2000, so no insert or commit was lost between the threads.
    EXPECT_EQ(db_.execScalar("select count(*) from shared;"), 2000);
}
