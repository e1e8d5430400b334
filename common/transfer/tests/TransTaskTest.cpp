// The task runner: the transmitter chosen by group type and item kind, listeners and resume data
// handed over, finish after every transmit, the completion log line, on a real pool.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <chrono>
#include <list>
#include <memory>
#include <string>
#include <thread>

#include "common/foundation/CQorvThreadPool.h"
#include "common/foundation/Utility.h"
#include "common/transfer/TransTask.h"
#include "common/transfer/TransferSupport.h"
#include "common/transfer/tests/TransferTestSupport.h"
#include "common/transfer_tables/TransRecords.h"
#include "platform/fs/DriveMap.h"
#include "tools/testkit/LogCapture.h"
#include "tools/testkit/TempDrives.h"

using transfertest::RecordingNotify;
using transfertest::Transmitters;

namespace {

typedef std::list<std::shared_ptr<ITransmitNotify>> Notifies;

// Counts the pool's completion calls, which come after the task's own completion hook.
class CompletionCounter : public CQorvNotify {
public:
    // Raised on a pool thread and read by the test thread, hence atomic.
    std::atomic<int> completed{0};

protected:
    void TaskCompleteNotify(boost::shared_ptr<CQorvTask>) override { ++completed; }
};

class TransTaskTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test transmitters keep their record and their settings in static members, so they
        // are reset before and after each test; otherwise a pause or a forced failure would leak
        // into the next one.
        Transmitters::reset();
        ASSERT_EQ(0, createDirectories(L"C:\\in"));
        ASSERT_EQ(0, createDirectories(L"C:\\out"));
        // The 300000 bytes written here are the figure that the progress and size checks below
        // expect.
        ASSERT_TRUE(transfertest::writePatternFile(zplat::windowsToLinuxPath(L"C:\\in\\a.bin"), 300000));
        ASSERT_EQ(0, pool_.Startup(2, 8));
    }
    void TearDown() override {
        // The pool stops first, so no task is still using the transmitters when they are reset.
        pool_.Shutdown();
        Transmitters::reset();
    }

    std::shared_ptr<st_AsyncTransDetailNode> fileItem(int groupType, int fileType = 1) {
        auto root = std::make_shared<st_AsyncTransRootNode>();
        root->groupId = L"g";
        // The group type that decides the transmitter sits on the root record, while the file or
        // folder kind sits on the item.
        root->type = groupType;
        auto item = std::make_shared<st_AsyncTransDetailNode>();
        item->source = L"C:\\in\\a.bin";
        item->parent = L"C:\\out";
        item->name = fileType == 1 ? L"a.bin" : L"folder";
        item->fileType = fileType;
        item->root = root;
        return item;
    }
    // Runs the task on the pool and waits for its end.
    boost::shared_ptr<CQorvTask> run(std::shared_ptr<st_AsyncTransDetailNode> item, Notifies notifies) {
        boost::shared_ptr<CQorvTask> task(
            TransTask::create(nullptr, item, nullptr, notifies, boost::static_pointer_cast<CQorvNotify>(counter_)));
        // Taken before the push. A quick task could otherwise be counted already, and the loop
        // below would wait its full 30 seconds for a further completion. Comparing with the
        // earlier value also lets one test call run several times.
        const int before = counter_->completed;
        EXPECT_EQ(0, pool_.PushTask(task));
        task->Wait();
        // The completion hook and the pool's completion call follow the end of the wait.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Passing the deadline is not reported here; the task is returned anyway and the caller's
        // own checks decide.
        while (counter_->completed == before && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return task;
    }

    testkit::TempDrives drives_{"C"};
    CQorvThreadPool pool_;
    boost::shared_ptr<CompletionCounter> counter_ = boost::make_shared<CompletionCounter>();
};

