// The My Files operations in the real main window signed in to the test cloud: a new folder and
// renames committed in place, delete by key, copy and move through the folder picker with name
// conflicts, items of a search moved from their own folders, server tasks that overlap, sync on
// several items, infected files, and saving into a team space under the server's rights.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <list>
#include <map>
#include <set>

#include "common/foundation/ResultCodes.h"
#include "zivra/controls/InputControls.h"
#include "zivra/controls/NoticeFrame.h"
#include "zivra/pages/myfiles/tests/MyFileOperationsFixture.h"
#include "zivra/pages/teamspaces/TransToTeamspaceDialogNotify.h"
#include "zivra/ui_kit/CommonFileDialog.h"
#include "zivra/ui_kit/ErrorConfMgr.h"
#include "zivra/ui_kit/UserConfig.h"

namespace {

using myfilestest::kAlice;
using myfilestest::MyFileOperationsTest;

// ---- a new folder and renames ----

TEST_F(MyFileOperationsTest, TheNameCommittedForANewFolderDecidesTheRequestAndTheStrip) {
    seedOne(0, "taken", 0);  // "taken0"
    openPage();
    // The two flags separate who refuses a name: neither set means the client stopped it, sent
    // without created means the server turned it down.
    struct Case {
        std::wstring name;
        bool sent;
        bool created;
        const wchar_t* key;
    };
    // The cases share one folder and run in order, so "x." is still there while the later names
    // are tried. "TAKEN0" differs from the seeded folder in case alone and still clashes.
    const Case cases[] = {
        {L".x", false, false, L"msg_createdir_failed_point_home"},
        {L"x.", true, true, L"msg_createdir_successful"},
        // The data layer refuses an empty name before it reaches the server.
        {L"", false, false, L"msg_createdir_failed_empty"},
        {L"  ok\r", true, true, L"msg_createdir_successful"},
        {L"TAKEN0", true, false, L"msg_createdir_failed_ex"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(zplat::wideToUtf8(c.name));
        // The journal and the strip are emptied so that the request count and the message read
        // below belong to this name and not to the round before.
        cloud().clearJournal();
        hideStrip();
        // Both baselines are taken anew each round, because folders made in earlier rounds stay in
        // the list and on the server.
        const std::set<std::string> before = namesIn(0);
        const size_t rowsBefore = rowsOf(list()).size();
        ASSERT_TRUE(notify(L"myFile_create", L"click"));
        std::vector<Vessa::CMyFileElementUI*> rows = rowsOf(list());
        ASSERT_EQ(rowsBefore + 1, rows.size());
        // The click puts a local row at the top with the id -1 and the default name. It stands for
        // no folder on the server until its edit loses the focus.
        Vessa::CMyFileElementUI* placeholder = rows.front();
        EXPECT_EQ(-1, placeholder->getFileNode().fileInfo.id);
        EXPECT_EQ(commonText(L"comment_createnewdir"), placeholder->getFileNode().fileInfo.name);
        EXPECT_EQ(before, namesIn(0)) << "nothing is made before the name is committed";
        commitName(placeholder, c.name);
        EXPECT_EQ(c.sent ? 1u : 0u, folderCreations());
        std::set<std::string> expected = before;
        // Blanks and the carriage return around a name are dropped before it is stored, so "
        // ok\r" becomes "ok", while the dot at the end of "x." is kept.
        const std::string made = c.name == L"  ok\r" ? "ok" : zplat::wideToUtf8(c.name);
        if (c.created) expected.insert(made);
        EXPECT_EQ(expected, namesIn(0));
        rows = rowsOf(list());
        EXPECT_EQ(c.created ? rowsBefore + 1 : rowsBefore, rows.size()) << "a failed placeholder leaves";
        EXPECT_EQ(c.created ? 0 : 4, stripType());
        // The clash message has a %s that takes the description of the result code; the other
        // messages are compared as they stand.
        if (std::wstring(c.key) == L"msg_createdir_failed_ex") {
            EXPECT_EQ(formatted(c.key, errorText(resultcode::kNameExists)), stripText());
        } else {
            EXPECT_EQ(msgText(c.key), stripText());
        }
        if (c.created) {
            EXPECT_EQ(namesIn(0).size(), expected.size());
            // The placeholder becomes the real row in place, still first in the list. A name
            // missing from the map would read as 0 and not as a new folder's id.
            EXPECT_EQ(children(0)[made], rows.front()->getFileNode().fileInfo.id)
                << "the row takes the new id";
        }
    }
}

TEST_F(MyFileOperationsTest, TheNameCommittedForARenameDecidesTheRequestAndTheStrip) {
    const int64_t file = seed(0, 1, "report", 1, ".txt").front();  // "report0.txt"
    seed(0, 1, "taken", 1, ".txt");
    const int64_t infected = seed(0, 1, "bad", 1, ".exe", "", 5).front();
    openPage();
    // A strip of -1 means that no message appears after hideStrip, and such a case has no key to
    // compare.
    struct Case {
        int64_t id;
        std::wstring name;
        bool sent;
        std::string nameAfter;
        int strip;
        const wchar_t* key;
    };
    // The successful rename has to stay last, since the cases before it expect the file to be
    // report0.txt still. An unchanged name and the infected file end silently, with neither a
    // request nor a message.
    const Case cases[] = {
        {file, L"report0.txt", false, "report0.txt", -1, nullptr},
        {infected, L"good.exe", false, "bad0.exe", -1, nullptr},
        {file, L".x", false, "report0.txt", 4, L"msg_rename_failed_point_home"},
        // The data layer refuses an empty name before it reaches the server.
        {file, L"", false, "report0.txt", 4, L"msg_rename_failed_empty"},
        {file, L"Taken0.TXT", true, "report0.txt", 4, L"msg_rename_failed_ex"},
        {file, L"ok.txt", true, "ok.txt", 0, L"msg_rename_successful"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(zplat::wideToUtf8(c.name));
        cloud().clearJournal();
        hideStrip();
        // Copied out before the edit, because the row's own text is overwritten by commitName and
        // the row itself may be made again.
        const std::wstring old = rowOf(list(), c.id)->getFileNode().fileInfo.name;
        // renameItem works on the selection, which a reload in the background would drop, so the
        // selection must have settled first.
        selectSettled({c.id});
        page()->renameItem();
        pump();
        // The row is looked up by id each time and not kept from before, as a reload replaces the
        // row objects and would leave an old pointer dangling.
        commitName(rowOf(list(), c.id), c.name);
        const size_t sent = requests("PUT", "/files/1001/" + std::to_string(c.id)).size();
        EXPECT_EQ(c.sent ? 1u : 0u, sent);
        EXPECT_EQ(1u, namesIn(0).count(c.nameAfter));
        EXPECT_EQ(c.strip, stripType());
        Vessa::CMyFileElementUI* row = rowOf(list(), c.id);
        ASSERT_NE(row, nullptr);
        // After a refused rename the edit still holds the typed text unless the page puts the old
        // name back, so the edit is checked and not just the node.
        if (c.strip == 4) {
            EXPECT_EQ(old, editText(row)) << "the old name comes back";
        }
        if (c.strip == 0) {
            EXPECT_EQ(L"ok.txt", row->getFileNode().fileInfo.name);
        }
        if (c.key == nullptr) continue;
        if (std::wstring(c.key) == L"msg_rename_failed_ex") {
            EXPECT_EQ(formatted(c.key, errorText(resultcode::kNameExists)), stripText());
        } else {
            EXPECT_EQ(msgText(c.key), stripText());
        }
    }
}

TEST_F(MyFileOperationsTest, ARenameOfAFileOpenInTheOnlineEditorKeepsTheTypedName) {
    const int64_t file = seed(0, 1, "draft", 1, ".docx").front();
    openPage();
    // Makes the test cloud answer the next PUT on this file with 423 Locked, once, in place of
    // carrying out the rename.
    Json::Value script(Json::objectValue);
    script["method"] = "PUT";
    script["path"] = "*/files/1001/" + std::to_string(file);
    script["count"] = 1;
    script["status"] = 423;
    script["body"] = R"({"code":"FileLocked","message":"the file is being edited"})";
    Json::StreamWriterBuilder writer;
    ASSERT_EQ(200, cloud().request("POST", "/__control/script", Json::writeString(writer, script)).status);
    selectSettled({file});
    page()->renameItem();
    commitName(rowOf(list(), file), L"final.docx");
    EXPECT_EQ(4, stripType());
    // The lock has a message of its own, apart from the clash and the refused names of the test
    // above. The node and the server both keep draft0.docx.
    EXPECT_EQ(msgText(L"msg_file_editing"), stripText());
    EXPECT_EQ(L"draft0.docx", rowOf(list(), file)->getFileNode().fileInfo.name);
    EXPECT_EQ(1u, namesIn(0).count("draft0.docx"));
}

// ---- delete ----

TEST_F(MyFileOperationsTest, TheDeleteKeyLeavesBackupFoldersAndSendsOneTaskOfTheRest) {
    // The disk folder is selected together with two plain files, all in the same computer folder;
    // the delete key is expected to pass over the disk and take the files.
    const int64_t computer = seedOne(0, "pc", 0, "computer");
    const int64_t disk = seedOne(computer, "disk", 0, "disk");
    const std::vector<int64_t> files = seed(computer, 2, "f", 1, ".txt");
    openPage();
    enter(computer);
    // Declining comes first, because the accepted round removes the files that both rounds select.
    for (bool accept : {false, true}) {
        SCOPED_TRACE(accept);
        cloud().clearJournal();
        selectSettled({disk, files[0], files[1]});
        const size_t ends = taskEnds();
        // The answer is registered before the key's notification, since the question is asked and
        // answered while that notification is handled.
        answerNotice(accept);
        ASSERT_TRUE(notify(L"myFile_listView", L"itemdelete"));
        EXPECT_EQ(msgText(L"msg_delConfirm_notice"), answeredNotices().back());
        const std::vector<Json::Value> sent = serverTasks();
        if (!accept) {
            EXPECT_TRUE(sent.empty());
            // No task was started, so there is no end to wait for, and the files remain for the
            // next round.
            continue;
        }
        ASSERT_EQ(1u, sent.size());
        EXPECT_EQ("delete", sent[0]["type"].asString());
        EXPECT_EQ((std::set<int64_t>{files[0], files[1]}), idsOfTask(sent[0]));
        waitForTaskEnds(ends, 1);
        EXPECT_EQ((std::set<std::string>{"disk0"}), namesIn(computer));
        // The reload follows the task's end at its own pace, so the list is polled while messages
        // are pumped, until the disk is the one row left.
        EXPECT_TRUE(waitFor([&] {
            pump();
            return idsOf(list()) == std::vector<int64_t>{disk};
        })) << "the page reloads through the task's end";
    }
}

// ---- copy and move ----

TEST_F(MyFileOperationsTest, CopyingThreeItemsOfWhichOneClashesCopiesTwoWhenDeclined) {
    const int64_t target = seedOne(0, "Target", 0);
    // Makes "B0.TXT", which clashes with "b0.txt" although the two differ in case.
    seed(target, 1, "B", 1, ".TXT");
    const int64_t home = seedOne(0, "Home", 0);
    const std::vector<int64_t> items = {seed(home, 1, "a", 1, ".txt").front(),
                                        seed(home, 1, "b", 1, ".txt").front(),
                                        seed(home, 1, "c", 1, ".txt").front()};
    openPage();
    enter(home);
    selectSettled(items);
    const size_t ends = taskEnds();
    cloud().clearJournal();
    // Any value other than 0 and -1 would do: the check below then tells a written 0 from an
    // untouched 7 and from a missing setting, which reads as -1.
    Vessa::setUserConfigValue(L"SETTINGS", L"NoPermNumber", 7);
    pickFolder(copyMoveClass(), L"", L"Target0", L"copy");
    // Declining the question leaves out the clashing item and does not cancel the copy: of a, b
    // and c, the first and the last still go.
    answerNotice(false);
    page()->copyMoveClick(true);
    EXPECT_EQ(0, Vessa::getUserConfigValue<int>(L"SETTINGS", L"NoPermNumber", -1));
    ASSERT_FALSE(answeredNotices().empty()) << "the clash is asked about";
    EXPECT_EQ(msgText(L"msg_savefile_copymove_text_key"), answeredNotices().back());
    const std::vector<Json::Value> sent = serverTasks();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ("copy", sent[0]["type"].asString());
    waitForTaskEnds(ends, 1);
    EXPECT_EQ((std::set<int64_t>{items[0], items[2]}), idsOfTask(sent[0]));
    // The name in capitals shows that the target's own file stayed, neither replaced by b0.txt nor
    // joined by a renamed copy.
    EXPECT_EQ((std::set<std::string>{"B0.TXT", "a0.txt", "c0.txt"}), namesIn(target));
    EXPECT_TRUE(page()->transferIds.empty());
}

TEST_F(MyFileOperationsTest, MovingAnItemIntoItsOwnFolderWarnsAndStartsNoTask) {
    const int64_t home = seedOne(0, "Home", 0);
    const int64_t item = seedOne(home, "x.txt", 1);
    openPage();
    enter(home);
    selectSettled({item});
    cloud().clearJournal();
    // The folder picked is the one the item already lies in, so the move would change nothing.
    pickFolder(copyMoveClass(), L"", L"Home0", L"move");
    page()->copyMoveClick(false);
    // The strip is 3 here and not the 4 of a failed request: the move is turned away on the client
    // before a task is made.
    EXPECT_EQ(3, stripType());
    EXPECT_EQ(msgText(L"msg_savefile_copymove_fail_key"), stripText());
    EXPECT_TRUE(serverTasks().empty());
}

TEST_F(MyFileOperationsTest, ItemsOfASearchMoveFromTheirOwnFoldersOneTaskPerFolder) {
    const int64_t target = seedOne(0, "Target", 0);
    const int64_t one = seedOne(0, "One", 0), two = seedOne(0, "Two", 0), three = seedOne(0, "Three", 0);
    // Four hits spread over three folders, two of them in the first, so the move has to be split
    // into tasks of two, one and one items.
    const std::vector<int64_t> items = {
        seed(one, 1, "hitA", 1, ".txt").front(), seed(one, 1, "hitB", 1, ".txt").front(),
        seed(two, 1, "hitC", 1, ".txt").front(), seed(three, 1, "hitD", 1, ".txt").front()};
    openPage();
    auto* box = dynamic_cast<Vessa::CSearchTxtUI*>(ctl(L"myFile_searchtxt"));
    ASSERT_NE(box, nullptr);
    box->setSearchText(L"hit");
    ASSERT_TRUE(notify(L"myFile_search", L"click"));
    pump();
    // The items are picked from the list of search results, not from the folder's list, which does
    // not show them.
    select(items, found());
    ASSERT_EQ(4u, page()->selection.size());
    const size_t ends = taskEnds();
    cloud().clearJournal();
    pickFolder(copyMoveClass(), L"", L"Target0", L"move");
    // The tasks after the first wait under the busy window for the one before them to end.
    onModal(L"CommonLoadingFrame", [](DuiLib::CWindowWnd&) {});
    page()->copyMoveClick(false);
    const std::vector<Json::Value> sent = serverTasks();
    ASSERT_EQ(3u, sent.size());
    // A set, so the order of the tasks does not matter and equal sizes fall together: 2, 1 and 1
    // give {1, 2}.
    std::set<size_t> sizes;
    for (const Json::Value& task : sent) {
        EXPECT_EQ("move", task["type"].asString());
        sizes.insert(task["srcNodeList"].size());
    }
    EXPECT_EQ((std::set<size_t>{1, 2}), sizes);
    waitForTaskEnds(ends, 3);
    EXPECT_EQ((std::set<std::string>{"hitA0.txt", "hitB0.txt", "hitC0.txt", "hitD0.txt"}), namesIn(target));
    for (int64_t folder : {one, two, three}) EXPECT_TRUE(namesIn(folder).empty()) << folder;
    // waitForTaskEnds counts successes (231) and failures (232) alike, so the absence of failures
    // needs its own check.
    EXPECT_TRUE(received(232).empty()) << "every task succeeded";
}

TEST_F(MyFileOperationsTest, ASecondTaskWhileOneRunsShowsTheRunningTasksType) {
    const int64_t home = seedOne(0, "Home", 0);
    const std::vector<int64_t> files = seed(home, 2, "f", 1, ".txt");
    openPage();
    enter(home);
    selectSettled({files[0]});
    const size_t ends = taskEnds();
    answerNotice(true);
    ASSERT_TRUE(notify(L"myFile_listView", L"itemdelete"));
    // The first deletion has reached the server, but its end is not waited for here, so the second
    // one meets a task still under way.
    ASSERT_EQ(1u, serverTasks().size());
    selectSettled({files[1]});
    answerNotice(true);
    ASSERT_TRUE(notify(L"myFile_listView", L"itemdelete"));
    EXPECT_EQ(4, stripType());
    // The placeholder in the message is filled with the type of the task already running, here the
    // word for delete.
    EXPECT_EQ(formatted(L"msg_resttask_doing", msgText(L"delete")), stripText());
    EXPECT_EQ(1u, serverTasks().size()) << "the second never reached the server";
    // One end is awaited, not two, since the second deletion created no task.
    waitForTaskEnds(ends, 1);
}

// ---- sync ----

TEST_F(MyFileOperationsTest, SyncOnSeveralItemsReportsAFailureWhenAnyItemFailed) {
    const std::vector<int64_t> items = seed(0, 3, "s", 1, ".txt");
    openPage();
    for (bool sync : {true, false}) {
        SCOPED_TRACE(sync);
        // The middle item is refused; the last one succeeds.
        Json::Value script(Json::objectValue);
        // The refusal is good for a single request, so it is scripted again in each round;
        // otherwise the second round would succeed for all three items.
        script["method"] = "PUT";
        script["path"] = "*/files/1001/" + std::to_string(items[1]);
        script["count"] = 1;
        script["status"] = 403;
        script["body"] = R"({"code":"Forbidden","message":"no"})";
        Json::StreamWriterBuilder writer;
        ASSERT_EQ(200,
                  cloud().request("POST", "/__control/script", Json::writeString(writer, script)).status);
        // The changes of the round before reach the cache and reload the page in the background.
        selectSettled(items);
        cloud().clearJournal();
        answerNotice(true);
        page()->setSyncItems(sync);
        EXPECT_EQ(msgText(sync ? L"msg_syncsettings_setting" : L"msg_syncsettings_cancel"),
                  answeredNotices().back());
        // The refusal of the second item does not stop the run: the third is still sent.
        EXPECT_EQ(3u, requests("PUT", "/files/1001/").size()) << "every item is asked";
        // The last item succeeds, so a strip set from the final result alone would hide the
        // refusal; one failure among the three decides the message.
        EXPECT_EQ(4, stripType());
        EXPECT_EQ(msgText(sync ? L"msg_setsync_failed" : L"msg_cancelsync_failed"), stripText());
    }
}

// ---- infected files ----

TEST_F(MyFileOperationsTest, AnInfectedFileIsRecoveredThroughTheApplicationRoute) {
    const int64_t infected = seed(0, 1, "bad", 1, ".exe", "", 5).front();
    openPage();
    selectSettled({infected});
    EXPECT_TRUE(shown(L"myFile_recover"));
    cloud().clearJournal();
    // The answers are used up in order, one for each notice that the single click raises.
    answerNotice(true);  // the question
    answerNotice(true);  // the message that the application went out
    ASSERT_TRUE(notify(L"myFile_recover", L"click"));
    // Recovery is a request posted to the mail route about the file; nothing is restored by the
    // click itself.
    const std::vector<Json::Value> applications = requests("POST", "/mails/virusApply");
    ASSERT_EQ(1u, applications.size());
    Json::Value body;
    Json::Reader().parse(applications[0]["body"].asString(), body);
    // The id travels as a string in the body, hence the conversion before comparing.
    EXPECT_EQ(std::to_string(infected), body["nodeId"].asString());
    EXPECT_EQ("bad0.exe", body["fileName"].asString());
    // Checked with an assertion that stops the test, because size() - 2 below would wrap around to
    // a huge index if fewer notices had come.
    ASSERT_GE(answeredNotices().size(), 2u);
    EXPECT_EQ(msgText(L"msg_recovervirusfile_notice"), answeredNotices()[answeredNotices().size() - 2]);
    EXPECT_EQ(msgText(L"msg_recovervirusfile"), answeredNotices().back());
}

// ---- save to a team space ----

class SaveToTeamspaceTest : public MyFileOperationsTest {
protected:
    // Bob's team spaces 6001 and 6002, alice a member of both with these roles.
    void seedSpaces(const std::string& first, const std::string& second) {
        Json::Value seed(Json::objectValue);
        // Ids are handed out in the order of the names, so alice gets kAlice, the owner that the
        // fixture's helpers assume by default, and bob the next one.
        int64_t id = kAlice;
        for (const char* name : {"alice", "bob", "carol"}) {
            Json::Value user(Json::objectValue);
            user["id"] = static_cast<Json::Int64>(id++);
            user["loginName"] = name;
            user["password"] = std::string(name) + "-pass";
            user["name"] = name;
            seed["users"].append(user);
        }
        const std::pair<int64_t, std::string> spaces[] = {{6001, first}, {6002, second}};
        for (const auto& space : spaces) {
            // Bob owns each space, and alice's rights there come from the role alone, which is
            // what the tests vary.
            Json::Value team(Json::objectValue);
            team["id"] = static_cast<Json::Int64>(space.first);
            team["name"] = "Space " + std::to_string(space.first);
            team["owner"] = "bob";
            Json::Value member(Json::objectValue);
            member["loginName"] = "alice";
            member["teamRole"] = "member";
            member["role"] = space.second;
            team["members"].append(member);
            seed["teamspaces"].append(team);
        }
        Json::StreamWriterBuilder writer;
        writer["indentation"] = "";
        // The tests call this before they seed files or open the page, as the reset gives the
        // cloud a new set of users and spaces.
        ASSERT_TRUE(cloud().reset(Json::writeString(writer, seed)));
    }
    std::wstring saveClass() { return commonText(L"comment_savetoteamspace"); }
};

TEST_F(SaveToTeamspaceTest, AViewerEverywhereIsToldSoAndGetsNoPicker) {
    seedSpaces("viewer", "viewer");
    const int64_t file = seedOne(0, "f", 1);
    openPage();
    selectSettled({file});
    cloud().clearJournal();
    page()->saveToTeamspaceClick(true);
    EXPECT_EQ(3, stripType());
    EXPECT_EQ(msgText(L"msg_notdest_teamspace"), stripText());
    EXPECT_TRUE(serverTasks().empty());
    // No answer was registered for a picker, so one that opened would be listed here as an
    // unscripted modal.
    EXPECT_TRUE(unscriptedModals().empty());
}

TEST_F(SaveToTeamspaceTest, AnEditorOfOneSpaceSavesThereAndThePickerOffersOnlyThatSpace) {
    seedSpaces("viewer", "editor");
    int status = 0;
    Json::Value folder(Json::objectValue);
    folder["name"] = "Inbox";
    folder["parent"] = 0;
    // Bob makes the folders in both spaces, since alice as a viewer may not write to 6001.
    const Json::Value viewerFolder = serverCall("POST", "/ufm/api/v2/folders/6001/", folder, "bob", &status);
    ASSERT_EQ(201, status) << viewerFolder;
    const Json::Value editorFolder = serverCall("POST", "/ufm/api/v2/folders/6002/", folder, "bob", &status);
    ASSERT_EQ(201, status) << editorFolder;
    const std::vector<int64_t> files = seed(0, 2, "f", 1, ".txt");
    openPage();
    selectSettled(files);

    // The picker's rules as the save uses them: roots and viewer folders are never targets.
    Vessa::TransToTeamspaceDialogNotify rules(userContext(), 2057, 0);
    Vessa::CommonFileDialogItemList roots;
    // With no parent the list holds the spaces themselves; with a space as the parent, as in the
    // loop, it holds that space's folders.
    ASSERT_EQ(0, rules.listRootItems(nullptr, roots));
    ASSERT_EQ(2u, roots.size());
    std::map<std::wstring, bool> enabled;
    for (const Vessa::CommonFileDialogItemPtr& root : roots) {
        EXPECT_FALSE(rules.isItemEnabled(root, Vessa::OPERATION_OK)) << zplat::wideToUtf8(root->name);
        Vessa::CommonFileDialogItemList below;
        ASSERT_EQ(0, rules.listRootItems(root, below));
        ASSERT_EQ(1u, below.size());
        // Keyed by the space's name, because the folder is called Inbox in both and could not tell
        // them apart.
        enabled[root->name] = rules.isItemEnabled(below.front(), Vessa::OPERATION_OK);
        EXPECT_FALSE(rules.isItemEnabled(below.front(), Vessa::OPERATION_COPY));
    }
    EXPECT_EQ((std::map<std::wstring, bool>{{L"Space 6001", false}, {L"Space 6002", true}}), enabled);

    const size_t ends = taskEnds();
    cloud().clearJournal();
    // The space has to be named and opened first, as both spaces hold a folder called Inbox.
    pickFolder(saveClass(), L"Space 6002", L"Inbox", L"ok");
    page()->saveToTeamspaceClick(false);
    const std::vector<Json::Value> sent = serverTasks();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ("copy", sent[0]["type"].asString());
    EXPECT_EQ("2", sent[0]["method"].asString()) << "a copy into a team space";
    EXPECT_EQ(6002, sent[0]["destOwnerId"].asInt64());
    waitForTaskEnds(ends, 1);
    // The folder belongs to the space and not to alice, so the space's id is passed as the owner
    // in place of the default.
    EXPECT_EQ((std::set<std::string>{"f0.txt", "f1.txt"}), namesIn(editorFolder["id"].asInt64(), 6002));
}

// ---- the dialogs of share, links and versions ----

TEST_F(MyFileOperationsTest, ShareLinkAndVersionDialogsOpenBusyWriteNoPermNumberAsAskedAndReloadAfter) {
    const std::vector<int64_t> files = seed(0, 5, "d", 1, ".txt");
    openPage();
    // An empty selection marks the row buttons, which act on their own row. The last two flags say
    // whether NoPermNumber is set to 0 and whether the folder's rows are made again once the
    // dialog closes.
    struct Case {
        const char* what;
        std::wstring dialogClass;
        std::vector<int64_t> selected;
        std::function<void()> open;
        bool zeroesNoPerm;
        bool reloads;
    };
    // Gives back a function that finds the row when it is called, not when the table is built,
    // because earlier cases reload the page and replace the rows.
    auto rowButton = [this, &files](const wchar_t* name) {
        return [this, name, &files] {
            Vessa::CMyFileElementUI* row = rowOf(list(), files[0]);
            ASSERT_NE(row, nullptr);
            DuiLib::CControlUI* button = row->FindSubControl(name);
            ASSERT_NE(button, nullptr) << zplat::wideToUtf8(name);
            mainManager().SendNotify(button, L"click");
            pump();
        };
    };
    DuiLib::TNotifyUI none;
    const Case cases[] = {
        {"share button",
         L"VessaShareFrame",
         {files[0]},
         [&] { ASSERT_TRUE(notify(L"myFile_share", L"click")); },
         true,
         true},
        {"row share", L"VessaShareFrame", {}, rowButton(L"myFile_isShare"), false, true},
        {"menu links", L"ShareLinkDialog", {files[0]}, [&] { page()->shareLinkClick(none); }, false, true},
        {"row links", L"ShareLinkDialog", {}, rowButton(L"myFile_isShareLink"), true, true},
        {"batch links", L"ShareLinkDialog", files, [&] { page()->batchShareLinkClick(none); }, true, true},
        {"versions", L"FileVersionDialog", {files[0]}, [&] { page()->versionViewClick(none); }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        selectSettled(c.selected);
        // Set again for each case, as a case that writes 0 would otherwise make the next one look
        // as if it had written it too.
        Vessa::setUserConfigValue(L"SETTINGS", L"NoPermNumber", 7);
        bool opened = false, busyWhileOpen = false;
        // A mark on the row shown now: a row made again does not carry it.
        ASSERT_NE(rowOf(list(), files[0]), nullptr);
        rowOf(list(), files[0])->SetUserData(L"shown before");
        // Runs while the dialog is open, the one moment at which the busy flag can be seen set.
        // The close is posted, not sent, so the dialog's own message loop handles it after this
        // returns, and the window is checked first because pumping may already have ended it.
        auto closeIt = [&](DuiLib::CWindowWnd& window) {
            opened = true;
            busyWhileOpen = page()->busy;
            pump();
            if (IsWindow(window.GetHWND())) PostMessageW(window.GetHWND(), WM_CLOSE, 0, 0);
        };
        onModal(c.dialogClass, closeIt);
        // An item without links opens the link dialog first; the list of links follows it.
        if (c.dialogClass == L"ShareLinkDialog") onModal(L"CreateLinkDialogClass", closeIt);
        // Returns after the dialogs have closed, so the flags captured above are final and busy
        // must be clear again.
        c.open();
        EXPECT_TRUE(opened);
        EXPECT_TRUE(busyWhileOpen);
        EXPECT_FALSE(page()->busy);
        EXPECT_EQ(c.zeroesNoPerm ? 0 : 7, Vessa::getUserConfigValue<int>(L"SETTINGS", L"NoPermNumber", -1));
        if (c.reloads) {
            EXPECT_NE(L"shown before", std::wstring(rowOf(list(), files[0])->GetUserData().GetData()))
                << "the folder's rows are made again";
        }
        EXPECT_TRUE(unscriptedModals().empty());
    }
}

// ---- the server's rights ----

TEST_F(SaveToTeamspaceTest, ASaveIntoASpaceOfAViewerIsRefusedByTheServerAndReportedOnTheStrip) {
    seedSpaces("viewer", "editor");
    int status = 0;
    Json::Value folder(Json::objectValue);
    folder["name"] = "Inbox";
    folder["parent"] = 0;
    const Json::Value viewerFolder = serverCall("POST", "/ufm/api/v2/folders/6001/", folder, "bob", &status);
    ASSERT_EQ(201, status) << viewerFolder;
    const std::vector<int64_t> files = seed(0, 2, "f", 1, ".txt");
    openPage();
    selectSettled(files);
    // Counted before the task starts, so that its failure is seen as a new end.
    const size_t ends = taskEnds();
    // What a picker that offered the folder anyway would start.
    std::list<Vessa::UIFileNode> items;
    for (const auto& entry : page()->selection) items.push_back(entry.second);
    // Starting the task directly goes round the picker's rules. It returns 0 because the start
    // itself succeeds; the server's refusal arrives later as the task's end.
    ASSERT_EQ(0,
              page()->startRestTask(kAlice, items, 6001, viewerFolder["id"].asInt64(), "copytoteam", true));
    waitForTaskEnds(ends, 1);
    ASSERT_EQ(1u, received(232).size());
    // The failure's end carries the server's own error code as text, which shows that the rights
    // stopped the copy and not some other fault.
    EXPECT_EQ(L"Forbidden", received(232).back().s6);
    EXPECT_TRUE(namesIn(viewerFolder["id"].asInt64(), 6001).empty());
    EXPECT_EQ(4, stripType());
}

}  // namespace
