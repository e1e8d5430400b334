// My Files transfers at size: a local folder of ten thousand files in a hundred subfolders dropped
// on a folder row reaches the server whole, under that folder, without a question.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <string>

#include "tools/testkit/StressSize.h"
#include "zivra/pages/myfiles/tests/MyFileTransfersFixture.h"

namespace {

using myfilestest::kAlice;
using myfilestest::MyFileTransfersTest;

TEST_F(MyFileTransfersTest, ATenThousandFileTreeDroppedOnAFolderRowLandsWholeUnderIt) {
    const int files = testkit::stressSize(10000, 1500);
    const int64_t target = makeFolder(kAlice, 0, "Adrop target");
    openPage();
    ASSERT_EQ(target, rowsOf(list()).front()->getFileNode().fileInfo.id) << "the folder is the first row";
    const std::vector<std::string> tree = localTree("big tree", files, 100);
    std::set<std::string> expected;
    for (const std::string& name : tree) expected.insert("big tree/" + name);

    expectBusyWindow();
    const size_t asked = answeredNotices().size();
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(dropFiles(L"myFile_listItem", {L"C:\\big tree"}));
    pump();
    const double handedOver =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(asked, answeredNotices().size()) << "no name is taken: no question";
    EXPECT_EQ(msgText(L"msg_dropFile_setting"), stripText());
    std::set<std::string> landed;
    EXPECT_TRUE(waitFor(
        [&] {
            landed.clear();
            serverTree(target, "", landed);
            return landed.size() >= expected.size();
        },
        // About a second per hundred files on a loaded machine, and at least three minutes.
        std::max(180000, files * 10)));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(expected.size(), landed.size());
    EXPECT_TRUE(expected == landed) << "every file under its own subfolder, no other";
    EXPECT_EQ(0u, namesIn(0).count("big tree")) << "not into the shown folder";
    std::printf("%d dropped files handed to the transfer list in %.1f s, all on the server after %.1f s\n",
                files, handedOver, seconds);
}

}  // namespace
