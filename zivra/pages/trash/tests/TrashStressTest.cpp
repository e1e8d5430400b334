// The recycle bin at size: 5 000 items list the first 1 000 with the full total, and while the
// user sorts twice the paths of every listing arrive; each row ends with its own item's path,
// written once.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "tools/testkit/StressSize.h"
#include "zivra/pages/trash/tests/TrashPageFixture.h"

namespace {

using trashtest::kAlice;
using trashtest::TrashPage;

class TrashStressTest : public TrashPage {};

TEST_F(TrashStressTest, FiveThousandItemsListTheFirstThousandAndEveryPathLandsOnItsRow) {
    const int items = testkit::stressSize(5000, 1300);
    const int64_t home = makeFolder(kAlice, 0, "Big");
    // Two kinds of origin: the folder itself, and a folder gone since.
    const int64_t gone = makeFolder(kAlice, home, "Gone");
    makeChildren(kAlice, home, items / 2, "k", 1, true);
    makeChildren(kAlice, gone, items - items / 2, "q", 1, true, true);
    const auto started = std::chrono::steady_clock::now();

    openOwnTrash();
    ASSERT_EQ(1000u, rows().size());
    EXPECT_EQ(totalText(items), text(L"trash_Total"));
    // The user sorts twice while the paths of the first listing still arrive.
    ASSERT_TRUE(notify(L"trash_listHeaderItemMtime", L"click"));
    ASSERT_TRUE(notify(L"trash_listHeaderItemName", L"click"));
    ASSERT_EQ(1000u, rows().size());
    ASSERT_TRUE(waitForPaths(0, 3000));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    const std::wstring goneText = commonText(L"trashFrame_path_nosuchparent");
    size_t withPath = 0;
    for (auto* row : rows()) {
        const std::wstring& name = row->getFileNode().fileInfo.name;
        // The server names the item itself first, then its folders; the core closes with the root.
        const std::wstring expected = name[0] == L'k' ? name + L"/Big//" : goneText;
        EXPECT_EQ(expected, row->pathText()) << zplat::wideToUtf8(name);
        if (!row->pathText().empty()) ++withPath;
    }
    EXPECT_EQ(1000u, withPath);
    EXPECT_EQ(3000u, received(NOTIFY_MSG_TRASH_PATH).size()) << "one path per listed item of each listing";
    std::printf("trash of %d items: three listings and their 3000 paths in %.1f s\n", items, seconds);
}

}  // namespace