TEST_F(TransTaskTest, TheGroupTypeAndTheItemKindChooseTheTransmitter) {
    // Types 1, 16, 32 and 64 upload files, and a folder in such a group is created remotely, as
    // tried with 1 and 64. Type 2 goes the other way: its files are downloaded and its folders are
    // created on the local disk.
    struct Case {
        int groupType, fileType;
        TransmitterKind kind;
    } cases[] = {
        {1, 1, TransmitterKind::RestUpload},       {16, 1, TransmitterKind::RestUpload},
        {32, 1, TransmitterKind::RestUpload},      {64, 1, TransmitterKind::RestUpload},
        {1, 0, TransmitterKind::RestCreateFolder}, {64, 0, TransmitterKind::RestCreateFolder},
        {2, 1, TransmitterKind::RestDownload},     {2, 0, TransmitterKind::LocalCreateFolder},
    };
    for (const Case& c : cases) {
        // Clearing the record for each case lets the size check prove that one task makes exactly
        // one transmitter.
        Transmitters::reset();
        auto task = run(fileItem(c.groupType, c.fileType), {});
        EXPECT_TRUE(task->IsCompletedWithSuccess()) << c.groupType << "/" << c.fileType << ": " << task->GetErrorMessage();
        ASSERT_EQ(Transmitters::made().size(), 1u);
        EXPECT_EQ(Transmitters::made().front(), c.kind) << c.groupType << "/" << c.fileType;
    }
    // The counter is not part of the reset, so it adds up over the eight cases, one completion
    // call per task.
    EXPECT_EQ(counter_->completed.load(), 8);
}

TEST_F(TransTaskTest, AGroupTypeWithoutTransmitterFailsWithoutListenerCall) {
    auto listener = std::make_shared<RecordingNotify>();
    // 3 is 1 and 2 together, so it would slip through if the type were tested bit by bit instead
    // of as a whole value.
    for (int type : {0, 4, 3, 128}) {
        auto task = run(fileItem(type), {listener});
        EXPECT_TRUE(task->IsCompletedWithError());
        EXPECT_EQ(task->GetErrorCode(), -1000) << type;
    }
    // The task fails before any transmitter exists, so there is no transmit whose end the listener
    // could be told about.
    EXPECT_TRUE(Transmitters::made().empty());
    EXPECT_EQ(listener->notified.load(), 0);
}

TEST_F(TransTaskTest, ListenersHearProgressAndTheFinishedStatusInOrder) {
    auto first = std::make_shared<RecordingNotify>();
    auto second = std::make_shared<RecordingNotify>();
    auto task = run(fileItem(2), {first, second});
    ASSERT_TRUE(task->IsCompletedWithSuccess()) << task->GetErrorMessage();
    // The test transmitter really copies from the source to the target parent under the item's
    // name, so the bytes can be compared.
    EXPECT_EQ(testkit::readFile(zplat::windowsToLinuxPath(L"C:\\out\\a.bin")),
              testkit::readFile(zplat::windowsToLinuxPath(L"C:\\in\\a.bin")));
    for (const auto& listener : {first, second}) {
        // Each listener hears the end exactly once, with the progress standing at the full file
        // size.
        EXPECT_EQ(listener->notified.load(), 1);
        EXPECT_EQ(listener->finishedStatus.load(), TRANSMIT_FINISHED);
        EXPECT_EQ(listener->progress.load(), 300000);
        EXPECT_EQ(listener->remoteId.load(), 4711);
    }
    EXPECT_EQ(boost::static_pointer_cast<TransTask>(task)->getNotifies().size(), 2u);
}

TEST_F(TransTaskTest, AnEmptyListenerListStillTransmitsAndFinishes) {
    auto task = run(fileItem(1), {});
    EXPECT_TRUE(task->IsCompletedWithSuccess());
    EXPECT_EQ(testkit::readFile(zplat::windowsToLinuxPath(L"C:\\out\\a.bin")).size(), 300000u);
}

TEST_F(TransTaskTest, AListenersAnswerBecomesTheTasksErrorAndTheFirstErrorWins) {
    // The number given to a listener is what it answers when told of the end. The first answer,
    // -9008, stays as the task's error, and the later -5 does not replace it.
    auto refusing = std::make_shared<RecordingNotify>(-9008);
    auto later = std::make_shared<RecordingNotify>(-5);
    auto task = run(fileItem(1), {refusing, later});
    EXPECT_TRUE(task->IsCompletedWithError());
    EXPECT_EQ(task->GetErrorCode(), -9008);
    EXPECT_EQ(later->notified.load(), 1) << "every listener hears the end";
}

