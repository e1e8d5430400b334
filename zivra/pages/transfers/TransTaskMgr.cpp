/*
 * Runs the transfers page: it mirrors the engine's running and completed groups into two lists and
 * keeps a badge with the number of running groups. Clicks reach their handlers by key through
 * executeFunc, while the engine's news comes in through onTaskStateChanged, updateTaskItem,
 * updateProgress and updateSpeeds. Work from other threads goes through postToUi, because rows and
 * badge change on the UI thread. A refresh thread compares the shown rows with the engine after a
 * quiet spell. pageMutex guards the task count and the recorded rises; refreshLock guards the
 * thread's stop signal.
 */
#include "zivra/pages/transfers/TransTaskMgr.h"

#include <algorithm>
#include <ctime>
#include <new>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/session/UserContext.h"
#include "common/transfer/AsyncTaskMgr.h"
#include "platform/clock/Clock.h"
#include "zivra/controls/NoticeFrame.h"
#include "zivra/controls/NoticeMgr.h"
#include "zivra/controls/PageRows.h"
#include "zivra/controls/SimpleNoticeFrame.h"
#include "zivra/pages/filedialogs/DeleteFrame.h"
#include "zivra/pages/transfers/TransTaskLocalFiles.h"
#include "zivra/pages/transfers/TransTaskMgrImpl.h"
#include "zivra/shell/UiThreadRelay.h"
#include "zivra/ui_kit/TextUtility.h"
#include "zivra/ui_kit/UserConfig.h"

