// The message centre against the test cloud: the count label, paging, deletion, the read updates,
// download, view.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "metastore/ProxyMgr.h"
#include "zivra/shell/MsgFrameRows.h"
#include "zivra/shell/tests/MsgFrameFixture.h"
#include "zivra/testkit/fakes/ShellFakes.h"
#include "zivra/ui_kit/UserConfig.h"

namespace {

using MsgFrameTest = shelltest::MsgFrameFixture;
using shelltest::message;

// Drives the message page through its own handlers and checks the rows, the label, the cache and
// the test server behind it. A test plants messages in the cache or on the server, calls initPage,
// then scrolls with nextPage or clicks a control in a row, and reads the outcome from the list,
// the server or the texts posted to the main window. Planting comes first because initPage fills
// the list. Rows run newest first, so row numbers fall as message numbers rise. Read updates,
// posts and browser starts arrive later, so their tests wait for them.
TEST_F(MsgFrameTest, TheCountLabelAndTheTabFollowTheTotal) {
    // The edge lies between 99 and 100: up to 99 the number itself is shown, from 100 the text is
    // "99+" and the label is 10 wider than its minimum. The closing 0 follows the 100 so that
    // text, width and tab must also go back.
    const struct {
        int total;
        const wchar_t* count;
        int tab;
        int extraWidth;
    } cases[] = {{0, L"0", 1, 0}, {99, L"99", 0, 0}, {100, L"99+", 0, 10}, {0, L"0", 1, 0}};
    auto* label = host->find(L"msgFrame_msgTotal");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.total);
        ASSERT_EQ(0, cache().deleteAll());
        plantCached(c.total);
        page->initPage();
        EXPECT_EQ(
            std::wstring(L"{c #000000}{f 12}") + c.count + L"{/f}{/c} {c #666666}{f 10}Messages{/f}{/c}",
            totalText());
        EXPECT_EQ(label->GetMinWidth() + c.extraWidth, label->GetFixedWidth());
        EXPECT_EQ(c.tab, static_cast<DuiLib::CTabLayoutUI*>(host->find(L"msgFrame_Tab"))->GetCurSel());
    }
}

TEST_F(MsgFrameTest, PagesLoadOnDemandNearTheEndUntilEverythingIsShown) {
    plantCached(350);
    page->initPage();
    // The first page of the facade holds up to three announcements and the rest of the limit.
    ASSERT_EQ(97, rows());
    EXPECT_NE(std::wstring::npos,
              std::wstring(rowControl(0, L"msgFrame_tooltip")->GetToolTip()).find(L"item-350"));
    // The range is 1000 and the position 899, so 101 are left, one more than the distance at which
    // the page fetches. With 900, exactly 100 are left and the next page loads.
    nextPage(1000, 899);  // further than 100 from the end: nothing
    EXPECT_EQ(97, rows());
    // With a limit of 100 the first fetch gave 97 rows; the next ones add 100, 100 and the
    // remaining 50.
    const int expected[] = {197, 297, 347};
    for (int count : expected) {
        nextPage(1000, 900);
        EXPECT_EQ(count, rows());
    }
    nextPage(1000, 1000);  // offset and limit reach the total: everything is shown
    EXPECT_EQ(347, rows());
    // A refresh starts at the first page again.
    DuiLib::TNotifyUI click{};
    page->executeFunc(L"refresh_click", click);
    EXPECT_EQ(97, rows());
}

TEST_F(MsgFrameTest, APageLimitSettingSetsTheRowsPerFetch) {
    plantCached(120);
    Vessa::setUserConfigValue(L"SETTINGS", L"PageLimit", 20);
    page->initPage();
    // The limit of 20 less the three places for announcements gives 17 rows, and the next fetch
    // adds the full 20, which makes 37.
    EXPECT_EQ(17, rows());
    nextPage(100, 100);
    EXPECT_EQ(37, rows());
}

