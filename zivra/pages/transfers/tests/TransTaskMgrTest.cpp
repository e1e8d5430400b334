// The transfer list page in the real main window signed in to the test cloud: the badge, the
// lists and tabs, the engine's notifications and the refresh thread.
#include <json/json.h>

#include <memory>
#include <thread>

#include "common/session/UserContext.h"
#include "common/transfer/AsyncTaskMgr.h"
#include "platform/clock/Clock.h"
#include "zivra/pages/transfers/tests/TransfersPageFixture.h"
#include "zivra/ui_kit/TextUtility.h"
#include "zivra/ui_kit/UIRecords.h"

namespace transferstest {
namespace {

using Vessa::UITransTaskRootNode;

class TransTaskMgrTest : public TransfersPage {};

// The count follows every change; the badge shows it up to 99, "99+" from 100, and is left alone
// while the count stays above 100 (from 150 to 120 it is not redrawn; from 100 to 150 it is).
TEST_F(TransTaskMgrTest, TheBadgeFollowsTheCount) {
    struct Step {
        int64_t delta;
        int64_t count;
        const wchar_t* badge;
        int width;
        const wchar_t* image;
    };
    const Step steps[] = {
        {5, 5, L"5", 16, L"file='..\\img\\ic_top_sys_number.png' source='0,0,16,16'"},
        {4, 9, L"9", 16, L"file='..\\img\\ic_top_sys_number.png' source='0,0,16,16'"},
        {1, 10, L"10", 23, L"file='..\\img\\ic_top_sys_number.png' source='0,26,23,42'"},
        {89, 99, L"99", 23, L"file='..\\img\\ic_top_sys_number.png' source='0,26,23,42'"},
        {1, 100, L"99+", 30, L"file='..\\img\\ic_top_sys_number.png' source='0,52,30,68'"},
        {50, 150, L"99+", 30, L"file='..\\img\\ic_top_sys_number.png' source='0,52,30,68'"},
        {-30, 120, L"99+", 30, nullptr},
        {-19, 101, L"99+", 30, nullptr},
        {-2, 99, L"99", 23, L"file='..\\img\\ic_top_sys_number.png' source='0,26,23,42'"},
        {0, 0, L"", 16, L""},
        {3, 3, L"3", 16, L"file='..\\img\\ic_top_sys_number.png' source='0,0,16,16'"},
        {-5, -2, L"", 16, L""},
    };
    DuiLib::CControlUI* tip = ctl(L"TransfersListTip");
    ASSERT_NE(tip, nullptr);
    page()->wakeRefresh(0);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.count);
        // A text the page did not write shows whether it redrew the badge.
        if (step.image == nullptr) tip->SetText(L"untouched");
        page()->wakeRefresh(step.delta);
        EXPECT_EQ(step.count, page()->getTaskCount());
        if (step.image == nullptr) {
            EXPECT_EQ(L"untouched", textOf(tip));
            tip->SetText(L"99+");
            continue;
        }
        EXPECT_EQ(step.badge, badge());
        EXPECT_EQ(step.width, tip->GetFixedWidth());
        EXPECT_EQ(16, tip->GetFixedHeight());
        EXPECT_EQ(std::wstring(step.image), std::wstring(tip->GetBkImage()));
        if (*step.badge != L'\0') {
            EXPECT_EQ(step.badge, textOf(ctl(L"transTask_number")));
        }
    }
}

// Opening the page while the main window shows another page does nothing: no list is loaded and
// the refresh thread does not start. The first opening that finds a list starts it once.
TEST_F(TransTaskMgrTest, OpeningWithoutAVisibleListDoesNothing) {
    if (mainFrame().leftRegionMgr != nullptr) mainFrame().leftRegionMgr->selectPage(0);
    page()->initPage();
    EXPECT_FALSE(page()->refreshStarted);
    openPage(0);
    EXPECT_TRUE(page()->refreshStarted);
    EXPECT_FALSE(shown(L"tranTask_body"));
    EXPECT_TRUE(shown(L"transTask_upload_tip_text"));
    // A key without a handler does nothing.
    DuiLib::TNotifyUI msg{};
    page()->executeFunc(L"upload_nothing_click", msg);
}

