// The mail-link table shared by two processes: the client's engine writes links in a loop from a
// process of its own while the add-in inserts rows; every insert succeeds within the database
// layer's busy time-out, no row is lost, and every row ends linked.
#include <gtest/gtest.h>

#include <string>

#include "common/foundation/Utility.h"
#include "mailplug/OutlookTable.h"
#include "tools/testkit/ChildProcess.h"
#include "tools/testkit/SqliteProbe.h"
#include "tools/testkit/StressSize.h"
#include "tools/testkit/TempDrives.h"

namespace {

using VessaMailplug::OutlookNodes;
using VessaMailplug::OutlookTable;

TEST(MailLinkTableStressTest, InsertsBesideALinkWritingProcessLoseNothing) {
    testkit::TempDrives drives("C");
    ASSERT_EQ(0, createDirectories(L"C:\\data\\1001\\1001"));
    const std::wstring path = L"C:\\data\\1001\\1001\\outlook.db";
    const int rows = testkit::stressSize(1000, 200);
    OutlookTable table(path);
    testkit::ChildProcess writer(MAILPLUG_LINK_WRITER, {wstringToUtf8(path)});
    std::string line;
    ASSERT_TRUE(writer.started() && writer.readLine(line, 60000));
    ASSERT_EQ(line, "ready");
    int failed = 0;
    for (int i = 0; i < rows; ++i) {
        const std::wstring n = std::to_wstring(i);
        const std::wstring mail = i % 2 == 0 ? L"mail-a" : L"mail-b";
        if (table.addNode({mail, L"group-" + n, L"C:\\docs\\O'Brien " + n + L".txt", L""}) != 0) ++failed;
    }
    EXPECT_EQ(failed, 0) << "inserts wait for the other process instead of failing";
    ASSERT_TRUE(writer.writeLine("stop"));
    ASSERT_TRUE(writer.readLine(line, 120000));
    EXPECT_EQ(writer.wait(60000), 0);
    EXPECT_EQ(line, "done " + std::to_string(rows));

    OutlookNodes linked, pending;
    EXPECT_EQ(table.getShareLinkedNodes(L"mail-a", linked), 0);
    EXPECT_EQ(table.getShareLinkedNodes(L"mail-b", linked), 0);
    EXPECT_EQ(table.getUnShareLinkNodes(L"mail-a", pending), -9301);
    EXPECT_EQ(linked.size(), static_cast<size_t>(rows));
    for (const auto& node : linked) {
        ASSERT_EQ(node->shareLink, L"https://cloud.example/p/" + node->groupId);
    }
    EXPECT_EQ(testkit::SqliteProbe(path).integrityCheck(), "ok");
}

}  // namespace
