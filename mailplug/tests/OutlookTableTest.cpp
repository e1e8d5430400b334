// The add-in's side of the mail-link table: the layout the client's engine relies on, values that
// go in and come back unchanged whatever they hold, and the answers of each operation when the
// table has no rows or could not be opened.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/foundation/Utility.h"
#include "mailplug/OutlookTable.h"
#include "tools/testkit/LogCapture.h"
#include "tools/testkit/SqliteProbe.h"
#include "tools/testkit/TempDrives.h"

namespace {

using VessaMailplug::OutlookNodes;
using VessaMailplug::OutlookTable;
using VessaMailplug::st_OutlookNode;

// Checks OutlookTable against a real SQLite file, reading the results both through the class and
// through a separate probe on the same file. A row belongs to a mail and is keyed by its group; an
// empty shareLink makes it pending, a filled one makes it linked, and the two read methods split a
// mail's rows on that. The answers are 0 for success, -9301 for a read that finds nothing and
// -9300 for a failed statement or a table that is not open.
const char kSchema[] =
    "CREATE TABLE tb_outlook (emailId TEXT NOT NULL ,groupId TEXT PRIMARY KEY NOT NULL ,localpath TEXT NOT NULL "
    ",shareLink TEXT DEFAULT '')";

class MailLinkTableTest : public ::testing::Test {
protected:
    // The folder has to exist before a table is opened, since SQLite creates a missing file but
    // not its directories.
    void SetUp() override { ASSERT_EQ(0, createDirectories(L"C:\\data\\7\\7")); }
    static std::wstring path() { return L"C:\\data\\7\\7\\outlook.db"; }
    // Keeps the order of the nodes, so comparisons made with it also check the order in which rows
    // were appended.
    static std::vector<std::wstring> groups(const OutlookNodes& nodes) {
        std::vector<std::wstring> all;
        for (const auto& node : nodes) all.push_back(node->groupId);
        return all;
    }
    testkit::TempDrives drives_{"C"};
};

// SQLite keeps the CREATE TABLE text, so comparing it with kSchema catches even a change of
// spacing. The inner scope ends the first table object before the probe reads. The probe's row
// names no shareLink and gets the default '', so it counts as pending; finding it through the
// second object shows that opening did not recreate the table.
TEST_F(MailLinkTableTest, MakesTheTableWithTheSharedLayoutOnlyWhenAbsent) {
    { OutlookTable table(path()); }
    EXPECT_EQ(testkit::SqliteProbe(path()).column("SELECT sql FROM sqlite_master WHERE name='tb_outlook'"),
              std::vector<std::string>{kSchema});
    // A table the client made first (rows in it) is kept as it is.
    testkit::SqliteProbe(path()).exec("INSERT INTO tb_outlook (emailId, groupId, localpath) VALUES ('m','g','C:\\a')");
    OutlookTable again(path());
    OutlookNodes pending;
    EXPECT_EQ(again.getUnShareLinkNodes(L"m", pending), 0);
    EXPECT_EQ(groups(pending), std::vector<std::wstring>{L"g"});
}

// Of the four rows, three belong to mail-1: g1 and the one with the quote and DROP TABLE in its
// group are pending, g3 is linked. The fourth has a mail id that, pasted into a query's text,
// would turn the condition true for other mails' rows as well.
TEST_F(MailLinkTableTest, ValuesGoInBoundAndComeBackUnchanged) {
    OutlookTable table(path());
    const std::vector<st_OutlookNode> rows = {
        {L"mail-1", L"g1", L"C:\\docs\\O'Brien.docx", L""},
        {L"mail-1", L"g2'); DROP TABLE tb_outlook; --", L"C:\\docs\\a&b <c>.txt", L""},
        {L"mail-1", L"g3", L"C:\\文件\\报告.pdf", L"https://cloud.example/p/CODE?x='1'"},
        {L"x' OR '1'='1", L"g4", L"C:\\other.txt", L""},
    };
    testkit::LogCapture log;
    for (const auto& row : rows) EXPECT_EQ(table.addNode(row), 0) << wstringToUtf8(row.groupId);
    OutlookNodes pending, linked;
    EXPECT_EQ(table.getUnShareLinkNodes(L"mail-1", pending), 0);
    EXPECT_EQ(table.getShareLinkedNodes(L"mail-1", linked), 0);
    ASSERT_EQ(pending.size(), 2u);
    ASSERT_EQ(linked.size(), 1u);
    EXPECT_EQ(pending.front()->localpath, L"C:\\docs\\O'Brien.docx");
    EXPECT_EQ(pending.back()->groupId, rows[1].groupId);
    EXPECT_EQ(pending.back()->localpath, rows[1].localpath);
    EXPECT_EQ(linked.front()->emailId, L"mail-1");
    EXPECT_EQ(linked.front()->localpath, L"C:\\文件\\报告.pdf");
    EXPECT_EQ(linked.front()->shareLink, rows[2].shareLink);
    // The link is a credential: the log of the insert shows that there was one, not what it was.
    EXPECT_EQ(log.text().find("CODE"), std::string::npos) << log.text();
    // Makes the check above meaningful: an empty log would not contain the code either, so the
    // insert's own line must be there.
    EXPECT_NE(log.text().find("iModify:1, sqlStr:INSERT INTO tb_outlook"), std::string::npos) << log.text();
    // A key made to look like SQL matches only its own row.
    OutlookNodes odd;
    EXPECT_EQ(table.getUnShareLinkNodes(L"x' OR '1'='1", odd), 0);
    EXPECT_EQ(groups(odd), std::vector<std::wstring>{L"g4"});
}

// The list already holds one node when both reads answer -9301, so the answer depends on the rows
// the query found and not on the size of the list.
TEST_F(MailLinkTableTest, ReadsAppendAndAnswerNoRecordWhenEmpty) {
    OutlookTable table(path());
    OutlookNodes nodes;
    nodes.push_back(std::make_shared<st_OutlookNode>(st_OutlookNode{L"kept", L"kept", L"kept", L""}));
    EXPECT_EQ(table.getUnShareLinkNodes(L"nobody", nodes), -9301);
    EXPECT_EQ(table.getShareLinkedNodes(L"nobody", nodes), -9301);
    EXPECT_EQ(groups(nodes), std::vector<std::wstring>{L"kept"}) << "the caller's list is appended to, not cleared";
    ASSERT_EQ(table.addNode({L"m", L"g1", L"C:\\a", L""}), 0);
    EXPECT_EQ(table.getUnShareLinkNodes(L"m", nodes), 0);
    EXPECT_EQ(groups(nodes), (std::vector<std::wstring>{L"kept", L"g1"}));
}

// After g3 is deleted, only g1 is pending for m, because g2 has a link. deleteNodes then removes
// g1 and g2 together and leaves g4 of the other mail. Deleting something that isn't there, an
// unknown group or the same mail twice, still answers 0.
TEST_F(MailLinkTableTest, DeletesByGroupAndByMailLinkedOrNot) {
    OutlookTable table(path());
    ASSERT_EQ(table.addNode({L"m", L"g1", L"C:\\a", L""}), 0);
    ASSERT_EQ(table.addNode({L"m", L"g2", L"C:\\b", L"https://cloud.example/p/B"}), 0);
    ASSERT_EQ(table.addNode({L"m", L"g3", L"C:\\c", L""}), 0);
    ASSERT_EQ(table.addNode({L"other", L"g4", L"C:\\d", L""}), 0);
    EXPECT_EQ(table.deleteNode(L"g3"), 0);
    EXPECT_EQ(table.deleteNode(L"never"), 0);
    OutlookNodes pending;
    EXPECT_EQ(table.getUnShareLinkNodes(L"m", pending), 0);
    EXPECT_EQ(groups(pending), std::vector<std::wstring>{L"g1"});
    EXPECT_EQ(table.deleteNodes(L"m"), 0);
    EXPECT_EQ(table.deleteNodes(L"m"), 0);
    EXPECT_EQ(testkit::SqliteProbe(path()).column("SELECT groupId FROM tb_outlook"), std::vector<std::string>{"g4"});
}

// groupId is the primary key, so the second insert breaks a constraint, which is SQLite's error
// 19, and must not replace the stored path. The log capture starts after the first insert and so
// covers only the failing one.
TEST_F(MailLinkTableTest, AGroupThatExistsFailsAndLeavesTheFirstRow) {
    OutlookTable table(path());
    ASSERT_EQ(table.addNode({L"m", L"g1", L"C:\\first", L""}), 0);
    testkit::LogCapture log;
    EXPECT_EQ(table.addNode({L"m", L"g1", L"C:\\second", L""}), -9300);
    EXPECT_NE(log.text().find("SQLite DML ErrorCode: 19"), std::string::npos) << log.text();
    OutlookNodes pending;
    table.getUnShareLinkNodes(L"m", pending);
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending.front()->localpath, L"C:\\first");
}

// Construction with an unusable path must not throw; the failure shows in each later call instead.
// The reads answer -9300 here, not the -9301 of an empty result, so a caller can tell a broken
// table from a mail without rows.
TEST_F(MailLinkTableTest, ATableThatCannotOpenAnswersSqlFailureEverywhere) {
    for (const std::wstring& where : {std::wstring(L"C:\\missing\\folder\\outlook.db"), std::wstring()}) {
        OutlookTable table(where);
        OutlookNodes nodes;
        EXPECT_EQ(table.addNode({L"m", L"g", L"C:\\a", L""}), -9300);
        EXPECT_EQ(table.deleteNode(L"g"), -9300);
        EXPECT_EQ(table.deleteNodes(L"m"), -9300);
        EXPECT_EQ(table.getShareLinkedNodes(L"m", nodes), -9300);
        EXPECT_EQ(table.getUnShareLinkNodes(L"m", nodes), -9300);
        EXPECT_TRUE(nodes.empty());
    }
}

}  // namespace