// Which list is visible decides what a notification does: progress and failures change rows of
// the running list only while it is shown; a group without a row gets one from the engine, and
// only a known group does.
TEST_F(TransTaskMgrTest, NotificationsActOnTheVisibleRunningList) {
    openPage(0);
    ASSERT_TRUE(page()->addRunningRow(node(L"g-file", 1, 1, 1, 0, 0), 0));
    ASSERT_TRUE(page()->addRunningRow(node(L"g-paused", 2, 1, 8, 10, 100), 1));
    auto* zero = page()->findRunningRow(L"g-file");
    ASSERT_NE(zero, nullptr);
    auto* bar = dynamic_cast<DuiLib::CProgressUI*>(part(zero, L"transTask_item_progress"));
    ASSERT_NE(bar, nullptr);
    // A zero-byte file: 0 % when built, 99 % after its first progress.
    EXPECT_EQ(0, bar->GetValue());
    page()->updateTaskItem(L"g-file", 0, 0);
    EXPECT_EQ(99, bar->GetValue());
    EXPECT_EQ(2, static_cast<int>(zero->taskNode.status));
    // Inconsistent progress is ignored.
    struct Ignored {
        int64_t done, total;
    };
    for (const Ignored& bad : {Ignored{-1, 10}, Ignored{11, 10}, Ignored{5, -1}}) {
        page()->updateTaskItem(L"g-file", bad.done, bad.total);
        EXPECT_EQ(0, static_cast<int64_t>(zero->taskNode.size)) << bad.done << " " << bad.total;
    }
    page()->updateTaskItem(L"g-file", 25, 100);
    EXPECT_EQ(25, bar->GetValue());
    EXPECT_EQ(Vessa::formatFileSize(25) + L" / " + Vessa::formatFileSize(100),
              textOf(part(zero, L"transTask_item_size")));
    // A paused row ignores progress; 203 leaves it as it is.
    auto* paused = page()->findRunningRow(L"g-paused");
    page()->updateTaskItem(L"g-paused", 50, 100);
    page()->onTaskStateChanged(L"g-paused", 8);
    EXPECT_EQ(10, static_cast<int64_t>(paused->taskNode.transedSize));
    EXPECT_EQ(8, static_cast<int>(paused->taskNode.status));
    // A group nobody knows gets no row.
    page()->updateTaskItem(L"g-unknown", 1, 2);
    EXPECT_EQ(2u, rowsOf(runningList()).size());
    // On the completed tab the running rows are left alone.
    if (auto* tabs = dynamic_cast<DuiLib::CTabLayoutUI*>(ctl(L"transTask_table"))) tabs->SelectItem(1);
    page()->updateTaskItem(L"g-file", 75, 100);
    EXPECT_EQ(25, static_cast<int64_t>(zero->taskNode.transedSize));
}