TEST_F(TransTaskTest, FinishRunsAfterACancelAndAThrowingTransmit) {
    // 300000 bytes in pieces of 4096 take 74 steps, and the pauses stretch them out so that the
    // cancel can land in the middle of the copy.
    Transmitters::chunk = 4096;
    Transmitters::pauseMs = 2;
    auto listener = std::make_shared<RecordingNotify>();
    std::shared_ptr<st_AsyncTransDetailNode> item = fileItem(1);
    Notifies notifies{listener};
    // run() would wait for the end, but here the test has to act in between, so it creates and
    // pushes the task itself, without a completion listener.
    boost::shared_ptr<CQorvTask> task(TransTask::create(nullptr, item, nullptr, notifies, nullptr));
    ASSERT_EQ(0, pool_.PushTask(task));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Waiting for the first progress makes sure the cancel meets a running transmit and not a task
    // still in the queue.
    while (listener->progress.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    task->CancelTask();
    task->Wait();
    EXPECT_TRUE(task->IsCompletedWithCancel());
    EXPECT_EQ(task->GetErrorCode(), -8023);
    // Checked straight after the wait, so the listener must have been told before Wait returns.
    EXPECT_EQ(listener->notified.load(), 1);
    EXPECT_LT(listener->progress.load(), 300000) << "the copy went on after the cancel";

    Transmitters::throwInTransmit = true;
    auto thrown = run(fileItem(1), {listener});
    EXPECT_TRUE(thrown->IsCompletedWithError());
    // The exception does not leave the task: it becomes error -1 with the exception's text as
    // message. The same listener is used again, so its count goes from 1 to 2.
    EXPECT_EQ(thrown->GetErrorCode(), -1);
    EXPECT_EQ(thrown->GetErrorMessage(), "the test transmitter threw");
    EXPECT_EQ(listener->notified.load(), 2);
}

TEST_F(TransTaskTest, ATransmitterThatCannotBeMadeFailsTheTask) {
    Transmitters::refuse = true;
    auto listener = std::make_shared<RecordingNotify>();
    auto task = run(fileItem(1), {listener});
    // With no transmitter there is no transmit to finish, so the listener stays silent and only
    // the task carries the error.
    EXPECT_EQ(task->GetErrorCode(), -9201);
    EXPECT_EQ(listener->notified.load(), 0);
}

TEST_F(TransTaskTest, TheCompletionLogLine) {
    // The capture has to exist before the task runs in order to hold its completion line.
    testkit::LogCapture log;
    auto good = run(fileItem(1), {});
    ASSERT_TRUE(good->IsCompletedWithSuccess());
    std::string text = log.text();
    // The searched text stops right before the run time, the part that differs from run to run.
    EXPECT_NE(text.find("Source file: C:\\in\\a.bin, a.bin || Target parent: C:\\out || Run time: "), std::string::npos)
        << text;
    EXPECT_NE(text.find("TRACE"), std::string::npos);
    // The failed task's line carries its code and, after "Error desc:", its message.
    Transmitters::throwInTransmit = true;
    run(fileItem(1), {});
    text = log.text();
    // The same capture goes on, so the text now holds both lines. The error part can only belong
    // to the second task, as the first one succeeded.
    EXPECT_NE(text.find("ms || Error desc: the test transmitter threw[-1]"), std::string::npos) << text;
}

TEST(SetTaskErrorCodeTest, TheFirstErrorWins) {
    class Task : public CQorvTask {
    public:
        void doTask() override {}
    } task;
    setTaskErrorCode(&task, -5);
    // The task already holds -5, so this call must change nothing.
    setTaskErrorCode(&task, -6);
    EXPECT_EQ(task.GetErrorCode(), -5);
    // A null task must be accepted and ignored. Nothing is left to check afterwards; returning
    // from the call is the proof.
    setTaskErrorCode(nullptr, -7);
}

}  // namespace
