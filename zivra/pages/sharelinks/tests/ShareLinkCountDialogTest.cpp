// The share-link list as the pages open it: an item without links gets its first link only with
// the link dialog's save and then lists it; cancelling leaves the server without a link; the
// slots' order, the create button and deletes (also one the server refuses); mailing a link that
// has gone; batch links of several items; the share button's seam; and the slots' summaries.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <map>

#include "common/resources/ShareResMgr.h"
#include "common/session/UserContext.h"
#include "platform/clipboard/Clipboard.h"
#include "platform/text/Text.h"
#include "zivra/pages/sharelinks/ShareLinkCountDialog.h"
#include "zivra/pages/sharelinks/tests/ShareLinkDialogSupport.h"
#include "zivra/ui_kit/TimeValue.h"

namespace {

using namespace DuiLib;
using sharelinktest::LinkDialogTest;

// The zone of the test, with its daylight-saving rules, for the rest of the process.
class ScopedTimeZone {
public:
    // The member is initialised before the constructor's body runs, so TZ already holds the new
    // zone when tzset() reads it.
    explicit ScopedTimeZone(const char* zone) : env_("TZ", zone) { tzset(); }
    ~ScopedTimeZone() { tzset(); }

private:
    testkit::ScopedEnv env_;
};

// The clipboard's text as another process of the user reads it.
std::wstring clipboardOfAnotherProcess() {
    // The child reads the clipboard and sends the text through a pipe as UTF-8, and the parent
    // collects it. If there is no pipe, the answer is a marker that cannot equal a copied link
    // text, so the comparison fails visibly.
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return L"<no pipe>";
    const pid_t child = fork();
    if (child == 0) {
        const std::string text = zplat::wideToUtf8(zplat::clipboardText());
        const bool ok = write(pipeFds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        // _exit ends the child without running the exit handlers or flushing the output buffers it
        // inherited from the test process, which would otherwise act twice.
        _exit(ok ? 0 : 1);
    }
    // The parent must give up its own write end. While it stays open, read() never reports the end
    // of the data and the loop below would hang.
    close(pipeFds[1]);
    std::string read;
    char buffer[256];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) read.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    // Collects the child after the pipe is drained. Waiting first could block both processes if
    // the text were larger than the pipe can hold.
    waitpid(child, &status, 0);
    return zplat::utf8ToWide(read);
}

// Unix milliseconds of a UTC time.
int64_t utcMs(int year, int month, int day, int hour, int minute) {
    // tm counts years from 1900 and months from 0, so March 2027 is stored as 127 and 2. timegm
    // reads the fields as UTC whatever TZ says, which matters because the test using this runs in
    // Berlin's zone; mktime would apply that zone.
    struct tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    return static_cast<int64_t>(timegm(&t)) * 1000;
}

// Adds to the dialog fixture what the list tests share: the expected summary texts, built from the
// same language entries that the program shows, and links made with distinct ages.
class LinkListTest : public LinkDialogTest {
protected:
    std::wstring common(const wchar_t* key) const { return windowText(L"COMMON", key); }
    // The program's time text of a FILETIME value, to the minute.
    std::wstring minutes(int64_t fileTime) const {
        // Uses the program's own formatter in the language of the test and cuts the last three
        // characters, the colon and the seconds, so a time ending in 10:00:00 ends in 10:00.
        const std::wstring full = Vessa::formatTimeText(1, fileTime, isChinese() ? 2052 : 2057);
        return full.substr(0, full.size() - 3);
    }
    // The pattern with <Key> words replaced by the texts of the summary (One, Two, Preview, ...),
    // O, C, B and Oc by the formatting pieces, and the words of extra by their values.
    std::wstring expand(const std::wstring& pattern,
                        const std::map<std::wstring, std::wstring>& extra = {}) const {
        // The pieces in braces are the label's rich text marks: O opens a font and a colour, C
        // closes them in reverse, and B does the same with a line break between. Oc is O followed
        // by a space, for the place where a code follows directly.
        std::map<std::wstring, std::wstring> words = {
            {L"One", common(L"shareFrame_shareLinkTextOne_text")},
            {L"Preview", common(L"shareFrame_shareLinkTextAccessPreview_text")},
            {L"Download", common(L"shareFrame_shareLinkTextAccessDownload_text")},
            {L"Upload", common(L"shareFrame_shareLinkTextAccessUpload_text")},
            {L"Two", common(L"shareFrame_shareLinkTextTwo_text")},
            {L"Dynamic", common(L"shareFrame_shareLinkTextDymaticCode_text")},
            {L"Limit", common(L"shareFrame_shareLinkDownloadlimit_text")},
            {L"NoLimit", common(L"shareFrame_shareLinkDownload_nolimit")},
            {L"Real", common(L"shareFrame_shareLinkDownload_RealTimes")},
            {L"Times", common(L"shareFrame_shareLinkDownload_Times")},
            {L"Three", common(L"shareFrame_shareLinkTextThree_text")},
            {L"DateTip", common(L"shareFrame_shareLinkTextDateTip_text")},
            {L"DateTip2", common(L"shareFrame_shareLinkTextDateTip2_text")},
            {L"Until", common(L"shareFrame_shareLinkTextUntil_text")},
            {L"O", L"{f 16}{c #000000}"},
            {L"C", L"{/c}{/f}"},
            {L"B", L"{/c}{n}{/f}"},
            {L"Oc", L"{f 16}{c #000000} "},
        };
        // Assignment through the index lets a word of extra replace a built-in one of the same
        // name.
        for (const auto& e : extra) words[e.first] = e.second;
        std::wstring out;
        size_t i = 0;
        while (i < pattern.size()) {
            // For "<One> x" the bracket closes at index 4, the three characters from index 1 give
            // the key One, and reading goes on at index 5. An opening bracket in a pattern needs
            // its closing one.
            if (pattern[i] == L'<') {
                const size_t close = pattern.find(L'>', i);
                // at() throws for a word that is not in the table, so a misspelt key fails the
                // test and does not vanish from the expected text. The inserted value is not
                // searched for further words.
                out += words.at(pattern.substr(i + 1, close - i - 1));
                i = close + 1;
            } else {
                out += pattern[i++];
            }
        }
        return out;
    }
    std::string linkAddress(const std::string& code) { return cloud().baseUrl() + "/p/" + code; }
    // Gives null when the window is of another class, which is why the callers assert on the
    // result before using it.
    Vessa::ShareLinkCountDialog* listOf(CWindowWnd& window) {
        return dynamic_cast<Vessa::ShareLinkCountDialog*>(&window);
    }
    // A link of alice's folder made as the program makes one; its code.
    std::string addLink(int64_t folder, const std::string& role) {
        // The link has no code and no times; its role and its age are what the list's order
        // depends on.
        const ShareLinkNode link = makeLink(folder, role, "static", "", 0, 0);
        // Moves the cloud's clock on after each link, so two links made in a row have different
        // creation times and "newest first" has one right answer.
        cloud().advanceClock(5);
        return link.id;
    }
};

// Runs the same test once per interface language by handing the test parameter to the fixture as
// its language.
class LinkListLanguageTest : public LinkListTest, public ::testing::WithParamInterface<int> {
protected:
    int uiLanguage() const override { return GetParam(); }
};

// Follows one link through both dialogs. The handlers are registered first, and
// showShareLinkCountDialog then runs them as the windows of those classes open, the link dialog
// before the list. They capture locals by reference, which holds because the call returns before
// those locals go.
TEST_P(LinkListLanguageTest, AnItemWithoutLinksGetsItsLinkAtTheSaveAndThenListsIt) {
    ScopedTimeZone berlin("Europe/Berlin");
    const int64_t folder = makeFolder("Plans");
    ASSERT_NE(folder, 0);
    Vessa::UIFileNode item = folderItem(folder, L"Plans");
    cloud().clearJournal();
    std::wstring code;
    onModal(L"ShareLinkDialog", [&](CWindowWnd&) {
        EXPECT_EQ(requestsOf("POST", "/links"), 0) << "no link before the save";
        EXPECT_EQ(requestsOf("PUT", "/links"), 0);
        EXPECT_TRUE(ticked(L"ShareLinkDialog_CheckPreview"));
        EXPECT_TRUE(ticked(L"ShareLinkDialog_CheckDownload")) << "a new link starts as a viewer's";
        setTicked(L"ShareLinkDialog_CheckUseCode", true);
        // Ticking the box has already produced the code. It is read here so that the summary, the
        // copied text and the server's record can all be compared with it later.
        code = textOf(L"ShareLinkDialog_EditCode");
        EXPECT_EQ(code.size(), 8u) << "the server wants generated codes";
        setTicked(L"ShareLinkDialog_Checktime", true);
        // The preset is clicked first and the pickers are set afterwards, so the dates entered by
        // hand are the ones expected in the saved link.
        EXPECT_TRUE(click(L"ShareLinkDialog_time7"));
        // The week chosen on the calendars runs across the change to summer time.
        setPicker(L"ShareLinkDialog_StartDateTime", 2027, 3, 25, 10, 0);
        setPicker(L"ShareLinkDialog_StopDateTime", 2027, 4, 1, 10, 0);
        EXPECT_TRUE(click(L"ShareLinkDialog_finish"));
    });
    std::wstring copied;
    onModal(L"CreateLinkDialogClass", [&](CWindowWnd& window) {
        Vessa::ShareLinkCountDialog* list = listOf(window);
        ASSERT_NE(list, nullptr);
        EXPECT_TRUE(shown(L"CreateLinkDialog_Layout1"));
        EXPECT_FALSE(shown(L"CreateLinkDialog_Layout2"));
        EXPECT_FALSE(shown(L"CreateLinkDialog_Layout3"));
        EXPECT_TRUE(shown(L"ShareLinkDialog_BtnCreate"));
        const Json::Value links = serverLinks(folder);
        ASSERT_EQ(links.size(), 1u);
        const std::string linkCode = links[0]["id"].asString();
        const std::wstring url = zplat::utf8ToWide(linkAddress(linkCode));
        EXPECT_EQ(textOf(L"CreateLinkDialog_EditUrl1"), url);
        // 10:00 in Berlin: 09:00 UTC in winter, 08:00 UTC in summer.
        const int64_t start = (utcMs(2027, 3, 25, 9, 0) + 5) * 10000 + 116444736000000000LL;
        // Milliseconds times 10000 give 100-nanosecond units, and the constant is the distance
        // from 1601, where FILETIME starts, to 1970. The saved times lie five milliseconds past
        // the full minute, hence the 5 here and in the server check below.
        const int64_t end = (utcMs(2027, 4, 1, 8, 0) + 5) * 10000 + 116444736000000000LL;
        EXPECT_EQ(
            textOf(L"CreateLinkDialog_TextStatus1"),
            expand(
                L"<One><O> <Download> <Preview><C>    <Two><Oc><CODE><C>  <Limit><O> <NoLimit><B> <Real><O> "
                L"0<C><Times> <Three> <O><START><C> <DateTip> <O><END><C> ",
                {{L"CODE", code}, {L"START", minutes(start)}, {L"END", minutes(end)}}));
        EXPECT_EQ(minutes(start).substr(minutes(start).size() - 5), L"10:00") << "shown in local time";
        EXPECT_TRUE(click(L"CreateLinkDialog_BtnCopy1"));
        pump();
        EXPECT_EQ(newestNotice(), msg(L"msg_share_copy_success"));
        // The labels follow the interface language, while the layout is the same in both: the
        // address, five spaces, then the label and the code.
        copied = isChinese() ? L"\u94FE\u63A5: " + url + L"     \u63D0\u53D6\u7801: " + code
                             : L"Link: " + url + L"     Extraction Code: " + code;
        EXPECT_TRUE(click(L"closebtn"));
    });
    // Returns after the list has been closed, so the checks below see the final state of the
    // server.
    Vessa::showShareLinkCountDialog(openerManager(), userContext(), &item, true, false);

    const Json::Value links = serverLinks(folder);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0]["role"].asString(), "viewer");
    EXPECT_EQ(links[0]["accessCodeMode"].asString(), "static");
    EXPECT_EQ(zplat::utf8ToWide(links[0]["plainAccessCode"].asString()), code);
    EXPECT_EQ(links[0]["effectiveAt"].asInt64(), utcMs(2027, 3, 25, 9, 0) + 5);
    // Both ends are 10:00 on Berlin's clock, but the first is 09:00 UTC and the second 08:00 UTC.
    // Adding seven times 24 hours to the start would give 09:00 UTC and miss this value by an
    // hour.
    EXPECT_EQ(links[0]["expireAt"].asInt64(), utcMs(2027, 4, 1, 8, 0) + 5)
        << "a week across the change is an hour short of seven days in UTC";
    // One POST in all: the finish makes the link once, and opening the list afterwards does not
    // make another.
    EXPECT_EQ(requestsOf("POST", "/links/1001/"), 1);
    // Read once the dialogs are gone, so this also shows that the copied text outlives the window
    // it was copied from.
    EXPECT_EQ(clipboardOfAnotherProcess(), copied);
}

