// What a message-centre row shows for each message type, in both languages: the sentence and its
// arguments in the language's order (bold where the row makes them bold), the tooltip, the state
// icon, the time and the buttons.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cloudwire/model/MsgNode.h"
#include "platform/dui/HtmlEscape.h"
#include "platform/dui/HtmlText.h"
#include "zivra/controls/PageRows.h"
#include "zivra/shell/MsgFrameRows.h"
#include "zivra/testkit/HostFrame.h"
#include "zivra/testkit/ProgramWindowTest.h"
#include "zivra/ui_kit/TimeValue.h"

namespace {

using Vessa::makeRichText;

// Checks message-centre rows against sentences the tests set themselves, once in each of the two
// languages. A message made here goes either straight to `formatMsgText`, which fills a rich text
// and a plain tooltip, or through `buildMessageRow`, whose sub-controls are then read back. The
// expected strings are built from the same language tables and the same `makeRichText`, so a
// change of wording does not break a test, while a changed order, emphasis or colour does. The
// field values here are what the cases spell out ("Bob", "plan.doc", "Alpha", "Crew"), so both
// must change together.
MsgNode sample(int type, int status = MSG_STATUS_UNREAD) {
    MsgNode m;
    m.id = 9;
    m.type = static_cast<MsgType>(type);
    m.status = static_cast<MsgStatus>(status);
    m.createdAt = 1700000000;
    m.providerName = "Bob";
    m.params.nodeName = "plan.doc";
    m.params.nodeOldName = "draft.doc";
    m.params.nodeType = 1;
    m.params.teamSpaceName = "Alpha";
    m.params.groupName = "Crew";
    m.params.title = "Maintenance";
    m.params.currentRole = "editor";
    return m;
}

// The base supplies the language and its texts; the host supplies the paint manager that
// `buildMessageRow` needs. The tests that only format text never touch the host.
class MsgFrameItemsTest : public zivratest::LanguageParam {
protected:
    void SetUp() override {
        LanguageParam::SetUp();
        host = std::make_unique<zivratest::HostFrame>(L"mainFrame.xml");
        // A fatal failure here skips the test body, so the tests can use `host->manager()` without
        // a check of their own.
        ASSERT_TRUE(host->open());
    }
    void TearDown() override {
        // The window goes before the base takes its set-up down, the reverse of the order in
        // `SetUp`.
        host.reset();
        LanguageParam::TearDown();
    }
    // A sentence whose placeholders show the arguments apart: "%s|%s|...".
    void plainSentence(const std::wstring& key, int arguments) {
        std::wstring format;
        // With 3 arguments this gives "%s|%s|%s". The bars make a swapped, lost or merged argument
        // visible in the result, which the real wording could hide.
        for (int i = 0; i < arguments; ++i) format += (i == 0 ? L"%s" : L"|%s");
        setMessageText(L"MSGDESC", key, format);
    }
    std::wstring common(const wchar_t* key) { return windowText(L"COMMON", key); }
    // The colour has to be the one the formatter writes, because the rich texts are compared as
    // whole strings.
    std::wstring bold(const std::wstring& text) { return makeRichText(true, text, L"#000000"); }
    // The space after the bracket belongs to the argument, so a joined sentence reads "[...]
    // |Bob|..." with the space before the bar.
    std::wstring category(const wchar_t* key) { return L"[" + common(key) + L"] "; }

