/*
 * Takes single tasks through their life without a pool: the tests call EnterQueue, EnterRunning
 * and EnterComplete by hand, in that order, and check the state, code, message, times and
 * callbacks that follow. ScriptedTask forwards to the task's error setters and logs its own hooks,
 * while RecordingNotify logs what a listener is told. Cancelling and failing only leave marks on a
 * task; the final state is chosen from them in EnterComplete. The last test adds a second thread,
 * to show that Wait holds until completion.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <boost/make_shared.hpp>
#include <boost/thread/thread.hpp>
#include <functional>
#include <vector>

#include "common/foundation/CQorvTask.h"
#include "platform/clock/Clock.h"

namespace {

// A task whose work does what the test asks; the transitions are driven by hand here.
class ScriptedTask : public CQorvTask {
public:
    void doTask() override { ++workCalls; }
    void fail(int code, const std::string& message) { SetErrorAndMessage(code, message); }
    void setMessage(const std::string& message) { SetErrorMessage(message); }
    void failForRetry(int code, const std::string& message) { SetErrorForRetry(code, message); }
    int workCalls = 0;
    std::vector<std::string> hooks;

protected:
    void doEnterQueue() override { hooks.push_back("queue"); }
    void doEnterRunning() override { hooks.push_back("running"); }
    void doEnterComplete() override { hooks.push_back("complete"); }
};

// Keeps raw pointers, because the tests only compare them with the task they hold themselves; the
// listener does not keep a task alive.
class RecordingNotify : public CQorvNotify {
public:
    std::vector<std::string> calls;
    std::vector<CQorvTask*> tasks;

protected:
    void TaskQueueNotify(boost::shared_ptr<CQorvTask> task) override { record("queue", task); }
    void TaskRunningNotify(boost::shared_ptr<CQorvTask> task) override { record("running", task); }
    void TaskCompleteNotify(boost::shared_ptr<CQorvTask> task) override { record("complete", task); }

private:
    // Both lists grow together, so the same index in calls and tasks describes one callback.
    void record(const char* what, const boost::shared_ptr<CQorvTask>& task) {
        calls.push_back(what);
        tasks.push_back(task.get());
    }
};

TEST(CQorvTaskTest, NewTaskIsInitAndEmpty) {
    auto task = boost::make_shared<ScriptedTask>();
    EXPECT_EQ(task->GetTaskState(), CQorvTask::TASK_STATE_INIT);
    EXPECT_TRUE(task->IsInit());
    EXPECT_FALSE(task->IsInPool());
    EXPECT_FALSE(task->IsCompleted());
    EXPECT_EQ(task->GetErrorCode(), 0);
    EXPECT_FALSE(task->IsError());
    EXPECT_EQ(task->GetErrorMessage(), "");
    EXPECT_EQ(task->GetTaskKey(), "");
    EXPECT_FALSE(task->IsCancel());
    EXPECT_EQ(task->GetTaskQueueSysBegTime(), "");
    EXPECT_EQ(task->GetTaskRunningSysEndTime(), "");
    EXPECT_EQ(task->GetTaskQueueTime(), 0u);
    EXPECT_EQ(task->GetTaskRunningTime(), 0u);
    EXPECT_FALSE(task->GetTaskNotify());
    task->Wait();  // returns at once outside the pool
}

// The cancel mark decides the state before the error code does, while the code is simply whatever
// was written last.
TEST(CQorvTaskTest, CompletionStateFollowsCancelThenError) {
    struct Case {
        const char* name;
        int workError;
        bool cancelBefore;
        bool cancelAfterWork;
        CQorvTask::TASKSTATE state;
        int code;
    };
    // In the third case CancelTask writes -8023 and the failure then overwrites it with -9003, yet
    // the state is still cancelled. In the fourth the order is reversed, so -8023 remains.
    const std::vector<Case> cases = {
        {"success", 0, false, false, CQorvTask::TASK_STATE_COMPLETED_SUCCESS, 0},
        {"error", -9003, false, false, CQorvTask::TASK_STATE_COMPLETED_ERROR, -9003},
        {"cancelled then failed: the work wrote last", -9003, true, false,
         CQorvTask::TASK_STATE_COMPLETED_CANCEL, -9003},
        {"failed then cancelled: the cancel wrote last", -9003, false, true,
         CQorvTask::TASK_STATE_COMPLETED_CANCEL, -8023},
        {"cancelled only", 0, false, true, CQorvTask::TASK_STATE_COMPLETED_CANCEL, -8023},
    };
    for (const auto& c : cases) {
        auto task = boost::make_shared<ScriptedTask>();
        task->EnterQueue();
        EXPECT_TRUE(task->IsQueue()) << c.name;
        task->EnterRunning();
        EXPECT_TRUE(task->IsRunning()) << c.name;
        // The order of these three steps is the point of the table: the failure sits between the
        // two places where a cancel can come, so each case fixes which of them writes the code
        // last.
        if (c.cancelBefore) task->CancelTask();
        if (c.workError != 0) task->fail(c.workError, "work failed");
        if (c.cancelAfterWork) task->CancelTask();
        task->EnterComplete();
        EXPECT_EQ(task->GetTaskState(), c.state) << c.name;
        EXPECT_EQ(task->GetErrorCode(), c.code) << c.name;
        EXPECT_TRUE(task->IsCompleted()) << c.name;
        EXPECT_EQ(task->hooks, (std::vector<std::string>{"queue", "running", "complete"})) << c.name;
    }
}

// A cancel is only a request: even a task that was never queued stays in its initial state, and
// code and message are there to read at once.
TEST(CQorvTaskTest, CancelSetsCodeAndMessageButNotTheState) {
    auto task = boost::make_shared<ScriptedTask>();
    task->CancelTask();
    EXPECT_TRUE(task->IsCancel());
    EXPECT_TRUE(task->IsInit());
    EXPECT_EQ(task->GetErrorCode(), -8023);
    EXPECT_EQ(task->GetErrorMessage(), "user interrupt the task");
}

TEST(CQorvTaskTest, SetErrorCodeZeroEmptiesTheMessage) {
    auto task = boost::make_shared<ScriptedTask>();
    task->fail(-5, "five");
    // A nonzero code replaces only the number, so the message of the earlier failure stays. Zero
    // means no error and clears the text with it.
    task->SetErrorCode(-6);
    EXPECT_EQ(task->GetErrorMessage(), "five");
    task->SetErrorCode(0);
    EXPECT_EQ(task->GetErrorMessage(), "");
    // The reverse does not hold: setting a message leaves the code at 0.
    task->setMessage("only the message");
    EXPECT_EQ(task->GetErrorCode(), 0);
    EXPECT_EQ(task->GetErrorMessage(), "only the message");
    task->SetTaskKey("key-1");
    EXPECT_EQ(task->GetTaskKey(), "key-1");
}

// A retry request holds until another error or message replaces it; a later code keeps it.
TEST(CQorvTaskTest, ARetryRequestLastsUntilAnotherFailureReplacesIt) {
    struct Case {
        const char* name;
        // Applied after the retry request; wanted tells whether the request should still stand
        // then.
        std::function<void(ScriptedTask&)> after;
        bool wanted;
    };
    const Case cases[] = {
        {"nothing after", [](ScriptedTask&) {}, true},
        {"a later code", [](ScriptedTask& t) { t.SetErrorCode(-7); }, true},
        {"code 0", [](ScriptedTask& t) { t.SetErrorCode(0); }, false},
        {"another failure", [](ScriptedTask& t) { t.fail(-5, "five"); }, false},
        {"another message", [](ScriptedTask& t) { t.setMessage("other"); }, false},
    };
    for (const Case& c : cases) {
        auto task = boost::make_shared<ScriptedTask>();
        EXPECT_FALSE(task->IsRetryWanted()) << c.name;
        task->failForRetry(-3, "again");
        EXPECT_EQ(-3, task->GetErrorCode()) << c.name;
        EXPECT_EQ("again", task->GetErrorMessage()) << c.name;
        c.after(*task);
        EXPECT_EQ(c.wanted, task->IsRetryWanted()) << c.name;
    }
}

TEST(CQorvTaskTest, ListenerGetsTheOwningPointerAfterEachTransition) {
    auto task = boost::make_shared<ScriptedTask>();
    auto notify = boost::make_shared<RecordingNotify>();
    task->SetTaskNotify(notify);
    EXPECT_EQ(task->GetTaskNotify(), notify);
    task->EnterQueue();
    task->EnterRunning();
    task->EnterComplete();
    EXPECT_EQ(notify->calls, (std::vector<std::string>{"queue", "running", "complete"}));
    for (CQorvTask* seen : notify->tasks) EXPECT_EQ(seen, task.get());
}

TEST(CQorvTaskTest, ListenerOnATaskWithoutOwnerFailsTheTransition) {
    // The callback takes a shared pointer to the task, which a task on the stack cannot supply.
    // The pointer is asked for only when a listener is set, so the silent task below passes.
    ScriptedTask task;  // not owned by a shared pointer
    task.SetTaskNotify(boost::make_shared<RecordingNotify>());
    EXPECT_THROW(task.EnterQueue(), boost::bad_weak_ptr);
    ScriptedTask silent;
    EXPECT_NO_THROW(silent.EnterQueue());  // no listener, no owning pointer needed
}

TEST(CQorvTaskTest, TimeTextsAreLocalTimeAndRunningStartsWhereTheQueueEnds) {
    auto task = boost::make_shared<ScriptedTask>();
    task->EnterQueue();
    task->EnterRunning();
    task->EnterComplete();
    const std::string begin = task->GetTaskQueueSysBegTime();
    ASSERT_EQ(begin.size(), 19u) << begin;  // 2015-03-07 14:05:09
    EXPECT_EQ(begin[4], '-');
    EXPECT_EQ(begin[10], ' ');
    EXPECT_EQ(begin[13], ':');
    // The end of the queue phase and the start of the running phase must be the same moment, so no
    // time is lost between them.
    EXPECT_EQ(task->GetTaskRunningSysBegTime(), task->GetTaskQueueSysEndTime());
    EXPECT_FALSE(task->GetTaskRunningSysEndTime().empty());
}

TEST(CQorvTaskTest, DurationsFollowTheMonotonicClock) {
    auto task = boost::make_shared<ScriptedTask>();
    task->EnterQueue();
    // Moving the clock replaces a real sleep. The 40000 ms lie before EnterRunning and the 90000
    // ms after it; if the queue time also took in the second span it would be 130000 and break its
    // limit of 100000.
    zplat::clockAdvance(std::chrono::milliseconds(40000));
    task->EnterRunning();
    zplat::clockAdvance(std::chrono::milliseconds(90000));
    task->EnterComplete();
    // The clock was moved on by exactly these spans; real time adds far less than a minute.
    EXPECT_GE(task->GetTaskQueueTime(), 40000u);
    EXPECT_LT(task->GetTaskQueueTime(), 40000u + 60000u);
    EXPECT_GE(task->GetTaskRunningTime(), 90000u);
    EXPECT_LT(task->GetTaskRunningTime(), 90000u + 60000u);
}

TEST(CQorvTaskTest, WaitReturnsWhenTheTaskLeavesThePool) {
    auto task = boost::make_shared<ScriptedTask>();
    task->EnterQueue();
    std::atomic<bool> returned(false);
    // The waiter may reach Wait before, during or after the running phase; it has to come back in
    // each case, or the join below hangs. The flag is atomic because two threads use it.
    boost::thread waiter([&] {
        task->Wait();
        returned = true;
    });
    task->EnterRunning();
    EXPECT_FALSE(returned.load());  // still running: Wait cannot have returned
    task->EnterComplete();
    waiter.join();
    EXPECT_TRUE(returned.load());
}

}  // namespace