namespace Vessa {

namespace {

const char kModule[] = "TransTaskMgr";
// Index of the transfers page in the tab layout tb_listView.
const int kTransferPage = 5;
// Covers uploads (type 1) and downloads (type 2) in one engine call.
const int kBothTypes = 3;
const int kPaused = 8;
// Tested as a bit in pauseAll, whereas the other states are compared as whole values.
const int kFailed = 16;
const int kDone = 4;
// The refresh thread looks up every 5 seconds but makes a pass only after more than 30 seconds
// without activity.
const int64_t kRefreshWaitMs = 5000;
const int64_t kQuietSeconds = 30;

// The single page object: set by getInstance, cleared by the destructor.
std::atomic<TransTaskMgrImpl*> pageInstance{nullptr};

// Null for a missing control and also for one of another class, so callers need a single test.
template <class T>
T* find(DuiLib::CPaintManagerUI* manager, const wchar_t* name) {
    return manager != nullptr ? dynamic_cast<T*>(manager->FindControl(name)) : nullptr;
}

void setVisible(DuiLib::CPaintManagerUI* manager, const wchar_t* name, bool visible) {
    if (DuiLib::CControlUI* control = find<DuiLib::CControlUI>(manager, name)) control->SetVisible(visible);
}

}  // namespace

// Whole seconds of the platform clock, used only to measure quiet time; completion times use
// unixNowSeconds instead.
int64_t activityClockSeconds() { return zplat::clockNowMs() / 1000; }

int64_t unixNowSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

// The arguments count only for the call that creates the page; later calls return the same object
// whatever they pass. The result is null when its memory cannot be allocated.
TransTaskMgr* TransTaskMgr::getInstance(UserContext* userContext, DuiLib::CPaintManagerUI* paintManager) {
    if (pageInstance.load() == nullptr)
        pageInstance.store(new (std::nothrow) TransTaskMgrImpl(userContext, paintManager));
    return pageInstance.load();
}

TransTaskMgrImpl* TransTaskMgrImpl::current() { return pageInstance.load(); }

// ---- construction ----

TransTaskMgrImpl::TransTaskMgrImpl(UserContext* context, DuiLib::CPaintManagerUI* manager)
    : userContext(context),
      paintManager(manager),
      runningPage(0, 0),
      completedPage(0, 0),
      PageLimit(100),
      refreshStarted(false),
      lastActivity(activityClockSeconds()),
      running(true),
      notices(nullptr),
      taskCount(0),
      relay(new UiThreadRelay()) {
    notices = new NoticeMgr(paintManager != nullptr ? paintManager->GetPaintWindow() : nullptr, nullptr);
    // Each key names a control's event and leads to the member function that answers it;
    // executeFunc looks keys up here.
    handlers = {
        {L"upload_pauseAll_click", &TransTaskMgrImpl::pauseAll},
        {L"upload_resumeAll_click", &TransTaskMgrImpl::resumeAll},
        {L"upload_cancelAll_click", &TransTaskMgrImpl::cancelAll},
        {L"complete_clearAll_click", &TransTaskMgrImpl::clearCompleted},
        {L"item_resume_click", &TransTaskMgrImpl::resumeOne},
        {L"item_pause_click", &TransTaskMgrImpl::pauseOne},
        {L"item_delete_click", &TransTaskMgrImpl::deleteOneClicked},
        {L"ListView_nextPage", &TransTaskMgrImpl::runningNextPage},
        {L"complete_ListView_nextPage", &TransTaskMgrImpl::completedNextPage},
        {L"itemComplete_listItem_itemdbclick", &TransTaskMgrImpl::showCompletedItem},
        {L"itemComplete_Link_click", &TransTaskMgrImpl::openCompletedDestination},
        {L"itemComplete_delete_click", &TransTaskMgrImpl::deleteCompletedRow},
        {L"uploadTable_selectchanged", &TransTaskMgrImpl::runningTabChosen},
        {L"completeTable_selectchanged", &TransTaskMgrImpl::completedTabChosen},
        {L"item_status_describe_click", &TransTaskMgrImpl::statusClicked},
    };
    // Both pages are set again after this, since the limit from the settings may differ from the
    // default of 100.
    PageLimit = getUserConfigValue<int>(L"SETTINGS", L"PageLimit", 100);
    runningPage = {0, PageLimit};
    completedPage = {0, PageLimit};
    {
        std::lock_guard<std::mutex> hold(pageMutex);
        // Zero resets the count and clears the badge; the engine's figure is then added to it, so
        // 7 running groups give 0 + 7.
        changeTaskCount(0);
        if (AsyncTaskMgr* tasks = engine()) changeTaskCount(tasks->getTasksCount(kBothTypes));
    }
    showPauseOrResumeAll();
}

TransTaskMgrImpl::~TransTaskMgrImpl() {
    delete notices;
    notices = nullptr;
    userContext = nullptr;
    {
        // The flag changes under the lock the refresh thread waits with, so the change cannot fall
        // between its check and its sleep and leave the wake-up unheard.
        std::lock_guard<std::mutex> hold(refreshLock);
        running = false;
    }
    refreshWake.notify_all();
    // The relay goes first: a refresh pass waiting for the UI thread gives up at once.
    relay.reset();
    // The thread exists only if initPage found a visible list at least once.
    if (refreshWorker.joinable()) refreshWorker.join();
    {
        std::lock_guard<std::mutex> hold(pageMutex);
        rises.clear();
    }
    handlers.clear();
    TransTaskMgrImpl* self = this;
    // Clears the pointer only if it still names this object.
    pageInstance.compare_exchange_strong(self, nullptr);
}

// Null without a user context, which is why callers test the result before use.
AsyncTaskMgr* TransTaskMgrImpl::engine() const {
    return userContext != nullptr ? userContext->getAsyncTaskMgr() : nullptr;
}

// False means that the work was dropped: the relay is gone, the page is closing or the relay
// refused it.
bool TransTaskMgrImpl::postToUi(std::function<void()> work) {
    return relay != nullptr && running && relay->post(std::move(work));
}

void TransTaskMgrImpl::touchActivity() { lastActivity = activityClockSeconds(); }

bool TransTaskMgrImpl::confirm(NoticeMgr* owner, int noticeType, const std::wstring& titleKey,
                               const std::wstring& textKey) {
    if (owner == nullptr) return false;
    // The answer is a static member shared by all questions. Clearing it first keeps an earlier
    // yes from counting when this question is closed without an answer.
    NoticeFrame::answer_ = false;
    owner->showNotice(1, noticeType, 1, false, false, false, titleKey, textKey);
    return NoticeFrame::answer_;
}

void TransTaskMgrImpl::showStrip(int type, const std::wstring& key) {
    if (paintManager == nullptr) return;
    SimpleNoticeFrame strip(paintManager);
    strip.showNotice(type, key);
}

void TransTaskMgrImpl::executeFunc(const std::wstring& key, DuiLib::TNotifyUI& msg) {
    auto found = handlers.find(key);
    // A key without an entry is ignored.
    if (found == handlers.end()) return;
    (this->*(found->second))(msg);
}

// ---- the count and the badge ----

void TransTaskMgrImpl::wakeRefresh(int64_t delta) {
    // A rise of 0 is not recorded, yet the posted work still runs and resets the count to zero
    // through changeTaskCount. reloadRunningList uses that when the engine gives it no groups.
    if (delta != 0) {
        // The lock ends with this block. The posted work takes pageMutex itself and can run at
        // once on the UI thread, where a lock still held would block it for good.
        std::lock_guard<std::mutex> hold(pageMutex);
        rises.push_back(delta);
    }
    // The starters raise the count from their workers: the badge changes on the UI thread (at
    // once when this is it). The new groups' rows come with the engine's first news of them.
    postToUi([this, delta] {
        std::lock_guard<std::mutex> hold(pageMutex);
        changeTaskCount(delta);
    });
}

void TransTaskMgrImpl::addQueuedRows(const std::list<UITransTaskRootNode>& rows, int64_t queued) {
    {
        // Released before posting for the same reason as in wakeRefresh.
        std::lock_guard<std::mutex> hold(pageMutex);
        rises.push_back(queued);
    }
    // From a starter's worker: the rows and the badge change on the UI thread. The rows go in
    // order until the first that no longer fits; the count grows by every queued group.
    postToUi([this, rows, queued] {
        auto* list = find<DuiLib::CListUI>(paintManager, L"transTask_ListView");
        if (runningListVisible() && list != nullptr) {
            for (const UITransTaskRootNode& row : rows) {
                // With a limit of 100 and 98 rows shown, five new groups add two rows, while the
                // count still grows by the full number queued.
                if (list->GetCount() >= PageLimit) break;
                // The engine's first news of a small group can have added its row already.
                if (findRunningRow(row.groupId) == nullptr) addRunningRow(row, list->GetCount());
            }
            showRunningBody(list->GetCount() > 0);
        }
        std::lock_guard<std::mutex> hold(pageMutex);
        changeTaskCount(queued);
    });
}

std::vector<int64_t> TransTaskMgrImpl::countRises() {
    std::lock_guard<std::mutex> hold(pageMutex);
    // A copy made under the lock, so the caller can walk it while workers add more.
    return rises;
}

// The caller holds pageMutex. A delta of 0 does not mean "no change" but "start again from zero",
// so an absolute figure is set by two calls: first 0, then the figure.
void TransTaskMgrImpl::changeTaskCount(int64_t delta) {
    const int64_t before = taskCount;
    taskCount = delta == 0 ? 0 : taskCount + delta;
    // "99+" already shows: nothing to redraw while the count stays above 100.
    if (taskCount > 100 && before > 100) return;
    showBadge(before, taskCount);
}

// The image and width follow the number of digits: 7 gives 16 pixels, 42 gives 23, and from 100 on
// "99+" gives 30. Zero or less hides the badge and puts it back to its smallest size.
void TransTaskMgrImpl::showBadge(int64_t, int64_t count) {
    auto* badge = find<DuiLib::CControlUI>(paintManager, L"TransfersListTip");
    if (badge == nullptr) return;
    auto* second = find<DuiLib::CControlUI>(paintManager, L"transTask_number");
    if (count > 0) {
        const std::wstring text = count >= 100 ? std::wstring(L"99+") : std::to_wstring(count);
        int width = 16;
        const wchar_t* image = L"file='..\\img\\ic_top_sys_number.png' source='0,0,16,16'";
        if (count >= 100) {
            width = 30;
            image = L"file='..\\img\\ic_top_sys_number.png' source='0,52,30,68'";
        } else if (count >= 10) {
            width = 23;
            image = L"file='..\\img\\ic_top_sys_number.png' source='0,26,23,42'";
        }
        badge->SetFixedHeight(16);
        badge->SetFixedWidth(width);
        badge->SetBkImage(image);
        for (DuiLib::CControlUI* label : {badge, second}) {
            if (label == nullptr) continue;
            label->SetVisible(false);
            label->SetText(text.c_str());
            label->SetVisible(true);
        }
    } else {
        badge->SetVisible(false);
        badge->SetText(L"");
        badge->SetBkImage(L"");
        badge->SetFixedHeight(16);
        badge->SetFixedWidth(16);
    }
    // The badge may have shrunk or vanished, so the parent is redrawn to clear the area it
    // covered.
    if (DuiLib::CControlUI* parent = badge->GetParent()) parent->Invalidate();
}

void TransTaskMgrImpl::showPauseOrResumeAll() {
    AsyncTaskMgr* tasks = engine();
    int status = 0;
    // When the engine cannot tell its state, both buttons stay as they are.
    if (tasks == nullptr || tasks->getTaskStatus(kBothTypes, status) != 0) return;
    // Resume is offered only when the engine reports both types together as paused; in every other
    // state it is pause, so one of the two shows.
    const bool allPaused = status == kPaused;
    setVisible(paintManager, L"transTask_upload_resumeAll", allPaused);
    setVisible(paintManager, L"transTask_upload_pauseAll", !allPaused);
}

// ---- the lists ----

DuiLib::CListUI* TransTaskMgrImpl::visibleList() {
    auto* pages = find<DuiLib::CTabLayoutUI>(paintManager, L"tb_listView");
    auto* tabs = find<DuiLib::CTabLayoutUI>(paintManager, L"transTask_table");
    // No list counts as visible while another page is open, so news then changes no rows through
    // the callers that ask here first.
    if (pages == nullptr || tabs == nullptr || pages->GetCurSel() != kTransferPage) return nullptr;
    if (tabs->GetCurSel() == 0) return find<DuiLib::CListUI>(paintManager, L"transTask_ListView");
    if (tabs->GetCurSel() == 1) return find<DuiLib::CListUI>(paintManager, L"transTask_complete_ListView");
    return nullptr;
}

bool TransTaskMgrImpl::runningListVisible() {
    DuiLib::CListUI* list = visibleList();
    // The null test matters: without it, a missing list and a hidden page would compare as equal.
    return list != nullptr && list == find<DuiLib::CListUI>(paintManager, L"transTask_ListView");
}

bool TransTaskMgrImpl::completedListVisible() {
    DuiLib::CListUI* list = visibleList();
    return list != nullptr && list == find<DuiLib::CListUI>(paintManager, L"transTask_complete_ListView");
}

void TransTaskMgrImpl::showRunningBody(bool visible) {
    setVisible(paintManager, L"tranTask_body", visible);
    setVisible(paintManager, L"transTask_line_header", visible);
    setVisible(paintManager, L"transTask_ListView", visible);
    // The hint for an empty list shows exactly when the list does not.
    setVisible(paintManager, L"transTask_upload_tip_text", !visible);
}

void TransTaskMgrImpl::showCompletedBody(bool visible) {
    setVisible(paintManager, L"tranTask_Complete_body", visible);
    setVisible(paintManager, L"transTask_complete_line_header", visible);
    setVisible(paintManager, L"transTask_complete_ListView", visible);
    setVisible(paintManager, L"transTask_complete_tip_text", !visible);
}

void TransTaskMgrImpl::initPage() {
    runningPage = {0, PageLimit};
    completedPage = {0, PageLimit};
    DuiLib::CListUI* list = visibleList();
    if (list == nullptr) return;
    // Emptied first because reloadCompletedList only appends.
    list->RemoveAll();
    if (list == find<DuiLib::CListUI>(paintManager, L"transTask_ListView"))
        reloadRunningList();
    else
        reloadCompletedList();
    // Started once, on the first call that finds a list visible; later calls only reload.
    if (!refreshStarted) {
        refreshStarted = true;
        refreshWorker = std::thread(&TransTaskMgrImpl::refreshThread, this);
    }
}

void TransTaskMgrImpl::reloadRunningList() {
    auto* list = find<DuiLib::CListUI>(paintManager, L"transTask_ListView");
    if (list == nullptr) {
        showRunningBody(false);
        return;
    }
    AsyncTaskMgr* tasks = engine();
    std::list<std::shared_ptr<st_AsyncTransRootNode>> roots;
    if (tasks == nullptr || tasks->getTasks(kBothTypes, roots, runningPage) != 0 || roots.empty()) {
        // The engine gave no groups, so the count is reset together with the rows.
        wakeRefresh(0);
        list->RemoveAll();
        showRunningBody(false);
        return;
    }
    for (const std::shared_ptr<st_AsyncTransRootNode>& root : roots) {
        if (!root) continue;
        // Rows already shown are updated; new ones are appended only while the list holds fewer
        // rows than were asked for (rows the engine's news added can be other groups than the
        // page's first ones).
        if (findRunningRow(root->groupId) == nullptr && list->GetCount() >= runningPage.second) continue;
        UITransTaskRootNode node;
        // Copies the engine's part of the node only; the fields that the page's own type adds keep
        // their initial values.
        static_cast<st_AsyncTransRootNode&>(node) = *root;
        addRunningRow(node, list->GetCount());
    }
    if (list->GetCount() > 0) showRunningBody(true);
}

void TransTaskMgrImpl::reloadCompletedList() {
    auto* list = find<DuiLib::CListUI>(paintManager, L"transTask_complete_ListView");
    if (list == nullptr) return;
    AsyncTaskMgr* tasks = engine();
    std::list<std::shared_ptr<st_AsyncTransCompleteNode>> rows;
    // Appends the asked page to what is shown. Callers that want a fresh list empty it first.
    if (tasks != nullptr && tasks->getHistoricalTasks(rows, completedPage) == 0) {
        for (const std::shared_ptr<st_AsyncTransCompleteNode>& row : rows) {
            if (!row) continue;
            UITransTaskRootNode node;
            static_cast<st_AsyncTransRootNodeBase&>(node) = *row;
            // Copied on its own because the shared base assigned above does not carry it.
            node.completeTime = row->completeTime;
            if (!addCompletedRow(node, list->GetCount())) break;
        }
    }
    showCompletedBody(list->GetCount() > 0);
}

void TransTaskMgrImpl::runningNextPage(DuiLib::TNotifyUI& msg) {
    AsyncTaskMgr* tasks = engine();
    if (tasks == nullptr) return;
    const int64_t first = static_cast<int64_t>(msg.wParam);
    const int64_t second = static_cast<int64_t>(msg.lParam);
    // With a limit of 100, the engine must know at least 100 groups before more are asked for.
    if (tasks->getTasksCount(kBothTypes) < PageLimit + runningPage.first || second < first - PageLimit)
        return;
    // The page always starts at 0 and only its length grows, from 100 to 200 for instance. The
    // reload therefore asks for the shown rows again and updates them before it adds new ones.
    runningPage.second += PageLimit;
    reloadRunningList();
}

void TransTaskMgrImpl::completedNextPage(DuiLib::TNotifyUI& msg) {
    const int64_t first = static_cast<int64_t>(msg.wParam);
    const int64_t second = static_cast<int64_t>(msg.lParam);
    if (second < first - PageLimit) return;
    completedPage.first += completedPage.second;
    completedPage.second += PageLimit;
    reloadCompletedList();
}

void TransTaskMgrImpl::runningTabChosen(DuiLib::TNotifyUI&) {
    {
        AsyncTaskMgr* tasks = engine();
        // Asked before the lock is taken, so pageMutex covers only the change of the count.
        const int count = tasks != nullptr ? tasks->getTasksCount(kBothTypes) : 0;
        std::lock_guard<std::mutex> hold(pageMutex);
        changeTaskCount(0);
        changeTaskCount(count);
    }
    if (auto* tabs = find<DuiLib::CTabLayoutUI>(paintManager, L"transTask_table")) tabs->SelectItem(0);
    auto* list = find<DuiLib::CListUI>(paintManager, L"transTask_ListView");
    if (list == nullptr) return;
    list->RemoveAll();
    // The scroll position of the old rows would not fit the reloaded list.
    list->SetScrollPos(SIZE{0, 0});
    runningPage = {0, PageLimit};
    reloadRunningList();
}

void TransTaskMgrImpl::completedTabChosen(DuiLib::TNotifyUI&) {
    if (auto* tabs = find<DuiLib::CTabLayoutUI>(paintManager, L"transTask_table")) tabs->SelectItem(1);
    auto* list = find<DuiLib::CListUI>(paintManager, L"transTask_complete_ListView");
    if (list == nullptr) return;
    list->RemoveAll();
    list->SetScrollPos(SIZE{0, 0});
    completedPage = {0, PageLimit};
    reloadCompletedList();
}

void TransTaskMgrImpl::topUpRunningList() {
    if (!runningListVisible()) return;
    auto* list = find<DuiLib::CListUI>(paintManager, L"transTask_ListView");
    // Nothing to do when the list is full or already shows every counted group.
    if (list == nullptr || list->GetCount() >= PageLimit || list->GetCount() == taskCount) return;
    // Ten more than before, but never past ten more than the page: counted up at every departed
    // row, the ask would grow without end over a long run, and each reload would load (and the
    // list hold) ever more rows.
    runningPage.second =
        std::max<int>(PageLimit, std::min<int>(runningPage.second + 10, list->GetCount() + 10));
    reloadRunningList();
}

void TransTaskMgrImpl::removeRunningRow(const std::wstring& groupId) {
    // Held to the end of the method, so nothing called from here may take pageMutex again.
    std::lock_guard<std::mutex> hold(pageMutex);
    // Lowered even if the list is hidden or has no such row, so a departed group must be reported
    // here just once.
    changeTaskCount(-1);
    if (!runningListVisible()) return;
    auto* list = find<DuiLib::CListUI>(paintManager, L"transTask_ListView");
    if (list == nullptr) return;
    for (int i = 0; i < list->GetCount(); ++i) {
        auto* row = dynamic_cast<TransTaskListContainerElement*>(list->GetItemAt(i));
        if (row != nullptr && row->taskNode.groupId == groupId) {
            list->RemoveAt(i);
            // Leaving at once also avoids going on with an index that the removal has shifted.
            break;
        }
    }
    if (list->GetCount() == 0) {
        showRunningBody(false);
        list->SetVisible(false);
    }
}

void TransTaskMgrImpl::addRunningRowFromEngine(const std::wstring& groupId) {
    auto* list = find<DuiLib::CListUI>(paintManager, L"transTask_ListView");
    AsyncTaskMgr* tasks = engine();
    // A full list takes no further row, and the count then stays as it is.
    if (list == nullptr || tasks == nullptr || list->GetCount() >= PageLimit) return;
    std::shared_ptr<st_AsyncTransRootNode> root;
    if (tasks->getTask(groupId, root) == 0 && root) {
        UITransTaskRootNode node;
        static_cast<st_AsyncTransRootNode&>(node) = *root;
        addRunningRow(node, list->GetCount());
    }
    // The engine's own figure replaces the count instead of adding one, because the starter may
    // have counted this group already.
    const int count = tasks->getTasksCount(kBothTypes);
    std::lock_guard<std::mutex> hold(pageMutex);
    changeTaskCount(0);
    changeTaskCount(count);
}

// ---- the engine's notifications ----

void TransTaskMgrImpl::onTaskStateChanged(const std::wstring& groupId, int status) {
    touchActivity();
    AsyncTaskMgr* tasks = engine();
    // Both states only refresh the row of a running group; the count does not change.
    if (status == 1 || status == 2) {
        if (!runningListVisible()) return;
        TransTaskListContainerElement* row = findRunningRow(groupId);
        if (row == nullptr) return;
        row->taskNode.status = status;
        fillRunningStatus(row);
        updateRowButtons(row);
        return;
    }
    if (status == kFailed) {
        if (!runningListVisible()) return;
        TransTaskListContainerElement* row = findRunningRow(groupId);
        if (row == nullptr) return;
        // A file has one failure at most, while for a folder the engine is asked how many of its
        // parts failed.
        if (row->taskNode.fileType == 1) {
            showFailedStatus(row, 1);
        } else if (tasks != nullptr) {
            const int failed = tasks->getErrorTasksCount(groupId);
            // With no failed parts reported, the text stays, but the row still takes the failed
            // state and its buttons.
            if (failed > 0) showFailedStatus(row, failed);
        }
        row->taskNode.status = kFailed;
        updateRowButtons(row);
        return;
    }
    // Other states, paused among them, change nothing here; pauseAll marks its rows itself.
    if (status != kDone) return;
    // Comes before the history is read, so the group leaves the running list and the count even if
    // no history entry is found.
    removeRunningRow(groupId);
    std::shared_ptr<st_AsyncTransCompleteNode> history;
    if (tasks == nullptr || tasks->getHistoricalTask(groupId, history) != 0 || !history) return;
    if (completedListVisible()) {
        UITransTaskRootNode node;
        static_cast<st_AsyncTransRootNodeBase&>(node) = *history;
        node.completeTime = unixNowSeconds();
        // The newest entry goes on top, and the last row is dropped once the list exceeds the
        // limit: with 100 allowed, the 101st goes.
        addCompletedRow(node, 0);
        auto* list = find<DuiLib::CListUI>(paintManager, L"transTask_complete_ListView");
        if (list != nullptr && list->GetCount() > PageLimit) list->RemoveAt(list->GetCount() - 1);
    } else if (runningListVisible()) {
        // The departed row left room, so further groups are fetched from the engine.
        topUpRunningList();
    }
    if (history->type == 1) showStrip(0, L"msg_uploaded_successful");
    if (history->type == 2) showStrip(0, L"msg_downloaded_successful");
    // A download queued to be opened when it completes is opened now, once.
    if (history->type == 2) TransTaskMgr::openFinishedDownload(groupId);
}

void TransTaskMgrImpl::updateTaskItem(const std::wstring& groupId, int64_t transferred, int64_t total) {
    touchActivity();
    if (!runningListVisible()) return;
    TransTaskListContainerElement* row = findRunningRow(groupId);
    if (row == nullptr) {
        // Progress for a group without a row means the page has not shown it yet.
        addRunningRowFromEngine(groupId);
        return;
    }
    // Late progress must not turn a paused row back into a running one.
    if (row->taskNode.status == kPaused) return;
    // Figures that make no sense, such as 120 of 100 bytes, are dropped; 0 of 0 passes.
    if (total < transferred || transferred < 0 || total < 0) return;
    row->taskNode.transedSize = transferred;
    row->taskNode.size = total;
    row->taskNode.status = 2;
    refreshRowProgress(row);
}

void TransTaskMgrImpl::updateSpeeds(int64_t uploadSpeed, int64_t downloadSpeed) {
    // Speed news does not count as activity, so it does not hold off the refresh thread.
    if (!runningListVisible()) return;
    const std::pair<const wchar_t*, int64_t> labels[] = {{L"transTask_upload_speed", uploadSpeed},
                                                         {L"transTask_download_speed", downloadSpeed}};
    for (const auto& label : labels) {
        auto* control = find<DuiLib::CControlUI>(paintManager, label.first);
        if (control == nullptr) continue;
        control->SetVisible(false);
        control->SetText((formatFileSize(label.second) + L"/s").c_str());
        control->SetVisible(true);
    }
}

void TransTaskMgrImpl::updateProgress(const std::wstring& groupId, int64_t total) {
    touchActivity();
    if (!runningListVisible()) return;
    TransTaskListContainerElement* row = findRunningRow(groupId);
    if (row == nullptr) {
        addRunningRowFromEngine(groupId);
        return;
    }
    // Only the total changes; the bytes done and the state stay as they were.
    row->taskNode.size = total;
    refreshRowTotal(row);
}

// ---- all transfers at once ----

void TransTaskMgrImpl::pauseAll(DuiLib::TNotifyUI&) {
    auto* pause = find<DuiLib::CControlUI>(paintManager, L"transTask_upload_pauseAll");
    auto* resume = find<DuiLib::CControlUI>(paintManager, L"transTask_upload_resumeAll");
    // The engine is asked first, and if it refuses, buttons and rows stay unchanged.
    AsyncTaskMgr* tasks = engine();
    if (pause == nullptr || resume == nullptr || tasks == nullptr || tasks->pauseTask(kBothTypes) != 0)
        return;
    resume->SetVisible(true);
    pause->SetVisible(false);
    auto* list = find<DuiLib::CListUI>(paintManager, L"transTask_ListView");
    for (int i = 0; list != nullptr && i < list->GetCount(); ++i) {
        auto* row = dynamic_cast<TransTaskListContainerElement*>(list->GetItemAt(i));
        if (row == nullptr) continue;
        const int status = row->taskNode.status;
        // Failed and finished rows keep their state: 2 becomes 8, while 16 stays 16. Their text is
        // still refreshed below.
        if ((status & kFailed) == 0 && status != kDone) {
            row->taskNode.status = kPaused;
            updateRowButtons(row);
            if (auto* label =
                    dynamic_cast<DuiLib::CLabelUI*>(row->FindSubControl(L"transTask_item_status_describe")))
                label->SetShowHtml(true);
        }
        fillRunningStatus(row);
    }
}

void TransTaskMgrImpl::resumeAll(DuiLib::TNotifyUI&) {
    auto* pause = find<DuiLib::CControlUI>(paintManager, L"transTask_upload_pauseAll");
    auto* resume = find<DuiLib::CControlUI>(paintManager, L"transTask_upload_resumeAll");
    AsyncTaskMgr* tasks = engine();
    if (pause == nullptr || resume == nullptr || tasks == nullptr || tasks->resumeTask(kBothTypes) != 0)
        return;
    resume->SetVisible(false);
    pause->SetVisible(true);
    auto* list = find<DuiLib::CListUI>(paintManager, L"transTask_ListView");
    for (int i = 0; list != nullptr && i < list->GetCount(); ++i) {
        auto* row = dynamic_cast<TransTaskListContainerElement*>(list->GetItemAt(i));
        if (row == nullptr) continue;
        // Unlike pauseAll, this takes in every row, failed ones too; the engine's next news then
        // sets the actual state.
        row->taskNode.status = 1;
        updateRowButtons(row);
        fillRunningStatus(row);
    }
}

void TransTaskMgrImpl::cancelAll(DuiLib::TNotifyUI&) {
    // Nothing is touched until the user agrees.
    if (notices == nullptr || !confirm(notices, 2, L"msg_delConfirm_tile", L"msg_delConfirm_notice")) return;
    auto* list = find<DuiLib::CListUI>(paintManager, L"transTask_ListView");
    AsyncTaskMgr* tasks = engine();
    // The engine deletes first. Rows and count are cleared only after it reports success, so the
    // page does not lose groups that still run.
    if (find<DuiLib::CControlUI>(paintManager, L"transTask_table") == nullptr || list == nullptr ||
        tasks == nullptr || tasks->deleteTask(kBothTypes) != 0)
        return;
    {
        std::lock_guard<std::mutex> hold(pageMutex);
        changeTaskCount(0);
    }
    list->RemoveAll();
    showRunningBody(false);
    list->SetVisible(false);
}

void TransTaskMgrImpl::clearCompleted(DuiLib::TNotifyUI&) {
    auto* list = find<DuiLib::CListUI>(paintManager, L"transTask_complete_ListView");
    AsyncTaskMgr* tasks = engine();
    // Clears the history alone, without a question; the running groups and the badge are not
    // affected.
    if (list == nullptr || tasks == nullptr || tasks->deleteHistoricalTask() != 0) return;
    list->RemoveAll();
    showCompletedBody(false);
    setVisible(paintManager, L"transTask_complete_tip_text", list->GetCount() == 0);
    list->SetVisible(list->GetCount() > 0);
}

// ---- the refresh thread ----

void TransTaskMgrImpl::refreshThread() {
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(refreshLock);
            // Sleeps up to 5 seconds but ends early when the destructor clears the running flag.
            zplat::clockWaitFor(refreshWake, hold, zplat::ClockDuration(kRefreshWaitMs),
                                [this] { return !running; });
            if (!running) return;
        }
        // Recent news already keeps the rows current, so the pass is put off: at 30 seconds it
        // still waits, at 31 it goes ahead.
        if (activityClockSeconds() - lastActivity <= kQuietSeconds) continue;
        // The rows are read and changed on the UI thread; the engine is read here.
        std::list<std::wstring> groups;
        UiThreadRelay* uiRelay = relay.get();
        if (uiRelay == nullptr) return;
        // Blocks until the UI thread has filled the list of groups, which is why that list can be
        // passed by reference. The second function ends the wait when the page closes.
        const bool listed = uiRelay->runAndWait(
            [this, &groups] {
                if (!runningListVisible()) return;
                auto* list = dynamic_cast<DuiLib::CListUI*>(paintManager->FindControl(L"transTask_ListView"));
                for (int i = 0; list != nullptr && i < list->GetCount(); ++i) {
                    if (auto* row = dynamic_cast<TransTaskListContainerElement*>(list->GetItemAt(i)))
                        groups.push_back(row->taskNode.groupId);
                }
            },
            [this] { return !running; });
        if (!listed || !running) return;
        AsyncTaskMgr* tasks = engine();
        std::list<std::pair<std::wstring, int>> changes;  // status -1: the engine no longer knows it
        for (const std::wstring& group : groups) {
            // Checked for every group, so a long list does not hold up closing the page.
            if (!running || tasks == nullptr) break;
            std::shared_ptr<st_AsyncTransRootNode> root;
            if (tasks->getTask(group, root) != 0 || !root)
                changes.emplace_back(group, -1);
            else if (root->status != 2)
                changes.emplace_back(group, static_cast<int>(root->status));
        }
        // The changes are copied, because this thread goes on to its next round without waiting
        // for the work.
        postToUi([this, changes] {
            for (const auto& change : changes) {
                if (change.second >= 0) {
                    // Takes the same path as the engine's own news, so a finish that was missed
                    // still moves the row and shows its notice.
                    onTaskStateChanged(change.first, change.second);
                    continue;
                }
                // The row can have gone since the list was read; without this test the count would
                // be lowered twice for one group.
                if (findRunningRow(change.first) != nullptr) removeRunningRow(change.first);
            }
            auto* list = dynamic_cast<DuiLib::CListUI*>(paintManager->FindControl(L"transTask_ListView"));
            if (runningListVisible()) showRunningBody(list != nullptr && list->GetCount() > 0);
            // Starts the quiet time again even if nothing changed, so passes stay more than 30
            // seconds apart.
            touchActivity();
        });
    }
}

