// The transfer manager in a driver process that is killed with SIGKILL at random moments and
// started again: every queued file ends copied exactly, the queue ends empty, and no item ran
// twice at once within one run.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "common/foundation/Utility.h"
#include "common/transfer/tests/AsyncTaskMgrSupport.h"
#include "tools/testkit/StressSize.h"

// POSIX leaves this declaration to the program. startDriver passes it on, since the driver learns
// the test's drives, folders and settings from its environment.
extern char** environ;

using namespace transfertest;

namespace {

class TransferRestartStressTest : public TransferEventsTest {
protected:
    // The user's tables, as the driver opens them.
    std::unique_ptr<TransTableMgr> userTables() {
        // A new manager on each call, owned by the caller, so a scope decides how long the test
        // itself has the tables open.
        return std::unique_ptr<TransTableMgr>(
            new TransTableMgr(context(), L"C:\\local\\Zivra\\UserData\\1001\\TransTaskTables"));
    }

    // The last two arguments are the driver's chunk size and pause when it is built without
    // ZIVRA_REAL_TRANSMITTERS. Small chunks with a pause stretch the copying, which gives the
    // kills something to interrupt.
    pid_t startDriver() {
        const std::string program = ZIVRA_QUEUE_DRIVER;
        std::vector<std::string> args = {program, "C:\\install", "alice", "4096", "1"};
        std::vector<char*> argv;
        // The pointers lead into the strings of args, so args must stay unchanged and alive until
        // posix_spawn has returned; the list needs the closing null.
        for (auto& a : args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        pid_t pid = -1;
        EXPECT_EQ(0, posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ));
        return pid;
    }

    // Waits for the driver's end; its exit code, or -1 when it had to be killed.
    int waitDriver(pid_t pid, std::chrono::seconds deadline) {
        const auto end = std::chrono::steady_clock::now() + deadline;
        int status = 0;
        while (std::chrono::steady_clock::now() < end) {
            // With WNOHANG, waitpid returns 0 while the driver still runs. A driver ended by a
            // signal of its own also gives -1.
            if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        kill(pid, SIGKILL);
        // Waits without WNOHANG, so that the killed child is reaped and leaves no zombie.
        waitpid(pid, &status, 0);
        return -1;
    }
};

TEST_F(TransferRestartStressTest, KilledAndStartedAgainTheDriverEndsEveryTransfer) {
    const int kills = static_cast<int>(testkit::stressSize(10, 3));
    const int files = static_cast<int>(testkit::stressSize(200, 40));
    std::vector<std::wstring> sources;
    {
        std::vector<int64_t> sizes;
        // Sizes run from 20000 to at most 319999 bytes: file 1 has 27919, and file 38 wraps round
        // to 20000 + 300922 % 300000 = 20922.
        for (int i = 0; i < files; ++i) sizes.push_back(20000 + (i * 7919) % 300000);
        sources = makePatternFiles(root(), "src", sizes);
    }
    {
        // This scope closes the test's own tables before the first driver opens them.
        auto tables = userTables();
        const std::wstring out = L"C:\\out";
        ASSERT_EQ(0, createDirectories(out));
        // Half the files in one folder group, the rest as single-file groups.
        std::shared_ptr<st_AsyncTransRootNode> folder(new st_AsyncTransRootNode);
        folder->groupId = L"folder";
        folder->source = L"C:\\src";
        folder->parent = out;
        folder->name = L"src";
        folder->type = TTT_OFFICE_UPLOAD;
        folder->userId = sessiontest::kAlice;
        folder->userType = 1;
        folder->status = TTS_WAITING;
        auto details = tables->createDetailTable(L"folder");
        ASSERT_TRUE(details != nullptr);
        TransDetailTable::Nodes rows;
        for (int i = 0; i < files; ++i) {
            // Copies the folder's type, user, parent and status, so a single-file group only has
            // to replace its id, source, name and file type.
            std::shared_ptr<st_AsyncTransRootNode> single(new st_AsyncTransRootNode(*folder));
            if (i % 2 == 0) {
                std::shared_ptr<st_AsyncTransDetailNode> row(new st_AsyncTransDetailNode);
                row->source = sources[i];
                // The parent is out itself and not a src folder below it, so grouped and single
                // files end side by side, where the final comparison looks for them.
                row->parent = out;
                row->name = getFileName(sources[i]);
                row->fileType = 1;
                row->status = TTS_WAITING;
                row->root = folder;
                rows.push_back(row);
                continue;
            }
            single->groupId = L"single" + std::to_wstring(i);
            single->source = sources[i];
            single->name = getFileName(sources[i]);
            single->fileType = 1;
            ASSERT_EQ(0, tables->getRootTable(TTT_OFFICE_UPLOAD)->addNode(single));
        }
        ASSERT_EQ(0, details->addNodes(rows));
        ASSERT_EQ(0, tables->getRootTable(TTT_OFFICE_UPLOAD)->addNode(folder));
    }
    std::mt19937 random(99);
    for (int k = 0; k < kills; ++k) {
        const pid_t pid = startDriver();
        // Needed before the kill: a pid of -1 would make kill signal every process the test may
        // signal.
        ASSERT_GT(pid, 0);
        // A delay of 300 to 1499 ms. The driver's output is not awaited, so the kill may also hit
        // start-up or sign-in. The fixed seed repeats the delays, not the exact point reached.
        std::this_thread::sleep_for(std::chrono::milliseconds(300 + random() % 1200));
        kill(pid, SIGKILL);
        int status = 0;
        // Reaping the child first ensures that two drivers never work on the same tables.
        waitpid(pid, &status, 0);
    }
    const pid_t last = startDriver();
    // The driver returns 0 only after its task counts have dropped to zero; a failed sign-in or
    // init returns 2.
    ASSERT_EQ(0, waitDriver(last, std::chrono::seconds(600))) << "the last run ends with an empty queue";
    for (int i = 0; i < files; ++i) {
        EXPECT_TRUE(
            sameFileContent(linuxPathOf(sources[i]), sub("out/" + wstringToUtf8(getFileName(sources[i])))))
            << i;
    }
    auto tables = userTables();
    EXPECT_EQ(0, tables->getRootTable(TTT_OFFICE_UPLOAD)->getNodesCount(-1));
    EXPECT_FALSE(std::filesystem::exists(linuxPathOf(tables->detailTablePath(L"folder"))));
}

}  // namespace
