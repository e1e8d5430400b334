// The link dialog: the checks of a save against their notices, what a save sends (a new link is
// made by the first save and given the settings at once, or taken away again), editing a link and
// a link that has gone, copy and its text, the dynamic code's mail, the approval flows, the
// coupling of the check boxes, the download limit, the limit hint, and the zone's times.
#include <gtest/gtest.h>
#include <time.h>

#include <functional>

#include "common/resources/ShareResMgr.h"
#include "common/session/UserContext.h"
#include "platform/clipboard/Clipboard.h"
#include "platform/dui/DateTime.h"
#include "platform/text/Text.h"
#include "zivra/pages/sharelinks/ShareLinkContextDialog.h"
#include "zivra/pages/sharelinks/ShareLinkText.h"
#include "zivra/pages/sharelinks/tests/ShareLinkDialogSupport.h"
#include "zivra/ui_kit/LanguageHelper.h"
#include "zivra/ui_kit/UserConfig.h"

namespace {

using namespace DuiLib;
using sharelinktest::LinkDialogTest;

// Fixture that starts a test with one folder on the test cloud and an empty request journal. The
// using declarations stand in the public part because the table's functions reach these helpers
// through a ContextDialogTest reference from inside a class derived from it, where C++ refuses
// access to protected members.
class ContextDialogTest : public LinkDialogTest {
public:
    // The table rows set the dialog up through these.
    using LinkDialogTest::emptyPicker;
    using LinkDialogTest::setEditText;
    using LinkDialogTest::setPicker;
    using LinkDialogTest::setTicked;

protected:
    // The base goes first, since making the folder needs the session it prepares. A fatal
    // assertion there returns from the base's SetUp alone, so HasFatalFailure() has to be asked
    // before going on. The journal is cleared last, which keeps the folder's own requests out of
    // the counts that the tests make with requestsOf().
    void SetUp() override {
        LinkDialogTest::SetUp();
        if (HasFatalFailure()) return;
        folder_ = makeFolder("Reports");
        ASSERT_NE(folder_, 0);
        cloud().clearJournal();
    }
    // Builds a fresh item on each call, so a test may change its copy. The owner is set to 1001,
    // the same number that stands in the /links/1001/ paths the tests count.
    Vessa::UIFileNode item() {
        Vessa::UIFileNode node = folderItem(folder_, L"Reports");
        node.fileInfo.ownedBy = 1001;
        return node;
    }
    // Set by SetUp, which stops the test if the value is still 0; a test body can therefore rely
    // on a real folder.
    int64_t folder_ = 0;
};

// Runs a table of settings through saveLink(false), a fresh dialog per row. A refused row must
// answer -1, show its notice and leave the folder without a link; an accepted row must answer 0,
// show no new notice and leave one link with the expected code mode.
TEST_F(ContextDialogTest, EachRefusedSettingShowsItsNoticeAndSendsNothing) {
    struct Case {
        const char* what;
        bool complexCodes;
        std::function<void(ContextDialogTest&)> set;
        const wchar_t* notice;  // null: the save goes through
        // Read for rows without a notice, so the refused rows leave it null. A link with no code
        // at all is still saved as "static"; "mail" stands for the dynamic code.
        const char* savedMode;
    };
    // Returns the function that a row runs later. The code is captured by value because the
    // argument is often a temporary, such as the one made from L"ab-12", which is gone by the time
    // the loop calls the function.
    auto codeOf = [](const std::wstring& code) {
        return [code](ContextDialogTest& t) {
            t.setTicked(L"ShareLinkDialog_CheckUseCode", true);
            t.setEditText(L"ShareLinkDialog_EditCode", code);
        };
    };
    // The code box is ticked before the dynamic one because the dynamic box is disabled until a
    // code is wanted. The address is captured by value for the same reason as in codeOf.
    auto mailTo = [](const std::wstring& address) {
        return [address](ContextDialogTest& t) {
            t.setTicked(L"ShareLinkDialog_CheckUseCode", true);
            t.setTicked(L"ShareLinkDialog_CheckDynamicCode", true);
            t.setEditText(L"ShareLinkDialog_EditEmail", address);
        };
    };
    // The prompt text of the code edit in the current language. The row that types exactly this
    // text expects the notice for an empty code, so a prompt left in the edit does not become a
    // link's code.
    const std::wstring hint = Vessa::processLanguage().getCommonText(L"comment_inputcode");
    const Case cases[] = {
        {"no role", true,
         [](ContextDialogTest& t) {
             // Both boxes are cleared explicitly, so the row ends without a role and does not lean
             // on one box's coupling to clear the other.
             t.setTicked(L"ShareLinkDialog_CheckDownload", false);
             t.setTicked(L"ShareLinkDialog_CheckPreview", false);
         },
         L"msg_share_select_authority_of_sharelink_user", nullptr},
        {"typed codes: empty", false, codeOf(L""), L"msg_share_code_not_null", nullptr},
        {"typed codes: the hint", false, codeOf(hint), L"msg_share_code_not_null", nullptr},
        {"typed codes: a hyphen", false, codeOf(L"ab-12"), L"msg_share_set_error_text", nullptr},
        {"typed codes: a letter outside ASCII", false, codeOf(L"ab\u00E912"), L"msg_share_set_error_text",
         nullptr},
        {"typed codes: letters and digits", false, codeOf(L"Ab12cd"), nullptr, "static"},
        {"generated codes: any symbol", true, codeOf(L"a-+.!@#$"), nullptr, "static"},
        {"generated codes: empty", true, codeOf(L""), L"msg_share_code_not_null", nullptr},
        {"no code at all", false,
         [](ContextDialogTest& t) { t.setTicked(L"ShareLinkDialog_CheckUseCode", false); }, nullptr,
         "static"},
        {"one address", true, mailTo(L"  bob@example.com "), nullptr, "mail"},
        {"an address with a closing semicolon", true, mailTo(L"bob@example.com;"),
         L"msg_share_mail_is_invalid", nullptr},
        {"two addresses", true, mailTo(L"bob@example.com;carol@example.com"),
         L"msg_share_mail_only_one_email_address", nullptr},
        {"a domain in capitals", true, mailTo(L"bob@Example.com"), L"msg_share_mail_is_invalid", nullptr},
        {"no address", true, mailTo(L"bob"), L"msg_share_mail_is_invalid", nullptr},
        {"no start", true,
         [](ContextDialogTest& t) {
             t.setTicked(L"ShareLinkDialog_Checktime", true);
             t.emptyPicker(L"ShareLinkDialog_StartDateTime");
         },
         L"msg_share_set_time_error_c", nullptr},
        {"an end before the start", true,
         [](ContextDialogTest& t) {
             t.setTicked(L"ShareLinkDialog_Checktime", true);
             // The start is 2 May at 09:00 and the end 1 May at 09:00, so the end lies a day
             // before the start although the hours agree; the comparison has to take in the date.
             t.setPicker(L"ShareLinkDialog_StartDateTime", 2031, 5, 2, 9, 0);
             t.setPicker(L"ShareLinkDialog_StopDateTime", 2031, 5, 1, 9, 0);
         },
         L"msg_share_set_time_error_b", nullptr},
        {"a time no zone can convert", true,
         [](ContextDialogTest& t) {
             t.setTicked(L"ShareLinkDialog_Checktime", true);
             // Month 13 makes the conversion to server time fail, as LinkTimeTest shows for
             // localToServerTime, and the dialog reports that failure with its own notice instead
             // of sending a time.
             t.setPicker(L"ShareLinkDialog_StartDateTime", 2031, 13, 2, 9, 0);
         },
         L"msg_share_get_timezone_failed", nullptr},
        // The dialog lets an end equal to the start pass; this server refuses such a link, so the
        // link made for it goes again.
        {"start and end the same", true,
         [](ContextDialogTest& t) {
             t.setTicked(L"ShareLinkDialog_Checktime", true);
             t.setPicker(L"ShareLinkDialog_StartDateTime", 2031, 5, 2, 9, 0);
             t.setPicker(L"ShareLinkDialog_StopDateTime", 2031, 5, 2, 9, 0);
         },
         L"msg_share_link_create_failed", nullptr},
        {"an end after the start", true,
         [](ContextDialogTest& t) {
             t.setTicked(L"ShareLinkDialog_Checktime", true);
             t.setPicker(L"ShareLinkDialog_StartDateTime", 2031, 5, 2, 9, 0);
             // One minute past the start is enough for the save to go through, which together with
             // the row before marks the exact boundary between refused and accepted.
             t.setPicker(L"ShareLinkDialog_StopDateTime", 2031, 5, 2, 9, 1);
         },
         nullptr, "static"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The scripts of the previous row go first, then this row's code rule is set, and the
        // dialog opens last. In another order the clearing could remove the new rule, or the
        // dialog could open under the old one.
        cloud().clearScripts();
        scriptCodeRule(c.complexCodes);
        openContext(item());
        ASSERT_FALSE(contextClosed());
        c.set(*this);
        // A fatal failure inside the row's function leaves that function only. Without this check
        // the save would run on a dialog that was set up halfway.
        ASSERT_FALSE(HasFatalFailure());
        // Notices of earlier rows can still be the newest one. An accepted row therefore compares
        // with the value taken before its save and does not expect an empty text.
        const std::wstring before = newestNotice();
        // The argument false saves without finishing, as copy and send do; true is the finish,
        // which also mails a dynamic code.
        EXPECT_EQ(context()->saveLink(false), c.notice ? -1 : 0);
        pump();
        const Json::Value links = serverLinks(folder_);
        if (c.notice != nullptr) {
            EXPECT_EQ(newestNotice(), msg(c.notice));
            EXPECT_EQ(links.size(), 0u) << "no link stays on the server";
            // The link with equal times is refused by the server and not by the dialog, so its
            // POST is expected. The other refused rows must stop before a link is made, which the
            // empty count of POST requests proves.
            if (std::wstring(c.notice) != L"msg_share_link_create_failed") {
                EXPECT_EQ(requestsOf("POST", "/links"), 0);
            }
        } else {
            EXPECT_EQ(newestNotice(), before) << "no notice";
            ASSERT_EQ(links.size(), 1u);
            EXPECT_EQ(links[0]["accessCodeMode"].asString(), c.savedMode);
            // The dialog must hold the identifier that the server gave the new link, since a later
            // save from the same dialog changes that link and does not make a second one.
            EXPECT_EQ(links[0]["id"].asString(), context()->currentLink().id);
            // The rows share one folder and count its links, expecting 0 or 1. A link left here
            // would spoil the count of the next row.
            ASSERT_EQ(userContext()->getShareResMgr()->delShareLink(folder_, links[0]["id"].asString(), ""),
                      0);
        }
        closeContext();
        // Drops the requests of this row, including its clean-up, so that the next row's count of
        // POST requests starts from zero.
        cloud().clearJournal();
    }
}

// First checks how the boxes map to the server's role names along with the limit and the empty
// code and times, then follows a dynamic code through two saves from one dialog.
TEST_F(ContextDialogTest, ASaveSendsTheRoleCodeLimitAndOneAddressAsChosen) {
    struct Case {
        const char* what;
        // The wanted state of the three boxes, applied upload first, then download, then preview.
        // The order is part of the table: setting a box can move the others.
        bool preview, download, upload;
        const char* role;
    } roles[] = {{"preview", true, false, false, "previewer"},
                 {"download wins over preview", true, true, false, "viewer"},
                 {"upload alone", false, false, true, "uploader"},
                 {"upload with preview", true, false, true, "uploadAndView"}};
    for (const Case& c : roles) {
        SCOPED_TRACE(c.what);
        openContext(item());
        // Ticked by hand in that order, the boxes' coupling gives the table's role.
        setTicked(L"ShareLinkDialog_CheckUpload", c.upload);
        // For "upload alone", ticking upload gives all three rights, and unticking download takes
        // preview along, which leaves the uploader. For "upload with preview", the same two steps
        // are followed by ticking preview, which brings download back, so the role is
        // uploadAndView.
        setTicked(L"ShareLinkDialog_CheckDownload", c.download);
        setTicked(L"ShareLinkDialog_CheckPreview", c.preview);
        setTicked(L"ShareLinkDialog_CheckUseCode", false);
        // The dialog hides the limit's row for a folder, but a number put into the edit is still
        // sent with the save, which is why the server is expected to hold 12 below.
        setEditText(L"ShareLinkDialog_EditDownCounts", L"12");
        ASSERT_EQ(context()->saveLink(true), 0);
        const Json::Value links = serverLinks(folder_);
        ASSERT_EQ(links.size(), 1u);
        EXPECT_EQ(links[0]["role"].asString(), c.role);
        EXPECT_EQ(links[0]["downLoadTimes"].asInt64(), 12);
        EXPECT_EQ(links[0]["plainAccessCode"].asString(), "");
        // The time box was left unticked, and the server then holds 0 for both times, meaning no
        // start and no end.
        EXPECT_EQ(links[0]["effectiveAt"].asInt64(), 0);
        EXPECT_EQ(links[0]["expireAt"].asInt64(), 0);
        ASSERT_EQ(userContext()->getShareResMgr()->delShareLink(folder_, links[0]["id"].asString(), ""), 0);
        closeContext();
    }

    // A dynamic code: the finish mails the one address; copy and send never do.
    const int mailsBefore = static_cast<int>(mails().size());
    openContext(item());
    setTicked(L"ShareLinkDialog_CheckUseCode", true);
    setTicked(L"ShareLinkDialog_CheckDynamicCode", true);
    setEditText(L"ShareLinkDialog_EditEmail", L"carol@example.com");
    // This first save already makes the link on the server, while the mail has to wait for the
    // finish. The count taken before the dialog opened shows that nothing was sent yet.
    ASSERT_EQ(context()->saveLink(false), 0);
    EXPECT_EQ(static_cast<int>(mails().size()), mailsBefore) << "only a finish mails";
    ASSERT_EQ(context()->saveLink(true), 0);
    const Json::Value links = serverLinks(folder_);
    ASSERT_EQ(links.size(), 1u) << "the second save changes the link the first one made";
    EXPECT_EQ(links[0]["accessCodeMode"].asString(), "mail");
    ASSERT_EQ(links[0]["identities"].size(), 1u);
    EXPECT_EQ(links[0]["identities"][0]["identity"].asString(), "carol@example.com");
    const std::vector<std::string> to = mailedAddresses();
    // Exactly one mail more than before both saves, so neither the first save nor the change of
    // the existing link mails the address a second time.
    ASSERT_EQ(static_cast<int>(to.size()), mailsBefore + 1);
    EXPECT_EQ(to.back(), "carol@example.com");
}

// A new link is made in two steps, a POST that creates it and a PUT that gives it the chosen
// settings. The test fails each step in turn and expects an empty folder after both failures and a
// dialog that can still save.
TEST_F(ContextDialogTest, ANewLinkThatRefusesItsSettingsIsTakenAwayAgain) {
    openContext(item());
    // Only the PUT is made to fail. The POST before it and the DELETE after it match no script, so
    // the link really is made and really is removed, which the two counts below confirm.
    scriptFailure("PUT", "/ufm/api/v2/links/*", 500, 20);
    EXPECT_EQ(context()->saveLink(true), -1);
    pump();
    EXPECT_EQ(newestNotice(), msg(L"msg_share_link_create_failed"));
    EXPECT_EQ(requestsOf("POST", "/links/1001/"), 1);
    EXPECT_EQ(requestsOf("DELETE", "/links/1001/"), 1);
    EXPECT_EQ(serverLinks(folder_).size(), 0u) << "no link with the server's defaults stays public";
    EXPECT_FALSE(contextClosed()) << "the user may try again";

    // And when the server refuses to make it at all.
    cloud().clearScripts();
    // Now the first step fails, so there is no link to take away; the user sees the same notice as
    // for the failed settings.
    scriptFailure("POST", "/ufm/api/v2/links/*", 500, 20);
    EXPECT_EQ(context()->saveLink(true), -1);
    pump();
    EXPECT_EQ(newestNotice(), msg(L"msg_share_link_create_failed"));
    cloud().clearScripts();
    EXPECT_EQ(context()->saveLink(true), 0) << "the next try makes the link";
    // Exactly one link after three tries from the same dialog: the failed ones left nothing on the
    // server and nothing in the dialog that hinders the next.
    EXPECT_EQ(serverLinks(folder_).size(), 1u);
}

// Copy has to save first, because the address exists only once the server has made the link. From
// then on the link is committed, and closing the dialog with cancel must not withdraw an address
// that the user may already have passed on.
TEST_F(ContextDialogTest, CopyKeepsTheDialogAndTheLinkWhileCancelAfterwardsRemovesNothing) {
    // Codes may be typed under this rule. Zx81 consists of letters and digits, which is what the
    // typed form accepts.
    scriptCodeRule(false);
    openContext(item());
    setTicked(L"ShareLinkDialog_CheckUseCode", true);
    setEditText(L"ShareLinkDialog_EditCode", L"Zx81");
    // Set up before the click, since the click is what raises the notice.
    expectNotice();
    ASSERT_TRUE(click(L"ShareLinkDialog_copylink"));
    pump();
    EXPECT_FALSE(contextClosed());
    EXPECT_EQ(context()->result, Vessa::ShareLinkSaved);
    EXPECT_TRUE(context()->isCommitted());
    EXPECT_EQ(noticeTexts(), std::vector<std::wstring>{msg(L"msg_share_copy_success")});
    const std::wstring url = textOf(L"ShareLinkDialog_EditUrl");
    EXPECT_EQ(zplat::clipboardText(), L"Link: " + url + L"     Extraction Code: Zx81");
    ASSERT_TRUE(click(L"ShareLinkDialog_cancel"));
    pump();
    EXPECT_TRUE(contextClosed());
    // Cancel overwrites the earlier ShareLinkSaved although the link stays on the server. A caller
    // therefore cannot read ShareLinkCancelled as proof that no link exists.
    EXPECT_EQ(context()->result, Vessa::ShareLinkCancelled);
    ASSERT_EQ(serverLinks(folder_).size(), 1u);
    EXPECT_EQ(requestsOf("DELETE", "/links"), 0);

    // A dynamic code is never copied: the text is the address alone.
    openContext(item());
    setTicked(L"ShareLinkDialog_CheckUseCode", true);
    setTicked(L"ShareLinkDialog_CheckDynamicCode", true);
    setEditText(L"ShareLinkDialog_EditEmail", L"bob@example.com");
    expectNotice();
    ASSERT_TRUE(click(L"ShareLinkDialog_copylink"));
    pump();
    EXPECT_EQ(zplat::clipboardText(), textOf(L"ShareLinkDialog_EditUrl"));
}

// Opens an existing link by its code and checks each part of the dialog against it, then does the
// same after the link was deleted. In neither case may the dialog make or remove a link.
TEST_F(ContextDialogTest, EditingShowsTheLinkAndNeverRemovesItAndAGoneLinkSaysSo) {
    // A week from 2031-05-02 09:30 local time, with a code.
    SYSTEMTIME local{};
    local.wYear = 2031;
    local.wMonth = 5;
    local.wDay = 2;
    local.wHour = 9;
    local.wMinute = 30;
    int64_t start = 0;
    // The picker's local time becomes the server-side value in 100-nanosecond units, so a length
    // in days can be added to it directly with kFileTimeDay.
    ASSERT_TRUE(Vessa::localToServerTime(local, start));
    const ShareLinkNode link =
        makeLink(folder_, "uploadAndView", "static", "Qq77", start, start + 7 * Vessa::kFileTimeDay);
    // Making the link above sent requests of its own; they must not count in the check that
    // editing posts nothing.
    cloud().clearJournal();
    openContext(item(), zplat::utf8ToWide(link.id));
    ASSERT_FALSE(contextClosed());
    // An edited link counts as committed from the start, before any save, which is what keeps
    // cancel from deleting it.
    EXPECT_TRUE(context()->isCommitted());
    EXPECT_EQ(textOf(L"ShareLinkDialog_EditUrl"), zplat::utf8ToWide(cloud().baseUrl() + "/p/" + link.id));
    EXPECT_TRUE(ticked(L"ShareLinkDialog_CheckPreview"));
    EXPECT_TRUE(ticked(L"ShareLinkDialog_CheckDownload"));
    EXPECT_TRUE(ticked(L"ShareLinkDialog_CheckUpload"));
    EXPECT_TRUE(ticked(L"ShareLinkDialog_CheckUseCode"));
    EXPECT_EQ(textOf(L"ShareLinkDialog_EditCode"), L"Qq77");
    EXPECT_TRUE(ticked(L"ShareLinkDialog_Checktime"));
    EXPECT_TRUE(shown(L"ShareLinkDialog_LayoutTime"));
    EXPECT_EQ(textOf(L"ShareLinkDialog_StartDateTime"), L"2031-05-02");
    EXPECT_EQ(textOf(L"ShareLinkDialog_StopDateTime"), L"2031-05-09");
    auto colour = [this](const wchar_t* name) { return static_cast<CLabelUI*>(ctl(name))->GetTextColor(); };
    // The dialog marks a preset in blue by the link's length: from 2 May to 9 May is seven days,
    // so time7 is marked and time1 keeps the grey.
    EXPECT_EQ(colour(L"ShareLinkDialog_time7"), 0xFF077BFFu);
    EXPECT_EQ(colour(L"ShareLinkDialog_time1"), 0xFF666666u);
    EXPECT_FALSE(shown(L"ShareLinkDialog_time3")) << "one item's dialog offers 1, 7, 15 and 30 days";
    EXPECT_TRUE(shown(L"ShareLinkDialog_time30"));
    EXPECT_FALSE(shown(L"ShareLinkDialog_LayoutDoloadLimt")) << "a folder has no download limit";
    EXPECT_EQ(requestsOf("POST", "/links"), 0);
    ASSERT_TRUE(click(L"ShareLinkDialog_cancel"));
    pump();
    EXPECT_TRUE(contextClosed());
    EXPECT_EQ(requestsOf("DELETE", "/links"), 0);
    EXPECT_EQ(serverLinks(folder_).size(), 1u);

    // The link goes on the server; editing it again says it has expired and closes.
    ASSERT_EQ(userContext()->getShareResMgr()->delShareLink(folder_, link.id, ""), 0);
    // The notice comes up while the dialog is still opening, so the expectation has to be in place
    // before openContext.
    expectNotice();
    openContext(item(), zplat::utf8ToWide(link.id));
    EXPECT_TRUE(contextClosed());
    EXPECT_EQ(noticeTexts(), std::vector<std::wstring>{msg(L"msg_share_link_expired")});
    EXPECT_EQ(serverLinks(folder_).size(), 0u) << "an edit never makes a new link";
}

// Clicks through the boxes and compares the state of all five after every click, then checks which
// areas the boxes show or hide.
TEST_F(ContextDialogTest, TheCheckBoxesKeepTheirCouplings) {
    struct Step {
        const wchar_t* click;
        const char* expected;  // P D U code dynamic: 1 ticked, 0 not
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"preview off takes download with it", {{L"ShareLinkDialog_CheckPreview", "00000"}}},
        {"download on brings preview",
         {{L"ShareLinkDialog_CheckPreview", "00000"}, {L"ShareLinkDialog_CheckDownload", "11000"}}},
        {"with upload, download follows preview",
         {{L"ShareLinkDialog_CheckUpload", "11100"},
          {L"ShareLinkDialog_CheckPreview", "00100"},
          {L"ShareLinkDialog_CheckPreview", "11100"}}},
        {"with upload, preview follows download",
         {{L"ShareLinkDialog_CheckUpload", "11100"}, {L"ShareLinkDialog_CheckDownload", "00100"}}},
        {"unticking the code unticks the dynamic code",
         {{L"ShareLinkDialog_CheckUseCode", "11010"},
          {L"ShareLinkDialog_CheckDynamicCode", "11011"},
          {L"ShareLinkDialog_CheckUseCode", "11000"}}},
    };
    // The order must match the digits of Step::expected, since the state text is built by walking
    // this array.
    const wchar_t* boxes[] = {L"ShareLinkDialog_CheckPreview", L"ShareLinkDialog_CheckDownload",
                              L"ShareLinkDialog_CheckUpload", L"ShareLinkDialog_CheckUseCode",
                              L"ShareLinkDialog_CheckDynamicCode"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new dialog starts at 11000, preview and download ticked. A step is a click, so it
        // toggles the box from wherever the previous step left it: in the third case the two
        // preview clicks go from 11100 to 00100 and back.
        openContext(item());
        for (const Step& step : c.steps) {
            ASSERT_TRUE(click(step.click));
            pump();
            std::string state;
            for (const wchar_t* box : boxes) state += ticked(box) ? '1' : '0';
            EXPECT_EQ(state, step.expected) << zplat::wideToUtf8(step.click);
        }
        closeContext();
    }
    // The layouts of the code: typed, mailed, none.
    openContext(item());
    EXPECT_FALSE(shown(L"ShareLinkDialog_LayoutCode"));
    EXPECT_FALSE(ctl(L"ShareLinkDialog_CheckDynamicCode")->IsEnabled());
    setTicked(L"ShareLinkDialog_CheckUseCode", true);
    EXPECT_TRUE(shown(L"ShareLinkDialog_LayoutCode"));
    EXPECT_TRUE(shown(L"ShareLinkDialog_LayoutSwitch"));
    EXPECT_FALSE(shown(L"label_input_code")) << "the server generates codes";
    EXPECT_TRUE(shown(L"ShareLinkDialog_BtnRefresh"));
    // Ticking the code box has already filled in a generated code. It is kept so that the refresh
    // can be shown to replace it with a different one.
    const std::wstring first = textOf(L"ShareLinkDialog_EditCode");
    ASSERT_TRUE(click(L"ShareLinkDialog_BtnRefresh"));
    pump();
    EXPECT_NE(textOf(L"ShareLinkDialog_EditCode"), first);
    setTicked(L"ShareLinkDialog_CheckDynamicCode", true);
    EXPECT_FALSE(shown(L"ShareLinkDialog_LayoutCode"));
    EXPECT_TRUE(shown(L"ShareLinkDialog_LayoutEmail"));
    setTicked(L"ShareLinkDialog_CheckUseCode", false);
    EXPECT_FALSE(shown(L"ShareLinkDialog_LayoutEmail"));
    EXPECT_FALSE(shown(L"ShareLinkDialog_LayoutSwitch"));
    // The time area follows its box, also on a combo's selection.
    setTicked(L"ShareLinkDialog_Checktime", true);
    EXPECT_TRUE(shown(L"ShareLinkDialog_LayoutTime"));
    // Unticks the box through its attribute and then sends the combo's notification by hand, so
    // the area has to be brought in line while that notification is handled.
    ctl(L"ShareLinkDialog_Checktime")->SetAttribute(L"selected", L"false");
    ASSERT_TRUE(notify(L"ShareLinkDialog_applycombo", L"itemselect"));
    EXPECT_FALSE(ctl(L"ShareLinkDialog_LayoutTime")->IsVisible());
    // A limit typed as 0 is no limit.
    setEditText(L"ShareLinkDialog_EditDownCounts", L"0");
    EXPECT_EQ(textOf(L"ShareLinkDialog_EditDownCounts"), L"");
}

// Plants two flows on the test cloud, opens the dialog with approval required, and saves once
// without and once with a flow chosen.
TEST_F(ContextDialogTest, AnApprovalFlowMustBeChosenAndIsSavedByItsNumber) {
    Json::Value plant(Json::objectValue);
    plant["firstId"] = 1001;
    plant["secondId"] = 0;
    Json::Value flows(Json::arrayValue);
    Json::Value one(Json::objectValue);
    one["no"] = "F-1";
    one["name"] = "\xE5\xAE\xA1\xE6\x89\xB9\xE4\xB8\x80";  // a name in Chinese, as UTF-8
    flows.append(one);
    Json::Value two(Json::objectValue);
    two["no"] = "F-2";
    two["name"] = "Legal review";
    flows.append(two);
    plant["flows"] = flows;
    ASSERT_EQ(cloud()
                  .request("POST", "/__control/approvalflows",
                           Json::writeString(Json::StreamWriterBuilder(), plant))
                  .status,
              200);
    openContext(item(), L"", true);
    ASSERT_TRUE(shown(L"ShareLinkDialog_Layoutapply"));
    // GetInterface hands back an untyped pointer, so the name asked for and the type cast to must
    // belong together.
    auto* combo = static_cast<CComboUI*>(ctl(L"ShareLinkDialog_applycombo")->GetInterface(L"Combo"));
    ASSERT_EQ(combo->GetCount(), 2);
    EXPECT_EQ(std::wstring(combo->GetItemAt(0)->GetText().GetData()), L"\u5BA1\u6279\u4E00");
    // Nothing is preselected in the list, so a save straight after opening must be refused with
    // the notice about the missing flow.
    EXPECT_EQ(context()->saveLink(false), -1);
    pump();
    EXPECT_EQ(newestNotice(), msg(L"msg_share_flow_not_null"));
    // Index 1 is the second flow, and the link is expected to carry its "no" value F-2, neither
    // its name nor its place in the list.
    combo->SelectItem(1);
    ASSERT_EQ(context()->saveLink(false), 0);
    const Json::Value links = serverLinks(folder_);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0]["approval_no"].asString(), "F-2");

    // Without the flag there is no flow to choose.
    closeContext();
    openContext(item());
    EXPECT_FALSE(shown(L"ShareLinkDialog_Layoutapply"));
}

