// The My Files operations at size: a thousand items copied in one server task, and two hundred
// selected of which fifty clash in the target and are declined.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "tools/testkit/StressSize.h"
#include "zivra/pages/myfiles/tests/MyFileOperationsFixture.h"

namespace {

using myfilestest::MyFileOperationsTest;

// Both tests follow one order: seed the folders, open the page, select, register the answers to
// the dialogs, click, then read what was sent and wait for the end.
class MyFileOperationsStressTest : public MyFileOperationsTest {
protected:
    // Every child of the shown folder selected, as the select-all box selects them.
    void selectEverything() {
        ASSERT_TRUE(notify(L"myFile_listView", L"itemselectall", 1));
        pump();
    }
};

TEST_F(MyFileOperationsStressTest, AThousandItemsAreCopiedInOneTask) {
    const int items = testkit::stressSize(1000, 150);
    const int64_t target = seedOne(0, "Target", 0);
    const int64_t source = seedOne(0, "Source", 0);
    seed(source, items, "item", 1, ".txt");
    openPage();
    enter(source);
    selectEverything();
    ASSERT_EQ(static_cast<size_t>(items), page()->selection.size());
    // Taken before the click, because waitForTaskEnds waits for this number plus one; a count
    // taken later could already include the end it waits for.
    const size_t ends = taskEnds();
    cloud().clearJournal();
    pickFolder(copyMoveClass(), L"", L"Target0", L"copy");
    const auto started = std::chrono::steady_clock::now();
    page()->copyMoveClick(true);
    const std::vector<Json::Value> sent = serverTasks();
    ASSERT_EQ(1u, sent.size());
    // idsOfTask gathers a set, so an item sent twice would make this number fall short of the
    // selection.
    EXPECT_EQ(static_cast<size_t>(items), idsOfTask(sent[0]).size());
    waitForTaskEnds(ends, 1);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The wait above also ends on a failed task, so the target's contents are what prove the copy.
    EXPECT_EQ(static_cast<size_t>(items), namesIn(target).size());
    EXPECT_EQ(static_cast<size_t>(items), namesIn(source).size()) << "a copy leaves the sources";
    std::printf("%d items copied in one task in %.1f s\n", items, seconds);
}

TEST_F(MyFileOperationsStressTest, OfTwoHundredSelectedTheFiftyThatClashAreLeftWhenDeclined) {
    const int items = testkit::stressSize(200, 40);
    // A quarter clashes at either size: 50 of 200, or 10 of 40.
    const int clashes = items / 4;
    const int64_t target = seedOne(0, "Target", 0);
    const int64_t source = seedOne(0, "Source", 0);
    // The loop over the sent ids relies on the seeded order: the first ids belong to item0.txt,
    // item1.txt and so on, the names repeated in the target.
    const std::vector<int64_t> ids = seed(source, items, "item", 1, ".txt");
    // The first names of the selection exist in the target already, in capitals.
    seed(target, clashes, "ITEM", 1, ".TXT");
    openPage();
    enter(source);
    selectEverything();
    ASSERT_EQ(static_cast<size_t>(items), page()->selection.size());
    const size_t ends = taskEnds();
    cloud().clearJournal();
    pickFolder(copyMoveClass(), L"", L"Target0", L"copy");
    // Declines the question about the clashes; it has to be registered before the click that
    // raises it.
    answerNotice(false);
    const auto started = std::chrono::steady_clock::now();
    page()->copyMoveClick(false);
    const std::vector<Json::Value> sent = serverTasks();
    ASSERT_EQ(1u, sent.size());
    const std::set<int64_t> copied = idsOfTask(sent[0]);
    EXPECT_EQ(static_cast<size_t>(items - clashes), copied.size());
    for (int i = 0; i < clashes; ++i) EXPECT_EQ(0u, copied.count(ids[static_cast<size_t>(i)])) << i;
    waitForTaskEnds(ends, 1);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // At 200 items the target starts with 50 names and gains 150; clashing items copied under new
    // names would make it 250.
    EXPECT_EQ(static_cast<size_t>(items), namesIn(target).size())
        << "the clashing names once, the rest copied";
    std::printf("%d of %d items copied past %d clashes in %.1f s\n", items - clashes, items, clashes,
                seconds);
}

}  // namespace
