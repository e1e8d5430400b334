/*
 * Checks how text is prepared for splicing into SQL, either as a quoted literal or as a LIKE
 * pattern. Tables of input and output fix the escaping for UTF-8 and wide text, wide input coming
 * out as UTF-8. The last test then runs the escaped patterns against a real table.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/foundation/CppSQLite3DB.h"
#include "common/foundation/CppSQLiteUtility.h"

namespace {

TEST(CppSQLiteUtilityTest, QuotesAreDoubled) {
    struct Case {
        std::string in;
        std::string out;
    };
    // Quotes that are already doubled are doubled again, so escaping must be done exactly once.
    const std::vector<Case> cases = {
        {"", ""}, {"plain", "plain"}, {"it's", "it''s"}, {"''", "''''"}, {"a/b%", "a/b%"}};
    for (const auto& c : cases) EXPECT_EQ(CppSQLiteUtility::formatSqlStr(c.in), c.out) << c.in;
    EXPECT_EQ(CppSQLiteUtility::formatSqlStr(std::wstring(L"J\u00F6rg's \u6587")),
              "J\xC3\xB6rg''s \xE6\x96\x87");
    EXPECT_EQ(CppSQLiteUtility::formatSqlStr(std::wstring()), "");
}

TEST(CppSQLiteUtilityTest, LikeEscapingAndItsInverse) {
    struct Case {
        std::string in;
        std::string out;
    };
    // The slash is the escape character and is doubled as well: in "a/%" the slash becomes "//"
    // and the percent sign "/%", giving "a///%". Escaping the percent sign first and the slashes
    // afterwards would give "a////%".
    const std::vector<Case> cases = {
        {"50%_off(1)", "50/%/_off/(1/)"},
        {"[a^b]", "/[a/^b/]"},
        {"a&b", "a/&b"},
        {"it's", "it''s"},
        {"a/b", "a//b"},  // the escape character itself is escaped
        {"a/%", "a///%"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CppSQLiteUtility::formaSqlLikeStr(c.in), c.out) << c.in;
        EXPECT_EQ(CppSQLiteUtility::unformaSqlLikeStr(c.out), c.in) << c.out;
    }
    const std::wstring wide = L"\u00E4/%'";
    EXPECT_EQ(CppSQLiteUtility::formaSqlLikeStr(wide), "\xC3\xA4///%''");
    EXPECT_EQ(CppSQLiteUtility::unformaSqlLikeStr(std::wstring(L"\u00E4///%''")), "\xC3\xA4/%'");
}

TEST(CppSQLiteUtilityTest, EscapedSearchFindsExactlyTheNamesHoldingTheText) {
    CppSQLite3DB db;
    db.open(":memory:");
    db.execDML("create table files(name text);");
    // The names include near misses: an unescaped "a_b" would also find "a/b.txt" and "axb.txt",
    // and "50%" would find "500.doc".
    const std::vector<std::string> names = {"a/b.txt", "ab.txt", "a_b.txt", "axb.txt", "50%.doc",
                                            "500.doc", "it's",   "[x].png", "x.png"};
    for (const auto& name : names)
        db.execDML(("insert into files values('" + CppSQLiteUtility::formatSqlStr(name) + "');").c_str());
    struct Case {
        std::string search;
        std::vector<std::string> found;
    };
    const std::vector<Case> cases = {
        {"a/b", {"a/b.txt"}}, {"a_b", {"a_b.txt"}}, {"50%", {"50%.doc"}},
        {"'s", {"it's"}},     {"[x]", {"[x].png"}},
    };
    for (const auto& c : cases) {
        // The escape clause is required, as LIKE in SQLite has no escape character by default.
        const std::string sql = "select name from files where name like '%" +
                                CppSQLiteUtility::formaSqlLikeStr(c.search) + "%' escape '/' order by name;";
        std::vector<std::string> found;
        for (CppSQLite3Query q = db.execQuery(sql.c_str()); !q.eof(); q.nextRow())
            found.push_back(q.getStringField(0));
        EXPECT_EQ(found, c.found) << c.search;
    }
}

}  // namespace