TEST_F(MsgFrameTest, DeletingWithThreePagesShownLeavesTheFirstAndTheServerForgetsIt) {
    const std::vector<int64_t> ids = plantOnServer(250);
    page->initPage();
    nextPage(1000, 1000);
    nextPage(1000, 1000);
    ASSERT_EQ(247, rows());
    const int before = serverCount("all");
    ASSERT_EQ(250, before);
    const MsgNode* chosen = Vessa::messageOfRow(list()->GetItemAt(150));
    ASSERT_NE(nullptr, chosen);
    // The id is copied now because the deletion rebuilds the list, and the node of the old row
    // must not be read afterwards.
    const int64_t deleted = chosen->id;
    EXPECT_NE(ids.end(), std::find(ids.begin(), ids.end(), deleted));
    clickRow(150, L"msgFrame_delete", L"delete_click");
    // Back from 247 rows to 97: the deletion reloads the list from its first page. 249 messages
    // remain, so the label still reads 99+.
    EXPECT_EQ(97, rows());
    EXPECT_NE(std::wstring::npos, totalText().find(L"99+"));
    auto gone = std::make_shared<MsgNode>();
    EXPECT_NE(0, ProxyMgr::getInstance(userContext())->getMsg(deleted, gone));
    EXPECT_EQ(249, serverCount("all"));
}

TEST_F(MsgFrameTest, LoadedUnreadMessagesBecomeReadOnTheServerOffTheUiThread) {
    plantOnServer(5);
    ASSERT_EQ(5, serverUnread());
    page->initPage();
    // The updates run on workers, so the server's count is polled. The reload must come after it
    // reaches 0, or the rows could still be built from the unread state.
    ASSERT_TRUE(waitFor([&] { return serverUnread() == 0; }, 30000));
    page->reloadPage();
    const std::wstring icon =
        static_cast<DuiLib::CButtonUI*>(rowControl(0, L"msgFrame_icon"))->GetNormalImage();
    EXPECT_NE(std::wstring::npos, icon.find(L"source='0,30,20,50'")) << "the next load reads the new state";
}

TEST_F(MsgFrameTest, AppendedPagesSendEachUnreadMessageToTheServerOnce) {
    plantOnServer(250);
    // Cleared after planting and before the page starts, so that the journal holds only requests
    // made from here on.
    ASSERT_TRUE(cloud().clearJournal());
    page->initPage();
    nextPage(1000, 1000);
    nextPage(1000, 1000);
    ASSERT_EQ(247, rows());
    // The result is kept and asserted later, so that the journal is evaluated first and a timeout
    // can still name the messages. The 250 - 247 = 3 messages that never became rows stay unread.
    const bool settled = waitFor([&] { return serverUnread() == 250 - 247; }, 60000);
    // What the server was sent, message by message: a failure names the ones sent other than once.
    std::map<std::string, int> sent;
    for (const Json::Value& entry : cloud().journal()) {
        const std::string path = entry["path"].asString();
        if (entry["method"].asString() == "PUT" && path.find("/messages/") != std::string::npos) ++sent[path];
    }
    int updates = 0;
    std::string repeated;
    for (const auto& message : sent) {
        updates += message.second;
        if (message.second != 1) repeated += " " + message.first + " x" + std::to_string(message.second);
    }
    ASSERT_TRUE(settled) << serverUnread() << " unread on the server, " << sent.size()
                         << " messages updated:" << repeated;
    // 247 messages turned read and need at least one update apiece, so a total of 247 leaves room
    // for exactly one each; a single repeat would make 248.
    EXPECT_EQ(247, updates) << "sent more than once:" << repeated;
}