    std::unique_ptr<zivratest::HostFrame> host;
};

TEST_P(MsgFrameItemsTest, EachTypeFillsItsSentenceInTheLanguagesOrder) {
    const bool chinese = isChinese();
    // `bold` matters to the rich text only; the tooltip is expected to hold the same parts without
    // any emphasis.
    struct Part {
        std::wstring text;
        bool bold;
    };
    const std::wstring cShare = category(L"msgFrame_share"), cTeam = category(L"msgFrame_team"),
                       cGroup = category(L"msgFrame_group"), cSystem = category(L"msgframe_system_msg"),
                       cChange = category(L"msgFrame_change"), editor = common(L"teamSpace_editor");
    // `parts` stands in the order the sentence takes its arguments. Only type 3 differs by
    // language: Chinese names the team space before the file, English the file before the team
    // space. Types 1 and 2 appear twice because `nodeType` picks the file sentence (1) or the
    // folder sentence (0). Types 0 and 16 lie just outside the known range and have no sentence,
    // so an empty tooltip is expected.
    const struct {
        int type;
        int nodeType;
        const wchar_t* sentence;
        std::vector<Part> parts;
    } cases[] = {
        {1, 1, L"user_msg_share_file", {{cShare, true}, {L"Bob", false}, {L"plan.doc", true}}},
        {1, 0, L"user_msg_share_folder", {{cShare, true}, {L"Bob", false}, {L"plan.doc", true}}},
        {2, 1, L"user_msg_cancel_share_file", {{cShare, true}, {L"Bob", false}, {L"plan.doc", true}}},
        {2, 0, L"user_msg_cancel_share_folder", {{cShare, true}, {L"Bob", false}, {L"plan.doc", true}}},
        {3, 1, L"user_msg_teamspace_upload",
         chinese ? std::vector<Part>{{cTeam, true}, {L"Bob", false}, {L"Alpha", true}, {L"plan.doc", true}}
                 : std::vector<Part>{{cTeam, true}, {L"Bob", false}, {L"plan.doc", true}, {L"Alpha", true}}},
        {4, 1, L"user_msg_join_teamspace", {{cTeam, true}, {L"Bob", false}, {L"Alpha", true}}},
        {5, 1, L"user_msg_remove_from_teamspace", {{cTeam, true}, {L"Bob", false}, {L"Alpha", true}}},
        {6, 1, L"user_msg_quit_teamspace", {{cTeam, true}, {L"Bob", false}, {L"Alpha", true}}},
        {7, 1, L"user_msg_join_group", {{cGroup, true}, {L"Bob", false}, {L"Crew", true}}},
        {8, 1, L"user_msg_remove_from_group", {{cGroup, true}, {L"Bob", false}, {L"Crew", true}}},
        {9, 1, L"user_msg_quit_group", {{cGroup, true}, {L"Bob", false}, {L"Crew", true}}},
        {10,
         1,
         L"user_msg_teamspace_role_update",
         {{cTeam, true}, {L"Bob", false}, {L"Alpha", true}, {editor, true}}},
        {11,
         1,
         L"user_msg_group_role_update",
         {{cGroup, true}, {L"Bob", false}, {L"Crew", true}, {editor, true}}},
        {12, 1, L"user_msg_system_announcement", {{cSystem, true}, {L"Maintenance", false}}},
        {13,
         1,
         L"user_msg_change_teamspacefilename",
         {{cChange, true}, {L"Bob", false}, {L"draft.doc", false}, {L"plan.doc", true}}},
        {14,
         1,
         L"user_msg_share_file_role_update",
         {{cShare, true}, {L"Bob", false}, {L"plan.doc", true}, {editor, true}}},
        {15,
         1,
         L"user_msg_change_teamspacefile",
         {{cChange, true}, {L"Bob", false}, {L"plan.doc", false}, {L"Alpha", true}}},
        {0, 1, nullptr, {}},
        {16, 1, nullptr, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.nodeType));
        // One placeholder for each part, so this test never meets a format that disagrees with its
        // arguments.
        if (c.sentence != nullptr) plainSentence(c.sentence, static_cast<int>(c.parts.size()));
        MsgNode message = sample(c.type);
        message.params.nodeType = c.nodeType;
        std::wstring text, tooltip;
        Vessa::formatMsgText(message, text, tooltip);
        std::wstring rich, plain;
        for (size_t i = 0; i < c.parts.size(); ++i) {
            // Each bold part is wrapped by itself and the bars stay outside the wrapping, as they
            // come from the format and not from an argument.
            rich += (i == 0 ? L"" : L"|") + (c.parts[i].bold ? bold(c.parts[i].text) : c.parts[i].text);
            plain += (i == 0 ? L"" : L"|") + c.parts[i].text;
        }
        // The joined sentence is wrapped once more as a whole, not bold, so the bold parts end up
        // nested inside it. The wrapping is expected even when there are no parts.
        EXPECT_EQ(makeRichText(false, rich, L"#000000"), text);
        EXPECT_EQ(plain, tooltip);
    }
}

