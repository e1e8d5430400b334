// The recycle bin in the real main window signed in to the test cloud: the listing with its paths
// and total, the rows, the breadcrumb, sorting, the buttons and the menu by the user's rights.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "common/resources/TrashResMgr.h"
#include "common/session/NotifyMgr.h"
#include "common/session/UserContext.h"
#include "zivra/ui_kit/TimeValue.h"
#include "zivra/pages/trash/tests/TrashPageFixture.h"

namespace {

using trashtest::kAlice;
using trashtest::kTeamOne;
using trashtest::TrashPage;

// Drives the recycle-bin page in the main window and compares what it shows with what the test
// server holds and what it was asked. A test builds items on the server, opens the trash, sends
// control notifications as a user would cause them, then reads rows, controls and the journal of
// requests. Rows are there once the page is open, but their paths arrive by notification, so path
// checks wait first. The journal is cleared just before a step whose requests are to be counted.
class TrashFrameTest : public TrashPage {
protected:
    // The folder path the server gives for an item of the trash, as the page shows it: each name
    // followed by "/", closed with the root; the language's text when the folder is gone.
    std::wstring serverPath(int64_t owner, int64_t id) {
        int status = 0;
        const Json::Value names =
            serverCall("GET", "/ufm/api/v2/nodes/" + std::to_string(owner) + "/" + std::to_string(id) + "/path",
                       Json::Value(), "alice", &status);
        // A 404 is an expected answer here, not a test error: it stands for an item whose folder
        // is gone, and the page shows a text for it.
        if (status == 404) return commonText(L"trashFrame_path_nosuchparent");
        std::wstring path;
        // Names A and B give "A/B/", and the closing slash below makes it "A/B//".
        for (const Json::Value& e : names) path += zplat::utf8ToWide(e["name"].asString()) + L"/";
        return path + L"/";
    }
    // The order of the listing requests, as "field direction".
    std::vector<std::string> listingOrders() {
        std::vector<std::string> orders;
        for (const Json::Value& entry : requests("POST", "/trash/" + std::to_string(kAlice))) {
            Json::Value body;
            // The journal keeps the request body as text, so it is parsed again; just the first
            // entry of the order array is read.
            Json::Reader().parse(entry["body"].asString(), body);
            orders.push_back(body["order"][0]["field"].asString() + " " + body["order"][0]["direction"].asString());
        }
        return orders;
    }
    void deliver(int number, const std::wstring& s1, const std::wstring& s2) {
        // The count is taken before sending, so the wait ends with this notification and not with
        // an earlier one of the same number.
        const size_t before = received(number).size();
        userContext()->getNotifyMgr()->notify(NotifyMsg(number, s1, s2));
        ASSERT_TRUE(waitForReceived(number, before + 1));
        // Receiving the notification is not enough: pumping lets the page handle the messages
        // still queued before the caller looks at the rows.
        pump();
    }
};

TEST_F(TrashFrameTest, ThreeHundredItemsOfThreeLevelsListWithTheServersPathsAndTheirTotal) {
    const int64_t a = makeFolder(kAlice, 0, "A");
    const int64_t b = makeFolder(kAlice, a, "B");
    const int64_t c = makeFolder(kAlice, b, "C");
    // Gone sits beside C under B. Its 50 items are the ones whose folder is to be missing, and
    // with 100, 100 and 50 in A, B and C they make the 300.
    const int64_t gone = makeFolder(kAlice, b, "Gone");
    std::vector<int64_t> items;
    for (auto batch : {makeChildren(kAlice, a, 100, "a", 1, true), makeChildren(kAlice, b, 100, "b", 1, true),
                       makeChildren(kAlice, c, 50, "c", 1, true), makeChildren(kAlice, gone, 50, "g", 1, true, true)})
        items.insert(items.end(), batch.begin(), batch.end());
    ASSERT_EQ(300u, items.size());
    std::map<int64_t, std::wstring> expected;
    // The expected paths are asked for before the journal is cleared, so these requests do not mix
    // with those of the page.
    for (int64_t id : items) expected[id] = serverPath(kAlice, id);
    cloud().clearJournal();

    openOwnTrash();
    EXPECT_EQ(6, static_cast<DuiLib::CTabLayoutUI*>(ctl(L"tb_listView"))->GetCurSel());
    ASSERT_EQ(300u, rows().size());
    EXPECT_EQ(totalText(300), text(L"trash_Total"));
    EXPECT_TRUE(shown(L"trash_files"));
    EXPECT_FALSE(shown(L"trash_noFiles"));
    EXPECT_EQ(1u, requests("POST", "/trash/1001").size()) << "one listing call";
    // Ordered by name as the page asks first.
    EXPECT_EQ(std::vector<std::string>{"name ASC"}, listingOrders());

    // Without this wait the loop below could read rows whose path has not come yet.
    ASSERT_TRUE(waitForPaths(0, 300));
    EXPECT_EQ(300u, received(NOTIFY_MSG_TRASH_PATH).size()) << "one path per row";
    size_t noParent = 0;
    for (auto* row : rows()) {
        const int64_t id = row->getFileNode().fileInfo.id;
        EXPECT_EQ(expected[id], row->pathText()) << id;
        // Comparing with the server alone would also pass if no folder were missing; counting the
        // texts proves that the case really occurred 50 times.
        if (row->pathText() == commonText(L"trashFrame_path_nosuchparent")) ++noParent;
    }
    EXPECT_EQ(50u, noParent) << "the items whose folder went";

    // Two clicks on the time header: ascending, then descending; the time arrow alone shows.
    cloud().clearJournal();
    ASSERT_TRUE(notify(L"trash_listHeaderItemMtime", L"click"));
    ASSERT_TRUE(notify(L"trash_listHeaderItemMtime", L"click"));
    EXPECT_EQ((std::vector<std::string>{"modifiedAt ASC", "modifiedAt DESC"}), listingOrders());
    EXPECT_TRUE(shown(L"trash_listHeaderItemMtimeSortIcon"));
    EXPECT_FALSE(shown(L"trash_listHeaderItemNameSortIcon"));
    EXPECT_EQ(300u, rows().size());
}

TEST_F(TrashFrameTest, SortArrowsFollowTheHeaderClicks) {
    trashedFiles("S", 3);
    openOwnTrash();
    // The steps build on each other, so their order matters. The name field was last descending in
    // step four, yet step seven expects ascending: a change of field starts over and the earlier
    // direction is not remembered.
    const struct {
        const wchar_t* control;
        const char* order;
        bool nameArrow;
        bool timeArrow;
        const wchar_t* image;
    } steps[] = {
        // The name arrow is hidden at first: the first click sorts ascending.
        {L"trash_listHeaderItemName", "name ASC", true, false, L"ic_tab_head_arrowup.png"},
        {L"trash_listHeaderItemNameSortIcon", "name DESC", true, false, L"ic_tab_head_arrowdown.png"},
        {L"trash_listHeaderItemName", "name ASC", true, false, L"ic_tab_head_arrowup.png"},
        {L"trash_listHeaderItemNameSortIcon", "name DESC", true, false, L"ic_tab_head_arrowdown.png"},
        // Another field starts ascending; so does the first field again, its arrow hidden meanwhile.
        {L"trash_listHeaderItemMtime", "modifiedAt ASC", false, true, L"ic_tab_head_arrowup.png"},
        {L"trash_listHeaderItemMtimeSortIcon", "modifiedAt DESC", false, true, L"ic_tab_head_arrowdown.png"},
        {L"trash_listHeaderItemName", "name ASC", true, false, L"ic_tab_head_arrowup.png"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.order);
        // Cleared for each step, so that the comparison sees exactly the one listing this click
        // causes.
        cloud().clearJournal();
        ASSERT_TRUE(notify(step.control, L"click"));
        EXPECT_EQ(std::vector<std::string>{step.order}, listingOrders());
        EXPECT_EQ(step.nameArrow, shown(L"trash_listHeaderItemNameSortIcon"));
        EXPECT_EQ(step.timeArrow, shown(L"trash_listHeaderItemMtimeSortIcon"));
        // One arrow is visible after every step, and its image is the one to check; the hidden
        // arrow's image does not matter.
        auto* arrow = static_cast<DuiLib::CButtonUI*>(
            ctl(step.nameArrow ? L"trash_listHeaderItemNameSortIcon" : L"trash_listHeaderItemMtimeSortIcon"));
        // The image string may carry more than the file name, so the name is searched for within
        // it.
        EXPECT_NE(std::wstring::npos, std::wstring(arrow->GetNormalImage()).find(step.image));
        EXPECT_EQ(3u, rows().size());
    }
}

TEST_F(TrashFrameTest, AnEmptyTrashShowsItsEmptyAreaAndNoWholeTrashButtons) {
    openOwnTrash();
    EXPECT_TRUE(rows().empty());
    EXPECT_FALSE(shown(L"trash_files"));
    EXPECT_TRUE(shown(L"trash_noFiles"));
    EXPECT_EQ(totalText(0), text(L"trash_Total"));
    // The whole-trash buttons need something to work on, so an empty trash hides them even from a
    // user who may delete and restore.
    for (const wchar_t* button : {L"trash_deleteAll", L"trash_restoreAll", L"trash_delete", L"trash_restore"})
        EXPECT_FALSE(shown(button)) << zplat::wideToUtf8(button);
}

TEST_F(TrashFrameTest, RowsShowTheirItemAndTakeAPathOnce) {
    const int64_t docs = makeFolder(kAlice, 0, "Docs");
    const std::vector<int64_t> files = makeChildren(kAlice, docs, 2, "report.docx-", 1, true);
    const int64_t folder = makeFolder(kAlice, docs, "old");
    ASSERT_TRUE(trashNode(kAlice, folder, 0));
    openOwnTrash();
    // All paths must have arrived before the notifications sent by hand below, or those would be
    // taken as the first path of a row.
    ASSERT_TRUE(waitForPaths(0, 3));
    // Folders come first.
    ASSERT_EQ(3u, rows().size());
    EXPECT_EQ(folder, rowIds().front());
    EXPECT_EQ(L"folder", rows().front()->typeText);
    Vessa::TrashListContainerElement* row = rowOf(files[0]);
    ASSERT_NE(row, nullptr);
    // The files are named with a number at the end, so the part after the dot is "docx-0" and not
    // "docx".
    EXPECT_EQ(L"unknown", row->typeText) << "an extension the icon table lacks";
    EXPECT_EQ(L"report.docx-0", std::wstring(row->FindSubControl(L"trash_listName")->GetText().GetData()));
    EXPECT_TRUE(row->isRenameDisabled());
    const int64_t modified = row->getFileNode().fileInfo.modifiedAt;
    // The time cell holds the value twice: raw in its user data and formatted in its text.
    EXPECT_EQ(std::to_wstring(modified), std::wstring(row->FindSubControl(L"trash_time")->GetUserData().GetData()));
    EXPECT_EQ(Vessa::formatTimeText(2, modified, 2057), row->FindSubControl(L"trash_time")->GetText().GetData());
    const std::wstring first = row->pathText();
    const std::wstring second = rowOf(files[1])->pathText();
    ASSERT_FALSE(first.empty());
    // Both files lie in Docs, so a path that named just the folder would be the same for both and
    // fail here.
    ASSERT_NE(first, second) << "each row has its own item's path";

    const struct {
        int64_t id;
        std::wstring sent;
        std::wstring shown;
    } cases[] = {
        {files[0], L"elsewhere/", first},  // a row that has its path keeps it
        {files[1], L"NoSuchParent", second},
        {987654, L"x/", L""},  // an item no longer listed finds no row
    };
    for (const auto& c : cases) {
        deliver(NOTIFY_MSG_TRASH_PATH, std::to_wstring(c.id), c.sent);
        // For 987654 no row is found and the comparison is skipped; the row count after the loop
        // shows that no row was added for it.
        if (Vessa::TrashListContainerElement* target = rowOf(c.id)) {
            EXPECT_EQ(c.shown, target->pathText()) << c.id;
        }
    }
    EXPECT_EQ(3u, rows().size());
}

TEST_F(TrashFrameTest, ButtonsAndTheMenuFollowTheSelectionAndTheRight) {
    const std::vector<int64_t> ids = trashedFiles("M", 3);
    for (bool allowed : {true, false}) {
        SCOPED_TRACE(allowed);
        TrashParam param;
        param.ownerId = kAlice;
        param.operationsAllowed = allowed;
        openTrash(param);
        // A fresh page area: the buttons as the skin shows them first.
        for (const wchar_t* button : {L"trash_deleteAll", L"trash_restoreAll", L"trash_delete", L"trash_restore"})
            ctl(button)->SetVisible(false);
        // With nothing selected, this notification may show the two whole-trash buttons but not
        // the two for a selection.
        ASSERT_TRUE(notify(L"trash_listView", L"selectchanged"));
        EXPECT_EQ(allowed, shown(L"trash_deleteAll"));
        EXPECT_EQ(allowed, shown(L"trash_restoreAll"));
        EXPECT_FALSE(shown(L"trash_delete"));
        select({ids[0], ids[2]});
        EXPECT_EQ(allowed, shown(L"trash_delete"));
        EXPECT_EQ(allowed, shown(L"trash_restore"));
        // The menu: offered with the right, never opened without it.
        if (allowed) {
            // The menu is scripted only in the pass with the right. In the other pass a menu that
            // opened would be listed among the unscripted modals and fail the check below.
            menu().inspect([](DuiLib::CMenuWnd& m) {
                EXPECT_NE(m.GetMenuItemById(0), nullptr);
                EXPECT_NE(m.GetMenuItemById(1), nullptr);
            });
        }
        // Cleared so that the count of menu clicks covers this right click alone.
        clearNotifications();
        ASSERT_TRUE(rightClick(L"trash_listItem"));
        pump();
        EXPECT_TRUE(unscriptedModals().empty());
        const std::vector<std::wstring> sent = notificationsOf(L"trash_listView");
        EXPECT_EQ(0, std::count(sent.begin(), sent.end(), L"menuitemclick"));
        // Select all ticks every row.
        ASSERT_TRUE(notify(L"trash_listView", L"itemselectall"));
        EXPECT_EQ(3u, list()->GetSelects().size());
    }
}

TEST_F(TrashFrameTest, TheBreadcrumbNamesTheTrashAndLeadsBack) {
    openOwnTrash();
    EXPECT_FALSE(shown(L"trash_devide"));
    EXPECT_FALSE(shown(L"trash_teamspaceName"));
    EXPECT_EQ(commonText(L"myFile_base_name"), text(L"trash_type"));
    // The type label leads back to where the trash belongs: My Files here, the list of team spaces
    // for the team trash below.
    ASSERT_TRUE(notify(L"trash_type", L"click"));
    ASSERT_TRUE(waitForReceived(NOTIFY_MSG_SHOW_MYFILES, 1));

    TrashParam team;
    team.ownerId = kTeamOne;
    team.type = "teamspace";
    team.teamspaceName = "Team One";
    openTrash(team);
    EXPECT_TRUE(shown(L"trash_devide"));
    EXPECT_TRUE(shown(L"trash_teamspaceName"));
    EXPECT_EQ(commonText(L"teamSpace_base_name"), text(L"trash_type"));
    EXPECT_EQ(L"Team One", text(L"trash_teamspaceName"));
    EXPECT_EQ(L"Team One", std::wstring(ctl(L"trash_teamspaceName")->GetToolTip().GetData()));
    // A width above zero shows that the label was sized for its text; otherwise the name could be
    // set and still not be seen.
    EXPECT_GT(ctl(L"trash_teamspaceName")->GetFixedWidth(), 0);
    ASSERT_TRUE(notify(L"trash_type", L"click"));
    ASSERT_TRUE(waitForReceived(NOTIFY_MSG_SHOW_TEAMSPACES, 1));
    ASSERT_TRUE(notify(L"trash_teamspaceName", L"click"));
    ASSERT_TRUE(waitForReceived(NOTIFY_MSG_OPEN_TEAMSPACE, 1));
    const NotifyMsg open = received(NOTIFY_MSG_OPEN_TEAMSPACE).front();
    // The id travels as text in the first string and the name in the second.
    EXPECT_EQ(L"5001", open.s1);
    EXPECT_EQ(L"Team One", open.s2);
    // Still the single notification from the user's own trash: the click on the team trash's type
    // did not send it again.
    EXPECT_EQ(1u, received(NOTIFY_MSG_SHOW_MYFILES).size());
}

// Carol is a viewer of alice's team space: its trash lists for her, offers nothing, and a delete
// she sends anyway (the Delete key on a row) is refused by the server.
class TrashWithoutRightsTest : public TrashPage {
protected:
    std::string account() const override { return "carol"; }
    void SetUp() override {
        TrashPage::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so without this
        // check the calls below would run against a page that was never set up.
        if (HasFatalFailure()) return;
        // Carol's membership of the team space becomes a viewer's (alice manages it).
        Json::Value page(Json::objectValue);
        page["limit"] = 100;
        page["offset"] = 0;
        const Json::Value members = serverCall("POST", "/ufm/api/v2/teamspaces/5001/memberships/items", page);
        Json::Value change(Json::objectValue);
        change["role"] = "viewer";
        change["memberIds"] = Json::Value(Json::arrayValue);
        // The member is found by user id 1003, but the change is addressed with the membership's
        // own id.
        for (const Json::Value& m : members["memberships"])
            if (m["member"]["id"].asString() == "1003") change["memberIds"].append(m["id"]);
        // With no match the request would carry an empty list and Carol would keep her former
        // role, so the test stops here.
        ASSERT_EQ(1u, change["memberIds"].size()) << "carol's membership";
        int status = 0;
        serverCall("PUT", "/ufm/api/v2/teamspaces/5001/memberships/batch", change, "alice", &status);
        // If the role change failed, the refusal checked later would prove nothing about viewers.
        ASSERT_EQ(200, status);
    }
};

TEST_F(TrashWithoutRightsTest, AViewerSeesTheTeamTrashWithoutOperationsAndIsRefused) {
    const std::vector<int64_t> ids = makeChildren(kTeamOne, 0, 3, "t", 1, true);
    TrashParam team;
    team.ownerId = kTeamOne;
    team.type = "teamspace";
    team.teamspaceName = "Team One";
    team.operationsAllowed = false;
    openTrash(team);
    ASSERT_EQ(3u, rows().size());
    // Two rows are ticked so that the buttons are hidden for want of the right, not for want of a
    // selection.
    select({ids[0], ids[1]});
    for (const wchar_t* button : {L"trash_deleteAll", L"trash_restoreAll", L"trash_delete", L"trash_restore"})
        EXPECT_FALSE(shown(button)) << zplat::wideToUtf8(button);
    ASSERT_TRUE(rightClick(L"trash_listItem"));
    pump();
    EXPECT_TRUE(unscriptedModals().empty()) << "no menu opened";

    // The question is accepted in advance: the delete has to reach the server for the server to
    // refuse it.
    answerNotice(true);
    // This notification takes the place of the delete button, which is hidden for a viewer.
    ASSERT_TRUE(notify(L"trash_listView", L"itemdelete"));
    EXPECT_EQ(4, stripType());
    EXPECT_EQ(msgText(L"msg_trash_deletebatch_failed"), stripText());
    ASSERT_EQ(1u, requests("POST", "/trash/5001/batch/delete").size());
    EXPECT_EQ(3u, rows().size()) << "no reload after a refusal";
    // The server still holds them.
    std::list<FileNodeInfo> files;
    std::list<FolderNodeInfo> folders;
    int64_t total = 0;
    // The rows were not reloaded after the refusal, so they say nothing about the server. The
    // trash is listed again through the manager, past the page.
    ASSERT_EQ(0, userContext()->getTrashResMgr()->listTrashFile(kTeamOne, files, folders, total, ListParam()));
    EXPECT_EQ(3, total);
}

}  // namespace
