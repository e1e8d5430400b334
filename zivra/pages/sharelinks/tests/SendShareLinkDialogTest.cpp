// The send-link dialog's window: the link's description and its tooltip in both languages, the
// message box with its placeholder, limit and Return rule, the stored message, the map of its
// notifications, and a dialog whose skin lacks a control.
#include <gtest/gtest.h>

#include <map>

#include "cloudwire/model/LoginInfo.h"
#include "common/resources/ShareResMgr.h"
#include "common/session/UserContext.h"
#include "platform/dui/HtmlText.h"
#include "platform/text/Text.h"
#include "zivra/pages/sharelinks/tests/SendShareLinkSupport.h"
#include "zivra/testkit/NotifyMapTable.h"
#include "zivra/ui_kit/TimeValue.h"

namespace {

using namespace DuiLib;
using sharelinktest::SendLinkTest;

// 2027-03-04 10:20:30 and 2027-04-05 18:45:59 UTC as FILETIME.
constexpr int64_t kStart = 134486292300000000LL;
// The 59 seconds tell cutting from rounding: the expected text keeps minute 45, where rounding
// would show 46.
constexpr int64_t kEnd = 134514243590000000LL;

// Runs its tests once per interface language. The parameter reaches the base fixture through
// uiLanguage(), and the expected words are read from the window texts, so one table of patterns
// serves both languages.
class DescriptionTest : public SendLinkTest, public ::testing::WithParamInterface<int> {
protected:
    int uiLanguage() const override { return GetParam(); }

