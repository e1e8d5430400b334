// My Files at size: a folder of 10 000 children opened and scrolled to its end through the page
// shows every row once, in the listing's order, with the folder's total.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "tools/testkit/StressSize.h"
#include "zivra/pages/myfiles/tests/MyFilesPageFixture.h"

namespace {

using myfilestest::MyFilesPage;
using myfilestest::unique;

class MyFilesStressTest : public MyFilesPage {};

TEST_F(MyFilesStressTest, AFolderOfTenThousandScrolledToItsEndShowsEveryRowOnce) {
    const int items = testkit::stressSize(10000, 1200);
    const int64_t folder = seedOne(0, "huge", 0);
    const std::vector<int64_t> folders = seed(folder, items / 10, "dir", 0);
    const std::vector<int64_t> files = seed(folder, items - items / 10, "file", 1, ".txt");
    openRoot();
    const auto started = std::chrono::steady_clock::now();
    enter(folder);
    ASSERT_EQ(100u, idsOf(list()).size());
    const std::vector<size_t> counts = scrollThrough(list());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    const std::vector<int64_t> ids = idsOf(list());
    ASSERT_EQ(static_cast<size_t>(items), ids.size());
    EXPECT_TRUE(unique(ids)) << "a row shown twice";
    EXPECT_EQ(static_cast<size_t>((items + 99) / 100), counts.size()) << "one page per scroll to the end";
    EXPECT_EQ(totalText(items), text(L"myFile_Total"));
    // Folders first, each kind by name, as the listing orders them.
    size_t folderRows = 0;
    const std::vector<Vessa::CMyFileElementUI*> rows = rowsOf(list());
    for (size_t i = 0; i < rows.size(); ++i) {
        const bool isFolder = rows[i]->getFileNode().fileInfo.type == 0;
        if (isFolder) ++folderRows;
        if (i > 0 && isFolder) {
            EXPECT_EQ(0, rows[i - 1]->getFileNode().fileInfo.type) << i;
        }
    }
    EXPECT_EQ(folders.size(), folderRows);
    std::printf("folder of %d items opened and scrolled to its end in %.1f s (%zu pages)\n", items, seconds,
                counts.size());
}

}  // namespace
