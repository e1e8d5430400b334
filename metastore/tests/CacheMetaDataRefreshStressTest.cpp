// Acceptance runs of the metadata cache against the test cloud: a folder of 10 000 children
// listed, paged from SQL, then refreshed in the background after 30 changes on the server; and
// kill -9 of a process while it refreshes such a folder, after which the file is sound, the folder
// whole, and the next refresh brings it to the server's state.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <list>
#include <string>
#include <thread>
#include <vector>

#include "common/session/UserContextMgr.h"
#include "tools/testkit/session/TestUserInfoMgr.h"
#include "metastore/CacheMgrImpl.h"
#include "metastore/tests/support/MetaDataCloudTest.h"
#include "platform/fs/FileSystem.h"
#include "tools/testkit/ChildProcess.h"
#include "tools/testkit/StressSize.h"

using namespace sessiontest;
using metastoretest::MetaDataCloudTest;

namespace {

const char* const kCrashFolderVariable = "METASTORE_CRASH_FOLDER";

std::vector<std::string> sortedNames(const std::vector<std::string>& names) {
    std::vector<std::string> out = names;
    std::sort(out.begin(), out.end());
    return out;
}

class CacheMetaDataStressTest : public MetaDataCloudTest {};

TEST_F(CacheMetaDataStressTest, ALargeFolderIsPagedFromTheCacheAndRefreshedByItsDifferenceAlone) {
    const int children = testkit::stressSize(10000, 1500);
    const int64_t big = newFolder("big");
    const std::vector<int64_t> ids = addChildren(big, children, "n");
    ASSERT_EQ(cache().flushCache(folder(0), true), 0);
    ASSERT_EQ(cache().flushCache(folder(big), true), 0);
    EXPECT_EQ(storedCount(big), children);

    const size_t listed = listings(big);
    std::list<FILE_DIR_INFO> rows;
    int64_t total = -1;
    PageParam page;
    page.limit = 100;
    for (page.offset = 0; page.offset < children; page.offset += page.limit) {
        ASSERT_EQ(cache().listPage(big, rows, page, total), 0);
    }
    EXPECT_EQ(rows.size(), static_cast<size_t>(children));
    EXPECT_EQ(total, children);
    EXPECT_EQ(listings(big), listed);

    // 10 renames, 10 deletions, 10 new children.
    recordWrites();
    std::vector<std::string> expected;
    for (int i = 0; i < 10; ++i) {
        renameOnServer(file(ids[i], big), L"renamed" + std::to_wstring(i));
        expected.push_back("write:" + std::to_string(ids[i]));
        removeOnServer(file(ids[10 + i], big));
        expected.push_back("delete:" + std::to_string(ids[10 + i]));
    }
    for (int64_t id : addChildren(big, 10, "new")) expected.push_back("write:" + std::to_string(id));
    expected.push_back("count:" + std::to_string(big));
    ASSERT_EQ(cache().flushCache(folder(big), false), 0);
    ASSERT_TRUE(waitForWorker(big));
    EXPECT_EQ(sortedNames(takeWrites()), sortedNames(expected));
    EXPECT_EQ(storedCount(big), children);
    EXPECT_EQ(delivered(118).size(), 1u);

    // The same listing again: nothing written, nothing announced.
    ASSERT_EQ(cache().flushCache(folder(big), false), 0);
    ASSERT_TRUE(waitForWorker(big, 2));
    EXPECT_TRUE(takeWrites().empty());
    EXPECT_EQ(delivered(118).size(), 1u);
}

TEST_F(CacheMetaDataStressTest, KillingARefreshingProcessLeavesTheFolderWholeAndTheNextRefreshCatchesUp) {
    const int children = testkit::stressSize(10000, 1500);
    const int rounds = testkit::stressSize(5, 2);
    const int64_t big = newFolder("big");
    const std::vector<int64_t> ids = addChildren(big, children, "k");
    ASSERT_EQ(cache().flushCache(folder(0), true), 0);
    dropCache();
    testkit::ScopedEnv crashFolder(kCrashFolderVariable, std::to_string(big));

    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        // The server changes between rounds, so each refresh has rows to write.
        renameOnServer(file(ids[round], big), L"round" + std::to_wstring(round));
        testkit::ChildProcess child("/proc/self/exe",
                                    {"--gtest_also_run_disabled_tests",
                                     "--gtest_filter=CacheMetaDataCrashChild.DISABLED_RefreshesUntilKilled"});
        ASSERT_TRUE(child.started());
        // Two refreshes give the length of one; the third is cut at a different point of it each
        // round, from its first page request to its last row.
        std::string line;
        std::vector<std::chrono::steady_clock::time_point> stored;
        while (stored.size() < 2 && child.readLine(line, 120000))
            if (line == "stored") stored.push_back(std::chrono::steady_clock::now());
        ASSERT_EQ(stored.size(), 2u) << "the child did not store the folder twice";
        const auto period = stored[1] - stored[0];
        std::this_thread::sleep_for(period * (2 * round + 1) / (2 * rounds));
        child.kill9();

        testkit::SqliteProbe after(dbPath());
        EXPECT_EQ(after.integrityCheck(), "ok");
        EXPECT_EQ(after.scalar("SELECT COUNT(1) FROM tb_CMD_v3 WHERE parent = " + std::to_string(big)), children);
        EXPECT_EQ(after.scalar("SELECT count FROM tb_CMD_v3 WHERE id = " + std::to_string(big)), children);
    }

    renameOnServer(file(ids[children - 1], big), L"last");
    ASSERT_EQ(cache().flushCache(folder(big), true), 0);
    std::vector<std::string> expected;
    for (int i = 0; i < children; ++i) expected.push_back("k" + std::to_string(i));
    for (int round = 0; round < rounds; ++round) expected[round] = "round" + std::to_string(round);
    expected[children - 1] = "last";
    EXPECT_EQ(cachedNames(big), sortedNames(expected));
    EXPECT_EQ(probe().integrityCheck(), "ok");
}

// The second process of the kill -9 run: it shares the parent test's drives, settings and test
// cloud through the environment, signs in, and refreshes the folder synchronously again and again
// until it is killed, saying "stored" after each refresh.
TEST(CacheMetaDataCrashChild, DISABLED_RefreshesUntilKilled) {
    const char* folderText = std::getenv(kCrashFolderVariable);
    ASSERT_NE(folderText, nullptr);
    ASSERT_TRUE(SetCurrentDirectoryW(L"C:\\install"));
    UserContextMgr* registry = UserContextMgr::getInstance();
    ASSERT_NE(registry, nullptr);
    UserContext* first = registry->createUserContext(kMainWindow);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(testAccountOf(first)->signIn("alice", "alice-pass"), 0);
    CacheMetaDataImpl cache(first, CacheMgrImpl::userFolder(first), true);
    Path big;
    big.id = std::atoll(folderText);
    big.parentId = 0;
    big.ownerId = kAlice;
    for (;;) {
        ASSERT_EQ(cache.flushCache(big, true), 0);
        std::cout << "stored" << std::endl;
    }
}

}  // namespace
