// The commands of a team space's folder in the real main window signed in to the test cloud: the
// tool bar and the context menu by role, rights and selection; uploads by drops and downloads;
// new folders, renames, deletes, moves and copies through server tasks; locks, infected files and
// the security comparison; and the team-space folder picker's entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "common/session/UserContext.h"
#include "common/session/UserInfoMgr.h"
#include "platform/dui/DragDrop.h"
#include "tools/testkit/TempDir.h"
#include "zivra/controls/DropAreaUI.h"
#include "zivra/pages/teamspaces/SaveToTeamspaceDialogNotify.h"
#include "zivra/pages/teamspaces/TeamspaceCommonFileDialogNotify.h"
#include "zivra/pages/teamspaces/TransToTeamspaceDialogNotify.h"
#include "zivra/pages/teamspaces/tests/TeamSpaceCommandsFixture.h"
#include "zivra/pages/transfers/TransTaskMgr.h"
#include "zivra/ui_kit/CommonFileDialog.h"
#include "zivra/ui_kit/UserConfig.h"

namespace {

using teamspacetest::kAlice;
using teamspacetest::kSpace;
using teamspacetest::TeamSpaceCommands;
using teamspacetest::TeamSpacePage;

// The low 28 bits all set: a record or folder that is refused nothing. The cases take single bits
// away from it to test one right at a time, so kAll & ~0x4 is 0x0FFFFFFB, which differs from a
// full mask in that one right alone.
constexpr int kAll = 0x0FFFFFFF;

// ---- the tool bar and the menu ----

// One row per case: alice's role in the team space, the folder's rights, the selected rows with
// the rights and flags their records carry, then what the tool bar and the menu (of the file rows
// and of "more") offer. The files are of a type the online viewer opens (item 12).
TEST_F(TeamSpaceCommands, TheToolBarAndTheMenuFollowRoleRightsAndSelection) {
    // The helper numbers its names from 0, so a count of 3 gives doc0.docx, doc1.docx and
    // doc2.docx. Its fifth argument is 1 for files and 0 for folders, as the next call for dir0
    // shows.
    const std::vector<int64_t> files = children(kSpace, 0, 3, "doc", 1, ".docx");
    children(kSpace, 0, 1, "dir", 0);
    openProjects();
    // Three files and one folder. The cases find their rows by name, so a list that came up short
    // would make them fail for a misleading reason; the test stops here instead.
    ASSERT_EQ(4u, itemsOf(fileRows()).size());
    // What one selected row's record carries in a case. The fields are copied into the row's
    // FILE_DIR_INFO: mask to permission, level to secretLevelId, lock to fileLockedStatus. A row
    // the case does not name keeps full rights and zeros.
    struct Item {
        std::wstring name;
        int mask;
        int status;
        int64_t level;
        int lock;
    };
    // One row of the table. The three sets are compared whole, so an item offered too many fails
    // as surely as a missing one. A menu set of {-1} stands for a menu that offers no command. The
    // last two members have defaults, so that only the cases about security levels need to spell
    // them out.
    struct Case {
        const char* what;
        const char* role;
        int folderMask;
        std::vector<Item> items;
        std::set<std::wstring> bar;
        std::set<int> rowMenu;
        std::set<int> moreMenu;
        int teamRole = TEAMSPACE_ROLE_MEMBER;
        bool secretOn = false;
    };
    // Several selected rows are offered what their rights have in common. With kAll on doc0 and
    // this mask on doc1 the common mask lacks 0x4, so downFile leaves the bar and item 2 leaves
    // the menu. Masks of 0x4 and 0x2 share nothing (0x4 & 0x2 is 0), and then no command on the
    // files is left.
    const int noDownload = kAll & ~0x4;
    // Without 0x40 on one of two files, the batch link item 14 goes, while the download item 2
    // stays.
    const int noLink = kAll & ~0x40;
    // clang-format off
    const std::vector<Case> cases = {
        {"nothing selected", "auther", kAll, {}, {L"uploadFile", L"createDir"}, {-1}, {-1}},
        {"a reader's folder", "viewer", 0x1 | 0x2 | 0x4, {}, {}, {-1}, {-1}},
        {"one file", "auther", kAll, {{L"doc0.docx", kAll, 0, 0, 0}},
         {L"uploadFile", L"createDir", L"downFile", L"more"},
         {1, 2, 3, 4, 5, 6, 7, 8, 12},
         {1, 3, 4, 5, 6, 7, 8, 12}},
        {"one folder", "auther", kAll, {{L"dir0", kAll, 0, 0, 0}},
         {L"uploadFile", L"createDir", L"downFile", L"more"},
         {0, 1, 2, 3, 4, 5, 6},
         {1, 3, 4, 5, 6}},
        {"a file that may not be renamed or deleted", "auther", kAll & ~0x8000 & ~0x40000,
         {{L"doc0.docx", kAll & ~0x8000 & ~0x40000, 0, 0, 0}},
         {L"uploadFile", L"createDir", L"downFile", L"more"},
         {1, 2, 3, 6, 7, 8, 12},
         {1, 3, 6, 7, 8, 12}},
        {"two files, one without download: the bits both have", "auther", kAll,
         {{L"doc0.docx", kAll, 0, 0, 0}, {L"doc1.docx", noDownload, 0, 0, 0}},
         {L"uploadFile", L"createDir", L"more"},
         {3, 4, 6, 14},
         {3, 4, 6, 14}},
        {"two files, one without links: no batch links", "auther", kAll,
         {{L"doc0.docx", kAll, 0, 0, 0}, {L"doc1.docx", noLink, 0, 0, 0}},
         {L"uploadFile", L"createDir", L"downFile", L"more"},
         {2, 3, 4, 6},
         {3, 4, 6}},
        {"two files sharing no right", "auther", kAll,
         {{L"doc0.docx", 0x4, 0, 0, 0}, {L"doc1.docx", 0x2, 0, 0, 0}},
         {L"uploadFile", L"createDir"},
         {-1},
         {-1}},
        {"one infected file", "auther", kAll, {{L"doc0.docx", kAll, 5, 0, 0}},
         {L"uploadFile", L"createDir", L"recover", L"realdelete", L"versionview"},
         {-1},
         {-1}},
        {"an infected file among several", "auther", kAll,
         {{L"doc0.docx", kAll, 6, 0, 0}, {L"doc1.docx", kAll, 0, 0, 0}},
         {L"uploadFile"},
         {-1},
         {-1}},
        {"a previewer's file: no download whatever the rights", "previewer", kAll, {{L"doc0.docx", kAll, 0, 0, 0}},
         {L"uploadFile", L"createDir", L"more"},
         {1, 2, 3, 4, 5, 6, 7, 8, 12},
         {1, 3, 4, 5, 6, 7, 8, 12}},
        // Alice has no level of her own in the space: any classified file is above her.
        {"a file classified above a member", "auther", kAll, {{L"doc0.docx", kAll, 0, 3, 0}},
         {L"uploadFile", L"createDir", L"more"},
         {-1},
         {-1},
         TEAMSPACE_ROLE_MEMBER, true},
        {"a file classified above a manager: its level alone", "auther", kAll, {{L"doc0.docx", kAll, 0, 3, 0}},
         {L"uploadFile", L"createDir", L"more"},
         {13},
         {13},
         TEAMSPACE_ROLE_MANAGER, true},
        {"a classified file with the levels switched off", "auther", kAll, {{L"doc0.docx", kAll, 0, 3, 0}},
         {L"uploadFile", L"createDir", L"more"},
         {1, 2, 3, 4, 5, 6, 7, 8, 12, 13},
         {1, 3, 4, 5, 6, 7, 8, 12, 13},
         TEAMSPACE_ROLE_MANAGER, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        // The cases share the same assertions, so the trace is what tells which case a failure
        // belongs to.
        SCOPED_TRACE(c.what);
        {
            // The role and the folder's rights are written straight into the page's current
            // history entry. It must be a reference: a copy would leave the page with the rights
            // the server gave it. The inner block ends the reference's life before the rows are
            // touched.
            auto& entry = page()->history[page()->current];
            entry.permissions = c.folderMask;
            entry.membership.role = c.role;
            entry.membership.teamRole = static_cast<TeamspaceRoleType>(c.teamRole);
        }
        // Written for each case, with 0 as well as 1, because the setting outlives the case that
        // set it. The last two cases differ in this value alone: switched on, a manager gets item
        // 13 only; switched off, the same file gets its usual items and 13.
        Vessa::setUserConfigValue(L"SETTINGS", L"SecretOnOff", c.secretOn ? 1 : 0);
        // The rows are the same objects in every case, so each one is first put back to full
        // rights and zero flags and only then given the case's own values. Without the reset,
        // status 5 from the infected file's case would still be on doc0 when a later case expects
        // a healthy file.
        for (auto* item : itemsOf(fileRows())) {
            FILE_DIR_INFO& info = item->getFileNode().fileInfo;
            info.permission = kAll;
            info.status = 0;
            info.secretLevelId = 0;
            info.fileLockedStatus = 0;
            for (const Item& wanted : c.items) {
                if (info.name != wanted.name) continue;
                info.permission = wanted.mask;
                info.status = wanted.status;
                info.secretLevelId = wanted.level;
                info.fileLockedStatus = wanted.lock;
            }
        }
        // The selection is made after the records are written, so that whatever the page works out
        // on selecting sees this case's rights and not those of the case before.
        std::vector<std::wstring> names;
        for (const Item& item : c.items) names.push_back(item.name);
        selectRows(names);
        EXPECT_EQ(c.bar, toolbarShown());
        // In each case the "more" menu is the row menu without items 0 and 2. For one folder the
        // row menu gives 0 to 6 and "more" gives 1, 3, 4, 5 and 6. A change to one menu therefore
        // usually needs both sets in the table changed.
        EXPECT_EQ(c.rowMenu, menuOf(L"teamSpace_FilelistView"));
        EXPECT_EQ(c.moreMenu, menuOf(L"teamSpace_more"));
    }
    (void)files;
}

// The lock items of one file by the server's lock state and the rights.
TEST_F(TeamSpaceCommands, TheLockItemsFollowTheLockStateTheServerReports) {
    const std::vector<int64_t> files = children(kSpace, 0, 1, "locked", 1, ".txt");
    openProjects();
    // Bob locks it; the server then answers alice's lock-state question with 1, and with the
    // listing's own lock field 0 the menu offers unlocking only (the lock table's row).
    int status = 0;
    // The reply and the status are kept only for the failure message below, so that a lock the
    // server turned down can be told from a page that read the state wrongly.
    const Json::Value locked = lockAsBob(files[0], "locked0.txt", &status);
    selectRows({L"locked0.txt"});
    // Opening the menu is what makes the page ask for the lock state, so this call has to come
    // before lockState is read.
    const std::set<int> menu = menuOf(L"teamSpace_FilelistView");
    EXPECT_EQ(1, page()->lockState) << status << " " << locked;
    // Item 8 locks, 9 unlocks and 10 asks the holder to unlock;
    // LockingAskingToUnlockAndUnlockingReportOnTheStrip shows each at work.
    EXPECT_EQ(0u, menu.count(8));
    EXPECT_EQ(1u, menu.count(9));
    EXPECT_EQ(0u, menu.count(10));
}

// ---- folder edits ----

TEST_F(TeamSpaceCommands, ANewFolderAndRenamesEndOnTheServerAsTheUserMeantThem) {
    children(kSpace, 0, 1, "report", 1, ".txt");
    openProjects();
    cloud().clearJournal();
    // The click only puts a row at the front of the list with its name open for editing. The
    // server hears of the folder when the name is committed.
    handle(L"createDir_click", L"teamSpace_createDir");
    ASSERT_FALSE(itemsOf(fileRows()).empty());
    Vessa::CTeamspaceFileElementUI* fresh = itemsOf(fileRows()).front();
    // An id of -1 marks a row that has no folder on the server yet. The check further down that no
    // row has -1 relies on this to prove that the refused row is gone.
    EXPECT_EQ(-1, fresh->getFileNode().fileInfo.id);
    commitName(fresh, L"Plans");
    EXPECT_EQ(0, stripType());
    EXPECT_EQ(1u, childrenOn(0).count("Plans"));

    // A name beginning with a full stop never reaches the server and its row goes.
    handle(L"createDir_click", L"teamSpace_createDir");
    // Counted after the click and before the commit. The journal still holds the request that made
    // "Plans", so the test compares two counts instead of expecting an empty list.
    const size_t before = requests("POST", "/folders/" + std::to_string(kSpace)).size();
    commitName(itemsOf(fileRows()).front(), L".hidden");
    EXPECT_EQ(msgText(L"msg_createdir_failed_point_home"), stripText());
    EXPECT_EQ(before, requests("POST", "/folders/" + std::to_string(kSpace)).size());
    // Looks through the whole list and not only at its front, since the abandoned row must not
    // remain anywhere.
    for (auto* item : itemsOf(fileRows())) EXPECT_NE(-1, item->getFileNode().fileInfo.id);

    // The same name sends nothing; a new one renames on the server.
    cloud().clearJournal();
    // Committing an unchanged name must cost no request. The journal was cleared just before, so a
    // single PUT to the files would show.
    commitName(row(L"report0.txt"), L"report0.txt");
    EXPECT_TRUE(requests("PUT", "/files/").empty());
    commitName(row(L"report0.txt"), L"summary.txt");
    EXPECT_EQ(msgText(L"msg_rename_successful"), stripText());
    // Both names are checked on the server: the new one must be there and the old one gone, which
    // tells a rename from a copy.
    EXPECT_EQ(1u, childrenOn(0).count("summary.txt"));
    EXPECT_EQ(0u, childrenOn(0).count("report0.txt"));

    // The server says the file is being edited: the old name comes back.
    Json::Value script(Json::objectValue);
    // The scripted answer stands in for the server's own on the next matching PUT, so the file on
    // the server keeps its name while the page is told of a 423.
    script["method"] = "PUT";
    script["path"] = "/ufm/api/v2/files/*";
    script["status"] = 423;
    script["body"] = R"({"code":"FileLocked","message":"being edited"})";
    ASSERT_TRUE(cloud().script(script));
    // The row is found by its new name, so the rename before this must already have reached the
    // list.
    Vessa::CTeamspaceFileElementUI* summary = row(L"summary.txt");
    commitName(summary, L"final.txt");
    EXPECT_EQ(msgText(L"msg_file_editing"), stripText());
    // The page has to put the old name back into the edit control itself. Otherwise the row would
    // go on showing "final.txt" for a file the server still calls "summary.txt".
    DuiLib::CControlUI* edit = summary->FindSubControl(L"teamSpace_List_listName");
    EXPECT_EQ(L"summary.txt", std::wstring(edit->GetText().GetData()));
    EXPECT_EQ(1u, childrenOn(0).count("summary.txt"));
}

// The first half selects more items than there are rows loaded and expects a single task for them
// all. The second half keeps one task running by script and expects the next to be turned away.
TEST_F(TeamSpaceCommands, DeletingAWholeFolderSelectionSendsEveryItemAndASecondTaskWaits) {
    children(kSpace, 0, 150, "item", 1, ".txt");
    openProjects();
    ASSERT_LT(itemsOf(fileRows()).size(), 150u) << "only the first page is loaded";
    handle(L"FilelistView_listselectall", L"teamSpace_FilelistView", L"listselectall");
    // The selection holds 150 entries although fewer rows exist, so it cannot be built from the
    // loaded rows alone. The delete has to work from the selection for the same reason.
    EXPECT_EQ(150u, page()->selection.size());
    cloud().clearJournal();
    // The answer is queued before the command, because the command opens the notice and does not
    // return until it is answered. The tests below script their dialogs ahead in the same way.
    answerNotice(true);
    handle(L"FilelistView_itemdelete", L"teamSpace_FilelistView", L"itemdelete");
    const std::vector<Json::Value> sent = serverTasks();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ("delete", sent[0]["type"].asString());
    EXPECT_EQ(150u, sent[0]["srcNodeList"].size());
    // The task runs on the server after the request has returned, so the folder is polled, for up
    // to 30 seconds, and not read once.
    EXPECT_TRUE(waitFor([&] { return childrenOn(0).empty(); }, 30000));

    // While the server still runs a task, the next one is refused with the running one's name.
    children(kSpace, 0, 2, "more", 1, ".txt");
    // Made behind the page: the folder is read again from the server.
    page()->refreshIfShowing(kSpace, 0, 1);
    pump();
    // Each time the page asks how a task stands it hears "Doing", for up to 1000 questions. The
    // first delete below therefore still counts as running when the second is tried, however
    // quickly the server does the work.
    Json::Value busyScript(Json::objectValue);
    busyScript["method"] = "GET";
    busyScript["path"] = "/ufm/api/v2/tasks/nodes/*";
    busyScript["status"] = 200;
    busyScript["body"] = R"({"status":"Doing"})";
    busyScript["count"] = 1000;
    ASSERT_TRUE(cloud().script(busyScript));
    selectRows({L"more0.txt"});
    answerNotice(true);
    handle(L"FilelistView_itemdelete", L"teamSpace_FilelistView", L"itemdelete");
    // The second delete is also confirmed with OK, so it is the running task and not a declined
    // notice that stops it.
    selectRows({L"more1.txt"});
    answerNotice(true);
    handle(L"FilelistView_itemdelete", L"teamSpace_FilelistView", L"itemdelete");
    // The strip's text is searched for the word for the running operation and not compared whole,
    // since it holds more than that word.
    EXPECT_NE(std::wstring::npos, stripText().find(msgText(L"delete"))) << zplat::wideToUtf8(stripText());
    EXPECT_EQ(4, stripType());
}

// Moves two files by dragging them onto a folder's row, then drags the folder onto itself. The
// drop target is the row the list has as its current entered one, so the test sets that index by
// hand in place of a mouse.
TEST_F(TeamSpaceCommands, DraggingOntoAFolderMovesTheSelectionButNeverIntoItself) {
    const std::vector<int64_t> folders = children(kSpace, 0, 1, "box", 0);
    children(kSpace, 0, 2, "paper", 1, ".txt");
    openProjects();
    selectRows({L"paper0.txt", L"paper1.txt"});
    // The index comes from the list and not from a constant, because the order of folder and files
    // in it is the page's affair.
    fileRows()->setCurEnter(fileRows()->GetItemIndex(row(L"box0")));
    cloud().clearJournal();
    answerNotice(true);
    handle(L"FilelistView_itemDragMove", L"teamSpace_FilelistView", L"itemDragMove");
    const std::vector<Json::Value> sent = serverTasks();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ("move", sent[0]["type"].asString());
    // Both files must arrive, so the folder, empty before, ends with two children.
    EXPECT_TRUE(waitFor([&] { return childrenOn(folders[0]).size() == 2; }, 30000));

    // The folder dragged onto itself: nothing is asked or sent.
    page()->refresh();
    pump();
    // Here the selection and the drop target are the same row, which is the case the page must
    // recognise.
    selectRows({L"box0"});
    fileRows()->setCurEnter(fileRows()->GetItemIndex(row(L"box0")));
    cloud().clearJournal();
    handle(L"FilelistView_itemDragMove", L"teamSpace_FilelistView", L"itemDragMove");
    EXPECT_TRUE(serverTasks().empty());
    // No answer was queued, so a confirmation would turn up here as an unscripted modal. Together
    // with the empty task list this shows that the drop was ignored from the start.
    EXPECT_TRUE(unscriptedModals().empty());
}

// ---- uploads and downloads ----

TEST_F(TeamSpaceCommands, DropsUploadIntoTheFolderUnderThemAndADriveIsRefused) {
    const std::vector<int64_t> folders = children(kSpace, 0, 1, "inbox", 0);
    children(kSpace, 0, 1, "note", 1, ".txt");
    openProjects();
    // The helper writes the file with the given content and returns the path in the form the drop
    // needs. The two files have different names, so each upload can be told from the other on the
    // server.
    const std::wstring a = localFile("drops/dropped-a.txt", "alpha");
    const std::wstring b = localFile("drops/dropped-b.txt", "beta");

    // On a folder row: into that folder.
    onModal(L"CommonLoadingFrame", [](DuiLib::CWindowWnd&) {});
    onModal(L"CommonLoadingFrame", [](DuiLib::CWindowWnd&) {});
    // The drop point is 20 pixels in from the row's left edge and halfway down it. For a row from
    // top 100 to bottom 140 that is y = 120, well clear of the neighbouring rows.
    RECT folderRow = row(L"inbox0")->GetPos();
    dui::injectDrop(mainManager().GetPaintWindow(),
                    POINT{folderRow.left + 20, (folderRow.top + folderRow.bottom) / 2}, {a});
    pump();
    EXPECT_TRUE(dropStripShown());
    // Looking in inbox0 itself, and not in the folder shown, is what proves that the row under the
    // pointer chose the target.
    EXPECT_TRUE(waitFor([&] { return childrenOn(folders[0]).count("dropped-a.txt") == 1; }, 60000));

    // On a file row: into the folder shown.
    RECT fileRow = row(L"note0.txt")->GetPos();
    dui::injectDrop(mainManager().GetPaintWindow(),
                    POINT{fileRow.left + 20, (fileRow.top + fileRow.bottom) / 2}, {b});
    pump();
    EXPECT_TRUE(waitFor([&] { return childrenOn(0).count("dropped-b.txt") == 1; }, 60000))
        << "in the folder: " << childrenOn(folders[0]).size() << " strip " << zplat::wideToUtf8(stripText());

    // A drive's root is refused before anything is sent.
    cloud().clearJournal();
    // A drive is turned away with a notice, which needs an answer like any other modal. The
    // message is checked afterwards so that no other notice can pass for this one.
    answerNotice(true);
    dui::injectDrop(mainManager().GetPaintWindow(),
                    POINT{fileRow.left + 20, (fileRow.top + fileRow.bottom) / 2}, {L"C:\\"});
    pump();
    ASSERT_FALSE(answeredNotices().empty());
    EXPECT_EQ(msgText(L"msg_dragFile_setting_text"), answeredNotices().back());
    EXPECT_TRUE(requests("PUT", "/files/" + std::to_string(kSpace)).empty());
}

// A dropped folder of a name the folder holds asks first; one dropped name a colleague has locked
// is told of, and its OK gives the upload up; two dropped names run no lock check.
TEST_F(TeamSpaceCommands, ADroppedNameTheFolderHoldsAsksAndALockedOneIsToldOf) {
    const std::vector<int64_t> files = children(kSpace, 0, 1, "report", 1, ".txt");
    children(kSpace, 0, 1, "dup", 0);
    openProjects();
    int status = 0;
    lockAsBob(files[0], "report0.txt", &status);
    // The lock is what the second and third cases depend on, so the test ends here if the server
    // did not grant it.
    ASSERT_EQ(200, status);
    const std::wstring same = localFile("again/report0.txt", "a newer report");
    const std::wstring other = localFile("again/other.txt", "something else");
    // Only the side effect is wanted: writing a file inside again/dup0 creates the folder, whose
    // path is then built on the next line. Its name equals that of the folder dup0 in the team
    // space.
    localFile("again/dup0/inside.txt", "in a folder of the same name");
    const std::wstring dupFolder = windowsPath("again/dup0");
    const std::string uploads = "/files/" + std::to_string(kSpace);
    // Dropping on a file's row targets the folder shown, where the clashing names are. The row is
    // looked up at each drop, because an upload in an earlier case may have rebuilt the list.
    auto dropOnTheFile = [&](const std::vector<std::wstring>& paths) {
        const RECT place = row(L"report0.txt")->GetPos();
        dui::injectDrop(mainManager().GetPaintWindow(),
                        POINT{place.left + 20, (place.top + place.bottom) / 2}, paths);
        pump();
    };
    const std::wstring clash = msgText(L"msg_dragFile_tip_setting_text");
    const std::wstring locked = msgText(L"msg_lockedupload_text");
    // "answers" are queued for the notices in order, "asked" are the texts that must appear, and
    // "uploads" says whether the file goes out. For the locked name the answers work the other way
    // round from the folder's: true, the OK, gives up, and false, closing the notice, lets the
    // upload go on.
    const struct {
        const char* what;
        std::vector<std::wstring> paths;
        std::vector<bool> answers;
        std::vector<std::wstring> asked;
        bool uploads;
    } cases[] = {
        {"a folder of a name it holds, declined", {dupFolder}, {false}, {clash}, false},
        {"a locked name, its notice answered with OK", {same}, {true}, {locked}, false},
        {"a locked name, its notice closed", {same}, {false}, {locked}, true},
        {"two names: no lock check", {same, other}, {}, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cloud().clearJournal();
        // The fixture goes on collecting notices through the whole test. Remembering the count
        // lets each case compare only its own: with two notices before the third case, its slice
        // starts at index 2.
        const size_t before = answeredNotices().size();
        for (bool answer : c.answers) answerNotice(answer);
        // The loading frame is expected only where something is uploaded; a handler queued for a
        // refused drop would be left over for a later case.
        if (c.uploads) onModal(L"CommonLoadingFrame", [](DuiLib::CWindowWnd&) {});
        dropOnTheFile(c.paths);
        const std::vector<std::wstring> asked(answeredNotices().begin() + static_cast<long>(before),
                                              answeredNotices().end());
        EXPECT_EQ(c.asked, asked);
        if (c.uploads) {
            // It is enough that the first PUT leaves. Waiting for the file to arrive would add the
            // server's own handling of the clash, which is not in question here.
            EXPECT_TRUE(waitFor([&] { return !requests("PUT", uploads).empty(); }, 30000))
                << "the upload starts";
        } else {
            EXPECT_FALSE(dropStripShown()) << "nothing was dropped";
            EXPECT_TRUE(requests("PUT", uploads).empty());
        }
        EXPECT_TRUE(unscriptedModals().empty());
        // Clears the strip, so that a message from this case cannot be taken for one of the next.
        hideStrip();
    }
}

// With a download path in the settings the command must go straight to work. The proof is a
// request for each file's address with no dialog having opened.
TEST_F(TeamSpaceCommands, ADownloadGoesToDownloadPathWithoutTheDialog) {
    const std::vector<int64_t> files = children(kSpace, 0, 3, "sheet", 1, ".csv");
    openProjects();
    std::filesystem::create_directories(drivePath("downloads"));
    // Set before the command, which has to find the path there. The folder itself is made first,
    // so the setting names one that exists.
    Vessa::setUserConfigValue(L"SETTINGS", L"DownloadPath", windowsPath("downloads"));
    selectRows({L"sheet0.csv", L"sheet1.csv", L"sheet2.csv"});
    cloud().clearJournal();
    onModal(L"CommonLoadingFrame", [](DuiLib::CWindowWnd&) {});
    handle(L"downFile_click", L"teamSpace_downFile");
    // No dialog: the starter asks the server for each file's content at once.
    EXPECT_TRUE(waitFor(
        [&] {
            pump();
            // Counts files and not requests. A file asked for twice still adds 1, so the count
            // reaches 3 only when each of the three has been asked for.
            size_t asked = 0;
            for (int64_t id : files)
                asked +=
                    requests("GET", "/files/" + std::to_string(kSpace) + "/" + std::to_string(id) + "/url")
                            .empty()
                        ? 0
                        : 1;
            return asked == files.size();
        },
        60000));
    EXPECT_TRUE(unscriptedModals().empty());
}

// ---- file commands ----

TEST_F(TeamSpaceCommands, InfectedFilesAreDeletedForGoodOrSentForRecovery) {
    const std::vector<int64_t> files = children(kSpace, 0, 2, "bad", 1, ".exe");
    Json::Value flags(Json::objectValue);
    // The flag is set on the server before the page is opened, so the listing itself brings the
    // rows in as infected; nothing is patched in the page as in the table test above.
    flags["status"] = 5;
    setFlags(kSpace, files, flags);
    openProjects();
    selectRows({L"bad0.exe"});
    EXPECT_TRUE(shown(L"teamSpace_recover"));
    cloud().clearJournal();
    // Recovery shows two notices one after the other, so two answers are queued. The size is
    // asserted before back() is used, as back() on an empty vector is undefined.
    answerNotice(true);
    answerNotice(true);
    handle(L"recover_click", L"teamSpace_recover");
    EXPECT_FALSE(requests("POST", "/mails/virusApply").empty());
    ASSERT_GE(answeredNotices().size(), 2u);
    EXPECT_EQ(msgText(L"msg_recovervirusfile"), answeredNotices().back());

    // Declined: nothing is deleted.
    cloud().clearJournal();
    answerNotice(false);
    handle(L"realdelete_click", L"teamSpace_realdelete");
    // Follows a declined notice, so the journal, cleared just before, must hold no request to the
    // trash.
    EXPECT_TRUE(requests("", "/trash/").empty());
}

// When the server refuses an unlock, the page's picture of the lock is out of date. It is expected
// to list the folder again and to say nothing.
TEST_F(TeamSpaceCommands, AnUnlockTheServerRefusesReloadsTheFolderWithoutAMessage) {
    children(kSpace, 0, 1, "plain", 1, ".txt");
    openProjects();
    selectRows({L"plain0.txt"});
    // The strip is emptied first, so that the type of -1 checked at the end means that no message
    // has come since.
    hideStrip();
    Json::Value refusal(Json::objectValue);
    refusal["method"] = "DELETE";
    refusal["path"] = "/ufm/api/v2/fileLocked/unlock/*";
    refusal["status"] = 403;
    refusal["body"] = R"({"code":"Forbidden","message":"not the holder"})";
    ASSERT_TRUE(cloud().script(refusal));
    cloud().clearJournal();
    // The menu message is built by hand and given to the handler: lParam carries the item's
    // number, here 9 for unlocking. Nobody has locked this file, so going through the menu would
    // make the test depend on what the menu offers for it.
    DuiLib::TNotifyUI msg;
    msg.sType = L"menuitemclick";
    msg.pSender = fileRows();
    msg.lParam = 9;
    page()->onMenuItem(msg);
    pump();
    EXPECT_EQ(-1, stripType());
    EXPECT_FALSE(requests("DELETE", "/fileLocked/unlock/").empty());
    // The cache hands the folder back at once and asks the server for it behind.
    EXPECT_TRUE(waitFor([&] {
        pump();
        return !requests("POST", "/folders/" + std::to_string(kSpace) + "/0/items").empty();
    })) << "the folder was listed again";
}

// Follows one file through the three lock commands in the order a user could meet them. The steps
// build on each other: Bob can take the lock only because Alice has given hers up.
TEST_F(TeamSpaceCommands, LockingAskingToUnlockAndUnlockingReportOnTheStrip) {
    const std::vector<int64_t> files = children(kSpace, 0, 1, "contract", 1, ".docx");
    openProjects();
    selectRows({L"contract0.docx"});
    // The lock dialog's OK locks the file for the first period.
    onModal(L"FileLockDialog", [this](DuiLib::CWindowWnd&) { ASSERT_TRUE(click(L"filelock_ok_btn")); });
    chooseMenuItem(8);
    EXPECT_EQ(msgText(L"msg_locked_succeed"), stripText());
    EXPECT_EQ(0, stripType());

    // Alice holds the lock: she unlocks it.
    selectRows({L"contract0.docx"});
    // Without this the success text of the locking would still be on the strip, and a failed
    // unlock could not be told from a silent one.
    hideStrip();
    chooseMenuItem(9);
    EXPECT_EQ(msgText(L"msg_unlocked_succeed"), stripText());
    // The strip alone could be wrong, so the journal is asked whether the unlock really went to
    // the server.
    EXPECT_FALSE(requests("DELETE", "/fileLocked/unlock/").empty());

    // Bob holds a lock now: asking twice gives the repeat notice the second time.
    int status = 0;
    lockAsBob(files[0], "contract0.docx", &status);
    // Two rounds of the same steps with only the expected text changed. The server remembers the
    // first request, so the lock must stay Bob's and nothing may be reset between the rounds.
    for (const wchar_t* expected : {L"msg_applyunlocked_succeed", L"msg_applyunlocked_repeat"}) {
        selectRows({L"contract0.docx"});
        hideStrip();
        onModal(L"FileApplyLockDialog",
                [this](DuiLib::CWindowWnd&) { ASSERT_TRUE(click(L"fileapplylock_ok_btn")); });
        chooseMenuItem(10);
        EXPECT_EQ(msgText(expected), stripText()) << status;
    }
    EXPECT_TRUE(unscriptedModals().empty());
}

// The address the server returns is passed to a program outside the client, so the page has to
// check its host first. The test runs the command once with the server's own address and once with
// a foreign one.
TEST_F(TeamSpaceCommands, EditingInTheBrowserHandsTheServersAddressToTheOpener) {
    children(kSpace, 0, 1, "plan", 1, ".docx");
    Vessa::setUserConfigValue(L"SETTINGS", L"OnlineEditOnOff", 1);
    // The server's online types, as the client reads its lists.
    Json::Value types(Json::objectValue);
    // The reply names docx in both the preview list and the edit list, which is why items 11 and
    // 12 are both expected for plan0.docx.
    types["method"] = "GET";
    types["path"] = "/ufm/api/v2/fileOnline/filetype";
    types["status"] = 200;
    types["body"] = R"({"canEdit":true,"preview":"docx;txt","preedit":"docx","sizemax":"20"})";
    types["count"] = 100;
    ASSERT_TRUE(cloud().script(types));
    // Has to come after the script is in place and before the menu is opened: this call fetches
    // the type lists that the menu then goes by.
    if (UserInfoMgr* info = userContext()->getUserInfoMgr()) info->getOnlineEditFileType();
    openProjects();
    // Replaces the opener with a recording one, and so must precede the first edit command.
    recordOpener();
    selectRows({L"plan0.docx"});
    const std::set<int> menu = menuOf(L"teamSpace_FilelistView");
    EXPECT_EQ(1u, menu.count(11));
    EXPECT_EQ(1u, menu.count(12));
    chooseMenuItem(11);
    // Only the part up to the team space's id is searched for; the rest of the address is left
    // open.
    EXPECT_TRUE(waitFor([&] {
        return openerRecord().find("/office/edit/" + std::to_string(kSpace) + "/") != std::string::npos;
    })) << openerRecord();

    // An address on another host never reaches the opener.
    Json::Value elsewhere(Json::objectValue);
    elsewhere["method"] = "POST";
    elsewhere["path"] = "/ufm/api/v2/office/checkIncrementService";
    elsewhere["status"] = 200;
    elsewhere["body"] = "https://elsewhere.example/office/edit/1";
    ASSERT_TRUE(cloud().script(elsewhere));
    const std::string before = openerRecord();
    chooseMenuItem(11);
    // Something that must not happen can only be checked after giving it time to happen. Time is
    // moved on by 500, the messages are run, and the record must still equal the one taken before.
    advance(500);
    pump();
    EXPECT_EQ(before, openerRecord());
}

// The online viewer opens in preview mode at the server's own address of the file in the team
// space; the page is busy while it is open.
TEST_F(TeamSpaceCommands, TheOnlineViewerOpensOverTheListAtTheFilesPreviewAddress) {
    const std::vector<int64_t> files = children(kSpace, 0, 1, "plan", 1, ".docx");
    if (UserInfoMgr* info = userContext()->getUserInfoMgr()) info->getOnlineEditFileType();
    openProjects();
    selectRows({L"plan0.docx"});
    ASSERT_EQ(1u, menuOf(L"teamSpace_FilelistView").count(12));

    // Filled in while the dialog is open, because the browser control goes away with it. Both
    // variables are captured by reference and read after the command has returned.
    std::vector<std::wstring> navigated;
    bool busyMeanwhile = false;
    onModal(L"DUI_ONLINEEDIT_CLS_NAME", [&](DuiLib::CWindowWnd&) {
        // The cast gives null if the control is missing or of another kind. The vector then stays
        // empty and the count below fails, with no crash inside the dialog.
        if (auto* browser = dynamic_cast<DuiLib::CWebBrowserUI*>(ctl(L"OnlineEdit_WebBrowser")))
            for (const DuiLib::CDuiString& address : browser->GetNavigated())
                navigated.push_back(address.GetData());
        busyMeanwhile = page()->busy;
        // The dialog is modal, so the command below would never return if it were not closed here.
        EXPECT_TRUE(click(L"btn_close"));
    });
    chooseMenuItem(12);
    EXPECT_TRUE(unscriptedModals().empty());
    ASSERT_EQ(1u, navigated.size());
    // The whole address is compared: the server's base, then the team space, then the file. An
    // address with the right file under the user's own space would fail.
    EXPECT_EQ(zplat::utf8ToWide(cloud().baseUrl() + "/office/view/" + std::to_string(kSpace) + "/" +
                                std::to_string(files[0])),
              navigated[0]);
    EXPECT_TRUE(busyMeanwhile);
    // The flag must be cleared again after the dialog closes, or the page would go on counting as
    // busy.
    EXPECT_FALSE(page()->busy);
}

// Double-clicks a file the server really holds, so the download, the cache folder and the opener
// all run. The file is uploaded first to give the download real bytes.
TEST_F(TeamSpaceCommands, AnOpenedFileLandsInAFreshCacheFolderAndGoesToTheOpener) {
    openProjects();
    recordOpener();
    std::filesystem::create_directories(drivePath("temp"));
    // Points the client's temporary folder into the test's own drive until the test ends, which
    // lets the loop at the end look at every entry made there.
    testkit::ScopedEnv temp("ZIVRA_TEMP", zplat::wideToUtf8(windowsPath("temp")));
    const std::wstring local = localFile("up/open-me.txt", "open these bytes");
    onModal(L"CommonLoadingFrame", [](DuiLib::CWindowWnd&) {});
    // The upload is started directly and not by a drop. The target node describes the team space's
    // root: id 0, type folder, owned by the space and carrying its context. A result of 0 means
    // that the upload was accepted, not that it is done.
    ASSERT_EQ(0, Vessa::TransTaskMgr::startUpload({local}, [&] {
                  Vessa::UIFileNode target;
                  target.fileInfo.id = 0;
                  target.fileInfo.type = FILE_TYPE_DIR;
                  target.fileInfo.name = L"Projects";
                  target.fileInfo.ownedBy = kSpace;
                  target.userContext = current().context;
                  return target;
              }()));
    ASSERT_TRUE(waitFor(
        [&] {
            pump();
            return childrenOn(0).count("open-me.txt") == 1;
        },
        60000));
    // The cache learns of the new file behind the page and the page reloads.
    ASSERT_TRUE(waitFor([&] {
        page()->reloadFolder(current(), 1);
        pump();
        return row(L"open-me.txt") != nullptr;
    }));
    Vessa::CTeamspaceFileElementUI* file = row(L"open-me.txt");
    fileRows()->SelectItem(fileRows()->GetItemIndex(file), false, false);
    // Two modals follow the double click: the question what to do with the file, answered with
    // open, and then the loading frame of the download. Both are queued beforehand.
    onModal(L"OpenFileDbClickDialog",
            [this](DuiLib::CWindowWnd&) { ASSERT_TRUE(click(L"OpenFile_Click_open")); });
    onModal(L"CommonLoadingFrame", [](DuiLib::CWindowWnd&) {});
    handle(L"listItem_itemdbclick", nullptr, L"itemdbclick");
    ASSERT_TRUE(waitFor(
        [&] {
            pump();
            return openerRecord().find("open-me.txt") != std::string::npos;
        },
        60000))
        << openerRecord();
    // The prefix shows that the opener was given the copy in the cache folder and not the file
    // that was uploaded from.
    EXPECT_NE(std::string::npos, openerRecord().find("zivraCache_")) << openerRecord();
    // The folder is the user's alone.
    for (const auto& entry : std::filesystem::directory_iterator(drivePath("temp"))) {
        // Other entries may share the temporary folder; rfind with position 0 matches only names
        // that begin with the prefix.
        if (entry.path().filename().string().rfind("zivraCache_", 0) != 0) continue;
        // The bits must equal owner_all (0700) and not merely include it. A folder with 0750 would
        // contain those bits too, but would let the group read the user's files.
        EXPECT_EQ(std::filesystem::perms::owner_all,
                  std::filesystem::status(entry.path()).permissions() & std::filesystem::perms::all);
    }
}

// Goes through the ways the page can fail to know a level and then through real comparisons. The
// result is true for restricted, and whatever cannot be read counts as restricted.
TEST_F(TeamSpaceCommands, TheSecurityComparisonReadsEveryMemberAndCountsTheUnknownAsAbove) {
    openProjects();
    // A file level the enterprise does not know: restricted, never compared by accident.
    EXPECT_TRUE(page()->isfileSecretorTeamSecret(987654));
    // A level of 0 means the file is not classified, so there is nothing to compare.
    EXPECT_FALSE(page()->isfileSecretorTeamSecret(0));
    // The member list cannot be read: restricted as well.
    Json::Value refusal(Json::objectValue);
    // Refuses up to ten reads of the member list, so that asking again would not get round the
    // failure.
    refusal["method"] = "POST";
    refusal["path"] = "/ufm/api/v2/teamspaces/*/memberships/items";
    refusal["status"] = 500;
    refusal["count"] = 10;
    ASSERT_TRUE(cloud().script(refusal));
    EXPECT_TRUE(page()->isfileSecretorTeamSecret(1));
    // The flag tells an unreadable level apart from a real one. The true on the line before
    // therefore comes from not knowing, and not from level 1 being above Alice's.
    EXPECT_FALSE(page()->memberLevelKnown);
    // The comparisons below need the real member list, and any refusals left over would make them
    // all come out restricted.
    ASSERT_TRUE(cloud().clearScripts());

    // Alice's own level against the file's: above hers is restricted, hers and below are not.
    const std::string members = "/ufm/api/v2/teamspaces/" + std::to_string(kSpace) + "/memberships";
    Json::Value list(Json::objectValue);
    list["offset"] = 0;
    list["limit"] = 100;
    Json::Value mine;
    const Json::Value listed = serverCall("POST", members + "/items", list);
    // The membership's own id is not the user's id, so Alice's entry is found through the member's
    // id, which the server sends as a string. The entry is kept whole for the changes below.
    for (const Json::Value& m : listed["memberships"])
        if (m["member"]["id"].asString() == std::to_string(kAlice)) mine = m;
    ASSERT_TRUE(mine.isObject()) << listed;
    // A file is above the member only if its level is strictly higher: member 2 against file 3 is
    // restricted, while 2 against 2 and 2 against 1 are not.
    const struct {
        int64_t userLevel, fileLevel;
        bool above;
    } levels[] = {{2, 3, true}, {2, 2, false}, {2, 1, false}, {3, 3, false}, {1, 3, true}};
    for (const auto& l : levels) {
        SCOPED_TRACE(std::to_string(l.userLevel) + " against " + std::to_string(l.fileLevel));
        // The two roles are sent back as they were read, so the level is the only thing the change
        // alters.
        Json::Value change(Json::objectValue);
        change["teamRole"] = mine["teamRole"];
        change["role"] = mine["role"];
        change["secretLevelId"] = static_cast<Json::Int64>(l.userLevel);
        int status = 0;
        serverCall("PUT", members + "/" + mine["id"].asString(), change, "alice", &status);
        ASSERT_EQ(200, status);
        EXPECT_EQ(l.above, page()->isfileSecretorTeamSecret(l.fileLevel));
        // Each round changes the level behind the page. A value remembered from the round before
        // would show here: the fourth round must read 3 where the third had 2.
        EXPECT_EQ(l.userLevel, page()->memberSecretLevelId) << "each comparison reads the level afresh";
    }

    // A team space of more than one page of members: alice's level is on the second page.
    Json::Value first(Json::objectValue);
    // The total is one more than a page of 100 holds, so the reader has to go on to a second page.
    // The other members all have level 3, so taking a wrong entry's level would show in the final
    // check.
    first["totalCount"] = 101;
    for (int i = 0; i < 100; ++i) {
        Json::Value other(Json::objectValue);
        other["id"] = 900000 + i;
        other["teamRole"] = "member";
        other["role"] = "viewer";
        other["secretLevelId"] = 3;
        other["member"]["id"] = std::to_string(800000 + i);
        other["member"]["type"] = "user";
        first["memberships"].append(other);
    }
    Json::Value second(Json::objectValue);
    second["totalCount"] = 101;
    // The loop left Alice at level 1 on the server, while the scripted page says 2. A level of 2
    // at the end can thus only have come from the second page.
    mine["secretLevelId"] = 2;
    second["memberships"].append(mine);
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    // The scripts are used up in the order they were added, each once, so the first request gets
    // the hundred others and the second gets Alice.
    for (const Json::Value* pageBody : {&first, &second}) {
        Json::Value script(Json::objectValue);
        script["method"] = "POST";
        script["path"] = members + "/items";
        script["status"] = 200;
        script["body"] = Json::writeString(writer, *pageBody);
        script["count"] = 1;
        ASSERT_TRUE(cloud().script(script));
    }
    cloud().clearJournal();
    // File level 2 against Alice's 2 is not restricted. A reader that stopped after the first page
    // would not find her and would answer true.
    EXPECT_FALSE(page()->isfileSecretorTeamSecret(2)) << "alice's own level, found on the second page";
    // Exactly two requests: the reader must go on after the first page and must stop once the 101
    // members are accounted for.
    EXPECT_EQ(2u, requests("POST", members + "/items").size());
    EXPECT_EQ(2, page()->memberSecretLevelId);
}

// A copy with a name clash, a move that goes nowhere and a real move, one after the other. The
// later steps use what the earlier ones left, so their order matters.
TEST_F(TeamSpaceCommands, CopyAndMoveGoThroughThePickerOfTheTeamSpaceWithTheClashQuestion) {
    const std::vector<int64_t> target = children(kSpace, 0, 1, "archive", 0);
    children(kSpace, target[0], 1, "memo", 1, ".txt");  // "memo0.txt" is there already
    children(kSpace, 0, 2, "memo", 1, ".txt");
    openProjects();
    selectRows({L"memo0.txt", L"memo1.txt"});
    cloud().clearJournal();
    // Scripts the picker before the menu opens it: which entry to open, which folder to choose in
    // it and which button to press. The button decides between copy and move, as both begin at
    // menu item 3.
    pickFolder(spacesTop(), L"archive0", L"copy");
    answerNotice(true);  // the clash question
    chooseMenuItem(3);
    ASSERT_EQ(1u, answeredNotices().size());
    EXPECT_EQ(msgText(L"msg_savefile_copymove_text_key"), answeredNotices().back());
    std::vector<Json::Value> sent = serverTasks();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ("copy", sent[0]["type"].asString());
    // Agreeing to the clash question becomes autoRename in the task, so the server keeps both
    // files.
    EXPECT_TRUE(sent[0]["autoRename"].asBool());
    // One memo0.txt was there and two files are copied in. Three children mean that the clashing
    // copy got another name; had it replaced the old file there would be two.
    EXPECT_TRUE(waitFor([&] { return childrenOn(target[0]).size() == 3; }, 30000));
    EXPECT_EQ(1u, childrenOn(0).count("memo1.txt")) << "a copy leaves the originals";

    // Moving into the folder they lie in is refused on the strip and sends nothing.
    selectRows({L"memo0.txt"});
    cloud().clearJournal();
    // The picked entry is the team space itself, whose root is the folder the file already lies
    // in.
    pickFolder(L"", spacesTop(), L"move", false);
    chooseMenuItem(3);
    EXPECT_EQ(msgText(L"msg_savefile_copymove_fail_key"), stripText());
    EXPECT_EQ(3, stripType());
    EXPECT_TRUE(serverTasks().empty());

    // A move into the folder takes the file out of the root, once the copy's task has ended.
    ASSERT_TRUE(waitFor(
        [&] {
            pump();
            return received(231).size() + received(232).size() >= 1;
        },
        60000));
    page()->refresh();
    pump();
    selectRows({L"memo1.txt"});
    pickFolder(spacesTop(), L"archive0", L"move");
    // The copy already put a memo1.txt into the folder, so the move meets a clash as well and
    // needs its own answer.
    answerNotice(true);
    chooseMenuItem(3);
    sent = serverTasks();
    // The journal was last cleared before the refused move, which sent nothing, so the one task
    // found here must be this move.
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ("move", sent[0]["type"].asString());
    EXPECT_TRUE(waitFor([&] { return childrenOn(0).count("memo1.txt") == 0; }, 30000));
    EXPECT_TRUE(unscriptedModals().empty());
}

// The picker shows the user's own folders here, and the task crosses from one owner to the other.
// Source and destination owner are therefore checked one by one: swapped, the server would look
// for the file in the wrong place.
TEST_F(TeamSpaceCommands, SavingToMyFilesCopiesIntoTheChosenFolderOfTheUser) {
    const int64_t mine = makeFolder(kAlice, 0, "FromTeams");
    children(kSpace, 0, 1, "minutes", 1, ".txt");
    openProjects();
    selectRows({L"minutes0.txt"});
    cloud().clearJournal();
    pickFolder(L"", L"FromTeams", L"ok");
    chooseMenuItem(6);
    const std::vector<Json::Value> sent = serverTasks();
    ASSERT_EQ(1u, sent.size());
    // The server's task copies from the team space into alice's own folder.
    EXPECT_EQ("copy", sent[0]["type"].asString()) << sent[0];
    EXPECT_EQ(kSpace, sent[0]["srcOwnerId"].asInt64()) << sent[0];
    EXPECT_EQ(kAlice, sent[0]["destOwnerId"].asInt64()) << sent[0];
    EXPECT_EQ(mine, sent[0]["destFolderId"].asInt64()) << sent[0];
    // Asks the server for the user's folder directly, since the page open in the client shows the
    // team space and would not show the arrival.
    EXPECT_TRUE(waitFor(
        [&] {
            Json::Value list(Json::objectValue);
            list["limit"] = 100;
            list["offset"] = 0;
            const Json::Value reply = serverCall(
                "POST",
                "/ufm/api/v2/folders/" + std::to_string(kAlice) + "/" + std::to_string(mine) + "/items",
                list);
            return reply["files"].size() == 1;
        },
        30000));
    EXPECT_TRUE(unscriptedModals().empty());
}

// While a dialog is open the page must be marked busy, and the mark must go when the dialog does.
// The four cases share one handler that notes the flag and closes the window.
TEST_F(TeamSpaceCommands, ShareLinksVersionsAndTheSecurityLevelOpenTheirDialogsWithThePageBusy) {
    children(kSpace, 0, 2, "pub", 1, ".pdf");
    openProjects();
    bool busyDuringDialog = false;
    auto seeBusy = [this, &busyDuringDialog](DuiLib::CWindowWnd& window) {
        busyDuringDialog = page()->busy;
        // The close is posted and not sent. It is handled by the dialog's own message loop after
        // this handler has returned, so the window is not destroyed while the handler still uses
        // it.
        PostMessageW(window.GetHWND(), WM_CLOSE, 0, 0);
    };
    struct Case {
        const char* what;
        std::vector<std::wstring> rows;
        int item;
        // In the order in which they open. A window of the list that failed to open would leave
        // its handler behind, while one that is missing from the list would show as an unscripted
        // modal.
        std::vector<const wchar_t*> windows;
    };
    // A file without links opens the link list and, over it, the new link's dialog.
    const std::vector<Case> cases = {
        {"one item's share link", {L"pub0.pdf"}, 1, {L"CreateLinkDialogClass", L"ShareLinkDialog"}},
        {"share links of several",
         {L"pub0.pdf", L"pub1.pdf"},
         14,
         {L"CreateLinkDialogClass", L"ShareLinkDialog"}},
        {"versions", {L"pub0.pdf"}, 7, {L"FileVersionDialog"}},
        {"security level", {L"pub1.pdf"}, 13, {L"FileSecurityDialog"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The reload after the dialog before may still be on its way: the rows are selected again
        // until the selection holds them.
        ASSERT_TRUE(waitFor([&] {
            selectRows(c.rows);
            return page()->selection.size() == c.rows.size();
        }));
        // Reset after the wait and before the command, so that a true from the case before cannot
        // count for this one.
        busyDuringDialog = false;
        // The mouse is not used, so the row under it is set by hand to the first one of the case.
        fileRows()->setCurEnter(fileRows()->GetItemIndex(row(c.rows.front())));
        for (const wchar_t* window : c.windows) onModal(window, seeBusy);
        chooseMenuItem(c.item);
        EXPECT_TRUE(busyDuringDialog);
        EXPECT_FALSE(page()->busy);
    }
    EXPECT_TRUE(unscriptedModals().empty());
}

// The versions of a row's own button reload the folder after the dialog; those of the tool bar
// do not. Both run with the page busy.
TEST_F(TeamSpaceCommands, TheVersionButtonsOfTheRowAndTheToolBarOpenTheDialogBusy) {
    children(kSpace, 0, 1, "draft", 1, ".docx");
    openProjects();
    const struct {
        const char* what;
        bool fromRow;
        bool reloads;
    } cases[] = {{"the row's button", true, true}, {"the tool bar", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(waitFor([&] {
            selectRows({L"draft0.docx"});
            return page()->selection.size() == 1u;
        }));
        Vessa::CTeamspaceFileElementUI* r = row(L"draft0.docx");
        // A marker for telling a reload. Rows built anew do not carry this text, so finding it
        // afterwards means that the row was left alone.
        r->SetUserData(L"shown before");
        bool opened = false, busyDuringDialog = false;
        onModal(L"FileVersionDialog", [&](DuiLib::CWindowWnd& window) {
            opened = true;
            busyDuringDialog = page()->busy;
            PostMessageW(window.GetHWND(), WM_CLOSE, 0, 0);
        });
        DuiLib::TNotifyUI msg;
        msg.pSender =
            c.fromRow ? r->FindSubControl(L"teamSpace_List_version") : ctl(L"teamSpace_versionview");
        ASSERT_NE(msg.pSender, nullptr);
        msg.sType = L"click";
        // The two handlers are called directly, each with the button it belongs to as the sender.
        if (c.fromRow) {
            page()->showRowVersions(msg);
        } else {
            page()->showVersions(msg);
        }
        pump();
        EXPECT_TRUE(opened);
        EXPECT_TRUE(busyDuringDialog);
        EXPECT_FALSE(page()->busy);
        // The row is looked up again and "r" is no longer used: after a reload the old row may
        // have been deleted.
        ASSERT_NE(row(L"draft0.docx"), nullptr);
        EXPECT_EQ(c.reloads, std::wstring(row(L"draft0.docx")->GetUserData().GetData()) != L"shown before");
    }
    EXPECT_TRUE(unscriptedModals().empty());
}

// Covers the rename of a file that a colleague has locked. The notice's OK means giving up, as it
// does for uploads of a locked name.
TEST_F(TeamSpaceCommands, RenamingFromTheMenuOfALockedFileAsksFirst) {
    const std::vector<int64_t> files = children(kSpace, 0, 1, "held", 1, ".txt");
    openProjects();
    int status = 0;
    lockAsBob(files[0], "held0.txt", &status);
    selectRows({L"held0.txt"});
    // Only its side effect is wanted: opening the menu makes the page fetch the lock state that
    // the rename then goes by.
    menuOf(L"teamSpace_FilelistView");
    ASSERT_EQ(1, page()->lockState);
    // OK on the notice gives the rename up: the name edit stays closed.
    answerNotice(true);
    chooseMenuItem(5);
    ASSERT_EQ(1u, answeredNotices().size());
    EXPECT_EQ(msgText(L"msg_lockedfile_notice"), answeredNotices().back());
    DuiLib::CControlUI* edit = row(L"held0.txt")->FindSubControl(L"teamSpace_List_listName");
    ASSERT_NE(edit, nullptr);
    // Starting a rename would put the focus into the name edit, so an edit without focus shows
    // that none was started.
    EXPECT_FALSE(edit->IsFocused());
}

// With the security levels on, folders the server says forbid an operation stop the menu's
// delete and copy or move before anything is asked or sent, and are counted for batch links.
TEST_F(TeamSpaceCommands, FoldersTheServerForbidsStopDeleteAndCopyMoveAndAreCountedForLinks) {
    children(kSpace, 0, 2, "vault", 0);
    openProjects();
    Vessa::setUserConfigValue(L"SETTINGS", L"SecretOnOff", 1);
    const std::string check =
        "/ufm/api/v2/folders/" + std::to_string(kSpace) + "/checkNodeListOperationPermission/";
    // Makes the server answer the next permission check with the number of folders it forbids. The
    // path ends in a wildcard, so one script serves whichever operation is asked about; each
    // refusal then checks the operation's name in the journal.
    auto forbidOnce = [&](int count) {
        Json::Value script(Json::objectValue);
        script["method"] = "POST";
        script["path"] = check + "*";
        script["status"] = 200;
        script["body"] = R"({"count":)" + std::to_string(count) + "}";
        script["count"] = 1;
        ASSERT_TRUE(cloud().script(script));
    };
    // The operation is the last part of the checked path. A copy or move is asked about as "move",
    // because the check comes before the picker in which the user would choose between the two.
    const struct {
        const char* what;
        int item;
        const char* operation;
        const wchar_t* strip;
    } refusals[] = {
        {"delete", 4, "deleteFolder", L"msg_delete_fail"},
        {"copy or move", 3, "move", L"msg_copymove_fail"},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.what);
        selectRows({L"vault0", L"vault1"});
        cloud().clearJournal();
        forbidOnce(1);
        chooseMenuItem(r.item);
        EXPECT_EQ(msgText(r.strip), stripText());
        EXPECT_EQ(4, stripType());
        // One request covers both selected folders here, unlike the batch links below, where each
        // folder is asked about by itself.
        ASSERT_EQ(1u, requests("POST", check).size());
        EXPECT_NE(std::string::npos, requests("POST", check)[0]["path"].asString().find(r.operation));
        // The number of forbidden folders is passed on through the settings. The default of -1
        // tells a value that was never written from a real count of 0.
        EXPECT_EQ(1, Vessa::getUserConfigValue<int>(L"SETTINGS", L"NoPermNumber", -1));
        EXPECT_TRUE(serverTasks().empty());
        EXPECT_TRUE(answeredNotices().empty()) << "nothing is asked";
        hideStrip();
    }

    // Batch links: each folder asked on its own; one forbids, the other's failed answer is no count.
    selectRows({L"vault0", L"vault1"});
    // Two scripted answers wait in order: the first folder gets a count of 1, the second a 500.
    // Added up, that is 1 and not 2, since a failed answer adds nothing.
    cloud().clearJournal();
    forbidOnce(1);
    Json::Value failing(Json::objectValue);
    failing["method"] = "POST";
    failing["path"] = check + "*";
    failing["status"] = 500;
    failing["count"] = 1;
    ASSERT_TRUE(cloud().script(failing));
    int countWhenOpen = -1;
    // The count is read while the link dialog is open, as that is the moment at which the dialog
    // needs it.
    auto seeCount = [&](DuiLib::CWindowWnd& window) {
        countWhenOpen = Vessa::getUserConfigValue<int>(L"SETTINGS", L"NoPermNumber", -1);
        PostMessageW(window.GetHWND(), WM_CLOSE, 0, 0);
    };
    onModal(L"CreateLinkDialogClass", seeCount);
    onModal(L"ShareLinkDialog",
            [](DuiLib::CWindowWnd& window) { PostMessageW(window.GetHWND(), WM_CLOSE, 0, 0); });
    chooseMenuItem(14);
    EXPECT_EQ(2u, requests("POST", check + std::string("publishLink")).size());
    EXPECT_EQ(1, countWhenOpen);
    EXPECT_TRUE(unscriptedModals().empty());
}

// The row's share-link button as the mouse enters and leaves it: offered by the right, kept on
// leaving only for an item that already has a link.
TEST_F(TeamSpaceCommands, TheRowsLinkButtonFollowsTheRightAndStaysOnlyForAnExistingLink) {
    children(kSpace, 0, 1, "linked", 1, ".pdf");
    openProjects();
    Vessa::CTeamspaceFileElementUI* r = row(L"linked0.pdf");
    ASSERT_NE(r, nullptr);
    // The button sits inside the operation area and can be seen only if both are visible, so the
    // checks below always combine the two.
    DuiLib::CControlUI* area = r->FindSubControl(L"teamSpace_List_listOperation");
    DuiLib::CControlUI* link = r->FindSubControl(L"teamSpace_List_isShareLink");
    ASSERT_NE(area, nullptr);
    ASSERT_NE(link, nullptr);
    // The right 0x40 and a healthy status decide on entering; on leaving the item must have a link
    // as well. A link alone is not enough, as the last two cases show.
    const struct {
        const char* what;
        int mask;
        bool hasLink;
        int status;
        bool onEnter, onLeave;
    } cases[] = {
        {"may link, no link yet", kAll, false, 0, true, false},
        {"may link, has a link", kAll, true, 0, true, true},
        {"may not link, has a link", kAll & ~0x40, true, 0, false, false},
        {"infected, has a link", kAll, true, 5, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The record is changed in place through the reference, so the hover handler sees the
        // case's rights without a new listing.
        FILE_DIR_INFO& info = r->getFileNode().fileInfo;
        info.permission = c.mask;
        info.flags = c.hasLink ? FILE_DIR_INFO::FLAG_SHARELINK : 0;
        info.status = c.status;
        // The row is left unselected, so that only the hover can be the reason for showing the
        // button.
        fileRows()->UnSelectAllItems();
        DuiLib::TNotifyUI msg;
        msg.pSender = r;
        msg.sType = L"mouseenter";
        page()->onRowHover(msg);
        // Entering also records the row as the list's current one, and leaving puts that back to
        // -1. The drag test above relies on the same index.
        EXPECT_EQ(fileRows()->GetItemIndex(r), fileRows()->GetCurEnter());
        EXPECT_EQ(c.onEnter, link->IsVisible() && area->IsVisible());
        EXPECT_EQ(c.onEnter, link->IsEnabled() && link->IsVisible());
        msg.sType = L"mouseleave";
        page()->onRowHover(msg);
        EXPECT_EQ(-1, fileRows()->GetCurEnter());
        EXPECT_EQ(c.onLeave, link->IsVisible() && area->IsVisible());
    }
}

// ---- the team-space folder picker ----

TEST_F(TeamSpaceCommands, ThePickerOfOneTeamSpaceListsItsFoldersAndNeverOffersOk) {
    children(kSpace, 0, 2, "sub", 0);
    children(kSpace, 0, 1, "file", 1, ".txt");
    openProjects();
    // The last argument chooses the kind of picker: 1 lists the one team space of the given
    // context, 0 lists all of the user's.
    Vessa::TeamspaceCommonFileDialogNotify one(current().context, 2057, 1);
    Vessa::CommonFileDialogItemList tops;
    // A null parent asks for the top entries. Passing one of those back, as further down, lists
    // what lies in it.
    ASSERT_EQ(0, one.listRootItems(nullptr, tops));
    ASSERT_EQ(1u, tops.size());
    EXPECT_EQ(commonText(L"common_file_dialog_default_teamspace_name") + L"(Projects)", tops.front()->name);
    EXPECT_EQ(1, tops.front()->data->level);
    EXPECT_EQ(0, tops.front()->data->id);
    Vessa::CommonFileDialogItemList below;
    ASSERT_EQ(0, one.listRootItems(tops.front(), below));
    std::set<std::wstring> names;
    for (const auto& item : below) {
        names.insert(item->name);
        EXPECT_TRUE(one.isLevelTwo(item));
        // OK is refused for each entry, files and folders alike, while copying is allowed into
        // folders only; the picker's own buttons are copy and move.
        EXPECT_FALSE(one.isItemEnabled(item, Vessa::OPERATION_OK));
        EXPECT_EQ(item->isFile == 0, one.isItemEnabled(item, Vessa::OPERATION_COPY))
            << zplat::wideToUtf8(item->name);
    }
    EXPECT_EQ(1u, names.count(L"sub0"));
    EXPECT_EQ(1u, names.count(L"sub1"));

    // All team spaces: the top entry holds them, each with the team-space icon.
    Vessa::TeamspaceCommonFileDialogNotify all(userContext(), 2057, 0);
    Vessa::CommonFileDialogItemList root;
    ASSERT_EQ(0, all.listRootItems(nullptr, root));
    ASSERT_EQ(1u, root.size());
    // The entry that holds all the team spaces is only a heading: it belongs to no space, so
    // nothing can be copied into it.
    EXPECT_FALSE(all.isBelowRoot(root.front()));
    EXPECT_FALSE(all.isItemEnabled(root.front(), Vessa::OPERATION_COPY));
    Vessa::CommonFileDialogItemList spaces;
    ASSERT_EQ(0, all.listRootItems(root.front(), spaces));
    ASSERT_EQ(1u, spaces.size());
    EXPECT_EQ(L"Projects", spaces.front()->name);
    EXPECT_EQ(L"\\Projects", spaces.front()->path);
    EXPECT_NE(std::wstring::npos, all.getItemIcon(spaces.front()).find(L"ic_pop_transto_teamspace.png"));
    // An entry made from nothing carries no data to list from and must give -5. The list "below"
    // is not empty at this point, so it is the blank entry that is passed and not the null that
    // would ask for the top again.
    EXPECT_EQ(-5, all.listRootItems(
                      below.empty() ? nullptr : std::make_shared<Vessa::st_CommonFileDialogItem>(), spaces));

    // A cancelled picker leaves the last result as it was.
    Vessa::onPickerResult({spaces.front()});
    ASSERT_EQ(1u, Vessa::lastPickerResult().size());
    // Compares the pointers, so the result must hand back the very entry that was chosen and not
    // an equal copy.
    EXPECT_EQ(spaces.front(), Vessa::lastPickerResult().front());
}

// The file pages' pickers list as the team-space picker does and keep their own rule of targets.
TEST_F(TeamSpaceCommands, TheFilePagesPickersListTeamSpacesAsItDoesAndKeepTheirOwnTargets) {
    const int64_t inbox = makeFolder(kSpace, 0, "Inbox");
    children(kSpace, 0, 1, "loose", 1, ".txt");
    openProjects();

    // Restoring a team space's trash into a folder: that team space alone, its root a target too.
    Vessa::SaveToTeamspaceDialogNotify restore(current().context, 2057, 1);
    Vessa::CommonFileDialogItemList tops;
    ASSERT_EQ(0, restore.listRootItems(nullptr, tops));
    ASSERT_EQ(1u, tops.size());
    EXPECT_EQ(spacesTop(), tops.front()->name) << "never the user's own files";
    EXPECT_NE(std::wstring::npos, restore.getItemIcon(tops.front()).find(L"ic_pop_transto_teamspace.png"));
    EXPECT_TRUE(restore.isItemEnabled(tops.front(), Vessa::OPERATION_OK));
    Vessa::CommonFileDialogItemList below;
    ASSERT_EQ(0, restore.listRootItems(tops.front(), below));
    // Indexed by name because the order of the list is not part of the test. Each name is asserted
    // to be present before it is used, as operator[] would otherwise add a null pointer that the
    // next line follows.
    std::map<std::wstring, Vessa::CommonFileDialogItemPtr> byName;
    for (const auto& item : below) byName[item->name] = item;
    ASSERT_EQ(1u, byName.count(L"Inbox"));
    EXPECT_EQ(inbox, byName[L"Inbox"]->data->id);
    EXPECT_EQ(current().context, byName[L"Inbox"]->data->userContext) << "it acts on the team space";
    EXPECT_TRUE(restore.isItemEnabled(byName[L"Inbox"], Vessa::OPERATION_OK));
    EXPECT_FALSE(restore.isItemEnabled(byName[L"Inbox"], Vessa::OPERATION_MOVE));
    ASSERT_EQ(1u, byName.count(L"loose0.txt"));
    EXPECT_FALSE(restore.isItemEnabled(byName[L"loose0.txt"], Vessa::OPERATION_OK)) << "a file is no target";

    // Saving from My Files: the team spaces are the roots, never targets; folders by the rights.
    Vessa::TransToTeamspaceDialogNotify save(userContext(), 2057, 0);
    Vessa::CommonFileDialogItemList roots;
    ASSERT_EQ(0, save.listRootItems(nullptr, roots));
    ASSERT_EQ(1u, roots.size());
    EXPECT_EQ(L"Projects", roots.front()->name);
    EXPECT_EQ(kSpace, roots.front()->data->userContext->id.id);
    EXPECT_NE(std::wstring::npos, save.getItemIcon(roots.front()).find(L"ic_pop_transto_teamspace.png"));
    EXPECT_FALSE(save.isItemEnabled(roots.front(), Vessa::OPERATION_OK));
    Vessa::CommonFileDialogItemList folders;
    ASSERT_EQ(0, save.listRootItems(roots.front(), folders));
    Vessa::CommonFileDialogItemPtr target;
    for (const auto& item : folders)
        if (item->name == L"Inbox") target = item;
    // The loop leaves the pointer empty if no folder has the name, and the checks below would
    // follow it.
    ASSERT_TRUE(target);
    // The bit 0x8 is the right to upload, and it is what makes a folder a target for saving.
    EXPECT_NE(0, save.permissionOf(target) & 0x8) << "the owner may upload there";
    EXPECT_TRUE(save.isItemEnabled(target, Vessa::OPERATION_OK));
    EXPECT_FALSE(save.isItemEnabled(target, Vessa::OPERATION_COPY));

    // A list of team spaces the server refuses: the save picker says so, the general one shows none.
    Json::Value refuse(Json::objectValue);
    refuse["method"] = "POST";
    refuse["path"] = "/ufm/api/v2/teamspaces/items";
    refuse["status"] = 500;
    refuse["body"] = R"({"code":"InternalError"})";
    // Two refusals, one for each picker that asks for the list.
    refuse["count"] = 2;
    ASSERT_TRUE(cloud().script(refuse));
    Vessa::CommonFileDialogItemList none;
    EXPECT_EQ(Vessa::DIALOG_RESULT_LIST_FAILED, save.listRootItems(nullptr, none));
    EXPECT_TRUE(none.empty());
    Vessa::TeamspaceCommonFileDialogNotify all(userContext(), 2057, 0);
    Vessa::CommonFileDialogItemList top;
    // The general picker's top entry is made without asking the server, so it appears even now.
    // The refusal is met one step later, when the entry is opened, and gives an empty list with
    // the result 0.
    ASSERT_EQ(0, all.listRootItems(nullptr, top));
    ASSERT_EQ(1u, top.size());
    EXPECT_EQ(0, all.listRootItems(top.front(), none));
    EXPECT_TRUE(none.empty());
}

}  // namespace