TEST_F(MsgFrameTest, DownloadGoesToTheSetFolderOrTheChosenOneAndNeverOutsideIt) {
    std::list<MsgNode> messages{message(1), message(2, MSG_TYPE_SHARE), message(3, MSG_TYPE_NODE_RENAME)};
    // The parent step in this name would lead out of the download folder, so the click on row 2
    // must start no transfer.
    messages.front().params.nodeName = "..\\x";
    plantCached(messages);
    page->initPage();
    ASSERT_EQ(3, rows());
    mkdir(installPath("downloads").c_str(), 0700);
    // Newest first: row 0 is message 3 (a team-space rename), row 1 message 2, row 2 "..\x".
    Vessa::setUserConfigValue(L"SETTINGS", L"DownloadPath", std::wstring(L"C:\\zivra\\downloads"));
    zivratest::clearRecordedCalls();
    clickRow(1, L"msgFrame_view", L"download_click");
    clickRow(2, L"msgFrame_view", L"download_click");
    EXPECT_TRUE(fileDialogRequests().empty());
    auto calls = zivratest::recordedCalls();
    // Only the transfer starts are kept, and the whole remaining list is compared, so a transfer
    // for row 2 would show up as an extra entry.
    calls.erase(
        std::remove_if(calls.begin(), calls.end(),
                       [](const std::string& c) { return c.rfind("TransTaskMgr::startDownload", 0) != 0; }),
        calls.end());
    EXPECT_EQ(calls,
              std::vector<std::string>{"TransTaskMgr::startDownload C:\\zivra\\downloads 0 502:item-2:1:0"});

    // Without the setting the chooser asks; a folder that is not there is refused with a warning.
    Vessa::setUserConfigValue(L"SETTINGS", L"DownloadPath", std::wstring());
    zivratest::clearRecordedCalls();
    answerFileDialog({L"C:\\zivra\\downloads"});
    clickRow(1, L"msgFrame_view", L"download_click");
    EXPECT_EQ(1, static_cast<int>(fileDialogRequests().size()));
    EXPECT_NE(-1,
              zivratest::recordedIndex("TransTaskMgr::startDownload C:\\zivra\\downloads 0 502:item-2:1:"));
    cancelFileDialog();
    zivratest::clearRecordedCalls();
    clickRow(0, L"msgFrame_view", L"download_click");
    EXPECT_EQ(-1, zivratest::recordedIndex("TransTaskMgr::startDownload"));
}

TEST_F(MsgFrameTest, ViewOpensWhatTheMessageIsAbout) {
    std::list<MsgNode> messages;
    MsgNode share = message(1, MSG_TYPE_SHARE);
    MsgNode joined = message(2, MSG_TYPE_TEAMSPACE_ADD_MEMBER);
    MsgNode upload = message(3, MSG_TYPE_TEAMSPACE_UPLOAD);
    upload.params.parentId = 44;
    MsgNode stranger = message(4, MSG_TYPE_TEAMSPACE_ADD_MEMBER);
    stranger.params.teamSpaceId = 6000;  // alice is a member, but beyond her first 100 memberships
    messages = {share,
                joined,
                upload,
                stranger,
                message(5, MSG_TYPE_DELETE_SHARE),
                message(6, MSG_TYPE_GROUP_ADD_MEMBER)};
    plantCached(messages);
    page->initPage();
    ASSERT_EQ(6, rows());
    // Newest first: rows 5..0 hold messages 1..6.
    clickRow(5, L"msgFrame_view", L"view_click");
    clickRow(4, L"msgFrame_view", L"view_click");
    clickRow(3, L"msgFrame_view", L"view_click");
    ASSERT_TRUE(mainWindow.waitForCount(3, 30));
    // The posts come in click order. The share carries its node 501, the membership the team space
    // 5001 and its name, and the upload also its item name and the parent 44 set above.
    EXPECT_EQ(posted(),
              (std::vector<std::string>{"224|1002|501||", "225|5001|Team||", "226|5001|item-3|44|Team"}));
    bool refused = false;
    // The notice is modal and runs inside the click, so its answer has to be set up beforehand.
    onModal(L"VessaNoticeMsgFrame", [&](DuiLib::CWindowWnd&) {
        refused = true;
        EXPECT_TRUE(click(L"btn_ok"));
    });
    clickRow(2, L"msgFrame_view", L"view_click");
    EXPECT_TRUE(refused);
    // Types without a view change nothing.
    clickRow(1, L"msgFrame_view", L"view_click");
    clickRow(0, L"msgFrame_view", L"view_click");
    EXPECT_EQ(3u, mainWindow.count());
}