// Covers the role names other than "editor", which the sentence test above uses. "Admin" and the
// empty role both get the text of `teamSpace_uploadandview`: the match is case-sensitive, and
// whatever it does not know falls back to that one key.
TEST_P(MsgFrameItemsTest, RolesOutsideTheListAndMismatchedFormatsStaySafe) {
    plainSentence(L"user_msg_teamspace_role_update", 4);
    const struct {
        const char* role;
        const wchar_t* key;
    } roles[] = {{"admin", L"teamSpace_auther"},      {"manager", L"teamSpace_manager"},
                 {"viewer", L"teamSpace_viewer"},     {"previewer", L"teamSpace_previewer"},
                 {"uploader", L"teamSpace_uploader"}, {"Admin", L"teamSpace_uploadandview"},
                 {"", L"teamSpace_uploadandview"}};
    for (const auto& r : roles) {
        SCOPED_TRACE(r.role);
        MsgNode message = sample(10);
        message.params.currentRole = r.role;
        std::wstring text, tooltip;
        Vessa::formatMsgText(message, text, tooltip);
        EXPECT_EQ(category(L"msgFrame_team") + L"|Bob|Alpha|" + common(r.key), tooltip);
    }
    // A format asking for more arguments than the type gives is shown as it stands, never filled
    // from arguments that are not there.
    setMessageText(L"MSGDESC", L"user_msg_join_teamspace", L"%s %s %s %s %d");
    std::wstring text, tooltip;
    Vessa::formatMsgText(sample(4), text, tooltip);
    EXPECT_EQ(L"%s %s %s %s %d", tooltip);
}

TEST_P(MsgFrameItemsTest, AnOutsideNameShowsAsTextInTheRichText) {
    plainSentence(L"user_msg_join_teamspace", 3);
    MsgNode message = sample(4);
    // Both names carry the rich text's own markup: a colour and a link here, a bold mark in the
    // provider's name. They have to be escaped for the label yet reach the tooltip unchanged.
    message.params.teamSpaceName = "{c #FF0000}{a x}";
    message.providerName = "{b}Mallory";
    std::wstring text, tooltip;
    Vessa::formatMsgText(message, text, tooltip);
    std::wstring shown;
    const dui::HtmlText parsed = dui::parseHtmlText(text);
    // The bold team name splits the sentence into several runs, so the visible text has to be put
    // together again before it is compared.
    for (const dui::HtmlRun& run : parsed.runs) {
        shown += run.text;
        // The mask keeps bits 16 to 23, where the FF of #FF0000 stands when its digits are read as
        // one hex number. The black of the row's text leaves them 0.
        EXPECT_EQ(0u, run.color & 0x00FF0000u & ~0u) << "no colour of the name takes effect";
        // -1 marks a run that belongs to no link; an unescaped "{a x}" would have opened one.
        EXPECT_EQ(-1, run.link);
    }
    EXPECT_TRUE(parsed.links.empty());
    EXPECT_EQ(category(L"msgFrame_team") + L"|{b}Mallory|{c #FF0000}{a x}", shown);
    EXPECT_EQ(category(L"msgFrame_team") + L"|{b}Mallory|{c #FF0000}{a x}", tooltip);
}

