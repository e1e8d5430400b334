/*
 * Runs real worker threads and checks how the pool accepts, runs, cancels and finishes tasks. A
 * TestTask does one kind of work, and a Gate can hold that work in a worker, so that a test knows
 * what is running before it pushes more or stops the pool. CountingNotify counts the callbacks
 * from several threads. The usual order is to start the pool, push a gated task, await its
 * arrival, act on the pool, open the gate and then shut down; a gate left closed would keep the
 * worker busy until its deadline.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <boost/make_shared.hpp>
#include <boost/thread/thread.hpp>
#include <memory>
#include <stdexcept>
#include <vector>

#include "common/foundation/CQorvThreadPool.h"
#include "tools/testkit/Deadline.h"

namespace {

typedef boost::unique_lock<boost::mutex> Lock;

// A gate that work can wait behind until the test opens it.
class Gate {
public:
    // An opened gate stays open, so work that comes later passes without waiting. All waiters are
    // woken because workers and awaitArrivals share one condition.
    void open() {
        Lock lock(mutex_);
        open_ = true;
        condition_.notify_all();
    }
    // A gate never opened lets the work through after the deadline, failed, so that the pool ends.
    void pass() {
        Lock lock(mutex_);
        // The arrival is counted before the wait and announced at once, which is what releases
        // awaitArrivals while the gate is still closed.
        ++waiting_;
        condition_.notify_all();
        // The deadline is a fixed point in time, so being woken for another arrival does not
        // extend the wait beyond 60 seconds.
        const boost::system_time end = boost::get_system_time() + boost::posix_time::seconds(60);
        while (!open_) {
            // A timed-out wait alone is no failure: the gate may have been opened just as the time
            // ran out, so the flag is looked at again under the lock.
            if (!condition_.timed_wait(lock, end) && !open_) {
                ADD_FAILURE() << "the gate was never opened";
                return;
            }
        }
    }
    // Blocks until n works stand at the gate (or went through it), or fails after the deadline.
    void awaitArrivals(int n) {
        Lock lock(mutex_);
        const boost::system_time end = boost::get_system_time() + boost::posix_time::seconds(60);
        while (waiting_ < n) {
            if (!condition_.timed_wait(lock, end) && waiting_ < n) {
                ADD_FAILURE() << waiting_ << " of " << n << " works came to the gate";
                return;
            }
        }
    }

private:
    boost::mutex mutex_;
    boost::condition_variable condition_;
    bool open_ = false;
    // Counts arrivals and never goes down, so awaitArrivals also succeeds when the work has
    // already left.
    int waiting_ = 0;
};

enum class Work { Succeed, Fail, ThrowStd, ThrowOther, WaitAtGate };

// The gate is borrowed, not owned: it must outlive the task's work, and WaitAtGate needs one that
// is not null.
class TestTask : public CQorvTask {
public:
    TestTask(Work work, Gate* gate = nullptr) : work_(work), gate_(gate) {}
    void doTask() override {
        // Counted before the work is chosen, so a task that throws still shows one call.
        ++workCalls;
        switch (work_) {
            case Work::Succeed:
                break;
            case Work::Fail:
                SetErrorAndMessage(-9003, "write failed");
                break;
            case Work::ThrowStd:
                throw std::runtime_error("disk on fire");
            case Work::ThrowOther:
                throw 42;
            case Work::WaitAtGate:
                gate_->pass();
                break;
        }
    }
    std::atomic<int> workCalls{0};

private:
    Work work_;
    Gate* gate_;
};

// Counts callbacks per task; callbacks raised under the pool lock must not call into the pool.
class CountingNotify : public CQorvNotify {
public:
    // inPool rises at the queue callback and falls at the complete callback; maxInPool keeps its
    // highest value, which tests compare with the pool's capacity.
    std::atomic<int> queued{0}, running{0}, completed{0};
    std::atomic<int> inPool{0}, maxInPool{0};

protected:
    void TaskQueueNotify(boost::shared_ptr<CQorvTask>) override {
        ++queued;
        const int now = ++inPool;
        int seen = maxInPool.load();
        // Raises the maximum without a lock. A failed exchange reloads seen: with now 3 and seen
        // 2, if another thread has stored 4 meanwhile, seen becomes 4 and the loop ends without
        // lowering it.
        while (now > seen && !maxInPool.compare_exchange_weak(seen, now)) {
        }
    }
    void TaskRunningNotify(boost::shared_ptr<CQorvTask>) override { ++running; }
    void TaskCompleteNotify(boost::shared_ptr<CQorvTask>) override {
        --inPool;
        ++completed;
    }
};

// Without a listener the task runs silently; a gate is needed only for WaitAtGate.
boost::shared_ptr<TestTask> makeTask(Work work, const boost::shared_ptr<CQorvNotify>& notify = {},
                                     Gate* gate = nullptr) {
    auto task = boost::make_shared<TestTask>(work, gate);
    if (notify) task->SetTaskNotify(notify);
    return task;
}

TEST(CQorvThreadPoolTest, StartupArgumentsAndCapacity) {
    struct Case {
        unsigned threads, capacity;
        int result;
        unsigned poolCapacity;
    };
    // The capacity is never below the number of threads: 4 threads with capacity 2 give 4, while 2
    // threads with capacity 10 give 10. A zero in either place is refused and the capacity stays
    // 0.
    const std::vector<Case> cases = {
        {4, 2, 0, 4}, {2, 10, 0, 10}, {0, 4, -1, 0}, {3, 0, -1, 0}, {1, 1, 0, 1}};
    for (const auto& c : cases) {
        CQorvThreadPool pool;
        EXPECT_EQ(pool.Startup(c.threads, c.capacity), c.result) << c.threads << "/" << c.capacity;
        EXPECT_EQ(pool.GetPoolCapacity(), c.poolCapacity);
        if (c.result == 0) {
            EXPECT_EQ(pool.GetThreadsNumber(), c.threads);
            EXPECT_EQ(pool.GetRunningThreads(), c.threads);
            EXPECT_TRUE(pool.IsStartup());
            EXPECT_TRUE(pool.IsIdle());
            EXPECT_FALSE(pool.IsHangup());
            EXPECT_EQ(pool.Startup(c.threads, c.capacity), -1);  // already started
        }
    }
}

TEST(CQorvThreadPoolTest, TasksEndInTheirFinalStates) {
    struct Case {
        const char* name;
        Work work;
        CQorvTask::TASKSTATE state;
        int code;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"success", Work::Succeed, CQorvTask::TASK_STATE_COMPLETED_SUCCESS, 0, ""},
        {"error set by the work", Work::Fail, CQorvTask::TASK_STATE_COMPLETED_ERROR, -9003, "write failed"},
        {"standard exception", Work::ThrowStd, CQorvTask::TASK_STATE_COMPLETED_ERROR, -1,
         "task failed with an exception: disk on fire"},
        {"other exception", Work::ThrowOther, CQorvTask::TASK_STATE_COMPLETED_ERROR, -1,
         "task failed with an unknown exception"},
    };
    CQorvThreadPool pool;
    ASSERT_EQ(pool.Startup(2, 4), 0);
    auto notify = boost::make_shared<CountingNotify>();
    std::vector<boost::shared_ptr<TestTask>> tasks;
    for (const auto& c : cases) {
        tasks.push_back(makeTask(c.work, notify));
        ASSERT_EQ(pool.PushTask(tasks.back()), 0) << c.name;
    }
    pool.WaitForIdle();
    for (size_t i = 0; i < cases.size(); ++i) {
        tasks[i]->Wait();
        EXPECT_EQ(tasks[i]->GetTaskState(), cases[i].state) << cases[i].name;
        EXPECT_EQ(tasks[i]->GetErrorCode(), cases[i].code) << cases[i].name;
        EXPECT_EQ(tasks[i]->GetErrorMessage(), cases[i].message) << cases[i].name;
        EXPECT_EQ(tasks[i]->workCalls.load(), 1) << cases[i].name;
    }
    // Shutting down first means that no worker is left to raise a callback while the counters are
    // compared.
    pool.Shutdown();
    EXPECT_EQ(notify->completed.load(), static_cast<int>(cases.size()));
    // Tasks that fail or throw pass through the running callback too, so both counts are 4.
    EXPECT_EQ(notify->running.load(), static_cast<int>(cases.size()));
}

// A listener that throws ends its task as failed and leaves the pool working.
class ThrowingRunningNotify : public CQorvNotify {
protected:
    void TaskRunningNotify(boost::shared_ptr<CQorvTask>) override {
        throw std::logic_error("listener broke");
    }
};

TEST(CQorvThreadPoolTest, ThrowingListenerFailsItsTaskOnly) {
    CQorvThreadPool pool;
    // With a single worker, the thread that meets the broken listener must survive it in order to
    // run the second task.
    ASSERT_EQ(pool.Startup(1, 2), 0);
    auto broken = makeTask(Work::Succeed, boost::make_shared<ThrowingRunningNotify>());
    auto fine = makeTask(Work::Succeed);
    ASSERT_EQ(pool.PushTask(broken), 0);
    ASSERT_EQ(pool.PushTask(fine), 0);
    pool.WaitForIdle();
    broken->Wait();
    fine->Wait();
    EXPECT_TRUE(broken->IsCompletedWithError());
    // The listener throws on entering the running state, before doTask, so the work is never
    // called and the exception text becomes the task's message.
    EXPECT_EQ(broken->workCalls.load(), 0);
    EXPECT_EQ(broken->GetErrorMessage(), "task failed with an exception: listener broke");
    EXPECT_TRUE(fine->IsCompletedWithSuccess());
}

TEST(CQorvThreadPoolTest, PushIsRefusedWhenThePoolDoesNotRun) {
    CQorvThreadPool pool;
    auto notify = boost::make_shared<CountingNotify>();
    auto never = makeTask(Work::Succeed, notify);
    EXPECT_EQ(pool.PushTask(never), -1);  // never started
    EXPECT_EQ(pool.PushTask(boost::shared_ptr<CQorvTask>()), -1);
    ASSERT_EQ(pool.Startup(1, 1), 0);
    pool.Shutdown();
    EXPECT_EQ(pool.PushTask(never), -1);  // after the last worker left
    // A refused task is left untouched: it keeps its initial state and its listener hears nothing.
    EXPECT_TRUE(never->IsInit());
    EXPECT_EQ(notify->queued.load(), 0);
    EXPECT_EQ(never->workCalls.load(), 0);
}

TEST(CQorvThreadPoolTest, StopCompletesQueuedTasksAndFlagsRunningOnes) {
    Gate gate;  // outlives the pool, whose workers may still be leaving it
    CQorvThreadPool pool;
    ASSERT_EQ(pool.Startup(1, 4), 0);
    auto notify = boost::make_shared<CountingNotify>();
    auto running = makeTask(Work::WaitAtGate, notify, &gate);
    ASSERT_EQ(pool.PushTask(running), 0);
    // The only worker is now held at the gate, so the three tasks pushed next must stay in the
    // queue. Together with the running one they just fill the capacity of 4, and no push blocks.
    gate.awaitArrivals(1);
    std::vector<boost::shared_ptr<TestTask>> queued;
    for (int i = 0; i < 3; ++i) {
        queued.push_back(makeTask(Work::Succeed, notify));
        ASSERT_EQ(pool.PushTask(queued.back()), 0);
    }
    EXPECT_EQ(pool.GetQueueTaskNumber(), 3u);
    // When Stop returns, the queued tasks are already completed as cancelled, but the one at the
    // gate is only flagged.
    pool.Stop();
    EXPECT_EQ(pool.GetQueueTaskNumber(), 0u);
    for (const auto& task : queued) {
        EXPECT_TRUE(task->IsCompletedWithCancel());
        EXPECT_EQ(task->GetErrorCode(), -8023);
        EXPECT_EQ(task->GetErrorMessage(), "user interrupt the task");
        EXPECT_EQ(task->workCalls.load(), 0);
    }
    EXPECT_EQ(notify->completed.load(), 3);
    // The three cancelled tasks go through the running callback as well, though their work is
    // skipped: 1 + 3 = 4.
    EXPECT_EQ(notify->running.load(), 4);
    EXPECT_TRUE(running->IsCancel());
    EXPECT_TRUE(running->IsRunning());
    // The gate has to open before Shutdown, which waits for the worker standing behind it.
    gate.open();
    pool.Shutdown();
    // The work ended without an error, but the cancel flag set by Stop still decides the state.
    EXPECT_TRUE(running->IsCompletedWithCancel());
    EXPECT_EQ(notify->completed.load(), 4);
    EXPECT_EQ(pool.GetRunningThreads(), 0u);
    EXPECT_EQ(pool.GetThreadsNumber(), 0u);
    EXPECT_FALSE(pool.IsStartup());
    // The pool starts again after a shutdown.
    ASSERT_EQ(pool.Startup(2, 2), 0);
    auto again = makeTask(Work::Succeed);
    ASSERT_EQ(pool.PushTask(again), 0);
    again->Wait();
    EXPECT_TRUE(again->IsCompletedWithSuccess());
}

TEST(CQorvThreadPoolTest, TaskCancelledWhileQueuedIsCompletedWithoutItsWork) {
    Gate gate;  // outlives the pool, whose workers may still be leaving it
    CQorvThreadPool pool;
    ASSERT_EQ(pool.Startup(1, 4), 0);
    auto blocker = makeTask(Work::WaitAtGate, {}, &gate);
    ASSERT_EQ(pool.PushTask(blocker), 0);
    gate.awaitArrivals(1);
    auto victim = makeTask(Work::Succeed);
    ASSERT_EQ(pool.PushTask(victim), 0);
    // Cancelling the task directly leaves it in the queue; the worker finds the flag when it gets
    // there, completes the task and skips its work.
    victim->CancelTask();
    gate.open();
    victim->Wait();
    EXPECT_TRUE(victim->IsCompletedWithCancel());
    EXPECT_EQ(victim->workCalls.load(), 0);
    EXPECT_TRUE(blocker->IsCompletedWithSuccess());
}

TEST(CQorvThreadPoolTest, FullPoolBlocksThePusherUntilATaskFinishes) {
    Gate gate;  // outlives the pool, whose workers may still be leaving it
    CQorvThreadPool pool;
    ASSERT_EQ(pool.Startup(2, 2), 0);
    auto notify = boost::make_shared<CountingNotify>();
    auto first = makeTask(Work::WaitAtGate, notify, &gate);
    auto second = makeTask(Work::WaitAtGate, notify, &gate);
    ASSERT_EQ(pool.PushTask(first), 0);
    ASSERT_EQ(pool.PushTask(second), 0);
    gate.awaitArrivals(2);
    // Running tasks count towards the capacity: the queue is empty here, yet two tasks at the gate
    // fill a pool of 2.
    EXPECT_TRUE(pool.IsFull());
    auto third = makeTask(Work::Succeed, notify);
    // Starts at 1, which is neither the accepted result 0 nor the refused result -1, so a push
    // that never returned a value would show.
    std::atomic<int> pushResult(1);
    boost::thread pusher([&] { pushResult = pool.PushTask(third); });
    gate.open();
    pusher.join();
    EXPECT_EQ(pushResult.load(), 0);
    third->Wait();
    EXPECT_TRUE(third->IsCompletedWithSuccess());
    // The pusher may arrive before or after the gate opens, so blocking is not observed directly.
    // What shows it is that the third task's queue callback never brought the count to 3.
    EXPECT_LE(notify->maxInPool.load(), 2);
}

TEST(CQorvThreadPoolTest, PusherWaitingForRoomIsRefusedByStop) {
    Gate gate;  // outlives the pool, whose workers may still be leaving it
    CQorvThreadPool pool;
    ASSERT_EQ(pool.Startup(1, 1), 0);
    auto blocker = makeTask(Work::WaitAtGate, {}, &gate);
    ASSERT_EQ(pool.PushTask(blocker), 0);
    gate.awaitArrivals(1);
    auto notify = boost::make_shared<CountingNotify>();
    auto late = makeTask(Work::Succeed, notify);
    std::atomic<int> pushResult(1);
    boost::thread pusher([&] { pushResult = pool.PushTask(late); });
    // Stop may come before the pusher calls PushTask or while it waits for room; the push must
    // return -1 either way, and the pusher ends although the gate is still closed.
    pool.Stop();
    pusher.join();
    EXPECT_EQ(pushResult.load(), -1);
    EXPECT_TRUE(late->IsInit());
    EXPECT_EQ(notify->queued.load(), 0);
    gate.open();
    pool.Shutdown();
    EXPECT_TRUE(blocker->IsCompletedWithCancel());
}

TEST(CQorvThreadPoolTest, WaitForIdleReturnsOnAStoppedOrUnstartedPool) {
    CQorvThreadPool idle;
    idle.WaitForIdle();  // not started: returns at once

    Gate gate;  // outlives the pool, whose workers may still be leaving it
    CQorvThreadPool pool;
    ASSERT_EQ(pool.Startup(1, 2), 0);
    auto blocker = makeTask(Work::WaitAtGate, {}, &gate);
    ASSERT_EQ(pool.PushTask(blocker), 0);
    gate.awaitArrivals(1);
    // Stop runs on another thread because this one may already be blocked in WaitForIdle. The
    // gated task keeps the pool from becoming idle, so only the stop can end that wait.
    boost::thread stopper([&] { pool.Stop(); });
    pool.WaitForIdle();  // the task still runs, but the pool was killed
    stopper.join();
    EXPECT_TRUE(blocker->IsRunning());
    gate.open();
    pool.Shutdown();
}

TEST(CQorvThreadPoolTest, CancelAllTasksKeepsThePoolRunning) {
    Gate gate;  // outlives the pool, whose workers may still be leaving it
    CQorvThreadPool pool;
    ASSERT_EQ(pool.Startup(1, 4), 0);
    auto blocker = makeTask(Work::WaitAtGate, {}, &gate);
    auto queued = makeTask(Work::Succeed);
    ASSERT_EQ(pool.PushTask(blocker), 0);
    gate.awaitArrivals(1);
    ASSERT_EQ(pool.PushTask(queued), 0);
    pool.CancelAllTasks();
    EXPECT_TRUE(queued->IsCompletedWithCancel());
    EXPECT_TRUE(blocker->IsCancel());
    gate.open();
    blocker->Wait();
    EXPECT_TRUE(blocker->IsCompletedWithCancel());
    // Unlike Stop, cancelling leaves the pool started, and a task pushed afterwards is not touched
    // by the earlier cancel.
    EXPECT_TRUE(pool.IsStartup());
    auto later = makeTask(Work::Succeed);
    ASSERT_EQ(pool.PushTask(later), 0);
    later->Wait();
    EXPECT_TRUE(later->IsCompletedWithSuccess());
    EXPECT_EQ(later->workCalls.load(), 1);
}

TEST(CQorvThreadPoolTest, DestroyingThePoolWaitsForItsWorkers) {
    auto notify = boost::make_shared<CountingNotify>();
    // Declared outside the block, so tasks and listener can still be examined once the pool is
    // gone.
    std::vector<boost::shared_ptr<TestTask>> tasks;
    {
        CQorvThreadPool pool;
        ASSERT_EQ(pool.Startup(3, 3), 0);
        // Fifty tasks go through a capacity of 3, so a push may have to wait for room. Some may
        // still be queued when the pool is destroyed, which is why the check below asks only for
        // completion and not for success.
        for (int i = 0; i < 50; ++i) {
            tasks.push_back(makeTask(Work::Succeed, notify));
            ASSERT_EQ(pool.PushTask(tasks.back()), 0);
        }
    }  // the destructor stops the pool and joins every worker
    EXPECT_EQ(notify->completed.load(), 50);
    for (const auto& task : tasks) EXPECT_TRUE(task->IsCompleted());
}

// Many small tasks through a small pool, some failing, some throwing, the rest cut off by Stop.
TEST(CQorvThreadPoolTest, EveryTaskEndsInExactlyOneFinalState) {
    const int kTasks = 10000;
    Gate gate;  // outlives the pool, whose workers may still be leaving it
    CQorvThreadPool pool;
    ASSERT_EQ(pool.Startup(2, 4), 0);
    auto notify = boost::make_shared<CountingNotify>();
    std::vector<boost::shared_ptr<TestTask>> tasks;
    std::vector<Work> kinds;
    for (int i = 0; i < kTasks; ++i) {
        // The first matching rule wins: task 77 divides by 7 and by 11 and therefore throws, and
        // tasks 5000 and 5001 wait at the gate before either division is tried.
        Work work = Work::Succeed;
        if (i == kTasks / 2 || i == kTasks / 2 + 1)
            work = Work::WaitAtGate;  // both workers end up stuck here while Stop comes
        else if (i % 7 == 0)
            work = Work::ThrowStd;
        else if (i % 11 == 0)
            work = Work::Fail;
        kinds.push_back(work);
        tasks.push_back(makeTask(work, notify, &gate));
    }
    std::vector<int> results(kTasks, 1);
    boost::thread pusher([&] {
        for (int i = 0; i < kTasks; ++i) results[i] = pool.PushTask(tasks[i]);
    });
    // Once both workers stand at the gate, nothing leaves the pool, and the pusher can fill the
    // remaining two places and then block.
    gate.awaitArrivals(2);
    EXPECT_TRUE(testkit::waitUntil([&] { return pool.IsFull(); })) << "the pool never filled up";
    pool.Stop();
    // Opened only after Stop has flagged the two gated tasks; opening earlier could let them end
    // as successes and let the pusher go on.
    gate.open();
    // After this join the results are complete and no longer written, so they can be read without
    // a lock.
    pusher.join();
    pool.Shutdown();

    int accepted = 0, cancelled = 0;
    for (int i = 0; i < kTasks; ++i) {
        const auto& task = tasks[i];
        if (results[i] != 0) {
            EXPECT_EQ(results[i], -1);
            EXPECT_TRUE(task->IsInit()) << i;
            EXPECT_EQ(task->workCalls.load(), 0) << i;
            continue;
        }
        ++accepted;
        ASSERT_TRUE(task->IsCompleted()) << i;
        EXPECT_LE(task->workCalls.load(), 1) << i;
        // Cancellation is checked before the kind of work, because a cancelled task ends that way
        // whatever its work was.
        if (task->IsCompletedWithCancel()) {
            ++cancelled;
            EXPECT_EQ(task->GetErrorCode(), -8023) << i;
            continue;
        }
        switch (kinds[i]) {
            case Work::Succeed:
                EXPECT_TRUE(task->IsCompletedWithSuccess()) << i;
                break;
            case Work::Fail:
                EXPECT_EQ(task->GetErrorCode(), -9003) << i;
                EXPECT_TRUE(task->IsCompletedWithError()) << i;
                break;
            case Work::ThrowStd:
                EXPECT_EQ(task->GetErrorCode(), -1) << i;
                EXPECT_TRUE(task->IsCompletedWithError()) << i;
                break;
            // A gated task that was accepted must have been cancelled above, so arriving here is a
            // failure.
            default:
                ADD_FAILURE() << "task " << i << " ended in state " << task->GetTaskState();
        }
    }
    EXPECT_GE(cancelled, 2);  // at least the two that were running when Stop came
    // Both gated tasks were accepted, and pushes go in index order, so at least tasks 0 to 5001
    // got in: 5002 is more than 5000.
    EXPECT_GT(accepted, kTasks / 2);
    // Each accepted task raises each of the three callbacks once, however it ends, and refused
    // tasks raise none.
    EXPECT_EQ(notify->queued.load(), accepted);
    EXPECT_EQ(notify->running.load(), accepted);
    EXPECT_EQ(notify->completed.load(), accepted);
    EXPECT_LE(notify->maxInPool.load(), 4);
    EXPECT_EQ(pool.GetRunningThreads(), 0u);
}

}  // namespace