// The flag comes back true only if the question was confirmed, the choice was offered and the user
// took it. It is written on a refusal too, so the caller never reads an old value.
bool TransTaskMgrImpl::askDelete(bool offerLocalCopy, bool& deleteLocalCopy) {
    // The delete question; a download's row offers to delete the local copy as well.
    DeleteFrame question(paintManager != nullptr ? paintManager->GetPaintWindow() : nullptr, nullptr,
                         offerLocalCopy);
    question.showModal();
    deleteLocalCopy = question.confirmed && offerLocalCopy && question.deleteLocalFile;
    return question.confirmed;
}

// Wraps each item in a node with the page's user context and hands the list to the static starter.
// The notice manager passed in is not used; the starter gets null in its place.
int TransTaskMgrImpl::startDownload(const std::list<FILE_DIR_INFO>& items, const std::wstring& folder,
                                    NoticeMgr*, bool flag) {
    // The items are the signed-in user's view of them; the starters ask about clashing names.
    std::list<UIFileNode> nodes;
    for (const FILE_DIR_INFO& item : items) {
        UIFileNode node;
        node.fileInfo = item;
        node.userContext = userContext;
        nodes.push_back(node);
    }
    return TransTaskMgr::startDownload(nodes, folder, nullptr, flag);
}

}  // namespace Vessa
