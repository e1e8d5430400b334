/*
 * Checks the text an SQLite exception carries and the buffer that formats SQL with SQLite's own
 * conversions. The code names are probed on both sides of the gaps in the numbering, such as 25
 * and 26 or 1000 and 1001. The other tests copy and assign objects and then compare them or clear
 * the source, to show that each holds text of its own; no database is opened.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "common/foundation/CppSQLite3Buffer.h"
#include "common/foundation/CppSQLite3Exception.h"

namespace {

TEST(CppSQLite3ExceptionTest, CodeNames) {
    struct Case {
        int code;
        const char* name;
    };
    const std::vector<Case> cases = {
        {0, "SQLITE_OK"},          {1, "SQLITE_ERROR"},     {5, "SQLITE_BUSY"},     {19, "SQLITE_CONSTRAINT"},
        {23, "SQLITE_AUTH"},       {25, "SQLITE_RANGE"},    {26, "UNKNOWN_ERROR"},  {99, "UNKNOWN_ERROR"},
        {100, "SQLITE_ROW"},       {101, "SQLITE_DONE"},    {102, "UNKNOWN_ERROR"}, {999, "UNKNOWN_ERROR"},
        {1000, "CPPSQLITE_ERROR"}, {1001, "UNKNOWN_ERROR"}, {-1, "UNKNOWN_ERROR"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(CppSQLite3Exception::errorCodeAsString(c.code), c.name) << c.code;
}

TEST(CppSQLite3ExceptionTest, MessageFormatAndOwnership) {
    CppSQLite3Exception plain(1000, "Database not open");
    EXPECT_EQ(plain.errorCode(), 1000);
    EXPECT_STREQ(plain.errorMessage(), "CPPSQLITE_ERROR[1000]: Database not open");
    CppSQLite3Exception noDetail(5, nullptr);
    // A null detail leaves the part after the colon and space empty.
    EXPECT_STREQ(noDetail.errorMessage(), "SQLITE_BUSY[5]: ");
    // A detail text from SQLite's allocator is taken over and freed.
    CppSQLite3Exception handedOver(1, sqlite3_mprintf("%s", "near here"), true);
    EXPECT_STREQ(handedOver.errorMessage(), "SQLITE_ERROR[1]: near here");

    CppSQLite3Exception copy(handedOver);
    CppSQLite3Exception assigned(0, "x");
    assigned = copy;
    // Self-assignment must keep the text: freeing the old text before copying the new one would
    // read freed memory here.
    assigned = assigned;
    EXPECT_STREQ(copy.errorMessage(), "SQLITE_ERROR[1]: near here");
    EXPECT_STREQ(assigned.errorMessage(), "SQLITE_ERROR[1]: near here");
    EXPECT_EQ(assigned.errorCode(), 1);
    EXPECT_NE(assigned.errorMessage(), copy.errorMessage());  // each owns its text
}

TEST(CppSQLite3BufferTest, FormatsWithTheSqlConversions) {
    CppSQLite3Buffer buffer;
    // %q doubles the quote but puts none around the text, while %Q supplies its own and turns a
    // null pointer into a bare NULL.
    EXPECT_STREQ(buffer.format("insert into t values('%q', %Q, %d);", "it's", nullptr, 5),
                 "insert into t values('it''s', NULL, 5);");
    EXPECT_STREQ(buffer.format("select \"%w\";", "a\"b"), "select \"a\"\"b\";");
    CppSQLite3Buffer copy(buffer);
    CppSQLite3Buffer assigned;
    assigned = buffer;
    // Clearing the source first proves that neither copy still points into it.
    buffer.clear();
    EXPECT_EQ(static_cast<const char*>(buffer), nullptr);
    EXPECT_STREQ(static_cast<const char*>(copy), "select \"a\"\"b\";");
    EXPECT_STREQ(static_cast<const char*>(assigned), "select \"a\"\"b\";");
}

}  // namespace