INSTANTIATE_TEST_SUITE_P(Languages, LinkListLanguageTest,
                         ::testing::Values(zivratest::kChinese, zivratest::kEnglish),
                         zivratest::languageName);

// Leaves the link dialog once by its cancel button and once by the window's close button. Both
// ways have to end with an empty folder and without a single change sent to the server.
TEST_F(LinkListTest, BackingOutOfTheFirstLinkLeavesTheServerWithoutOne) {
    const int64_t folder = makeFolder("Draft");
    ASSERT_NE(folder, 0);
    Vessa::UIFileNode item = folderItem(folder, L"Draft");
    for (const wchar_t* button : {L"ShareLinkDialog_cancel", L"closebtn"}) {
        SCOPED_TRACE(zplat::wideToUtf8(button));
        cloud().clearJournal();
        bool listVisited = false;
        onModal(L"ShareLinkDialog", [&](CWindowWnd&) {
            // Settings are changed before leaving, so the test covers a dialog with something to
            // lose and not merely one that was opened and closed.
            setTicked(L"ShareLinkDialog_CheckUseCode", true);
            setTicked(L"ShareLinkDialog_Checktime", true);
            EXPECT_TRUE(click(button));
        });
        // The list's own loop ends at once: it never lists anything.
        onModal(L"CreateLinkDialogClass",
                [&](CWindowWnd&) { listVisited = shown(L"CreateLinkDialog_Layout1"); });
        Vessa::showShareLinkCountDialog(openerManager(), userContext(), &item, true, false);
        EXPECT_FALSE(listVisited);
        EXPECT_EQ(serverLinks(folder).size(), 0u);
        // The empty folder alone would also fit a link that was made and then removed. The three
        // counts rule that out, as such a detour would leave a POST and a DELETE in the journal.
        EXPECT_EQ(requestsOf("POST", "/links"), 0);
        EXPECT_EQ(requestsOf("PUT", "/links"), 0);
        EXPECT_EQ(requestsOf("DELETE", "/links"), 0);
    }
}