TEST_P(MsgFrameItemsTest, RowsShowTheStateIconTimeAndTheButtonsOfTheirType) {
    const std::wstring sys = L"file='..\\Image\\ic_top_sys_messege_notice.png'";
    const std::wstring other = L"file='..\\Image\\ic_top_sys_messege_new.png'";
    // Type 12 alone has the `sys` picture and alone cannot be deleted. The status chooses the part
    // of the picture: 1 takes the rows from 0 to 20, 2 those from 30 to 50, and 3 gives no picture
    // at all. `view` and `more` are separate choices: type 4 has the first without the second.
    const struct {
        int type;
        int status;
        std::wstring icon;
        bool view, more, remove;
    } cases[] = {
        {1, 1, other + L" source='0,0,20,20'", true, true, true},
        {1, 2, other + L" source='0,30,20,50'", true, true, true},
        {2, 1, other + L" source='0,0,20,20'", false, false, true},
        {3, 2, other + L" source='0,30,20,50'", true, true, true},
        {4, 1, other + L" source='0,0,20,20'", true, false, true},
        {7, 1, other + L" source='0,0,20,20'", false, false, true},
        {12, 1, sys + L" source='0,0,20,20'", true, false, false},
        {12, 2, sys + L" source='0,30,20,50'", true, false, false},
        {13, 1, other + L" source='0,0,20,20'", true, true, true},
        {14, 1, other + L" source='0,0,20,20'", false, false, true},
        {15, 2, other + L" source='0,30,20,50'", true, true, true},
        {0, 1, other + L" source='0,0,20,20'", false, false, true},
        {5, 3, L"", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.status));
        // The row is never added to a list, so the test owns it and must free it.
        std::unique_ptr<DuiLib::CControlUI> row(
            Vessa::buildMessageRow(&host->manager(), sample(c.type, c.status)));
        ASSERT_NE(nullptr, row);
        // The cast is unchecked and holds only as long as `buildMessageRow` makes its rows of this
        // class.
        auto* element = static_cast<Vessa::MsgFrameListContainerElement*>(row.get());
        auto* icon = static_cast<DuiLib::CButtonUI*>(element->FindSubControl(L"msgFrame_icon"));
        ASSERT_NE(nullptr, icon);
        EXPECT_EQ(c.icon, std::wstring(icon->GetNormalImage()));
        // The icon's tag is the address of its own row, so it is valid only while that row lives.
        EXPECT_EQ(reinterpret_cast<UINT_PTR>(element), icon->GetTag());
        EXPECT_EQ(c.view, element->FindSubControl(L"msgFrame_view")->IsVisible());
        EXPECT_EQ(c.more, element->FindSubControl(L"msgFrame_more")->IsVisible());
        EXPECT_EQ(c.remove, element->FindSubControl(L"msgFrame_delete")->IsVisible());
        DuiLib::CControlUI* time = element->FindSubControl(L"msgFrame_time");
        // Formatted from the `createdAt` that `sample` sets, by the same function, so no clock
        // text is written out here. The check for an empty result keeps two empty strings from
        // passing as a match.
        const std::wstring when = Vessa::formatTimeText(0, 1700000000, uiLanguage());
        EXPECT_FALSE(when.empty());
        EXPECT_EQ(when, std::wstring(time->GetText()));
        EXPECT_EQ(when, std::wstring(time->GetToolTip()));
        std::wstring text, tooltip;
        // The message given to `buildMessageRow` was a temporary and is gone by now, so this also
        // relies on the row holding its message itself.
        Vessa::formatMsgText(element->message, text, tooltip);
        EXPECT_EQ(text, std::wstring(element->FindSubControl(L"msgFrame_info")->GetText()));
        EXPECT_EQ(tooltip, std::wstring(element->FindSubControl(L"msgFrame_tooltip")->GetToolTip()));
    }
}

TEST_P(MsgFrameItemsTest, ARowWithoutItsTextLabelGetsNoTooltipEither) {
    // Renaming the label in the row's skin makes the lookup by name fail. It must happen before
    // the row is built; the window opened in `SetUp` can stay as it is.
    editSkin("msgShowListItem.xml", "name=\"msgFrame_info\"", "name=\"msgFrame_gone\"");
    std::unique_ptr<DuiLib::CControlUI> row(Vessa::buildMessageRow(&host->manager(), sample(1)));
    ASSERT_NE(nullptr, row);
    auto* element = static_cast<Vessa::MsgFrameListContainerElement*>(row.get());
    EXPECT_EQ(L"", std::wstring(element->FindSubControl(L"msgFrame_tooltip")->GetToolTip()));
    // The missing label must not end the building early: the delete button still gets the state
    // that type 1 calls for.
    EXPECT_TRUE(element->FindSubControl(L"msgFrame_delete")->IsVisible());
}

// Each `TEST_P` above runs once for each language, with `languageName` supplying the suffix of the
// test's name.
INSTANTIATE_TEST_SUITE_P(Languages, MsgFrameItemsTest,
                         ::testing::Values(zivratest::kChinese, zivratest::kEnglish),
                         zivratest::languageName);

}  // namespace
