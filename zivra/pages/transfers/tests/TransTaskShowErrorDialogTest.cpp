// The failure list of a transfer group, opened from a failed row of the running list over a folder
// upload whose items the test cloud refuses: its rows and count, the export, retrying and removing
// the failed items.
#include <json/json.h>
#include <sys/stat.h>

#include <memory>
#include <sstream>

#include "common/session/UserContext.h"
#include "common/transfer/AsyncTaskMgr.h"
#include "platform/text/Text.h"
#include "zivra/pages/transfers/tests/TransfersPageFixture.h"

namespace transferstest {
namespace {

class TransTaskShowErrorDialogTest : public TransfersPage {
protected:
    // The row of the group in the running list, its status clicked; the dialog then runs modally
    // with the actions.
    void openFailures(const std::wstring& group, std::function<void(DuiLib::CWindowWnd&)> actions) {
        Vessa::TransTaskListContainerElement* row = page()->findRunningRow(group);
        ASSERT_NE(row, nullptr);
        onModal(L"TransTaskShowErrorDialog", std::move(actions));
        DuiLib::TNotifyUI msg{};
        msg.sType = L"click";
        msg.pSender = part(row, L"transTask_item_status_describe");
        page()->executeFunc(L"item_status_describe_click", msg);
        pump();
    }
    // The dialog's list (the newest window's controls are found first).
    DuiLib::CListUI* failureList(DuiLib::CWindowWnd&) {
        return dynamic_cast<DuiLib::CListUI*>(ctl(L"BackUpError_ListView"));
    }
};

// 250 refused items: 100 rows and "99+", an export of all 250 lines with names written safely,
// and retry queues them again until the transfer finishes.
TEST_F(TransTaskShowErrorDialogTest, TheListShowsAHundredAndExportsEveryFailure) {
    const std::wstring folder = makeLocalFolder("batch", 250);
    ASSERT_TRUE(uploadFailing(folder, L"group-250", 250));
    openPage(0);
    ASSERT_NE(page()->findRunningRow(L"group-250"), nullptr);
    const std::wstring exported = L"C:\\exports\\failures.CSV";
    mkdir(drivePath("exports").c_str(), 0755);
    int rows = -1;
    std::wstring count;
    openFailures(L"group-250", [&](DuiLib::CWindowWnd& window) {
        DuiLib::CListUI* list = failureList(window);
        rows = list != nullptr ? list->GetCount() : -1;
        count = textOf(ctl(L"BackUpError_count"));
        answerFileDialog({exported});
        ASSERT_TRUE(click(L"BackUpError_export"));
        pump();
        // Retry: the cloud takes the files now.
        cloud().clearScripts();
        ASSERT_TRUE(click(L"BackUpError_retry"));
    });
    EXPECT_EQ(100, rows);
    EXPECT_EQ(0u, count.find(L"{f 13}{c #000000}99+{/c}{/f} {c #666666}")) << zplat::wideToUtf8(count);
    // The chosen name ends in ".CSV" already: it is kept.
    const std::string text = testkit::readFile(drivePath("exports/failures.CSV"));
    ASSERT_GE(text.size(), 3u);
    EXPECT_EQ("\xEF\xBB\xBF", text.substr(0, 3));
    std::istringstream lines(text.substr(3));
    std::string line;
    int count250 = 0;
    bool quoted = false, guarded = false;
    while (std::getline(lines, line)) {
        ++count250;
        EXPECT_EQ('\r', line.back());
        if (line.rfind("\"say \"\"hi\"\".txt\",", 0) == 0) quoted = true;
        if (line.rfind("\"'=cmd.txt\",", 0) == 0) guarded = true;
    }
    EXPECT_EQ(250, count250);
    EXPECT_TRUE(quoted);
    EXPECT_TRUE(guarded);
    // The retried items finish, all but the one whose name no Windows folder may hold: the group
    // fails again with that item alone.
    EXPECT_TRUE(waitFor(
        [&] {
            std::shared_ptr<st_AsyncTransRootNode> root;
            return engine()->getTask(L"group-250", root) == 0 && root && root->status == 16 &&
                   engine()->getErrorTasksCount(L"group-250") == 1 &&
                   engine()->getDetailTasksCount(L"group-250", 1 | 2) == 0;
        },
        180000));
    std::list<std::shared_ptr<st_AsyncTransDetailNode>> left;
    ASSERT_EQ(0, engine()->getErrorTasks(L"group-250", left, {0, -1}));
    ASSERT_EQ(1u, left.size());
    EXPECT_EQ(L"say \"hi\".txt", left.front()->name);
}

// Removing every failed item of a folder transfer closes the dialog and moves the transfer to the
// history with the time of now (never 0).
TEST_F(TransTaskShowErrorDialogTest, RemovingEveryFailureFinishesTheTransferNow) {
    const std::wstring folder = makeLocalFolder("three", 3);
    ASSERT_TRUE(uploadFailing(folder, L"group-3", 3));
    openPage(0);
    const int64_t before = Vessa::unixNowSeconds();
    std::vector<int> rowsLeft;
    openFailures(L"group-3", [&](DuiLib::CWindowWnd& window) {
        for (int i = 0; i < 3; ++i) {
            DuiLib::CListUI* list = failureList(window);
            ASSERT_NE(list, nullptr);
            ASSERT_GT(list->GetCount(), 0);
            auto* row = dynamic_cast<DuiLib::CContainerUI*>(list->GetItemAt(0));
            ASSERT_NE(row, nullptr);
            answerNotice(true);
            DuiLib::TNotifyUI msg{};
            msg.sType = L"click";
            msg.pSender = row->FindSubControl(L"backupError_item_delete");
            static_cast<DuiLib::WindowImplBase&>(window).Notify(msg);
            pump();
            rowsLeft.push_back(list->GetCount());
        }
    });
    EXPECT_EQ((std::vector<int>{2, 1, 0}), rowsLeft);
    std::shared_ptr<st_AsyncTransCompleteNode> done;
    ASSERT_EQ(0, engine()->getHistoricalTask(L"group-3", done));
    EXPECT_GE(done->completeTime, before);
    std::shared_ptr<st_AsyncTransRootNode> root;
    EXPECT_NE(0, engine()->getTask(L"group-3", root));
    EXPECT_EQ(nullptr, page()->findRunningRow(L"group-3"));
    EXPECT_EQ(msgText(L"msg_uploaded_successful"), stripText());
}

}  // namespace
}  // namespace transferstest