// Opens the list with four links and then with three, to check the order of the slots and the
// state of the create button.
TEST_F(LinkListTest, LinksListByRoleThenNewestFirstAndTheCreateButtonFollowsTheCount) {
    const int64_t folder = makeFolder("Roles");
    ASSERT_NE(folder, 0);
    // The links are made in an order different from the expected one. uploadAndView is the oldest
    // and has to come last, and the two viewers must swap places, so a list in creation order
    // would fail.
    const std::string both = addLink(folder, "uploadAndView");
    const std::string olderViewer = addLink(folder, "viewer");
    const std::string newerViewer = addLink(folder, "viewer");
    const std::string unknown = addLink(folder, "editor");
    Vessa::UIFileNode item = folderItem(folder, L"Roles");
    onModal(L"CreateLinkDialogClass", [&](CWindowWnd& window) {
        Vessa::ShareLinkCountDialog* list = listOf(window);
        ASSERT_NE(list, nullptr);
        // slotLinkCode counts the slots from 1. With four links for three slots, the uploadAndView
        // link, last in rank, is not shown.
        EXPECT_EQ(list->slotLinkCode(1), unknown) << "a role of no rank comes first";
        EXPECT_EQ(list->slotLinkCode(2), newerViewer);
        EXPECT_EQ(list->slotLinkCode(3), olderViewer);
        EXPECT_TRUE(shown(L"ShareLinkDialog_BtnCreate")) << "four links are not three";
        EXPECT_TRUE(click(L"closebtn"));
    });
    Vessa::showShareLinkCountDialog(openerManager(), userContext(), &item, true, false);

    // With the unknown one gone there are three: no create button, the three in rank order.
    ASSERT_EQ(userContext()->getShareResMgr()->delShareLink(folder, unknown, ""), 0);
    onModal(L"CreateLinkDialogClass", [&](CWindowWnd& window) {
        Vessa::ShareLinkCountDialog* list = listOf(window);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->slotLinkCode(1), newerViewer);
        EXPECT_EQ(list->slotLinkCode(2), olderViewer);
        EXPECT_EQ(list->slotLinkCode(3), both);
        // The button is hidden at exactly three links. It was visible with four, so the condition
        // is equality and not "three or more".
        EXPECT_FALSE(shown(L"ShareLinkDialog_BtnCreate"));
        EXPECT_TRUE(click(L"closebtn"));
    });
    Vessa::showShareLinkCountDialog(openerManager(), userContext(), &item, true, false);
}