// Makes a file instead of a folder, because the dialog shows the download limit and hides the
// upload box by the item's type. The limit is then followed from the edit to the server and back
// into an edited link.
TEST_F(ContextDialogTest, AFileLinkHasADownloadLimitAndNoUpload) {
    Json::Value body(Json::objectValue);
    body["ownerId"] = 1001;
    body["parent"] = 0;
    body["count"] = 1;
    body["prefix"] = "sheet";
    body["type"] = 1;
    const testcloud::HttpResult made =
        cloud().request("POST", "/__control/nodes", Json::writeString(Json::StreamWriterBuilder(), body));
    ASSERT_EQ(made.status, 200) << made.body;
    const int64_t file = made.json()["ids"][0].asInt64();
    Vessa::UIFileNode sheet = folderItem(file, L"sheet0");
    // folderItem describes a folder, so the type is changed here to the value the node was made
    // with on the server.
    sheet.fileInfo.type = 1;
    openContext(sheet);
    EXPECT_TRUE(shown(L"ShareLinkDialog_LayoutDoloadLimt"));
    EXPECT_FALSE(shown(L"ShareLinkDialog_CheckUpload"));
    EXPECT_EQ(textOf(L"ShareLinkDialog_EditDownCounts"), L"") << "the placeholder shows for no limit";
    setTicked(L"ShareLinkDialog_CheckUseCode", false);
    setEditText(L"ShareLinkDialog_EditDownCounts", L"7");
    ASSERT_EQ(context()->saveLink(true), 0);
    const Json::Value links = serverLinks(file);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0]["downLoadTimes"].asInt64(), 7);
    // The boxes were not touched, so this is the role of a new link's defaults, preview and
    // download.
    EXPECT_EQ(links[0]["role"].asString(), "viewer");
    closeContext();
    openContext(sheet, zplat::utf8ToWide(links[0]["id"].asString()));
    EXPECT_EQ(textOf(L"ShareLinkDialog_EditDownCounts"), L"7") << "an edited link shows its limit";
}

