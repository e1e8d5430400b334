#pragma once
// Vessa::TransTaskMgrImpl: the one transfer-list page. It shows the running transfers (waiting,
// running, paused, failed) and the finished ones in two lists of the main window, follows the
// transfer engine's notifications, keeps the transfer count badge of the left navigation, and
// carries out what the user does on the page and on one row.
//
// Everything that touches a control runs on the UI thread. The refresh thread and the starter
// threads read the engine on their own thread and hand their row and badge changes to the UI
// thread through the page's relay; the transfer count is read and written under the page mutex.
// A row's buttons reach the page again through the main window's messages, which carry the row's
// token (never a pointer): a token of a row that has gone since names nothing.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/transfer_tables/TransRecords.h"
#include "platform/dui/Dui.h"
#include "zivra/controls/ListRowRecords.h"
#include "zivra/pages/transfers/TransTaskMgr.h"

class AsyncTaskMgr;

namespace Vessa {

class NoticeMgr;
class TransTaskListContainerElement;
class UiThreadRelay;

class TransTaskMgrImpl : public TransTaskMgr {
public:
    TransTaskMgrImpl(UserContext* userContext, DuiLib::CPaintManagerUI* paintManager);
    ~TransTaskMgrImpl() override;
    TransTaskMgrImpl(const TransTaskMgrImpl&) = delete;
    TransTaskMgrImpl& operator=(const TransTaskMgrImpl&) = delete;

    // The page itself when it exists (the process-wide instance), else null.
    static TransTaskMgrImpl* current();

    // ---- the interface ----
    void initPage() override;
    int startDownload(const std::list<FILE_DIR_INFO>& items, const std::wstring& folder, NoticeMgr* notices,
                      bool flag) override;
    void executeFunc(const std::wstring& key, DuiLib::TNotifyUI& msg) override;
    void onTaskStateChanged(const std::wstring& groupId, int status) override;
    void updateTaskItem(const std::wstring& groupId, int64_t transferred, int64_t total) override;
    void updateProgress(const std::wstring& groupId, int64_t total) override;
    void updateSpeeds(int64_t uploadSpeed, int64_t downloadSpeed) override;
    void wakeRefresh(int64_t delta) override;
    void addQueuedRows(const std::list<UITransTaskRootNode>& rows, int64_t queued) override;
    void showTaskError(uint64_t rowToken) override;
    void deleteTaskItem(uint64_t rowToken) override;
    // Sets the count without the badge or the mutex.
    void setTaskCount(int64_t count) { taskCount = count; }
    int64_t getTaskCount() const { return taskCount; }

    // ---- what the starter threads and the refresh thread hand to the UI thread ----
    // Runs the work on the UI thread (at once when called there); false when the page is going.
    bool postToUi(std::function<void()> work);
    // The rises of the count in the order they were asked for (the starters' queued groups and
    // the main window's count messages), each with its size.
    std::vector<int64_t> countRises();
    int32_t pageLimit() const { return PageLimit; }
    UserContext* context() const { return userContext; }
    DuiLib::CPaintManagerUI* manager() const { return paintManager; }

    // ---- the lists ----
    // The list the user sees: the running list on tab 0, the completed list on tab 1 of page 5.
    DuiLib::CListUI* visibleList();
    bool runningListVisible();
    bool completedListVisible();
    void showRunningBody(bool visible);
    void showCompletedBody(bool visible);
    void reloadRunningList();
    void reloadCompletedList();
    void topUpRunningList();
    void removeRunningRow(const std::wstring& groupId);
    void addRunningRowFromEngine(const std::wstring& groupId);
    // The count by delta (0 resets it), with the badge; the caller holds the page mutex.
    void changeTaskCount(int64_t delta);
    void showBadge(int64_t before, int64_t count);
    // Pause-all or resume-all by the engine's statuses of every unfinished transfer.
    void showPauseOrResumeAll();

    // ---- rows ----
    bool addRunningRow(const UITransTaskRootNode& node, int index);
    bool addCompletedRow(const UITransTaskRootNode& node, int index);
    TransTaskListContainerElement* findRunningRow(const std::wstring& groupId);
    TransTaskListContainerElement* rowOfToken(uint64_t token);
    void fillRunningStatus(TransTaskListContainerElement* row);
    void showFailedStatus(TransTaskListContainerElement* row, int count);
    void updateRowButtons(TransTaskListContainerElement* row);
    void refreshRowProgress(TransTaskListContainerElement* row);
    void refreshRowTotal(TransTaskListContainerElement* row);
    // The row a clicked control belongs to: levels parents up, when it is a transfer row.
    static TransTaskListContainerElement* rowAbove(DuiLib::CControlUI* control, int levels);

    // ---- handlers of the map ----
    void pauseAll(DuiLib::TNotifyUI& msg);
    void resumeAll(DuiLib::TNotifyUI& msg);
    void cancelAll(DuiLib::TNotifyUI& msg);
    void clearCompleted(DuiLib::TNotifyUI& msg);
    void resumeOne(DuiLib::TNotifyUI& msg);
    void pauseOne(DuiLib::TNotifyUI& msg);
    void deleteOneClicked(DuiLib::TNotifyUI& msg);
    void runningNextPage(DuiLib::TNotifyUI& msg);
    void completedNextPage(DuiLib::TNotifyUI& msg);
    void showCompletedItem(DuiLib::TNotifyUI& msg);
    void openCompletedDestination(DuiLib::TNotifyUI& msg);
    void deleteCompletedRow(DuiLib::TNotifyUI& msg);
    void runningTabChosen(DuiLib::TNotifyUI& msg);
    void completedTabChosen(DuiLib::TNotifyUI& msg);
    void statusClicked(DuiLib::TNotifyUI& msg);

    // ---- the refresh thread ----
    void refreshThread();

    typedef void (TransTaskMgrImpl::*Handler)(DuiLib::TNotifyUI& msg);

    // ---- state ----
    UserContext* userContext;
    DuiLib::CPaintManagerUI* paintManager;
    std::pair<int, int> runningPage;
    std::pair<int, int> completedPage;
    std::map<std::wstring, Handler> handlers;
    int32_t PageLimit;
    std::vector<int64_t> rises;
    std::mutex pageMutex;
    bool refreshStarted;
    // Seconds of the platform's wait clock (tests run it fast).
    std::atomic<int64_t> lastActivity;
    std::atomic<bool> running;
    std::thread refreshWorker;
    NoticeMgr* notices;
    int64_t taskCount;

private:
    AsyncTaskMgr* engine() const;
    // A modal question of the page's notice boxes; true when the user accepted it.
    bool confirm(NoticeMgr* owner, int noticeType, const std::wstring& titleKey, const std::wstring& textKey);
    void showStrip(int type, const std::wstring& key);
    // Asks whether to delete a row's transfer, with the box for its local copy when offered.
    bool askDelete(bool offerLocalCopy, bool& deleteLocalCopy);
    // Moves a row's local copy to the user's trash, only from inside its own folder.
    void trashLocalCopy(const UITransTaskRootNode& node, bool partialFile);
    void touchActivity();

    std::unique_ptr<UiThreadRelay> relay;
    std::mutex refreshLock;
    std::condition_variable refreshWake;
    uint64_t nextRowToken = 1;
};

// The wait clock's seconds, which the refresh thread's 31-second rule is measured on.
int64_t activityClockSeconds();
// Unix seconds of the wall clock.
int64_t unixNowSeconds();

}  // namespace Vessa