// Presses delete on the middle slot three times: refused by the server, declined by the user, and
// carried out. The slot may disappear only in the last case.
TEST_F(LinkListTest, DeletingASlotsLinkHidesItAndARefusedDeleteKeepsItAndSaysSo) {
    const int64_t folder = makeFolder("Three");
    ASSERT_NE(folder, 0);
    // Made in the order of their ranks, previewer, viewer, uploadAndView, so slots 1 to 3 hold
    // first, second and third and the middle button stands for second.
    const std::string first = addLink(folder, "previewer");
    const std::string second = addLink(folder, "viewer");
    const std::string third = addLink(folder, "uploadAndView");
    Vessa::UIFileNode item = folderItem(folder, L"Three");
    onModal(L"CreateLinkDialogClass", [&](CWindowWnd&) {
        EXPECT_FALSE(shown(L"ShareLinkDialog_BtnCreate"));
        // The server refuses the first delete: the link stays public, its slot stays, and the
        // user is told.
        scriptFailure("DELETE", "/ufm/api/v2/links/*", 500, 20);
        // Accepts the question that comes before a delete, so that the request goes out and meets
        // the scripted refusal.
        expectNotice();
        EXPECT_TRUE(click(L"CreateLinkDialog_BtnDelete2"));
        pump();
        // The later deletes have to reach the server, so the refusal is lifted before going on.
        cloud().clearScripts();
        EXPECT_TRUE(shown(L"CreateLinkDialog_Layout2"));
        EXPECT_FALSE(shown(L"ShareLinkDialog_BtnCreate"));
        EXPECT_EQ(newestNotice(), msg(L"msg_share_delete_failed"));
        EXPECT_EQ(serverLinks(folder).size(), 3u);
        // Declined: nothing happens.
        onModal(L"VessaNoticeMsgFrame", [this](CWindowWnd&) { EXPECT_TRUE(click(L"btn_cancel")); });
        EXPECT_TRUE(click(L"CreateLinkDialog_BtnDelete2"));
        pump();
        EXPECT_TRUE(shown(L"CreateLinkDialog_Layout2"));
        EXPECT_EQ(serverLinks(folder).size(), 3u);
        // Accepted and taken: only that slot goes, and a new link may be made again.
        expectNotice();
        EXPECT_TRUE(click(L"CreateLinkDialog_BtnDelete2"));
        pump();
        // The remaining links do not move up: slot 1 and slot 3 stay where they are with a hidden
        // slot between them, so a button keeps belonging to the same link while the list is open.
        EXPECT_TRUE(shown(L"CreateLinkDialog_Layout1"));
        EXPECT_FALSE(shown(L"CreateLinkDialog_Layout2"));
        EXPECT_TRUE(shown(L"CreateLinkDialog_Layout3"));
        EXPECT_TRUE(shown(L"ShareLinkDialog_BtnCreate"));
        EXPECT_TRUE(click(L"closebtn"));
    });
    Vessa::showShareLinkCountDialog(openerManager(), userContext(), &item, true, false);
    const Json::Value links = serverLinks(folder);
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0]["id"].asString(), first);
    EXPECT_EQ(links[1]["id"].asString(), third);
    // Two questions for three clicks, because the declined one went to the handler set in this
    // test. The failure text is absent too; it was read with newestNotice().
    EXPECT_EQ(noticeTexts(),
              (std::vector<std::wstring>{msg(L"msg_share_cancel_ask"), msg(L"msg_share_cancel_ask")}));
    (void)second;
}

