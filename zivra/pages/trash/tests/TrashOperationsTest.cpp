// Deleting and restoring from the recycle bin against the test cloud: the selection as one batch,
// restoring into a picked folder when the items' own is gone, emptying and restoring everything
// through the core's notifications, the answers a user may give, and the starts the trash
// manager refuses.
#include <gtest/gtest.h>

#include "common/resources/TrashResMgr.h"
#include "common/session/UserContext.h"
#include "zivra/pages/teamspaces/SaveToTeamspaceDialogNotify.h"
#include "zivra/pages/trash/tests/TrashPageFixture.h"
#include "zivra/ui_kit/CommonFileDialog.h"
#include "zivra/ui_kit/UserConfig.h"

namespace {

using trashtest::kAlice;
using trashtest::TrashPage;

// Runs deletes and restores from the page's buttons and checks three sides of each: the requests
// sent, what the server holds afterwards, and the strip and rows the user sees. Answers and dialog
// scripts have to be set before the click, because notices and pickers are modal and run inside
// it. Operations on a selection are finished when the click returns; whole-trash operations need a
// wait for the core's notification. Scripted server replies produce the running task and the
// refused start.
class TrashOperationsTest : public TrashPage {
protected:
    // The ids in alice's trash, by the server.
    std::set<int64_t> serverTrash() {
        std::list<FileNodeInfo> files;
        std::list<FolderNodeInfo> folders;
        int64_t total = 0;
        // An EXPECT, because an ASSERT cannot be used in a function that returns a value.
        EXPECT_EQ(0, userContext()->getTrashResMgr()->listTrashFile(kAlice, files, folders, total, ListParam()));
        std::set<int64_t> ids;
        for (const auto& f : files) ids.insert(f.id);
        for (const auto& f : folders) ids.insert(f.id);
        return ids;
    }
    // The names of a folder's children on the server.
    std::set<std::string> children(int64_t folder) {
        Json::Value body(Json::objectValue);
        body["limit"] = 1000;
        body["offset"] = 0;
        const Json::Value reply =
            serverCall("POST", "/ufm/api/v2/folders/1001/" + std::to_string(folder) + "/items", body);
        std::set<std::string> names;
        // Folders and files go into one set, so tests compare names without regard to kind or
        // order.
        for (const char* kind : {"folders", "files"})
            for (const Json::Value& n : reply[kind]) names.insert(n["name"].asString());
        return names;
    }
    // The search for the listing path also finds the batch calls below it, so those are taken off:
    // after a delete with one reload, 2 - 1 gives 1.
    size_t listings() { return requests("POST", "/trash/1001").size() - requests("POST", "/trash/1001/batch").size(); }
    // The folder picker shows My Files, its folders below; the named one is chosen with OK.
    void pickFolder(const std::wstring& name) {
        onModal(L"CommonLoadingFrame", [](DuiLib::CWindowWnd&) {});  // the root's listing
        // The name is captured by value, since the script runs long after pickFolder has returned.
        onModal(L"VessaCommonFileDialog", [this, name](DuiLib::CWindowWnd& window) {
            DuiLib::CPaintManagerUI* m = managerOf(L"CommonFileDialog_treeView");
            ASSERT_NE(m, nullptr);
            auto* tree = static_cast<DuiLib::CTreeViewUI*>(m->FindControl(L"CommonFileDialog_treeView"));
            Vessa::CommonFileDialogTreeNode* target = nullptr;
            // The tree fills while the dialog is open, so each try moves time on and scans the
            // nodes again until the named one appears.
            EXPECT_TRUE(waitFor([&] {
                advance(200);
                for (int i = 0; i < tree->GetCount() && target == nullptr; ++i) {
                    auto* node = dynamic_cast<Vessa::CommonFileDialogTreeNode*>(tree->GetItemAt(i));
                    if (node != nullptr && node->item()->name == name) target = node;
                }
                return target != nullptr;
            }));
            if (target != nullptr) {
                tree->SelectItem(tree->GetItemIndex(target));
                // Setting the tree's selection and telling the dialog of a click are separate
                // steps; both come before OK, which takes the chosen folder.
                m->SendNotify(target, DUI_MSGTYPE_ITEMCLICK);
                EXPECT_TRUE(click(L"CommonFileDialog_button_ok"));
            }
            pump();
            // If OK did not close the dialog, or the folder was never found, closing it here ends
            // the modal loop, so the test fails instead of hanging.
            if (IsWindow(window.GetHWND())) PostMessageW(window.GetHWND(), WM_CLOSE, 0, 0);
        });
    }
};

TEST_F(TrashOperationsTest, DeletingASelectionSendsOneBatchAndAskFirst) {
    const std::vector<int64_t> ids = trashedFiles("D", 5);
    openOwnTrash();
    // The refusal comes first because it leaves all five items in place for the accepted pass.
    for (bool accept : {false, true}) {
        SCOPED_TRACE(accept);
        cloud().clearJournal();
        // Ticked out of order on purpose: the request must still name items 0, 1 and 3 by rising
        // id.
        select({ids[3], ids[0], ids[1]});
        answerNotice(accept);
        ASSERT_TRUE(notify(L"trash_delete", L"click"));
        EXPECT_EQ(msgText(L"msg_trash_deleteselect_confirm"), answeredNotices().back());
        const std::vector<Json::Value> batches = requests("POST", "/trash/1001/batch/delete");
        if (!accept) {
            EXPECT_TRUE(batches.empty());
            EXPECT_EQ(5u, rows().size());
            continue;
        }
        ASSERT_EQ(1u, batches.size());
        Json::Value body;
        Json::Reader().parse(batches.front()["body"].asString(), body);
        EXPECT_EQ(std::to_string(ids[0]) + "," + std::to_string(ids[1]) + "," + std::to_string(ids[3]),
                  body["nodeIds"].asString())
            << "in id order";
        EXPECT_EQ(1u, listings()) << "the list is loaded again";
        EXPECT_EQ((std::vector<int64_t>{ids[2], ids[4]}), rowIds());
        EXPECT_EQ((std::set<int64_t>{ids[2], ids[4]}), serverTrash());
        EXPECT_EQ(0, stripType());
        EXPECT_EQ(msgText(L"msg_trash_deletebatch_succeed"), stripText());
    }
}

TEST_F(TrashOperationsTest, RestoringASelectionPutsItBackAndNeedsThePersonalSpace) {
    const int64_t home = makeFolder(kAlice, 0, "Home");
    const std::vector<int64_t> ids = makeChildren(kAlice, home, 3, "r", 1, true);
    openOwnTrash();
    select({ids[0], ids[2]});
    // With the personal space switched off restoring does nothing.
    Vessa::setUserConfigValue(L"SETTINGS", L"PersonalOnOff", 0);
    ASSERT_TRUE(notify(L"trash_restore", L"click"));
    EXPECT_TRUE(requests("PUT", "/batch/restore").empty());
    Vessa::setUserConfigValue(L"SETTINGS", L"PersonalOnOff", 1);
    ASSERT_TRUE(notify(L"trash_restore", L"click"));
    ASSERT_EQ(1u, requests("PUT", "/trash/1001/batch/restore").size());
    // Reading the folder itself shows that the items went back to the parent they were deleted
    // from; r1 was not ticked and stays in the trash.
    EXPECT_EQ((std::set<std::string>{"r0", "r2"}), children(home));
    EXPECT_EQ((std::vector<int64_t>{ids[1]}), rowIds());
    EXPECT_EQ(msgText(L"msg_trash_restorebatch_succeed"), stripText());
    EXPECT_TRUE(answeredNotices().empty()) << "restoring asks nothing";
}

TEST_F(TrashOperationsTest, ItemsWhoseFolderIsGoneGoToAPickedFolderOrStay) {
    const int64_t target = makeFolder(kAlice, 0, "Target");
    // The last argument makes these items lose their folder, so a plain restore cannot put them
    // back.
    const std::vector<int64_t> ids = trashedFiles("Lost", 3, true);
    for (bool accept : {false, true}) {
        SCOPED_TRACE(accept);
        openOwnTrash();
        cloud().clearJournal();
        select({ids[0], ids[1]});
        answerNotice(accept);
        // Needed only after a yes: a declined question opens no picker.
        if (accept) pickFolder(L"Target");
        ASSERT_TRUE(notify(L"trash_restore", L"click"));
        EXPECT_EQ(msgText(L"msg_trash_restorebatch_save"), answeredNotices().back());
        // The refused restore does not reload. The one listing comes from restoreToFolder, either
        // on the declined question or after the restore into Target.
        EXPECT_EQ(1u, listings()) << "one reload either way";
        if (!accept) {
            EXPECT_EQ(3u, serverTrash().size());
            EXPECT_TRUE(requests("PUT", "/trash/1001/batch").size() == 1u) << "only the refused restore";
            continue;
        }
        // Shows that no dialog opened beyond the scripted picker and its loading window.
        EXPECT_TRUE(unscriptedModals().empty());
        EXPECT_EQ((std::set<std::string>{"Lost-0", "Lost-1"}), children(target));
        EXPECT_EQ((std::set<int64_t>{ids[2]}), serverTrash());
        EXPECT_EQ(msgText(L"msg_trash_restorebatch_succeed"), stripText());
    }
}

TEST_F(TrashOperationsTest, EmptyingAndRestoringEverythingEndThroughTheCoreWithOneReloadEach) {
    const int64_t home = makeFolder(kAlice, 0, "Home");
    makeChildren(kAlice, home, 4, "e", 1, true);
    openOwnTrash();
    const struct {
        const wchar_t* button;
        const wchar_t* confirmKey;
        int done;
        const wchar_t* doneKey;
        size_t left;
    } cases[] = {
        {L"trash_restoreAll", L"msg_trash_restoreall_confirm", NOTIFY_MSG_TRASH_RESTORE_DONE,
         L"msg_trash_restoreall_succeed", 0},
        {L"trash_deleteAll", L"msg_trash_deleteall_confirm", NOTIFY_MSG_TRASH_EMPTY_DONE,
         L"msg_trash_deleteall_succeed", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(zplat::wideToUtf8(c.button));
        // Each run has something to work on.
        makeChildren(kAlice, home, 2, std::string("w") + std::to_string(c.done) + "-", 1, true);
        ASSERT_TRUE(notify(L"trash_update", L"click"));
        ASSERT_FALSE(rows().empty());
        // The strip of the previous run also shows a success, so it is hidden before it can be
        // mistaken for this one.
        hideStrip();
        cloud().clearJournal();
        answerNotice(true);
        ASSERT_TRUE(notify(c.button, L"click"));
        EXPECT_EQ(msgText(c.confirmKey), answeredNotices().back());
        EXPECT_EQ(0u, listings()) << "the page waits for the core";
        ASSERT_TRUE(waitForReceived(c.done, 1));
        // The core's notification ends the wait, but the reload and the strip follow when the page
        // handles it.
        pump();
        EXPECT_EQ(1u, listings());
        EXPECT_EQ(c.left, rows().size());
        EXPECT_EQ(0, stripType());
        EXPECT_EQ(msgText(c.doneKey), stripText());
    }
    // Counted over both runs: restoring everything must not be announced as an emptying.
    EXPECT_EQ(1u, received(NOTIFY_MSG_TRASH_EMPTY_DONE).size());
    EXPECT_TRUE(received(NOTIFY_MSG_TRASH_EMPTY_FAILED).empty()) << "a good emptying is no failure";
}

// A start the trash manager refuses shows its failure strip once: a task still running (the page
// reports it), or a start the server refuses (the core reports it with its notification).
TEST_F(TrashOperationsTest, RefusedStartsOfTheWholeTrashShowTheirFailureOnce) {
    trashedFiles("F", 2);
    openOwnTrash();
    // The first emptying never ends while the test runs.
    Json::Value doing(Json::objectValue);
    doing["method"] = "GET";
    doing["path"] = "/ufm/api/v2/tasks/nodes/*";
    doing["status"] = 200;
    doing["body"] = "{\"status\":\"Doing\"}";
    // The count is far above the number of status queries the test can cause, so the task stays
    // unfinished to the end.
    doing["count"] = 100000;
    ASSERT_TRUE(cloud().script(doing));
    answerNotice(true);
    ASSERT_TRUE(notify(L"trash_deleteAll", L"click"));
    EXPECT_EQ(-1, stripType()) << "a started task shows nothing yet";
    // Both buttons are tried, because a running emptying blocks a restore of everything as well as
    // a second emptying.
    for (const wchar_t* button : {L"trash_deleteAll", L"trash_restoreAll"}) {
        // Hidden each time, so the strip read below belongs to this click and not to the refusal
        // before it.
        hideStrip();
        answerNotice(true);
        ASSERT_TRUE(notify(button, L"click"));
        EXPECT_EQ(4, stripType());
        EXPECT_EQ(msgText(std::wstring(button) == L"trash_deleteAll" ? L"msg_trash_deleteall_failed"
                                                                      : L"msg_trash_restoreall_failed"),
                  stripText());
    }
    EXPECT_EQ(1u, requests("PUT", "/tasks/nodes").size()) << "the refused starts reach no server";
}

TEST_F(TrashOperationsTest, AStartTheServerRefusesIsReportedByTheCoreAlone) {
    trashedFiles("F", 2);
    openOwnTrash();
    Json::Value refuse(Json::objectValue);
    refuse["method"] = "PUT";
    refuse["path"] = "/ufm/api/v2/tasks/nodes";
    refuse["status"] = 500;
    refuse["body"] = "{}";
    // Just the first start is refused, which is the only one this test makes.
    refuse["count"] = 1;
    ASSERT_TRUE(cloud().script(refuse));
    answerNotice(true);
    ASSERT_TRUE(notify(L"trash_deleteAll", L"click"));
    // For this failure deleteAll shows no strip itself, so the strip is expected only after the
    // notification has come and been handled.
    ASSERT_TRUE(waitForReceived(NOTIFY_MSG_TRASH_EMPTY_FAILED, 1));
    pump();
    EXPECT_EQ(4, stripType());
    EXPECT_EQ(msgText(L"msg_trash_deleteall_failed"), stripText());
    EXPECT_EQ(2u, rows().size());
}

TEST(SaveToTeamspaceDialogNotifyTest, OnlyFoldersWithNodeDataAreChosenForCreateAndOk) {
    // The context may be null here because the test does nothing but ask which items are enabled.
    Vessa::SaveToTeamspaceDialogNotify notify(nullptr, 2057, 1);
    auto item = [](bool data, int isFile) {
        auto made = std::make_shared<Vessa::st_CommonFileDialogItem>();
        // Data is attached only on request, so the table can tell a folder without node data from
        // one that has it.
        if (data) made->data = std::make_shared<st_CommonFileDialogItemData>();
        made->isFile = isFile;
        return made;
    };
    const struct {
        Vessa::CommonFileDialogItemPtr item;
        int operation;
        bool enabled;
    } cases[] = {
        {item(true, 0), Vessa::OPERATION_OK, true},
        {item(true, 0), Vessa::OPERATION_CREATE_FOLDER, true},
        {item(true, 0), Vessa::OPERATION_MOVE, false},
        {item(true, 0), Vessa::OPERATION_COPY, false},
        {item(false, 0), Vessa::OPERATION_OK, false},
        {item(true, 1), Vessa::OPERATION_OK, false},  // a new item counts as a file
        {nullptr, Vessa::OPERATION_OK, false},
    };
    int at = 0;
    for (const auto& c : cases) EXPECT_EQ(c.enabled, notify.isItemEnabled(c.item, c.operation)) << at++;
}

}  // namespace
