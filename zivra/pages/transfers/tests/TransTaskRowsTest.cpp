// The rows of the transfer list: what a row shows for each state, its buttons, and how its
// buttons reach the page again through the main window's messages.
#include <algorithm>
#include <filesystem>

#include "tools/testkit/TempDir.h"
#include "zivra/pages/transfers/tests/TransfersPageFixture.h"

namespace transferstest {
namespace {

class TransTaskRowsTest : public TransfersPage {};

// What a running row shows by direction and state: the status text, which of pause and resume is
// offered with its tooltip, and whether its status opens the failure list.
TEST_F(TransTaskRowsTest, ARowShowsItsStateAndOffersItsButtons) {
    openPage(0);
    const std::wstring grey = L"{c #666666}{f 12}";
    struct Case {
        int type, fileType, status;
        int64_t transferred, size;
        std::wstring status_text;
        bool pauseShown;
        const wchar_t* tipKey;
        bool statusClickable;
    };
    const Case cases[] = {
        {1, 1, 1, 0, 10, grey + commonText(L"transtask_status_upload_waiting") + L"{/f}{/c}", true,
         L"comment_pauseupload", false},
        {2, 1, 1, 0, 10, grey + commonText(L"transtask_status_download_waiting") + L"{/f}{/c}", true,
         L"comment_pausedownload", false},
        {2, 1, 2, 1, 3,
         L"{c #000000}{f 12}" + commonText(L"transtask_status_downloading") +
             L"{/f}{/c}{c #077BFF}{f 12} 33%{/f}{/c}",
         true, L"comment_pausedownload", false},
        {1, 1, 8, 5, 10, grey + commonText(L"transtask_status_upload_paused") + L"{/f}{/c}", false,
         L"comment_startupload", false},
        {2, 0, 8, 5, 10, grey + commonText(L"transtask_status_download_paused") + L"{/f}{/c}", false,
         L"comment_startdownload", false},
        {2, 1, 16, 5, 10,
         grey + commonText(L"transtask_status_download_fail") + L" - {/f}{/c}{c #FF6B21}{f 12}" +
             commonText(L"transtask_status_failed") + L"{/f}{/c}",
         false, L"comment_startdownload", true},
    };
    int index = 0;
    for (const Case& c : cases) {
        const std::wstring group = L"g" + std::to_wstring(index);
        SCOPED_TRACE(index);
        ASSERT_TRUE(
            page()->addRunningRow(node(group, c.type, c.fileType, c.status, c.transferred, c.size), index++));
        Vessa::TransTaskListContainerElement* row = page()->findRunningRow(group);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(c.status_text, textOf(part(row, L"transTask_item_status_describe")));
        DuiLib::CControlUI* pause = part(row, L"transTask_item_pause");
        DuiLib::CControlUI* resume = part(row, L"transTask_item_resume");
        EXPECT_EQ(c.pauseShown, pause->IsVisible());
        EXPECT_EQ(!c.pauseShown, resume->IsVisible());
        EXPECT_EQ(commonText(c.tipKey),
                  std::wstring((c.pauseShown ? pause : resume)->GetToolTip().GetData()));
        EXPECT_EQ(c.statusClickable, part(row, L"transTask_item_status_describe")->IsMouseEnabled());
        EXPECT_EQ(row->taskNode.name, textOf(part(row, L"transTask_item_name")));
    }
    EXPECT_TRUE(shown(L"tranTask_body"));
    EXPECT_FALSE(shown(L"transTask_upload_tip_text"));
}

// A failed folder transfer shows how many items failed, "99+" from 100; without a count only the
// failed text.
TEST_F(TransTaskRowsTest, AFailedFolderShowsItsFailureCount) {
    openPage(0);
    ASSERT_TRUE(page()->addRunningRow(node(L"folder", 1, 0, 16, 0, 0), 0));
    Vessa::TransTaskListContainerElement* row = page()->findRunningRow(L"folder");
    ASSERT_NE(row, nullptr);
    const std::wstring head =
        L"{c #666666}{f 12}" + commonText(L"transtask_status_upload_fail") + L" - {/f}{/c}{c #FF6B21}{f 12}";
    const std::wstring failed = commonText(L"transtask_status_failed") + L"{/f}{/c}";
    const std::pair<int, std::wstring> cases[] = {
        {150, L"99+"}, {100, L"99+"}, {99, L"99"}, {5, L"5"}, {0, L""}};
    for (const auto& c : cases) {
        page()->showFailedStatus(row, c.first);
        EXPECT_EQ(head + c.second + failed, textOf(part(row, L"transTask_item_status_describe"))) << c.first;
    }
}

// The delete and status buttons hand the row's token to the main window; the main window hands it
// back, and a token of a row that has gone since names nothing.
TEST_F(TransTaskRowsTest, RowButtonsReachThePageByTheRowsToken) {
    openPage(0);
    ASSERT_TRUE(page()->addRunningRow(node(L"one", 1, 1, 1, 0, 10), 0));
    ASSERT_TRUE(page()->addRunningRow(node(L"two", 2, 1, 1, 0, 10), 1));
    Vessa::TransTaskListContainerElement* two = page()->findRunningRow(L"two");
    ASSERT_NE(two, nullptr);
    EXPECT_NE(page()->findRunningRow(L"one")->GetTag(), two->GetTag());
    EXPECT_EQ(two, page()->rowOfToken(two->GetTag()));
    // The delete button of "two" asks first (the delete window, with the box of the local copy
    // for downloads only); declined, the row stays.
    int asked = 0;
    onModal(L"VessaDeleteMsgFrame", [&](DuiLib::CWindowWnd&) {
        ++asked;
        EXPECT_TRUE(click(L"btn_cancel"));
    });
    DuiLib::CControlUI* remove = part(two, L"transTask_item_delete");
    ASSERT_NE(remove, nullptr);
    DuiLib::TNotifyUI msg{};
    msg.sType = L"click";
    msg.pSender = remove;
    page()->executeFunc(L"item_delete_click", msg);
    EXPECT_EQ(0, asked);  // nothing before the message is handled
    pump();
    ASSERT_EQ(1, asked);
    EXPECT_EQ((std::vector<std::wstring>{L"one", L"two"}), groupsOf(runningList()));
    // A gone row's token does nothing.
    const uint64_t token = two->GetTag();
    runningList()->Remove(two);
    page()->deleteTaskItem(token);
    page()->showTaskError(token);
    pump();
    EXPECT_EQ(1, asked);
    // A control that is no row's part does nothing.
    msg.pSender = ctl(L"transTask_upload_pauseAll");
    page()->executeFunc(L"item_delete_click", msg);
    page()->executeFunc(L"item_status_describe_click", msg);
    pump();
    EXPECT_EQ(1, asked);
    EXPECT_TRUE(unscriptedModals().empty());
}

// Pausing a row whose every byte is transferred does nothing.
TEST_F(TransTaskRowsTest, AFinishedRowCannotBePaused) {
    openPage(0);
    ASSERT_TRUE(page()->addRunningRow(node(L"full", 1, 1, 2, 10, 10), 0));
    Vessa::TransTaskListContainerElement* row = page()->findRunningRow(L"full");
    DuiLib::TNotifyUI msg{};
    msg.sType = L"click";
    msg.pSender = part(row, L"transTask_item_pause");
    page()->executeFunc(L"item_pause_click", msg);
    EXPECT_EQ(2, static_cast<int>(row->taskNode.status));
    EXPECT_TRUE(part(row, L"transTask_item_pause")->IsVisible());
}

// Deleting a completed download's row asks through the delete window: with its box ticked the
// local copy goes into the user's trash, without it the copy stays; cancelled, nothing changes.
TEST_F(TransTaskRowsTest, DeletingACompletedDownloadTrashesItsCopyOnlyWithTheBox) {
    const std::string trash = drivePath("trash");
    testkit::ScopedEnv trashFolder("ZIVRA_TRASH", trash);
    mkdir(drivePath("down").c_str(), 0755);
    struct Case {
        const char* name;
        bool tick;
        bool ok;
        bool rowGone;
        bool inTrash;
    } cases[] = {
        {"ticked.txt", true, true, true, true},
        {"plain.txt", false, true, true, false},
        {"cancelled.txt", true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring name = zplat::utf8ToWide(c.name);
        ASSERT_TRUE(testkit::writeFile(drivePath(std::string("down/") + c.name), "kept bytes"));
        auto done = std::make_shared<st_AsyncTransCompleteNode>();
        done->groupId = name;
        done->name = name;
        done->type = 2;
        done->fileType = 1;
        done->parent = L"C:\\down";
        done->completeTime = 1000;
        ASSERT_EQ(0, engine()->addHistoricalTask(done));
        openPage(1);
        Vessa::TransTaskListContainerElement* row = nullptr;
        for (auto* r : rowsOf(completedList()))
            if (r->taskNode.groupId == name) row = r;
        ASSERT_NE(row, nullptr);
        int asked = 0;
        onModal(L"VessaDeleteMsgFrame", [&](DuiLib::CWindowWnd&) {
            ++asked;
            if (c.tick) {
                EXPECT_TRUE(click(L"check_deletefile"));
            }
            EXPECT_TRUE(click(c.ok ? L"btn_ok" : L"btn_cancel"));
        });
        DuiLib::TNotifyUI msg{};
        msg.sType = L"click";
        msg.pSender = part(row, L"transTask_itemComplete_delete");
        ASSERT_NE(msg.pSender, nullptr);
        page()->executeFunc(L"itemComplete_delete_click", msg);
        pump();
        EXPECT_EQ(1, asked);
        const std::vector<std::wstring> left = groupsOf(completedList());
        EXPECT_EQ(c.rowGone, std::find(left.begin(), left.end(), name) == left.end());
        EXPECT_EQ(!c.inTrash, std::filesystem::exists(drivePath(std::string("down/") + c.name)));
        EXPECT_EQ(c.inTrash, std::filesystem::exists(trash + "/files/" + c.name));
    }
    EXPECT_TRUE(unscriptedModals().empty());
}

}  // namespace
}  // namespace transferstest
