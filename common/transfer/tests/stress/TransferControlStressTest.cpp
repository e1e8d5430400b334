// Four threads pause, resume and delete the groups of a running queue: no item ever runs twice at
// once, a paused queue moves no byte, deleted groups leave no row and no item database, and every
// group that was not deleted ends with all its files copied.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "common/foundation/Utility.h"
#include "common/transfer/tests/AsyncTaskMgrSupport.h"
#include "tools/testkit/StressSize.h"

using namespace transfertest;

namespace {

using TransferControlStressTest = AsyncTaskMgrTest;

TEST_F(TransferControlStressTest, FourThreadsPauseResumeAndDeleteARunningQueue) {
    const int items = static_cast<int>(testkit::stressSize(5000, 300));
    const int groups = 10;
    const int opsPerThread = static_cast<int>(testkit::stressSize(400, 40));
    Transmitters::chunk = 512;
    Transmitters::pauseMs = 1;
    std::vector<std::vector<std::wstring>> files(groups);
    for (int g = 0; g < groups; ++g) {
        std::vector<int64_t> sizes;
        for (int i = g; i < items; i += groups) sizes.push_back(1000 + (i * 37) % 3000);
        files[g] = makeFiles("src" + std::to_string(g), sizes);
        queueCopies(L"g" + std::to_wstring(g), TTT_OFFICE_UPLOAD, files[g], L"C:\\out" + std::to_wstring(g));
    }
    ASSERT_EQ(0, manager()->changeWorkMode(0));
    ASSERT_TRUE(waitFor([&] { return Transmitters::startedTotal() > 0; }));

    std::mutex deletedLock;
    std::set<int> deleted;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 random(1234 + t);
            for (int op = 0; op < opsPerThread; ++op) {
                const int g = static_cast<int>(random() % groups);
                const std::wstring id = L"g" + std::to_wstring(g);
                const unsigned pick = random() % 100;
                if (pick < 45) {
                    manager()->pauseTask(id);
                } else if (pick < 95 || g % 3 != 0) {
                    manager()->resumeTask(id);
                } else {
                    // Only every third group may be deleted, so that most of the queue still ends.
                    if (manager()->deleteTask(id) == 0) {
                        std::lock_guard<std::mutex> guard(deletedLock);
                        deleted.insert(g);
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(random() % 5));
            }
        });
    }
    for (auto& thread : threads) thread.join();

    // A paused queue moves no byte.
    ASSERT_EQ(0, manager()->pauseTask(TTT_OFFICE_UPLOAD));
    const int64_t atPause = Transmitters::bytesCopied();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(atPause, Transmitters::bytesCopied());

    Transmitters::pauseMs = 0;
    ASSERT_EQ(0, manager()->resumeTask(TTT_OFFICE_UPLOAD));
    ASSERT_TRUE(waitFor([&] { return groupsLeft() == 0; }, std::chrono::seconds(300)))
        << groupsLeft() << " left";
    EXPECT_EQ(1, Transmitters::mostAtOnce()) << "an item ran twice at once";
    for (int g = 0; g < groups; ++g) {
        const std::wstring id = L"g" + std::to_wstring(g);
        // Neither a deleted nor an ended group leaves its item database.
        EXPECT_FALSE(std::filesystem::exists(linuxPath(managerTables()->detailTablePath(id)))) << g;
        if (deleted.count(g)) continue;
        for (const std::wstring& file : files[g]) {
            const std::string copy = sub("out" + std::to_string(g) + "/" + wstringToUtf8(getFileName(file)));
            EXPECT_TRUE(sameContent(linuxPath(file), copy)) << copy;
        }
    }
    std::cout << "items " << items << ", deleted groups " << deleted.size() << ", transmits "
              << Transmitters::startedTotal() << std::endl;
}

}  // namespace
