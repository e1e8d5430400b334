#pragma once
// The transfer manager the session tests use until the real one is part of the library: it
// listens to the work modes as the real one does (registered when it starts, accepting offline
// and online, refusing every other mode with -1000) and records every switch it was asked about.
#include <mutex>
#include <vector>

#include "common/session/IWorkModeChangeNotify.h"
#include "common/transfer/AsyncTaskMgr.h"

namespace sessiontest {

class TestAsyncTaskMgr : public AsyncTaskMgr, public IWorkModeChangeNotify {
public:
    explicit TestAsyncTaskMgr(UserContext* context);
    ~TestAsyncTaskMgr() override;
    // How many of these managers exist now.
    static int liveCount();

    // Registers with the context's work modes.
    int init() override;
    int changeWorkMode(const int& mode) override;
    // The modes asked for, and those accepted, in order.
    std::vector<int> askedModes();
    std::vector<int> acceptedModes();

    int uninit() override { return 0; }
    int setNotify(int, ITransmitNotify*) override { return -4; }
    std::shared_ptr<ITransmitNotify> getNotify(int) override { return nullptr; }
    int upload(const std::wstring&, const Path&, const Path&, int) override { return -4; }
    int download(const std::wstring&, const Path&, const Path&, int64_t, int) override { return -4; }
    int uploads(std::list<std::shared_ptr<st_AsyncUploadTaskParamEx>>&, int, int64_t) override { return -4; }
    int downloads(std::list<std::shared_ptr<st_AsyncDownloadTaskParamEx>>&, int, int64_t) override {
        return -4;
    }
    int beginAddAsyncTasks(const std::wstring&, int64_t, int) override { return -4; }
    int addAsyncUploadTasks(const std::wstring&,
                            std::list<std::shared_ptr<st_AsyncUploadTaskParam>>&) override {
        return -4;
    }
    int addAsyncDownloadTasks(const std::wstring&,
                              std::list<std::shared_ptr<st_AsyncDownloadTaskParam>>&) override {
        return -4;
    }
    int endAddAsyncTasks(const std::wstring&, int) override { return -4; }
    int pauseTask(int) override { return -4; }
    int pauseTask(const std::wstring&) override { return -4; }
    int resumeTask(int) override { return -4; }
    int resumeTask(const std::wstring&) override { return -4; }
    int deleteTask(int) override { return -4; }
    int deleteTask(const std::wstring&) override { return -4; }
    int getTask(const std::wstring&, std::shared_ptr<st_AsyncTransRootNode>&) override { return -4; }
    int getTasks(int, std::list<std::shared_ptr<st_AsyncTransRootNode>>&,
                 const std::pair<int, int>&) override {
        return -4;
    }
    int getDetailTasksCount(const std::wstring&, int) override { return -4; }
    int getTasksCount(int) override { return -4; }
    int getErrorTasks(const std::wstring&, std::list<std::shared_ptr<st_AsyncTransDetailNode>>&,
                      const std::pair<int, int>&) override {
        return -4;
    }
    int getErrorTasksCount(const std::wstring&) override { return -4; }
    int deleteErrorTask(const std::wstring&, std::wstring) override { return -4; }
    int deleteHistoricalTask() override { return -4; }
    int deleteHistoricalTask(const std::wstring&) override { return -4; }
    int getHistoricalTask(const std::wstring&, std::shared_ptr<st_AsyncTransCompleteNode>&) override {
        return -4;
    }
    int getHistoricalTasks(std::list<std::shared_ptr<st_AsyncTransCompleteNode>>&,
                           const std::pair<int, int>&) override {
        return -4;
    }
    int addHistoricalTask(const std::shared_ptr<st_AsyncTransCompleteNode>&) override { return -4; }
    int deleteTasks(const std::wstring&, const std::list<std::wstring>&) override { return -4; }
    int getTaskStatus(int, int&) override { return -4; }

private:
    UserContext* context_;
    std::mutex mutex_;
    bool registered_ = false;
    std::vector<int> asked_;
    std::vector<int> accepted_;
};

// The test manager of a context (null when the context has another kind or none).
TestAsyncTaskMgr* testTransfersOf(UserContext* context);

}  // namespace sessiontest