// The list is read when it opens, so a slot can stand for a link that no longer exists. Mailing
// must notice this, and must still work for a neighbouring slot afterwards.
TEST_F(LinkListTest, MailingALinkThatHasGoneSaysSoAndALiveOneOpensTheSendDialog) {
    const int64_t folder = makeFolder("Mail");
    ASSERT_NE(folder, 0);
    const std::string gone = addLink(folder, "previewer");
    const std::string live = addLink(folder, "viewer");
    Vessa::UIFileNode item = folderItem(folder, L"Mail");
    std::wstring sentUrl;
    onModal(L"CreateLinkDialogClass", [&](CWindowWnd& window) {
        Vessa::ShareLinkCountDialog* list = listOf(window);
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->slotLinkCode(1), gone);
        // Deletes the link by a direct request to the server, past the open list, which goes on
        // showing it in slot 1.
        const testcloud::HttpResult removed = cloud().request(
            "DELETE", "/ufm/api/v2/links/1001/" + std::to_string(folder) + "?linkCode=" + gone, "",
            cloudToken());
        ASSERT_EQ(removed.status, 200) << removed.body;
        expectNotice();
        EXPECT_TRUE(click(L"CreateLinkDialog_BtnEmail1"));
        pump();
        // Registered inside the list's handler, ahead of the click that opens the send dialog on
        // top of the list. Its address is kept to prove that slot 2's link was the one handed
        // over.
        onModal(L"SendShareLinkDialog", [&](CWindowWnd&) {
            sentUrl = textOf(L"SendShareLink_url");
            EXPECT_TRUE(click(L"SendShareLink_cancel"));
        });
        EXPECT_TRUE(click(L"CreateLinkDialog_BtnEmail2"));
        pump();
        EXPECT_TRUE(click(L"closebtn"));
    });
    Vessa::showShareLinkCountDialog(openerManager(), userContext(), &item, true, false);
    // One notice in total: the dead link raised it, and the live one opened its dialog without
    // any.
    EXPECT_EQ(noticeTexts(), std::vector<std::wstring>{msg(L"msg_share_link_expired")});
    EXPECT_EQ(sentUrl, zplat::utf8ToWide(linkAddress(live)));
}