TEST_F(MsgFrameTest, TheMoreMenuOffersDownloadAndSaveOnlyWhereTheShareAllowsDownloading) {
    // The last case is a failed query: with status 500 both entries stay on offer although the
    // download flag is false. They are hidden only when a successful answer denies the download.
    const struct {
        int64_t node;
        int status;
        bool download;
        bool offered;
    } cases[] = {{501, 200, false, false}, {502, 200, true, true}, {503, 500, false, true}};
    std::list<MsgNode> messages;
    // Node 500 + n belongs to message n, which sits in row 3 - n. That is the 503 - node used
    // below: node 501 is message 1 in row 2.
    for (const auto& c : cases) messages.push_back(message(c.node - 500, MSG_TYPE_SHARE));
    plantCached(messages);
    page->initPage();
    ASSERT_EQ(3, rows());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.node);
        answerPermissions(1002, c.node, c.status, c.download);
        bool inspected = false;
        menu().inspect([&](DuiLib::CMenuWnd& shown) {
            inspected = true;
            EXPECT_EQ(c.offered, shown.GetMenuItemById(0)->IsVisible());
            EXPECT_EQ(c.offered, shown.GetMenuItemById(1)->IsVisible());
            EXPECT_TRUE(shown.GetMenuItemById(2)->IsVisible());
        });
        clickRow(static_cast<int>(503 - c.node), L"msgFrame_more", L"more_click");
        EXPECT_TRUE(inspected);
    }
    // A chosen row acts as its button: 2 views the share.
    menu().choose(2);
    clickRow(0, L"msgFrame_more", L"more_click");
    ASSERT_TRUE(mainWindow.waitForCount(1, 30));
    EXPECT_EQ(posted(), std::vector<std::string>{"224|1002|503||"});
}

TEST_F(MsgFrameTest, AnAnnouncementOpensItsPageOnTheServerInTheBrowser) {
    shelltest::BrowserRecorder browser(ZIVRA_RECORDER_TOOL);
    MsgNode announcement = message(1, MSG_TYPE_SYSTEM);
    announcement.params.announcementId = 42;
    plantCached({announcement});
    page->initPage();
    ASSERT_EQ(1, rows());
    clickRow(0, L"msgFrame_view", L"view_click");
    ASSERT_TRUE(waitFor([&] { return browser.runs().size() == 1; }, 30000));
    const std::vector<std::string> arguments = browser.runs().front();
    ASSERT_EQ(1u, arguments.size());
    const std::string expected = cloud().baseUrl() + "/announcement?announcementId=42&key=";
    // The text after key= is left open; what stands before it, with the id 42, must match exactly.
    EXPECT_EQ(expected, arguments[0].substr(0, expected.size()));
}

TEST_F(MsgFrameTest, HandlersOfRowsIgnoreSendersOutsideARowAndUnknownKeys) {
    plantCached(3);
    page->initPage();
    DuiLib::TNotifyUI n{};
    n.sType = L"click";
    // The refresh button lies in no list row, so a handler that looks for its sender's row finds
    // none and must leave the list alone.
    n.pSender = host->find(L"msgFrame_refresh");
    page->executeFunc(L"delete_click", n);
    page->executeFunc(L"view_click", n);
    page->executeFunc(L"nothing_click", n);
    EXPECT_EQ(3, rows());
    EXPECT_EQ(0u, mainWindow.count());
}

}  // namespace