    // The template with each word replaced: the key names of the texts (One, Two, Preview ...), O
    // and C for the value formatting, and the link's own values (CODE, START, END).
    std::wstring expand(const std::wstring& pattern, const std::wstring& code) const {
        // Built anew for each call because CODE differs from case to case. The names are matched
        // whole, so DateTip and DateTip2 do not get in each other's way.
        const std::map<std::wstring, std::wstring> words = {
            {L"One", text(L"shareFrame_shareLinkTextOne_text")},
            {L"Preview", text(L"shareFrame_shareLinkTextAccessPreview_text")},
            {L"Download", text(L"shareFrame_shareLinkTextAccessDownload_text")},
            {L"Upload", text(L"shareFrame_shareLinkTextAccessUpload_text")},
            {L"Two", text(L"shareFrame_shareLinkTextTwo_text")},
            {L"Dynamic", text(L"shareFrame_shareLinkTextDymaticCode_text")},
            {L"Three", text(L"shareFrame_shareLinkTextThree_text")},
            {L"DateTip2", text(L"shareFrame_shareLinkTextDateTip2_text")},
            {L"DateTip", text(L"shareFrame_shareLinkTextDateTip_text")},
            {L"O", L"{f 16}{c #000000}"},
            {L"C", L"{/c}{/f}"},
            {L"CODE", code},
            {L"START", minutes(kStart)},
            {L"END", minutes(kEnd)},
        };
        std::wstring out;
        size_t i = 0;
        // Copies characters until a "<", then puts in the word named up to the next ">". Inserted
        // text is not scanned again, so a code with special characters arrives unchanged. An
        // unknown name makes at() throw, so a typing error in a pattern fails the test. Each "<"
        // in a pattern needs its ">".
        while (i < pattern.size()) {
            if (pattern[i] == L'<') {
                const size_t close = pattern.find(L'>', i);
                out += words.at(pattern.substr(i + 1, close - i - 1));
                i = close + 1;
            } else {
                out += pattern[i++];
            }
        }
        return out;
    }
    std::wstring text(const std::wstring& key) const { return windowText(L"COMMON", key); }
    // The program's time text of the value, to the minute.
    std::wstring minutes(int64_t value) const {
        // Uses the same formatter as the program, so the test does not depend on the date layout
        // of either language. The check before the cut makes sure that the three characters
        // dropped really are a colon and the seconds.
        const std::wstring full = Vessa::formatTimeText(1, value, isChinese() ? 2052 : 2057);
        EXPECT_EQ(full.substr(full.size() - 3, 1), L":") << "the time text ends with its seconds";
        return full.substr(0, full.size() - 3);
    }
};

// Each case gives the expected description twice, as a pattern with formatting and as the plain
// tooltip. The spacing differs between the two on purpose: the plain form has no blank between the
// code label and the code, nor between a lone start time and the words after it.
TEST_P(DescriptionTest, RoleCodeAndValidityMakeTheDescriptionAndItsPlainTooltip) {
    struct Case {
        const char* what;
        const char* role;
        const char* mode;
        const char* code;
        int64_t effectiveAt, expireAt;
        const wchar_t* rich;
        const wchar_t* plain;
    } cases[] = {
        {"viewer, static code, both times", "viewer", "static", "ab12", kStart, kEnd,
         L"<One> <O> <Download> <Preview><C>   <Two> <O><CODE><C>      <Three> <O><START><C> <DateTip> <O><END><C>",
         L"<One> <Download> <Preview>   <Two><CODE>      <Three> <START> <DateTip> <END>"},
        {"mail code, no times", "viewer", "mail", "", 0, 0, L"<One> <O> <Download> <Preview><C>   <Two> <O><Dynamic><C>",
         L"<One> <Download> <Preview>   <Two> <Dynamic>"},
        {"previewer, start only", "previewer", "", "", kStart, 0,
         L"<One> <O> <Preview><C>      <Three> <O><START><C> <DateTip> <DateTip2>",
         L"<One> <Preview>      <Three> <START><DateTip> <DateTip2>"},
        {"uploader, no code", "uploader", "random", "", 0, 0, L"<One> <O> <Upload><C>", L"<One> <Upload>"},
        {"another role", "uploadAndView", "", "", 0, 0, L"<One> <O> <Upload> <Download> <Preview><C>",
         L"<One> <Upload> <Download> <Preview>"},
        {"a code that holds markup", "previewer", "static", "{b}x{/b}", 0, 0, L"<One> <O> <Preview><C>   <Two> <O><CODE><C>",
         L"<One> <Preview>   <Two><CODE>"},
    };
    for (const Case& c : cases) {
        // The link is filled in by hand and the dialog is only constructed, not opened, so
        // composeLinkText is tested here without a window or a link made on the server.
        ShareLinkNode link;
        link.role = c.role;
        link.accessCodeMode = c.mode;
        link.plainAccessCode = c.code;
        link.effectiveAt = c.effectiveAt;
        link.expireAt = c.expireAt;
        Vessa::UIFileNode item;
        Vessa::SendShareLinkDialog dialog(userContext(), &link, &item);
        std::wstring rich, plain;
        dialog.composeLinkText(rich, plain);
        const std::wstring code = zplat::utf8ToWide(c.code);
        // In the formatted text each opening brace of the code must be written as "{{}", while
        // closing braces stay: "{b}x{/b}" becomes "{{}b}x{{}/b}". The plain tooltip is compared
        // with the code as it is.
        const std::wstring escapedCode = code == L"{b}x{/b}" ? L"{{}b}x{{}/b}" : code;
        EXPECT_EQ(rich, expand(c.rich, escapedCode)) << c.what;
        EXPECT_EQ(plain, expand(c.plain, code)) << c.what;
        // The values stand out as runs of font 16; the code's markup is text of its run.
        int formatted = 0;
        // Parses the description back into runs, which shows more than comparing strings: if the
        // code's "{b}" were taken as markup, a bold run would appear here.
        for (const dui::HtmlRun& run : dui::parseHtmlText(rich).runs) {
            if (run.font == 16) ++formatted;
            EXPECT_FALSE(run.bold) << c.what;
        }
        // One run for the rights, one for the code or the dynamic-code words, and one for each
        // time that is set. The first case gives 1 + 1 + 1 + 1 = 4, "previewer, start only" gives
        // 1 + 0 + 1 + 0 = 2, and "random" without a code adds none.
        const int expected = 1 + (c.code[0] != '\0' || std::string(c.mode) == "mail") + (c.effectiveAt != 0) +
                             (c.expireAt != 0);
        EXPECT_EQ(formatted, expected) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, DescriptionTest, ::testing::Values(zivratest::kChinese, zivratest::kEnglish),
                         zivratest::languageName);

// Takes the link from the test cloud instead of building it by hand, then compares the controls of
// the open window with what composeLinkText returns for the same dialog. The wording itself is
// covered by DescriptionTest, so here only the parts that differ between the cases are looked for.
TEST_F(SendLinkTest, TheWindowShowsTheCloudsLinkWithItsDescriptionAndTooltip) {
    const int64_t folder = makeFolder("Reports");
    ASSERT_NE(folder, 0);
    struct Case {
        const char* role;
        const char* mode;
        const char* code;
        int64_t start, end;
        bool validity;
    } cases[] = {
        {"viewer", "static", "k9k9", kStart, kEnd, true},
        {"viewer", "mail", "", 0, 0, false},
    };
    for (const Case& c : cases) {
        const ShareLinkNode link = makeLink(folder, c.role, c.mode, c.code, c.start, c.end);
        ASSERT_FALSE(link.url.empty());
        EXPECT_EQ(link.plainAccessCode, c.code);
        Vessa::SendShareLinkDialog* shown = open(link, folderItem(folder, L"Reports"));
        std::wstring rich, plain;
        shown->composeLinkText(rich, plain);
        EXPECT_EQ(std::wstring(ctl(L"SendShareLink_url")->GetText().GetData()), zplat::utf8ToWide(link.url));
        EXPECT_EQ(std::wstring(ctl(L"SendShareLink_urlDetail")->GetText().GetData()), rich);
        EXPECT_EQ(std::wstring(ctl(L"SendShareLink_urlDetail")->GetToolTip().GetData()), plain);
        // This label opens the validity part when a start time is set, so finding it in the
        // tooltip tells whether the validity is shown. The second case has neither time and must
        // lack it.
        const std::wstring three = windowText(L"COMMON", L"shareFrame_shareLinkTextThree_text");
        EXPECT_EQ(plain.find(three) != std::wstring::npos, c.validity) << plain;
        if (std::string(c.mode) == "mail") {
            EXPECT_NE(plain.find(windowText(L"COMMON", L"shareFrame_shareLinkTextDymaticCode_text")), std::wstring::npos);
        } else {
            EXPECT_NE(plain.find(L"k9k9"), std::wstring::npos);
        }
        // Closes this case's window and lets its messages run before the next case opens another
        // dialog.
        DestroyWindow(shown->GetHWND());
        pump();
    }
}

// Follows one message box through focus, loss of focus, Return and the length limit. The steps
// build on each other: each expected text starts from what the step before left in the box, so
// they cannot be reordered.
TEST_F(SendLinkTest, TheMessageBoxKeepsItsPlaceholderLimitAndReturnRule) {
    const int64_t folder = makeFolder("Plans");
    const ShareLinkNode link = makeLink(folder, "viewer", "static", "aaaa", 0, 0);
    open(link, folderItem(folder, L"Plans"));
    auto* message = dynamic_cast<CRichEditUI*>(ctl(L"SendShareLink_messsage"));
    ASSERT_NE(message, nullptr);
    const std::wstring placeholder = windowText(L"COMMON", L"sendlink_add_message");
    ASSERT_FALSE(placeholder.empty());
    // The placeholder is the real text of the box, not something painted over it, so GetText
    // returns it. The text colour is checked along with it because it tells a placeholder from a
    // typed message.
    EXPECT_EQ(std::wstring(message->GetText().GetData()), placeholder);
    EXPECT_EQ(message->GetTextColor(), 0x99999999u);
    // The recipient edit has the focus when the dialog opens.
    EXPECT_TRUE(ctl(L"SendShareLink_users")->IsFocused());

    // Focus clears the placeholder and sets the limit.
    ASSERT_TRUE(click(L"SendShareLink_messsage"));
    EXPECT_EQ(std::wstring(message->GetText().GetData()), L"");
    EXPECT_EQ(message->GetTextColor(), 0u);
    EXPECT_EQ(message->GetLimitText(), 2000);
    // Leaving it empty brings the placeholder back in grey.
    ASSERT_TRUE(click(L"SendShareLink_users"));
    EXPECT_EQ(std::wstring(message->GetText().GetData()), placeholder);
    EXPECT_EQ(message->GetTextColor(), 0x99999999u);

    // Return at the start keeps the whole message below the new line break; in the middle it
    // splits it there; the caret stands behind the break.
    ASSERT_TRUE(click(L"SendShareLink_messsage"));
    type(L"see you");
    message->SetSel(0, 0);
    type(L"\r");
    EXPECT_EQ(std::wstring(message->GetText().GetData()), L"\r\nsee you");
    // A line break counts as two characters, so in "\r\nsee you" position 5 lies right behind
    // "see" and before the blank. The blank therefore moves to the new line.
    message->SetSel(5, 5);
    type(L"\r");
    EXPECT_EQ(std::wstring(message->GetText().GetData()), L"\r\nsee\r\n you");
    long start = 0, end = 0;
    message->GetSel(start, end);
    // The caret was at 5 and the break added two characters, which makes 7. The "x" typed next
    // proves it by landing before the blank.
    EXPECT_EQ(start, 7);
    type(L"x");
    EXPECT_EQ(std::wstring(message->GetText().GetData()), L"\r\nsee\r\nx you");
    // Typing past the limit keeps 2000 characters.
    message->SetText(std::wstring(1999, L'm').c_str());
    // With 1999 characters in the box only one of the three typed fits, so the length stops at
    // 2000.
    type(L"nop");
    EXPECT_EQ(message->GetTextLength(), 2000);
}

// Stores a message for the folder first and opens the dialog twice, once with the read working and
// once with it refused.
TEST_F(SendLinkTest, AStoredMessageIsShownAndAFailedReadLeavesThePlaceholder) {
    const int64_t folder = makeFolder("Minutes");
    const ShareLinkNode link = makeLink(folder, "viewer", "static", "bbbb", 0, 0);
    EmailInfoNode stored;
    stored.source = "link";
    stored.nodeId = folder;
    stored.message = "Bring the figures\r\nplease";
    ASSERT_EQ(userContext()->getShareResMgr()->setMailInfo(folder, stored), 0);
    open(link, folderItem(folder, L"Minutes"));
    EXPECT_EQ(std::wstring(ctl(L"SendShareLink_messsage")->GetText().GetData()), L"Bring the figures\r\nplease");
    DestroyWindow(dialog()->GetHWND());
    pump();

    // The server refuses the read: the placeholder stays.
    Json::Value refusal(Json::objectValue);
    // Only GET requests on a matching path are refused. The message stored above was not removed,
    // so a placeholder in the second dialog comes from the failed read and not from an empty
    // message.
    refusal["method"] = "GET";
    refusal["path"] = "*mail*";
    refusal["status"] = 500;
    refusal["count"] = 5;
    ASSERT_TRUE(cloud().script(refusal));
    open(link, folderItem(folder, L"Minutes"));
    EXPECT_EQ(std::wstring(ctl(L"SendShareLink_messsage")->GetText().GetData()),
              windowText(L"COMMON", L"sendlink_add_message"));
}

TEST_F(SendLinkTest, ASkinWithoutARequiredControlLeavesTheDialogInert) {
    // The skin has to be changed before the dialog opens. Renaming the message box leaves the
    // control in the layout, but a lookup by its usual name no longer finds it.
    editSkin("SendShareLinkDialog.xml", "name=\"SendShareLink_messsage\"", "name=\"renamed\"");
    const int64_t folder = makeFolder("Inert");
    const ShareLinkNode link = makeLink(folder, "viewer", "static", "cccc", 0, 0);
    open(link, folderItem(folder, L"Inert"));
    // An empty address and description show that the dialog fills in nothing once a required
    // control is missing, not even the controls it does have.
    EXPECT_EQ(std::wstring(ctl(L"SendShareLink_url")->GetText().GetData()), L"");
    EXPECT_EQ(std::wstring(ctl(L"SendShareLink_urlDetail")->GetText().GetData()), L"");
    // Enter in the recipient edit and a click on send do nothing (no busy window, no notice).
    ASSERT_TRUE(click(L"SendShareLink_users"));
    type(L"bob\r");
    ASSERT_TRUE(click(L"SendShareLink_send"));
    pump();
    EXPECT_FALSE(dialogClosed());
    // The dialog staying open would not prove enough, as a mail could have been sent all the same,
    // so the requests are counted too.
    EXPECT_EQ(mailRequests(), 0);
}

// Gives the expected handler for each route as a pointer that can be compared with the dialog's
// map. Naming an inherited method through this struct yields a pointer of the class that declares
// it, so callHandler is the same instance for both and the addresses match.
struct DialogMap : zivratest::NotifyMapOf<Vessa::SendShareLinkDialog> {
    static DUI_PMSG click() { return &dui::detail::callHandler<&DialogMap::onClickRoute>; }
    static DUI_PMSG setFocus() { return &dui::detail::callHandler<&DialogMap::onSetFocusRoute>; }
    static DUI_PMSG killFocus() { return &dui::detail::callHandler<&DialogMap::onKillFocusRoute>; }
    static DUI_PMSG enter() { return &dui::detail::callHandler<&DialogMap::onReturnRoute>; }
    static DUI_PMSG textChanged() { return &dui::detail::callHandler<&DialogMap::onTextChangedRoute>; }
    static DUI_PMSG itemClick() { return &dui::detail::callHandler<&DialogMap::onItemClickRoute>; }
};

// Seven notification types lead to six routes, because a double click on an item shares the route
// of a single click. A type added to the dialog's map needs its row here as well.
TEST(SendShareLinkMapTest, EachTypeTheDialogHandlesReachesItsRouteAndNoOtherTypeDoes) {
    const zivratest::NotifyMapRow row{"send-link dialog",
                                      DialogMap::get(),
                                      {{L"click", DialogMap::click()},
                                       {L"setfocus", DialogMap::setFocus()},
                                       {L"killfocus", DialogMap::killFocus()},
                                       {L"return", DialogMap::enter()},
                                       {L"textchanged", DialogMap::textChanged()},
                                       {L"itemclick", DialogMap::itemClick()},
                                       {L"itemdbclick", DialogMap::itemClick()}}};
    // The sender names mix the dialog's own controls, an empty name and an unknown one, since the
    // route is chosen by the type of the notification and not by who sent it.
    zivratest::expectNotifyRoutes(row, {L"", L"SendShareLink_send", L"SendShareLink_users", L"SendShareLink_messsage",
                                        L"userDelete_2", L"sendShareLink_listItem", L"anything"});
}

}  // namespace