// Covers the batch link by two routes: the link dialog opened directly and finished, then the way
// through the list with a send.
TEST_F(LinkListTest, BatchLinksAreMadeAtTheFirstSaveAndNeverNestASecondDialog) {
    std::vector<Vessa::UIFileNode> items;
    for (int i = 0; i < 5; ++i) {
        const int64_t folder = makeFolder("Batch " + std::to_string(i));
        ASSERT_NE(folder, 0);
        Vessa::UIFileNode node = folderItem(folder, L"Batch " + std::to_wstring(i));
        node.fileInfo.ownedBy = 1001;
        items.push_back(node);
    }
    cloud().clearJournal();
    onModal(L"ShareLinkDialog", [&](CWindowWnd&) {
        EXPECT_EQ(requestsOf("POST", "/links"), 0);
        // The presets sit in the time area, which opens with its box.
        setTicked(L"ShareLinkDialog_Checktime", true);
        // A batch offers other presets than a single item, whose dialog has 1, 7, 15 and 30 days;
        // here 3 days is visible while 7 and 30 are hidden.
        EXPECT_TRUE(shown(L"ShareLinkDialog_time1"));
        EXPECT_TRUE(shown(L"ShareLinkDialog_time3"));
        EXPECT_FALSE(shown(L"ShareLinkDialog_time7"));
        EXPECT_FALSE(shown(L"ShareLinkDialog_time30"));
        // The box is cleared again after looking at the presets, so the finish saves a link
        // without times.
        setTicked(L"ShareLinkDialog_Checktime", false);
        EXPECT_FALSE(shown(L"ShareLinkDialog_CheckUpload"));
        // rfind with position 0 can match at the very start only, so 0 means that the text begins
        // with the first item's name, whatever follows it.
        EXPECT_EQ(textOf(L"ShareLinkDialog_Select").rfind(L"Batch 0", 0), 0u);
        EXPECT_TRUE(click(L"ShareLinkDialog_finish"));
    });
    EXPECT_EQ(Vessa::openBatchLinkContextDialog(items, L"", opener().GetHWND(), userContext()), 0)
        << "a finished batch link answers 0";
    EXPECT_EQ(requestsOf("POST", "/links/batch/1001/"), 1);
    const Json::Value first = serverLinks(items[0].fileInfo.id);
    ASSERT_EQ(first.size(), 1u);
    for (const Vessa::UIFileNode& node : items) {
        const Json::Value links = serverLinks(node.fileInfo.id);
        ASSERT_EQ(links.size(), 1u);
        // Five separate links would also give one link per folder; comparing the identifiers shows
        // that the items share a single one.
        EXPECT_EQ(links[0]["id"], first[0]["id"]) << "one link covers the five";
    }

    // Through the list: a send answers 10, and the list ends instead of opening the batch dialog
    // once more.
    cloud().clearJournal();
    onModal(L"ShareLinkDialog", [&](CWindowWnd&) {
        onModal(L"SendShareLinkDialog", [this](CWindowWnd&) { EXPECT_TRUE(click(L"SendShareLink_cancel")); });
        EXPECT_TRUE(click(L"ShareLinkDialog_sendlink"));
    });
    onModal(L"CreateLinkDialogClass", [](CWindowWnd&) {});
    Vessa::showShareLinkCountDialogForNodes(openerManager(), userContext(), items);
    // The journal was cleared before this part, so a second batch dialog that saved again would
    // show here as a second POST.
    EXPECT_EQ(requestsOf("POST", "/links/batch/1001/"), 1);
    // One link from the direct finish and one from the send; the second batch does not replace the
    // first.
    EXPECT_EQ(serverLinks(items[4].fileInfo.id).size(), 2u);
}