// A completion whose history row cannot be read removes the running row and the count, and shows
// no notice; the refresh thread after 31 s without news drops the rows of groups the engine no
// longer knows and lowers the badge by one for each, and not before.
TEST_F(TransTaskMgrTest, QuietGroupsTheEngineForgotLeaveAfterThirtyOneSeconds) {
    openPage(0);
    for (const wchar_t* group : {L"gone-1", L"gone-2", L"gone-3", L"gone-4"})
        ASSERT_TRUE(page()->addRunningRow(node(group, 1, 1, 2, 1, 10), runningList()->GetCount()));
    page()->wakeRefresh(0);
    page()->wakeRefresh(6);
    hideStrip();
    page()->onTaskStateChanged(L"gone-4", 4);
    EXPECT_EQ((std::vector<std::wstring>{L"gone-1", L"gone-2", L"gone-3"}), groupsOf(runningList()));
    EXPECT_EQ(5, page()->getTaskCount());
    EXPECT_EQ(-1, stripType());
    // News keeps the rows: 25 s pass twice, each time after progress.
    for (int i = 0; i < 2; ++i) {
        page()->updateTaskItem(L"gone-1", 2, 10);
        zplat::clockAdvance(zplat::ClockDuration(25000));
        for (int k = 0; k < 20; ++k) {
            pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(3u, rowsOf(runningList()).size());
    }
    zplat::clockAdvance(zplat::ClockDuration(36000));
    EXPECT_TRUE(waitFor([this] { return rowsOf(runningList()).empty(); }, 30000));
    EXPECT_EQ(2, page()->getTaskCount());
    EXPECT_EQ(L"2", badge());
    EXPECT_FALSE(shown(L"tranTask_body"));
}

// The completed tab lists the engine's history newest first; a completion while it is shown goes
// on top with the time of now, and the list never grows past PageLimit.
TEST_F(TransTaskMgrTest, ACompletionGoesOnTopOfTheCompletedList) {
    AsyncTaskMgr* engine = userContext()->getAsyncTaskMgr();
    ASSERT_NE(engine, nullptr);
    for (int i = 0; i < 3; ++i) {
        auto done = std::make_shared<st_AsyncTransCompleteNode>();
        done->groupId = L"old-" + std::to_wstring(i);
        done->name = L"old-" + std::to_wstring(i) + L".txt";
        done->type = 2;
        done->fileType = 1;
        done->parent = L"C:\\down";
        done->completeTime = 1000 + i;
        ASSERT_EQ(0, engine->addHistoricalTask(done));
    }
    openPage(1);
    ASSERT_EQ((std::vector<std::wstring>{L"old-2", L"old-1", L"old-0"}), groupsOf(completedList()));
    EXPECT_TRUE(shown(L"tranTask_Complete_body"));
    EXPECT_FALSE(shown(L"transTask_complete_tip_text"));
    // The engine's record of a newly finished group, then its notification.
    auto fresh = std::make_shared<st_AsyncTransCompleteNode>();
    fresh->groupId = L"fresh";
    fresh->name = L"fresh.txt";
    fresh->type = 1;
    fresh->fileType = 1;
    fresh->completeTime = 5;
    ASSERT_EQ(0, engine->addHistoricalTask(fresh));
    page()->wakeRefresh(1);
    const int64_t before = Vessa::unixNowSeconds();
    page()->onTaskStateChanged(L"fresh", 4);
    ASSERT_EQ(L"fresh", groupsOf(completedList()).front());
    EXPECT_GE(rowsOf(completedList()).front()->taskNode.completeTime, before);
    EXPECT_EQ(msgText(L"msg_uploaded_successful"), stripText());
    EXPECT_EQ(0, page()->getTaskCount());
    // Clearing asks nothing and empties the list.
    ASSERT_TRUE(notify(L"transTask_complete_clearAll", L"click"));
    EXPECT_TRUE(rowsOf(completedList()).empty());
    EXPECT_TRUE(shown(L"transTask_complete_tip_text"));
    std::list<std::shared_ptr<st_AsyncTransCompleteNode>> left;
    engine->getHistoricalTasks(left, {0, 0});
    EXPECT_TRUE(left.empty());
}

// The rows a starter hands over go into the running list only while it is shown, in order until
// the first that no longer fits, never twice; the count grows by every queued group all the same.
TEST_F(TransTaskMgrTest, QueuedRowsFillOnlyAShownRunningListUpToItsLimit) {
    struct Case {
        const char* what;
        int tab;
        int freePlaces;  // of the running list before the rows come (-1: a list of two rows)
        int queued;
        bool firstThere;  // the first queued group has its row already, 5 bytes on
        std::vector<std::wstring> added;
    } cases[] = {
        {"the completed tab is shown", 1, -1, 5, false, {}},
        {"one place is left", 0, 1, 3, false, {L"q-0"}},
        {"room for all", 0, -1, 2, false, {L"q-0", L"q-1"}},
        {"a row already there", 0, -1, 2, true, {L"q-0", L"q-1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        openPage(c.tab);
        runningList()->RemoveAll();
        const int limit = page()->pageLimit();
        const int before = c.freePlaces < 0 ? 2 : limit - c.freePlaces;
        for (int i = 0; i < before; ++i)
            ASSERT_TRUE(page()->addRunningRow(node(L"fill-" + std::to_wstring(i), 1, 1, 2, 1, 10), i));
        if (c.firstThere) {
            ASSERT_TRUE(page()->addRunningRow(node(L"q-0", 1, 1, 2, 5, 10), before));
        }
        std::list<UITransTaskRootNode> rows;
        for (int i = 0; i < c.queued; ++i) rows.push_back(node(L"q-" + std::to_wstring(i), 1, 1, 1, 0, 10));
        page()->wakeRefresh(0);
        page()->addQueuedRows(rows, c.queued);
        pump();
        EXPECT_EQ(c.queued, page()->getTaskCount());
        std::vector<std::wstring> added;
        for (const std::wstring& group : groupsOf(runningList()))
            if (group.rfind(L"fill-", 0) != 0) added.push_back(group);
        EXPECT_EQ(c.added, added);
        if (c.firstThere) {
            EXPECT_EQ(5, page()->findRunningRow(L"q-0")->taskNode.transedSize) << "the row there is kept";
        }
        EXPECT_LE(runningList()->GetCount(), limit);
    }
}

// A starter's upload shows its row with the queued fields at once (the cloud refuses the files,
// so the row stays) and raises the count by one.
TEST_F(TransTaskMgrTest, AStartedUploadShowsItsRowWithTheQueuedFields) {
    openPage(0);
    runningList()->RemoveAll();
    page()->wakeRefresh(0);
    // The list the starters' busy window covers.
    auto* list = new DuiLib::CControlUI;
    list->SetName(L"myFile_listView");
    auto* root = dynamic_cast<DuiLib::CContainerUI*>(mainManager().GetRoot());
    ASSERT_NE(root, nullptr);
    root->Add(list);
    const std::wstring folder = makeLocalFolder("started", 2);
    Json::Value script;
    script["method"] = "PUT";
    script["path"] = "/ufm/api/v2/files/*/multi";
    script["count"] = 1000000;
    script["status"] = 403;
    script["body"] = "{\"code\":\"Forbidden\",\"message\":\"refused by the test\"}";
    Json::Value all;
    all["scripts"].append(script);
    script["path"] = "/ufm/api/v2/files/*/";
    all["scripts"].append(script);
    ASSERT_TRUE(cloud().script(all));
    onModal(L"CommonLoadingFrame", [](DuiLib::CWindowWnd&) {});
    Vessa::UIFileNode target;
    target.fileInfo.id = 0;
    target.fileInfo.type = 0;
    target.userContext = userContext();
    ASSERT_EQ(0, Vessa::TransTaskMgr::startUpload({folder}, target));
    ASSERT_TRUE(waitFor([this] { return rowsOf(runningList()).size() == 1; }, 60000));
    const UITransTaskRootNode& row = rowsOf(runningList()).front()->taskNode;
    EXPECT_EQ(folder, row.source);
    EXPECT_EQ(L"started", row.name);
    EXPECT_EQ(L"0", row.parent);
    EXPECT_EQ(1, row.type);
    EXPECT_EQ(0, row.fileType);
    EXPECT_EQ(1, row.userType);
    EXPECT_EQ(ownId(), row.userId);
    EXPECT_TRUE(
        waitFor([this] { return page()->countRises().size() >= 1 && page()->countRises().back() == 1; }));
    pump();
    EXPECT_EQ(L"1", badge());
    EXPECT_TRUE(unscriptedModals().empty());
}

}  // namespace
}  // namespace transferstest
