// The mail-link table, shared with the mail add-in's process: the library writes share links while
// a process of ours runs the add-in's statements on the same file.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "common/foundation/Utility.h"
#include "common/transfer_tables/OutlookTable.h"
#include "common/transfer_tables/tests/TransTablesTestSupport.h"
#include "tools/testkit/ChildProcess.h"
#include "tools/testkit/LogCapture.h"
#include "tools/testkit/SqliteProbe.h"

namespace {

// The tests let OutlookTable write share links into a mail-link database and read the result back
// over a separate SQLite connection, so they check the file and not the table's memory. Two of
// them stay in one process; the last runs a child on the same file, answers its lines and compares
// what the child reports with what was written. The statement below is compared with sqlite_master
// character for character, whether the add-in's side or OutlookTable made the table.
const char kSchema[] =
    "CREATE TABLE tb_outlook (emailId TEXT NOT NULL ,groupId TEXT PRIMARY KEY NOT NULL ,localpath TEXT NOT NULL "
    ",shareLink TEXT DEFAULT '')";

class OutlookTableTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(0, createDirectories(L"C:\\data\\42\\42")); }
    std::wstring path() const { return L"C:\\data\\42\\42\\outlook.db"; }
    // at(0) throws when the table is missing, so the test fails there instead of comparing an
    // empty text.
    std::string schema() {
        return testkit::SqliteProbe(path()).column("SELECT sql FROM sqlite_master WHERE name='tb_outlook'").at(0);
    }

    tabletest::TablesDrive drive_;
};

TEST_F(OutlookTableTest, LinksGoIntoExistingRowsOnlyWithTheSchemaUnchanged) {
    {
        // The probe goes out of scope before OutlookTable opens the file, so the table starts on
        // rows that already exist.
        testkit::SqliteProbe addIn(path());
        addIn.exec(kSchema);
        addIn.exec("INSERT INTO tb_outlook VALUES('mail','g''1','C:\\a.doc','')");
        addIn.exec("INSERT INTO tb_outlook VALUES('mail','g2','C:\\b.doc','')");
    }
    OutlookTable table(path());
    testkit::LogCapture log;
    EXPECT_EQ(0, table.updateShareLink(L"g'1", L"https://cloud.example/p/ABCDEF?code=x'y"));
    // A group without a row is a success that writes nothing; the row check below would show an
    // inserted one.
    EXPECT_EQ(0, table.updateShareLink(L"nobody", L"https://cloud.example/p/OTHER"));
    // Spliced in without doubling its quotes, this id would make the condition true for both rows
    // and give g2 a link.
    EXPECT_EQ(0, table.updateShareLink(L"x' OR '1'='1", L"https://cloud.example/p/INJECT"));
    testkit::SqliteProbe probe(path());
    EXPECT_EQ(probe.rows("SELECT groupId, shareLink FROM tb_outlook ORDER BY groupId"),
              (std::vector<std::vector<std::string>>{{"g'1", "https://cloud.example/p/ABCDEF?code=x'y"}, {"g2", ""}}));
    EXPECT_EQ(schema(), kSchema);
    const std::string text = log.text();
    // The code and the query after it are masked together: "ABCDEF?code=x'y" becomes "***", while
    // the group id stays readable.
    EXPECT_NE(text.find("iModify:1, sqlStr:UPDATE tb_outlook SET shareLink='https://cloud.example/p/***' WHERE "
                        "groupId='g''1'"),
              std::string::npos)
        << text;
    for (const char* secret : {"ABCDEF", "OTHER", "INJECT"}) {
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    }
}

TEST_F(OutlookTableTest, MakesTheAddInsTableWhenMissing) {
    OutlookTable table(path());
    EXPECT_EQ(schema(), kSchema);
    OutlookTable unopened(L"");
    EXPECT_EQ(-9300, unopened.updateShareLink(L"g", L"link"));
}

TEST_F(OutlookTableTest, WritesWhileTheAddInsProcessWorksOnTheSameFile) {
    OutlookTable table(path());
    const int rows = 200;
    testkit::ChildProcess addIn(tabletest::driverPath(), {"outlook", wstringToUtf8(path()), std::to_string(rows)});
    ASSERT_TRUE(addIn.started());
    std::map<std::string, std::string> linked;
    std::set<std::string> deleted;
    std::string line;
    // A line that is neither "inserted" nor "deleted" ends the loop and stays in line, where the
    // second loop takes it up.
    while (addIn.readLine(line, 60000)) {
        ASSERT_EQ(line.find("fail"), std::string::npos) << line;
        if (line.compare(0, 9, "inserted ") == 0) {
            const std::string groupId = line.substr(9);
            const std::string link = "https://cloud.example/p/" + groupId;
            ASSERT_EQ(0, table.updateShareLink(utf8ToWString(groupId), utf8ToWString(link)));
            linked[groupId] = link;
            // The map counts distinct groups, so "finish" goes out once all 200 have their link.
            if (linked.size() == static_cast<size_t>(rows)) {
                ASSERT_TRUE(addIn.writeLine("finish"));
            }
        } else if (line.compare(0, 8, "deleted ") == 0) {
            deleted.insert(line.substr(8));
        } else {
            break;
        }
    }
    std::map<std::string, std::string> found;
    // The body runs before the next read because line already holds the first line of the report;
    // reading first would lose a link.
    do {
        ASSERT_EQ(line.find("fail"), std::string::npos) << line;
        if (line.compare(0, 5, "link ") == 0) {
            const size_t blank = line.find(' ', 5);
            found[line.substr(5, blank - 5)] = line.substr(blank + 1);
        }
    } while (line != "done" && addIn.readLine(line, 60000));
    ASSERT_EQ(line, "done");
    EXPECT_EQ(addIn.wait(), 0);
    // A link written to a group the child has deleted matches no row and still answers 0, so
    // deleted groups leave the expectation whichever came first.
    for (const std::string& groupId : deleted) linked.erase(groupId);
    EXPECT_EQ(found, linked);
    EXPECT_FALSE(deleted.empty());
    EXPECT_EQ(schema(), kSchema);
    EXPECT_EQ(testkit::SqliteProbe(path()).scalar("SELECT COUNT(0) FROM tb_outlook"), 0);
}

}  // namespace