// The button needs both the caller's request and an installed opener. The first two rows each
// leave one of them out, and the third has both and also presses the button.
TEST_F(LinkListTest, TheShareButtonShowsOnlyWhenAskedAndTheOlderShareDialogIsThere) {
    const int64_t folder = makeFolder("Shared");
    ASSERT_NE(folder, 0);
    addLink(folder, "viewer");
    Vessa::UIFileNode item = folderItem(folder, L"Shared");
    struct Case {
        bool asked;
        bool installed;
        bool shown;
    } cases[] = {{true, false, false}, {false, true, false}, {true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.asked) + std::to_string(c.installed));
        // Stays 0 unless the opener runs, so the final check also catches an opener called
        // although the button was hidden.
        int64_t openedFor = 0;
        if (c.installed)
            Vessa::setOlderShareDialogOpener(
                [&](UserContext*, const Vessa::UIFileNode& node, CPaintManagerUI* openerOf) {
                    openedFor = node.fileInfo.id;
                    EXPECT_EQ(openerOf, openerManager());
                });
        else
            Vessa::setOlderShareDialogOpener(nullptr);
        onModal(L"CreateLinkDialogClass", [&](CWindowWnd&) {
            EXPECT_EQ(shown(L"CreateLinkDialog_BtnShare"), c.shown);
            // In the last row the share button is pressed instead of the close button, and the
            // list's call still returns, so sharing ends the list as well.
            if (c.shown)
                EXPECT_TRUE(click(L"CreateLinkDialog_BtnShare"));
            else
                EXPECT_TRUE(click(L"closebtn"));
        });
        Vessa::showShareLinkCountDialog(openerManager(), userContext(), &item, c.asked, false);
        EXPECT_EQ(openedFor, c.shown ? folder : 0);
    }
    // The opener is set for the whole process and holds references to locals of this test, so it
    // has to be taken out before the test ends.
    Vessa::setOlderShareDialogOpener(nullptr);
}