TEST_F(ContextDialogTest, TheLimitHintShowsTheNumberLeft) {
    // Written before the dialog opens, because the hint is expected as soon as it is open. The
    // second half writes 0, which hides the number and leaves no hint behind for later tests.
    Vessa::setUserConfigValue(L"SETTINGS", L"NoPermNumber", 4);
    openContext(item());
    EXPECT_TRUE(shown(L"ShareLinkDialog_label_LimitTitle"));
    EXPECT_TRUE(shown(L"ShareLinkDialog_label_LimitNum"));
    EXPECT_EQ(textOf(L"ShareLinkDialog_label_LimitNum"), L"4");
    closeContext();
    Vessa::setUserConfigValue(L"SETTINGS", L"NoPermNumber", 0);
    openContext(item());
    EXPECT_FALSE(ctl(L"ShareLinkDialog_label_LimitNum")->IsVisible());
}

// Converts noon in Berlin on days either side of both clock changes and back again, then checks
// that input without a valid time is refused.
TEST(LinkTimeTest, LocalTimesBecomeUtcWithTheDaylightRuleOfTheirDay) {
    testkit::ScopedEnv zone("TZ", "Europe/Berlin");
    // The C library takes up a changed TZ at this call.
    tzset();
    struct Case {
        WORD year, month, day, hour;
        int utcHour;
    } cases[] = {{2027, 3, 27, 12, 11}, {2027, 3, 29, 12, 10}, {2027, 10, 30, 12, 10}, {2027, 11, 1, 12, 11}};
    for (const Case& c : cases) {
        SYSTEMTIME local{};
        local.wYear = c.year;
        local.wMonth = c.month;
        local.wDay = c.day;
        local.wHour = c.hour;
        int64_t server = 0;
        ASSERT_TRUE(Vessa::localToServerTime(local, server));
        SYSTEMTIME utc{};
        const FILETIME ft = zplat::uint64ToFileTime(static_cast<uint64_t>(server));
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &utc));
        EXPECT_EQ(utc.wHour, c.utcHour) << c.month << "-" << c.day;
        SYSTEMTIME back{};
        // The way back must apply the rule of the same day, so that hour and day come out as they
        // went in.
        ASSERT_TRUE(Vessa::serverToLocalTime(server, back));
        EXPECT_EQ(back.wHour, c.hour);
        EXPECT_EQ(back.wDay, c.day);
    }
    SYSTEMTIME invalid{};
    invalid.wYear = 2027;
    invalid.wMonth = 13;
    invalid.wDay = 1;
    int64_t server = 0;
    EXPECT_FALSE(Vessa::localToServerTime(invalid, server));
    SYSTEMTIME out{};
    // A negative value is no time and is answered with false, as month 13 is in the other
    // direction.
    EXPECT_FALSE(Vessa::serverToLocalTime(-1, out));
    tzset();
}

}  // namespace
