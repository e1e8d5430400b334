#pragma once
// The full backup manager: the signed-in user's one backup task, its state record, and the
// manager thread that waits for the next scheduled run and drives each run through the scan
// driver (local tables brought up to date with the disk) and the diff processor (pending rows
// carried out on the server). Task, paths, volumes and figures persist in the backup databases.
#include <boost/thread/thread.hpp>

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "fullsave/engine/FullsaveLeftTime.h"
#include "fullsave/engine/FullsaveMgr.h"
#include "fullsave/engine/ManagerLink.h"

class FullsaveDbMgr;
class FullsaveProcess;
class FullsaveScan;
class FullsaveTaskDb;
class FullsaveTaskInfo;

class FullsaveMgrImpl : public FullsaveMgr {
public:
    // databases null: the process-wide manager's. Starts the file log and the upload listener;
    // the manager thread starts with start().
    explicit FullsaveMgrImpl(UserContext* context, FullsaveDbMgr* databases = nullptr);
    // Stops the manager thread, the scan and the diff processor and waits for them.
    ~FullsaveMgrImpl() override;

    FullsaveMgrImpl(const FullsaveMgrImpl&) = delete;
    FullsaveMgrImpl& operator=(const FullsaveMgrImpl&) = delete;

    // ---- the interface ----
    int stopBackup(bool keep) override;
    int setBackupTask(const std::list<std::wstring>& selected, const std::list<std::wstring>& filtered,
                      const int& type, const std::wstring& schedule, const std::wstring& rootName) override;
    int closeBackupTask() override;
    int checkBackupTask() override;
    int pauseBackupTask() override;
    int resumeBackupTask() override;
    int restartBackupTask() override;
    int getFailedList(std::list<FullsaveLocalNode>& nodes, int offset, int limit) override;
    int ignoreFailedNode(const FullsaveLocalNode& node) override;
    int ignoreFailedNodes(const std::list<FullsaveLocalNode>& nodes) override;
    FullsaveTaskState* getBackupTaskInfo() override;
    int updateNextStartTime(std::wstring schedule, int64_t nextStartTime) override;
    int selectNextStartTime(int64_t* nextStartTime) override;
    void setPeriodChanged() override;
    void setBackupType(bool continuous) override;
    int getPathInfo(std::set<std::wstring>& selected, std::set<std::wstring>& filtered) override;
    void setRootName(std::wstring name) override;
    bool hasStarted() override;
    std::wstring getProgress(std::wstring path) override;
    FullsaveTaskState copyBackupTaskInfo() override;

    // ---- lifecycle ----
    // A paused task becomes running; the manager thread starts unless one is active (then it
    // goes round once more instead of ending).
    void start();
    // Whether a manager thread is active.
    bool isProcessRunning();
    // ---- figures (the manager thread; stopBackup and the destructor once it has ended) ----
    // Reloads the record from the task row, the server's root name and the volumes' counts.
    void loadTaskInfo();
    // Refreshes the figures of a run: run time, counts, time left; posts 242.
    void flushTaskInfo();
    // Counts the open run segment's seconds; stores them when the segment is over 60 s or forced.
    void saveRunTime(bool force);

protected:
    // ---- task definition ----
    int flushPathInfo(const std::list<std::wstring>& selected, const std::list<std::wstring>& filtered);
    int startFirstTime(FullsaveTaskInfo& row);
    // Creates the remote root folder of that name in the user's top folder.
    int createRootFolder(const std::wstring& name, int64_t& remoteId);

    // ---- the manager thread ----
    void runManagerThread();
    void backupProcess();
    // One run from its start to its end; false when the thread must end.
    bool runOnce(FullsaveTaskInfo& row);
    // Sleeps on the wait clock; throws boost::thread_interrupted when the thread is asked to end.
    void pause(int milliseconds);
    static bool onManagerThread();

    // Unix seconds now; tests run a calendar of their own.
    virtual int64_t now();
    // The session's work mode (0 online, 1 offline).
    virtual int workMode();

    void notifyChanged();
    FullsaveTaskDb* taskDb();
    // The task's volumes: rows whose status is not "removed", volume text to stored position.
    std::map<std::wstring, int64_t> activeVolumes();

    UserContext* context_;
    // What the parts this manager made reach it by; cleared as the manager goes.
    const std::shared_ptr<Fullsave::ManagerLink> link_;
    FullsaveDbMgr* databases_;
    std::unique_ptr<FullsaveScan> scan_;
    std::unique_ptr<FullsaveProcess> process_;
    boost::thread thread_;

    // Run time in segments, and the time-left estimate (samples, recount flag, window factor).
    int64_t segmentStart_ = -1;
    int64_t segmentCounted_ = 0;
    FullsaveLeftTime leftTime_;

    std::atomic<bool> pathsChanged_{false};
    std::mutex rootNameLock_;
    std::wstring rootName_;
    std::atomic<bool> started_{false};
    std::atomic<bool> periodChanged_{false};
    std::atomic<bool> continuousRequested_{false};
    std::atomic<bool> scheduledRequested_{false};

    FullsaveTaskState state_;
    // Held while the record's figures are rewritten together and while copyBackupTaskInfo copies
    // them; never held across a database call or a notification.
    std::mutex figuresLock_;

private:
    // Start and stop of the manager thread, one at a time; never taken on the manager thread.
    std::mutex joinLock_;
    // The thread's flags.
    std::mutex controlLock_;
    bool threadActive_ = false;
    bool restartRequested_ = false;
    std::atomic<bool> endRequested_{false};
    // Start and stop of the scan driver and the diff processor, one caller at a time.
    std::mutex workersLock_;
};
