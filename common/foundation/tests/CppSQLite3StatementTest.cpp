/*
 * Drives compiled statements through their whole life against a fresh in-memory database: compile,
 * bind, run, reset, finalise. A statement is bound by number or by parameter name, then run as DML
 * or as a query that only borrows it, and is expected to be usable again afterwards, even after an
 * error. Errors are compared as full message text, which fixes both the code and the wording.
 * Copying a statement transfers it, so only one object can run it at a time.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <string>
#include <vector>

#include "common/foundation/CppSQLite3DB.h"
#include "common/foundation/CppSQLite3Statement.h"

namespace {

// Turns the outcome of an action into text, so that one comparison covers both whether it threw
// and what it said. Exceptions of other types pass through and fail the test.
std::string messageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const CppSQLite3Exception& e) {
        return e.errorMessage();
    }
    return "<no exception>";
}

class CppSQLite3StatementTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets a new fixture object and so an empty database of its own; rows never
        // carry over.
        db_.open(":memory:");
        db_.execDML(
            "create table items(id integer primary key, name text unique, size integer, ratio real, "
            "data blob);");
    }
    CppSQLite3DB db_;
};

TEST_F(CppSQLite3StatementTest, BoundTextIsStoredVerbatim) {
    // Texts from outside go in as parameters: quotes and SQL in them stay data.
    const std::vector<std::string> names = {
        "plain",       "it's", "x'); drop table items; --", "100%_done", "\xE4\xB8\xAD\xE6\x96\x87",
        "back\\slash/"};
    CppSQLite3Statement insert = db_.compileStatement("insert into items(name, size) values(?, ?);");
    for (size_t i = 0; i < names.size(); ++i) {
        // The statement is compiled once and bound again after each run, which SQLite permits only
        // once the statement has been reset.
        insert.bind(1, names[i].c_str());
        insert.bind(2, static_cast<int>(i));
        EXPECT_EQ(insert.execDML(), 1);
    }
    CppSQLite3Statement select = db_.compileStatement("select size from items where name = :name;");
    for (size_t i = 0; i < names.size(); ++i) {
        select.bind(":name", names[i].c_str());
        CppSQLite3Query q = select.execQuery();
        ASSERT_FALSE(q.eof()) << names[i];
        EXPECT_EQ(q.getIntField(0), static_cast<int>(i));
        // The query ends and the statement is reset before the next round binds, because SQLite
        // refuses to bind to a statement that is still in the middle of its rows.
        q.finalize();
        select.reset();
    }
    EXPECT_TRUE(db_.tableExists("items"));
}

TEST_F(CppSQLite3StatementTest, EveryValueKindRoundTrips) {
    CppSQLite3Statement insert = db_.compileStatement(
        "insert into items(id, name, size, ratio, data) values(@id, @name, @size, @ratio, @data);");
    // Zero bytes at both ends show that the given length, not a terminator, decides what is
    // stored: all 5 bytes must come back.
    const unsigned char blob[] = {0, 1, 2, 0xFF, 0};
    std::string name = "temporary";
    insert.bind("@id", 7);
    insert.bind("@name", name.c_str());
    name.assign("overwritten");  // the bound text was copied
    // 5000000000 does not fit in 32 bits, so a narrowing bind or read would change it.
    insert.bind("@size", 5000000000LL);
    insert.bind("@ratio", 0.25);
    insert.bind("@data", blob, sizeof(blob));
    EXPECT_EQ(insert.execDML(), 1);
    // Numbers follow the order in which the names first appear in the SQL: 1 is @id, 4 is @ratio,
    // 5 is @data. All five are bound anew, since SQLite keeps old values across a reset.
    insert.bind(1, 8);
    insert.bindNull(2);
    insert.bind(3, static_cast<long>(-1));
    insert.bindNull("@ratio");
    insert.bindNull(5);
    EXPECT_EQ(insert.execDML(), 1);

    CppSQLite3Query q = db_.execQuery("select name, size, ratio, data from items order by id;");
    EXPECT_STREQ(q.getStringField(0), "temporary");
    EXPECT_EQ(q.getInt64Field(1), 5000000000LL);
    EXPECT_DOUBLE_EQ(q.getFloatField(2), 0.25);
    int length = 0;
    const unsigned char* data = q.getBlobField("data", length);
    ASSERT_EQ(length, 5);
    EXPECT_EQ(std::vector<unsigned char>(data, data + length), std::vector<unsigned char>(blob, blob + 5));
    q.nextRow();
    EXPECT_TRUE(q.fieldIsNull(0));
    EXPECT_EQ(q.getInt64Field(1), -1);
    EXPECT_TRUE(q.fieldIsNull("ratio"));
}

TEST_F(CppSQLite3StatementTest, ErrorsOfStatements) {
    CppSQLite3Statement insert = db_.compileStatement("insert into items(name) values(:name);");
    EXPECT_EQ(messageOf([&] { insert.bindParameterIndex(":nope"); }),
              "CPPSQLITE_ERROR[1000]: Parameter ':nope' is not valid for this statement");
    // The statement has a single parameter, so 2 and 9 are both out of range; the wording tells
    // which kind of bind failed.
    EXPECT_EQ(messageOf([&] { insert.bind(2, "x"); }), "SQLITE_RANGE[25]: Error binding string param");
    EXPECT_EQ(messageOf([&] { insert.bind(9, 1); }), "SQLITE_RANGE[25]: Error binding int param");
    EXPECT_EQ(messageOf([&] { insert.bind(9, 1.0); }), "SQLITE_RANGE[25]: Error binding double param");
    EXPECT_EQ(messageOf([&] { insert.bindNull(9); }), "SQLITE_RANGE[25]: Error binding NULL param");
    insert.bind(":name", "same");
    EXPECT_EQ(insert.execDML(), 1);
    // The value "same" is still bound from the run before, so the second run meets the unique
    // constraint.
    EXPECT_EQ(messageOf([&] { insert.execDML(); }),
              "SQLITE_CONSTRAINT[19]: UNIQUE constraint failed: items.name");
    insert.bind(":name", "other");  // reset after the failure: usable again
    EXPECT_EQ(insert.execDML(), 1);

    CppSQLite3Statement select = db_.compileStatement("select 1;");
    // A select yields a row instead of finishing, which execDML rejects. SQLite itself reports no
    // error, hence code 0 and its text for that code.
    EXPECT_EQ(messageOf([&] { select.execDML(); }), "SQLITE_OK[0]: not an error");

    CppSQLite3Statement empty;
    EXPECT_EQ(messageOf([&] { empty.execDML(); }), "CPPSQLITE_ERROR[1000]: Database not open");
    EXPECT_NO_THROW(empty.reset());
    EXPECT_NO_THROW(empty.finalize());
}

TEST_F(CppSQLite3StatementTest, QueryOfAStatementBorrowsIt) {
    db_.execDML(
        "insert into items(name, size) values('a', 1); insert into items(name, size) values('b', 2);");
    CppSQLite3Statement select =
        db_.compileStatement("select name from items where size >= ? order by size;");
    // The second round works only if the destructor of the first round's query left the statement
    // alive.
    for (int round = 0; round < 2; ++round) {
        select.bind(1, 1);
        std::vector<std::string> names;
        {
            CppSQLite3Query q = select.execQuery();
            for (; !q.eof(); q.nextRow()) names.push_back(q.getStringField(0));
        }  // the query does not finalise the statement
        EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
        select.reset();
    }
    // A failing step of a borrowed query resets the statement, which stays usable.
    db_.execDML(
        "create table n(v integer); insert into n values(1); insert into n values(-9223372036854775808);");
    CppSQLite3Statement overflow = db_.compileStatement("select abs(v) from n order by rowid;");
    {
        // The first row gives abs(1), so execQuery succeeds. The smallest 64-bit integer has no
        // positive counterpart, so abs fails on the second row, inside nextRow.
        CppSQLite3Query q = overflow.execQuery();
        EXPECT_EQ(messageOf([&] { q.nextRow(); }), "SQLITE_ERROR[1]: integer overflow");
    }
    CppSQLite3Query again = overflow.execQuery();
    EXPECT_EQ(again.getIntField(0), 1);
    again.finalize();
    overflow.finalize();
    select.finalize();
    EXPECT_NO_THROW(db_.close());
}

TEST_F(CppSQLite3StatementTest, CopyAndAssignmentHandTheStatementOver) {
    CppSQLite3Statement first = db_.compileStatement("insert into items(name) values('one');");
    CppSQLite3Statement second(first);
    // The source has lost its compiled statement, and the message differs from that of a
    // default-constructed one.
    EXPECT_EQ(messageOf([&] { first.execDML(); }), "CPPSQLITE_ERROR[1000]: Null Virtual Machine pointer");
    CppSQLite3Statement third = db_.compileStatement("insert into items(name) values('two');");
    third = second;  // finalises its own statement, takes the other's
    // Self-assignment must not finalise the statement it is about to keep.
    third = third;
    EXPECT_EQ(third.execDML(), 1);
    // Only 'one' was inserted: the statement for 'two' was dropped before it ever ran.
    EXPECT_EQ(db_.execScalar("select count(*) from items;"), 1);
    third.finalize();
    EXPECT_NO_THROW(db_.close());
}

}  // namespace