// Fills slots with links built by hand and compares the label, its tooltip and the copied text.
// The one real link is there so that the list opens and slot 1 has something that must stay
// untouched.
TEST_F(LinkListTest, ASlotSummarisesRightsCodeDownloadsAndValidity) {
    const int64_t folder = makeFolder("Summary");
    ASSERT_NE(folder, 0);
    addLink(folder, "viewer");
    Vessa::UIFileNode item = folderItem(folder, L"Summary");
    // 2027-03-04 10:20:30 and 2027-04-05 18:45:59 UTC as FILETIME.
    const int64_t start = 134486292300000000LL;
    // Both times are expected as minutes() renders them, through the same formatter as the
    // program, so the texts agree in whatever zone the test runs.
    const int64_t end = 134514243590000000LL;
    // One link and the three texts made from it. The "editor" row shows that a role the list does
    // not know is summarised with all three rights.
    struct Case {
        const char* what;
        const char* role;
        const char* mode;
        const char* code;
        // The limit and the downloads so far are counts, and a limit of 0 means none. The times
        // are FILETIME values with 0 for not set, unlike the milliseconds in the server's answers.
        int64_t limit, done, effectiveAt, expireAt;
        const wchar_t* rich;
        const wchar_t* plain;
        const wchar_t* copy;  // URL: the link's address
    } cases[] = {
        {"a bare preview link", "previewer", "static", "", 0, 0, 0, 0,
         L"<One><O> <Preview><C>  <Limit><O> <NoLimit><B> <Real><O> 0<C><Times>",
         L"<One> <Preview> <Limit> <NoLimit> <Real> 0<Times>", L"URL"},
        {"a mailed code", "viewer", "mail", "", 0, 0, 0, 0,
         L"<One><O> <Download> <Preview><C>    <Two> <O><Dynamic><C>  <Limit><O> <NoLimit><B> <Real><O> "
         L"0<C><Times>",
         L"<One> <Download> <Preview>   <Two> <Dynamic> <Limit> <NoLimit> <Real> 0<Times>", L"URL"},
        {"a static code wins over the mail mode", "uploader", "mail", "k9", 5, 2, 0, 0,
         L"<One><O> <Upload><C>    <Two><Oc>k9<C>  <Limit><O> 5<B><Times> <Real><O> 2<C><Times>",
         L"<One> <Upload>   <Two>k9 <Limit> 5<Times><Real> 2<Times>", L"Link: URL     Extraction Code: k9"},
        {"both times", "uploadAndView", "static", "", 0, 0, start, end,
         L"<One><O> <Upload> <Download> <Preview><C>  <Limit><O> <NoLimit><B> <Real><O> 0<C><Times> <Three> "
         L"<O><START><C> <DateTip> <O><END><C> ",
         L"<One> <Upload> <Download> <Preview> <Limit> <NoLimit> <Real> 0<Times>      <Three> <START> "
         L"<DateTip> <END>",
         L"URL"},
        {"only a start", "editor", "static", "", 0, 0, start, 0,
         L"<One><O> <Upload> <Download> <Preview><C>  <Limit><O> <NoLimit><B> <Real><O> 0<C><Times> <Three> "
         L"<O><START><C> <DateTip> <DateTip2> ",
         L"<One> <Upload> <Download> <Preview> <Limit> <NoLimit> <Real> 0<Times>      <Three> "
         L"<START><DateTip> "
         L"<DateTip2>",
         L"URL"},
        {"only an end shows no start", "previewer", "static", "", 0, 0, 0, end,
         L"<One><O> <Preview><C>  <Limit><O> <NoLimit><B> <Real><O> 0<C><Times> <Until> <O><END><C> ",
         L"<One> <Preview> <Limit> <NoLimit> <Real> 0<Times>      <Until> <END>", L"URL"},
    };
    onModal(L"CreateLinkDialogClass", [&](CWindowWnd& window) {
        Vessa::ShareLinkCountDialog* list = listOf(window);
        ASSERT_NE(list, nullptr);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            ShareLinkNode link;
            link.id = "C0de";
            link.role = c.role;
            link.accessCodeMode = c.mode;
            link.plainAccessCode = c.code;
            link.downLoadTimes = c.limit;
            link.downLoadRealTimes = c.done;
            link.effectiveAt = c.effectiveAt;
            link.expireAt = c.expireAt;
            // fillLinkSlot counts from 0, while the control names and slotLinkCode count from 1,
            // so position 1 is read back below as slot 2.
            list->fillLinkSlot(link, 1);
            const std::map<std::wstring, std::wstring> values = {{L"START", minutes(start)},
                                                                 {L"END", minutes(end)}};
            CControlUI* status = ctl(L"CreateLinkDialog_TextStatus2");
            ASSERT_NE(status, nullptr);
            EXPECT_EQ(std::wstring(status->GetText().GetData()), expand(c.rich, values));
            EXPECT_EQ(std::wstring(status->GetToolTip().GetData()), expand(c.plain, values));
            const std::wstring url = zplat::utf8ToWide(linkAddress("C0de"));
            EXPECT_EQ(textOf(L"CreateLinkDialog_EditUrl2"), url)
                << "the server address without its /api part";
            std::wstring copy = c.copy;
            // Every copy pattern must contain URL, since replace() throws when find() has found
            // nothing. Only the row with a static code has the labels around the address.
            copy.replace(copy.find(L"URL"), 3, url);
            EXPECT_EQ(list->slotCopyText(2), copy);
            EXPECT_EQ(list->slotLinkCode(2), "C0de");
        }
        // The approval state, and positions beyond the three slots.
        ShareLinkNode flowing;
        flowing.id = "F1ow";
        flowing.role = "viewer";
        flowing.approvalNo = "AP-7";
        flowing.approvalStatus = 1;
        list->fillLinkSlot(flowing, 2);
        // Position 2 is the third slot, so the approval mark is looked for under the names ending
        // in 3.
        EXPECT_TRUE(shown(L"CreateLinkDialog_flow3"));
        EXPECT_EQ(textOf(L"CreateLinkDialog_flowStatus3"), common(L"shareFrame_flowing"));
        flowing.approvalStatus = 2;
        // The slot is filled again with the same link in its next state; the text has to change
        // from the running to the finished approval.
        list->fillLinkSlot(flowing, 2);
        EXPECT_EQ(textOf(L"CreateLinkDialog_flowStatus3"), common(L"shareFrame_flowed"));
        list->fillLinkSlot(flowing, 3);
        list->fillLinkSlot(flowing, -1);
        // Positions 3 and -1 lie just outside the valid 0 to 2 and are ignored. Slot 1 still has
        // the code of the folder's real link, so neither call was diverted to it.
        EXPECT_EQ(list->slotLinkCode(1), serverLinks(folder)[0]["id"].asString());
        EXPECT_TRUE(click(L"closebtn"));
    });
    Vessa::showShareLinkCountDialog(openerManager(), userContext(), &item, true, false);
}

}  // namespace
