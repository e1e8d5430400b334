#pragma once
// Turns rows of the transfer tables into running transfers. It owns two pools: the normal pool
// serves the groups of the normal group table (types 1, 2, 16, 32), the backup pool those of the
// backup group table (type 64). A schedule thread alternates between them; each pass picks waiting
// items (item rows, or the group row itself for a single-file group), wraps each in a transfer
// task and pushes it into its pool. Completions keep the list of running tasks and put back
// failures whose error is retryable, up to a configured number of times. The thread also posts
// the transfer speeds, ends groups that have nothing left, and when idle puts back rows that an
// earlier run left running.
//
// One item never runs twice at once: a pass never takes an item (or a single-file group) that has
// a task in the running list.
#include <cstdint>
#include <memory>
#include <string>

class TransTableMgr;
class UserContext;
struct st_AsyncTransDetailNode;

class TransTaskScheduler {
public:
    // Starts both pools with the configured worker count and capacity.
    TransTaskScheduler(UserContext* context, TransTableMgr* tables);
    // Shuts the pools down (the owner interrupts first).
    ~TransTaskScheduler();
    TransTaskScheduler(const TransTaskScheduler&) = delete;
    TransTaskScheduler& operator=(const TransTaskScheduler&) = delete;

    // What starting the pools gave: 0, or the code of the failure (then nothing can run).
    int initResult() const { return initResult_; }

    // Interrupts as interrupt does, then starts a new schedule thread; 0.
    int start();
    // Stops the schedule thread, puts the running items back to waiting, cancels every task of
    // both pools and waits until they are idle; 0.
    int interrupt();
    // Cancels the running task of one item of the group (its row becomes paused) and waits for it.
    int interruptRunningTask(const std::wstring& groupId, const st_AsyncTransDetailNode& item);
    // Pauses a group: its running tasks' rows and the group row become paused, and the tasks are
    // cancelled (and waited for unless noWait).
    int interruptRunningTask(const std::wstring& groupId, bool noWait);
    // The same for every group whose type shares a bit with typeBits.
    int interruptRunningTask(int typeBits, bool noWait);

    // How many tasks the scheduler has handed to its pools and not yet seen complete.
    int runningCount();

    // New rows wait in the tables: the schedule thread's pause ends now instead of at its end.
    void wake();

    class Impl;

private:
    std::shared_ptr<Impl> impl_;
    int initResult_;
};
