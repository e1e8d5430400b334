// The operations on received shares: leaving them (once per group), saving copies into My Files,
// and downloading, each item asked for its own right.
#include <gtest/gtest.h>

#include "zivra/pages/sharedwithme/tests/Share2MePageFixture.h"

namespace {

using namespace share2metest;

// Each test seeds shares on the test cloud as their owners, opens the page at its root, selects
// rows and hands the page the key of the operation. Replies to the questions and the folder picker
// are set up before the key, because they are used up while it runs. The results are then checked
// on both sides: in the rows and strip the page shows, and in the requests and state of the
// server.
class Share2MeSharesTest : public Share2MePage {};

// Bob's three files reach alice through Readers and carol's one directly, so four selected rows
// must lead to two questions and two DELETE requests.
TEST_F(Share2MeSharesTest, LeavingAsksOncePerGroupAndOnceForTheUserShareAndTheServerShowsBothLeft) {
    const std::vector<int64_t> grouped = childrenOf(kBob, 0, 3, "team", 1);
    for (int64_t id : grouped) ASSERT_TRUE(shareWith(kBob, id, "viewer", true));
    const int64_t direct = childrenOf(kCarol, 0, 1, "direct", 1).front();
    ASSERT_TRUE(shareWith(kCarol, direct, "viewer"));
    openRoot();
    ASSERT_EQ(4u, rowsOf(list()).size());
    selectRows(rowsOf(list()));
    EXPECT_TRUE(shown(L"share2Me_exit"));
    EXPECT_FALSE(shown(L"share2Me_save")) << "several items at the root";
    EXPECT_FALSE(shown(L"share2Me_download"));

    answerNotice(true);
    answerNotice(true);
    key(L"exit_click");

    ASSERT_EQ(2u, answeredNotices().size()) << "one question for the group, one for the user share";
    const std::wstring user = msgText(L"msg_canclShare2meConfirm_Notice");
    // The order of the two questions is left open: whichever is not the user-share text is taken
    // as the group's, and the next check fails if neither is.
    const std::wstring& group = answeredNotices()[0] == user ? answeredNotices()[1] : answeredNotices()[0];
    EXPECT_TRUE(answeredNotices()[0] == user || answeredNotices()[1] == user);
    EXPECT_NE(group.find(L"Bob"), std::wstring::npos) << zplat::wideToUtf8(group);
    EXPECT_NE(group.find(L"Readers"), std::wstring::npos) << zplat::wideToUtf8(group);
    // Leaving the group removes alice (1001) from Readers (7001), so one request ends all three
    // group shares; the direct share needs its own DELETE under carol's id.
    EXPECT_EQ(1u, requests("DELETE", "/groups/7001/memberships/1001").size());
    EXPECT_EQ(1u, requests("DELETE", "/shareships/1003/" + std::to_string(direct)).size());
    EXPECT_TRUE(serverShares().empty());
    EXPECT_TRUE(rowsOf(list()).empty()) << "the list was refreshed from the server";
    EXPECT_EQ(-1, stripType());
}

TEST_F(Share2MeSharesTest, ARefusedLeaveShowsItsStripAndTheListStillReloads) {
    const std::vector<int64_t> ids = childrenOf(kCarol, 0, 2, "kept", 1);
    for (int64_t id : ids) ASSERT_TRUE(shareWith(kCarol, id, "viewer"));
    openRoot();
    // Only the first file's DELETE is refused, so the second can show that the walk continues.
    refuse("DELETE", "/ufm/api/v2/shareships/1003/" + std::to_string(ids[0]) + "*");
    selectRows(rowsOf(list()));
    answerNotice(true);
    answerNotice(true);
    // Opening the page has already listed the shares, so the journal is emptied here; a listing
    // found below must come from after the leave.
    cloud().clearJournal();
    key(L"exit_click");

    EXPECT_EQ(2u, answeredNotices().size());
    EXPECT_EQ(2u, requests("DELETE", "/shareships/").size()) << "the walk goes on after a failure";
    EXPECT_EQ(4, stripType());
    EXPECT_NE(stripText().find(L"kept0"), std::wstring::npos) << zplat::wideToUtf8(stripText());
    EXPECT_FALSE(requests("POST", "/shares/received").empty()) << "reloaded from the server";
    EXPECT_EQ((std::vector<int64_t>{ids[0]}), idsOf(list()));
    EXPECT_EQ((std::set<std::string>{std::to_string(ids[0]) + "/user"}), serverShares());
}

TEST_F(Share2MeSharesTest, SavingIntoAFolderHoldingANameAsksFirstAndAcceptedTheCopiesAreInMyFiles) {
    const int64_t inbox = makeFolder(kAlice, 0, "Inbox");
    childrenOf(kAlice, inbox, 1, "report", 1);  // "report0"
    const int64_t report = childrenOf(kBob, 0, 1, "report", 1).front();
    const int64_t notes = childrenOf(kBob, 0, 1, "notes", 1).front();
    ASSERT_TRUE(shareWith(kBob, report, "viewer"));
    ASSERT_TRUE(shareWith(kBob, notes, "viewer"));
    openRoot();
    // This single selection only serves the button checks; selectRows clears it before both rows
    // are selected for the save.
    selectRows({rowOf(list(), notes)});
    EXPECT_TRUE(shown(L"share2Me_save")) << "one item at the root, PersonalOnOff 1";
    EXPECT_TRUE(shown(L"share2Me_download"));
    selectRows(rowsOf(list()));

    // Declined: no task.
    pickFolder(commonText(L"comment_savetovessa"), L"Inbox", L"ok");
    answerNotice(false);
    key(L"save_click");
    ASSERT_EQ(1u, answeredNotices().size());
    EXPECT_EQ(msgText(L"msg_savefile_copymove_text_key"), answeredNotices()[0]);
    // The selection stays as it is, so the second save works on the same two items.
    EXPECT_TRUE(tasksStarted().empty());

    // Accepted: one save task of both items, and the copies arrive.
    pickFolder(commonText(L"comment_savetovessa"), L"Inbox", L"ok");
    answerNotice(true);
    key(L"save_click");
    // The list covers both attempts, so a single entry also proves that the declined one started
    // nothing.
    EXPECT_EQ((std::vector<std::string>{"copy/3"}), tasksStarted());
    // The copies may arrive after the task has started, hence the wait. Three names are then
    // expected: the old report0, notes0 and the renamed report; an overwrite would leave two.
    EXPECT_TRUE(waitFor([&] { return serverNames(kAlice, inbox, "alice").count("notes0") == 1; }));
    const std::set<std::string> names = serverNames(kAlice, inbox, "alice");
    EXPECT_EQ(3u, names.size()) << "the clashing copy was renamed";
    EXPECT_EQ(1u, serverNames(kBob, 0, "bob").count("report0")) << "the owner's items stay";
}

TEST_F(Share2MeSharesTest, ADownloadOfTwoRootItemsWhereOneShareGrantsNoDownloadDownloadsNeither) {
    const int64_t readable = childrenOf(kBob, 0, 1, "readable", 1).front();
    const int64_t viewOnly = childrenOf(kCarol, 0, 1, "viewonly", 1).front();
    ASSERT_TRUE(shareWith(kBob, readable, "viewer"));
    ASSERT_TRUE(shareWith(kCarol, viewOnly, "previewer"));
    openRoot();
    // The one the first share grants is selected first, so that a check of the first item only
    // would let both go.
    selectRows({rowOf(list(), readable), rowOf(list(), viewOnly)});
    answerNotice(true);
    key(L"download_click");
    ASSERT_EQ(1u, answeredNotices().size());
    EXPECT_EQ(msgText(L"msg_download_change_text_key"), answeredNotices()[0]);
    // Checked before the direct calls below, which ask for such addresses themselves.
    EXPECT_TRUE(requests("GET", "/url").empty()) << "nothing was downloaded";

    // The server refuses the download address of the view-only share even when asked directly.
    int status = 0;
    serverCall("GET", "/ufm/api/v2/files/1003/" + std::to_string(viewOnly) + "/url", Json::Value(), "alice",
               &status);
    EXPECT_EQ(403, status);
    // The counterpart: the same call for the viewer share succeeds, so the 403 comes from the
    // previewer role and not from the form of the request.
    serverCall("GET", "/ufm/api/v2/files/1002/" + std::to_string(readable) + "/url", Json::Value(), "alice",
               &status);
    EXPECT_EQ(200, status);
}

}  // namespace
