#pragma once
#include <boost/thread/thread.hpp>

#include <atomic>
#include <memory>

#include "fullsave/db/FullsaveLocalNode.h"
#include "fullsave/engine/FullsaveProcess.h"

class AsyncTaskMgr;
class FullsaveLocalDb;
class FullsaveLocalFileImpl;
class FullsaveTaskDb;

class FullsaveProcessImpl : public FullsaveProcess {
public:
    explicit FullsaveProcessImpl(UserContext* context, FullsaveDbMgr* databases = nullptr,
                                 Fullsave::ManagerLinkPtr manager = nullptr);
    ~FullsaveProcessImpl() override;

    int stop(bool keep) override;
    int start(bool resumeFailed) override;
    void reopenBatch() override;

    bool isRunning() const { return running_; }

protected:
    // Carries out one pending row and stores its outcome.
    virtual void executeRow(FullsaveLocalDb* db, FullsaveLocalNode& row);
    // The manager's state: the thread works while it is 1.
    virtual int managerState();
    // Opens the backup group's batch with the transfer manager (null: none to open it with).
    virtual void openBatch(AsyncTaskMgr* transfers);

private:
    void processDiff(bool resumeFailed);

    UserContext* context_;
    FullsaveDbMgr* databases_;
    const Fullsave::ManagerLinkPtr manager_;
    std::unique_ptr<FullsaveLocalFileImpl> localFile_;
    FullsaveTaskDb* taskDb_ = nullptr;
    boost::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<bool> interrupted_{false};
    // The next run opens the batch first; only a run that opened it clears this, so a run stopped
    // before it got there leaves it to the next.
    std::atomic<bool> reopenBatch_{true};
};
