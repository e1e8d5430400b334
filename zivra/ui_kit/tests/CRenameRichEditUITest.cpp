// The rename edit through the UI fixture: typed and pasted text against the limit and the refused
// characters with the notifications and their rectangles, Tab to the row, focus and the stem
// selection, the shortened display and the full name on editing, Return by its two settings, and
// the row getting the mouse until a rename starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/clipboard/Clipboard.h"
#include "platform/dui/tests/PageTest.h"
#include "zivra/ui_kit/CRenameRichEditUI.h"

namespace {

using namespace DuiLib;
using duitest::EventLog;
using duitest::PageTest;
using duitest::TestFrame;
using Vessa::CRenameRichEditUI;

// The edit sits in an unnamed cell of a named list, as in a row of the file lists.
std::wstring skin(const std::wstring& editAttributes) {
    // The attributes are pasted into the XML as they are, so a quote or angle bracket in them must
    // be written as an entity. Width 200, height 30 and padding 10,5,0,5 put the edit at left 10,
    // top 5, right 210, bottom 25, the rectangle that a later test checks. The edit starts with
    // the mouse off, as in a row that is only displayed.
    return L"<Window size=\"400,200\"><Font id=\"12\" name=\"fixed\" size=\"12\" default=\"true\"/>"
           L"<RecorderBox name=\"list\"><RecorderBox height=\"30\" tooltip=\"the row\">"
           L"<MyFilesRichEditUI name=\"re\" width=\"200\" padding=\"10,5,0,5\" mouse=\"false\" " +
           editAttributes +
           L"/></RecorderBox><Button name=\"other\" height=\"30\" "
           L"tooltip=\"another\"/></RecorderBox></Window>";
}

// Opens a page with one rename edit and offers the steps a test goes through: open with attributes
// and a name, startEditing, type or press keys, then compare text(), selection() and sent(). Tests
// that loop over cases call closeWindow before the next page is opened.
class CRenameRichEditUITest : public PageTest {
protected:
    void open(const std::wstring& editAttributes, const std::wstring& name = L"") {
        ASSERT_NO_FATAL_FAILURE(openPage(skin(editAttributes), L"rename", [&](TestFrame& f) {
            f.createControl = [](LPCTSTR cls) -> CControlUI* {
                if (std::wstring(cls) == L"MyFilesRichEditUI") return new CRenameRichEditUI;
                return nullptr;
            };
        }));
        // With an empty name neither text nor tooltip is set, so the edit starts blank.
        if (!name.empty()) setName(name);
    }
    // What an owner does: the name as text and tooltip.
    void setName(const std::wstring& name) {
        re()->SetText(name.c_str());
        re()->SetToolTip(name.c_str());
        pump();
    }
    // What a row does to start a rename.
    void startEditing() {
        // The mouse is enabled before the focus is set, and the notifications are cleared last, so
        // what sent() gives later comes from the test's own input and not from the start of the
        // edit.
        re()->SetMouseEnabled(true);
        frame->manager().SetFocus(re());
        pump();
        clearNotifications();
    }
    // The cast is unchecked: each page's createControl must make a CRenameRichEditUI for the
    // control named "re".
    CRenameRichEditUI* re() { return static_cast<CRenameRichEditUI*>(ctl(L"re")); }
    CControlUI* cell() { return re()->GetParent(); }
    std::wstring text() { return re()->GetText().str(); }
    std::pair<long, long> selection() {
        long s = 0, e = 0;
        re()->GetSel(s, e);
        return {s, e};
    }
    // The edit's own notifications other than "textchanged", "setfocus" and "killfocus".
    std::vector<std::wstring> sent() {
        // The order of arrival is kept, so the expected lists check the sequence and not just the
        // number.
        std::vector<std::wstring> out;
        for (const std::wstring& t : notificationsOf(L"re"))
            if (t != L"textchanged" && t != L"setfocus" && t != L"killfocus") out.push_back(t);
        return out;
    }
    void closeWindow() {
        // Cleared after closing, so that nothing sent while the window goes down counts for the
        // next case.
        closePage();
        clearNotifications();
    }
};

// These must match the strings the control sends letter for letter, odd spelling included.
const std::wstring kExceeded = L"richeditcharacterexcced";
const std::wstring kInvalid = L"richeditinvalidcharacter";
const std::wstring kNormal = L"richeditrestornormal";

// Each typed character gives one notification: normal when it is taken, exceeded at the limit,
// invalid when it is in the refused set. For "a/b:c" that makes five, and the text becomes "abc".
// At the limit a selection makes no room: "abcde" with two characters selected still refuses "x".
// The limit is tested before the set, so "/" at the limit reports exceeded and not invalid.
TEST_F(CRenameRichEditUITest, TypedCharactersAgainstTheLimitAndTheRefusedSet) {
    struct Case {
        const char* what;
        std::wstring attributes;
        std::wstring name;
        std::pair<long, long> select;  // (-1, 0): the caret at the end
        std::wstring typed;
        std::wstring text;
        std::vector<std::wstring> sent;
    } cases[] = {
        {"below the limit", L"maxchar=\"5\"", L"abc", {-1, 0}, L"de", L"abcde", {kNormal, kNormal}},
        {"at the limit", L"maxchar=\"5\"", L"abcde", {-1, 0}, L"x", L"abcde", {kExceeded}},
        {"at the limit with a selection", L"maxchar=\"5\"", L"abcde", {1, 3}, L"x", L"abcde", {kExceeded}},
        {"the limit before the set",
         L"maxchar=\"3\" limitchars=\"/\"",
         L"abc",
         {-1, 0},
         L"/",
         L"abc",
         {kExceeded}},
        {"refused characters",
         L"limitchars=\"\\/:*?&quot;&lt;&gt;|\"",
         L"",
         {-1, 0},
         L"a/b:c",
         L"abc",
         {kNormal, kInvalid, kNormal, kInvalid, kNormal}},
        {"a blank is never refused", L"limitchars=\" /\"", L"a", {-1, 0}, L" b", L"a b", {kNormal, kNormal}},
        {"an empty set refuses nothing", L"limitchars=\"\"", L"", {-1, 0}, L"/", L"/", {kNormal}},
        {"no limit", L"", L"", {-1, 0}, L"abcdefghij", L"abcdefghij", std::vector<std::wstring>(10, kNormal)},
        {"typing replaces the selection", L"maxchar=\"10\"", L"photo.jpg", {0, 5}, L"x", L"x.jpg", {kNormal}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open(c.attributes, c.name);
        startEditing();
        // Set after startEditing because gaining the focus selects the stem. Without this, typing
        // "de" into "abc" would replace the name and not append to it.
        re()->SetSel(c.select.first, c.select.second);
        type(c.typed);
        EXPECT_EQ(text(), c.text);
        EXPECT_EQ(sent(), c.sent);
        closeWindow();
    }
}

// The limit is 2 and the text "a". Of "*b!" the star is refused by the set, "b" fills the limit
// and "!" is over it, which gives invalid, normal and exceeded in that order.
TEST_F(CRenameRichEditUITest, RefusalsCarryTheEditsRectangle) {
    open(L"maxchar=\"2\" limitchars=\"*\"", L"a");
    startEditing();
    re()->SetSel(-1, 0);
    type(L"*b!");
    const RECT pos = re()->GetPos();
    EXPECT_EQ(pos.left, 10);
    EXPECT_EQ(pos.top, 5);
    EXPECT_EQ(pos.right, 210);
    EXPECT_EQ(pos.bottom, 25);
    std::vector<dui::test::Notification> refusals;
    // Only the three kinds under test are kept; text changes and others would shift the indexes
    // used below.
    for (const auto& n : notifications())
        if (n.type == kInvalid || n.type == kExceeded || n.type == kNormal) refusals.push_back(n);
    // An assertion and not an expectation, since the lines after it index the three entries.
    ASSERT_EQ(refusals.size(), 3u);
    EXPECT_EQ(refusals[0].type, kInvalid);
    EXPECT_EQ(refusals[1].type, kNormal);
    EXPECT_EQ(refusals[2].type, kExceeded);
    for (const auto& n : {refusals[0], refusals[2]}) {
        // With right 210 and left 10 this is 210 * 65536 + 10 = 13762570; below, bottom 25 and top
        // 5 give 25 * 65536 + 5 = 1638405.
        EXPECT_EQ(n.wParam, (WPARAM(210) << 16) | 10u) << "right high, left low";
        EXPECT_EQ(n.lParam, (LPARAM(25) << 16) | 5) << "bottom high, top low";
        const RECT back = CRenameRichEditUI::unpackRect(n.wParam, n.lParam);
        EXPECT_EQ(back.left, 10);
        EXPECT_EQ(back.bottom, 25);
    }
    // A character that is taken carries no rectangle, so both parameters are zero.
    EXPECT_EQ(refusals[1].wParam, 0u);
    EXPECT_EQ(refusals[1].lParam, 0);
    EXPECT_EQ(text(), L"ab");
    // A rectangle left or above of the window comes back with its sign.
    WPARAM w = 0;
    LPARAM l = 0;
    // Each edge has 16 bits, so -4 travels as 0xFFFC. Unpacking must extend the sign, or left
    // would come back as 65532.
    CRenameRichEditUI::packRect(RECT{-4, -2, 30, 40}, &w, &l);
    const RECT back = CRenameRichEditUI::unpackRect(w, l);
    EXPECT_EQ(back.left, -4);
    EXPECT_EQ(back.top, -2);
    EXPECT_EQ(back.right, 30);
    EXPECT_EQ(back.bottom, 40);
}

// A paste reports once per kind of trouble and not once per character, and normal when nothing was
// refused or cut. Refused characters are dropped before the limit is applied: "a/bcd" with limit 3
// becomes "abcd" and then "abc", reported as invalid, then exceeded. Unlike typing, a paste counts
// the selection as room: "abcde" with three characters selected and limit 5 takes "XYZ" of "XYZW".
// Text after the first line break is left out without a report.
TEST_F(CRenameRichEditUITest, PastedTextAgainstTheLimitAndTheRefusedSet) {
    struct Case {
        const char* what;
        std::wstring attributes;
        std::wstring name;
        std::pair<long, long> select;
        std::wstring clipboard;
        std::wstring text;
        std::vector<std::wstring> sent;
    } cases[] = {
        {"fits", L"maxchar=\"10\"", L"ab", {-1, 0}, L"cd", L"abcd", {kNormal}},
        {"cut to the limit", L"maxchar=\"5\"", L"ab", {-1, 0}, L"cdefgh", L"abcde", {kExceeded}},
        {"into a selection", L"maxchar=\"5\"", L"abcde", {1, 4}, L"XYZW", L"aXYZe", {kExceeded}},
        {"refused characters left out", L"limitchars=\"/\\\"", L"", {-1, 0}, L"a/b\\c", L"abc", {kInvalid}},
        {"both", L"maxchar=\"3\" limitchars=\"/\"", L"", {-1, 0}, L"a/bcd", L"abc", {kInvalid, kExceeded}},
        {"only the first line", L"", L"x", {-1, 0}, L"one\r\ntwo", L"xone", {kNormal}},
        {"blanks stay", L"limitchars=\" :\"", L"", {-1, 0}, L"a b:c", L"a bc", {kInvalid}},
        {"at the limit", L"maxchar=\"2\"", L"ab", {-1, 0}, L"c", L"ab", {kExceeded}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Checked first, because a failed write would leave the text of the case before on the
        // clipboard.
        ASSERT_TRUE(zplat::setClipboardText(c.clipboard));
        open(c.attributes, c.name);
        startEditing();
        re()->SetSel(c.select.first, c.select.second);
        key('V', {VK_CONTROL});
        EXPECT_EQ(text(), c.text);
        EXPECT_EQ(sent(), c.sent);
        closeWindow();
    }
    // Shift+Insert pastes too; Ctrl+C and Ctrl+X put the selection on the clipboard.
    open(L"", L"report.docx");
    startEditing();
    // Nothing was selected by hand: the focus selected the stem "report", and that is what gets
    // copied.
    key('C', {VK_CONTROL});
    EXPECT_EQ(zplat::clipboardText(), L"report");
    // Moves the caret behind the name and drops the stem selection, so the paste appends and does
    // not replace.
    key(VK_END);
    key(VK_INSERT, {VK_SHIFT});
    EXPECT_EQ(text(), L"report.docxreport");
    re()->SetSel(0, 6);
    key('X', {VK_CONTROL});
    EXPECT_EQ(text(), L".docxreport");
}

// Tab is given to the row as an event of its own and leaves no character in the text, even at the
// limit, where other characters are refused.
TEST_F(CRenameRichEditUITest, TabGoesToTheRowNeverIntoTheText) {
    EventLog log;
    open(L"maxchar=\"4\"", L"abcd");
    // The row stands outside the page and belongs to the test, which deletes it at the end. It
    // writes to log, which therefore is declared before it.
    auto* row = new duitest::RecorderUI(&log);
    row->SetName(L"tabTarget");
    startEditing();
    re()->SetSel(-1, 0);
    re()->setTabTarget(row);
    type(L"\t");
    EXPECT_EQ(text(), L"abcd") << "at the limit, Tab still leaves";
    ASSERT_EQ(log.events.size(), 1u);
    EXPECT_EQ(log.events[0].second, Vessa::kRenameTabEvent);
    // Tab at the limit reports normal, not exceeded.
    EXPECT_EQ(sent(), std::vector<std::wstring>{kNormal});
    // Without a target Tab is swallowed: the text stays and the log gets no second event. It also
    // makes the edit let go of the row before that is deleted.
    re()->setTabTarget(nullptr);
    type(L"\t");
    EXPECT_EQ(text(), L"abcd");
    EXPECT_EQ(log.events.size(), 1u);
    // Backspace is a key too: it deletes at the limit without a refusal.
    key(VK_BACK);
    // The key and its character both arrive, yet only one character goes: "abcd" becomes "abc".
    type(std::wstring(1, L'\b'));
    EXPECT_EQ(text(), L"abc");
    const std::vector<std::wstring> after = sent();
    EXPECT_EQ(std::count(after.begin(), after.end(), kExceeded), 0);
    delete row;
}

// The stem ends before the last dot: in "report.final.docx" that is 12, in "archive.tar.gz" 11. A
// name without a dot is selected whole, and ".profile" gets only a caret at 0.
TEST_F(CRenameRichEditUITest, FocusSelectsTheStemAndLeavingRestoresTheDisplay) {
    struct Case {
        std::wstring name;
        std::pair<long, long> stem;
    } cases[] = {
        {L"report.final.docx", {0, 12}}, {L"README", {0, 6}},    {L"archive.tar.gz", {0, 11}},
        {L".profile", {0, 0}},           {L"trailing.", {0, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(zplat::wideToUtf8(c.name));
        open(L"", c.name);
        startEditing();
        EXPECT_EQ(selection(), c.stem);
        // Colours and border mark the edit while it has the focus; after the focus leaves, border
        // and background are back to 0.
        EXPECT_EQ(re()->GetFocusBorderColor(), 0xFF077BFFu);
        EXPECT_EQ(re()->GetBkColor(), 0xFFFFFFFFu);
        EXPECT_EQ(re()->GetBorderSize(), 1);
        // Replaces the selected stem, so "report.final.docx" turns into "x.docx" and ".profile"
        // into "x.profile".
        type(L"x");
        frame->manager().SetFocus(ctl(L"other"));
        pump();
        EXPECT_EQ(re()->GetBorderSize(), 0);
        EXPECT_EQ(re()->GetBkColor(), 0u);
        EXPECT_FALSE(re()->IsMouseEnabled()) << "back to display";
        EXPECT_EQ(selection().first, selection().second);
        // One normal for the typed "x", the other for leaving the edit.
        EXPECT_EQ(sent(), (std::vector<std::wstring>{kNormal, kNormal}));
        // Built from what follows the stem; "README" has nothing there, so its new name is just
        // "x".
        const std::wstring renamed = L"x" + c.name.substr(c.stem.second);
        EXPECT_EQ(cell()->GetToolTip().str(), renamed) << "the row's tooltip is the new name";
        closeWindow();
    }
}

TEST_F(CRenameRichEditUITest, LongNamesShowShortenedAndComeBackWholeForEditing) {
    // 200 px in font 12 of the fixed metric: 33 characters of 6 px.
    const std::wstring name = L"a very long file name that goes on and on.docx";
    open(L"", name);
    // The name has 46 characters, 276 px in this font, and cannot fit into 200 px. The expected
    // text comes from the control's own measuring, so the test does not fix where the cut falls.
    EXPECT_EQ(text(), re()->GetEndellipsisText(name.c_str(), 200, -1).str());
    EXPECT_NE(text(), name);
    EXPECT_EQ(text().substr(text().size() - 3), L"...");
    EXPECT_LE(re()->GetTextWidth(text().c_str(), -1), 200);
    startEditing();
    EXPECT_EQ(text(), name) << "the first paint of an edit shows the full name";
    // All but the five characters of ".docx": 0 to 41.
    EXPECT_EQ(selection(), (std::pair<long, long>(0, static_cast<long>(name.size()) - 5)));
    type(L"new");
    pump();
    EXPECT_EQ(text(), L"new.docx") << "later paints keep what is typed";
    // Leaving the edit brings back the display state before the next name is set. "short.txt"
    // needs 54 px and is shown uncut.
    frame->manager().SetFocus(nullptr);
    setName(L"short.txt");
    EXPECT_EQ(text(), L"short.txt");
    // Font 0 measures in font 12.
    re()->SetFont(0);
    // Set again, so that the name is shortened anew with the changed font.
    setName(name);
    EXPECT_EQ(text(), re()->GetEndellipsisText(name.c_str(), 200, 12).str());
}

// With wantreturn a plain Return goes into the text and Ctrl+Return sends "return". With
// wantctrlreturn Ctrl+Return goes into the text and a plain Return is passed to the named list.
// With neither, Return sends "return".
TEST_F(CRenameRichEditUITest, ReturnByItsTwoSettings) {
    EventLog log;
    struct Case {
        const char* what;
        std::wstring attributes;
        bool ctrl;
        std::vector<std::wstring> sent;  // "return" among the edit's notifications
        bool listGetsTheKey;
        std::wstring text;
    } cases[] = {
        {"wantreturn, Ctrl+Return", L"wantreturn=\"true\"", true, {L"return"}, false, L"ab"},
        {"wantreturn, Return", L"wantreturn=\"true\"", false, {}, false, L"ab\r"},
        {"wantctrlreturn, Return", L"wantctrlreturn=\"true\"", false, {}, true, L"ab"},
        {"wantctrlreturn, Ctrl+Return", L"wantctrlreturn=\"true\"", true, {}, false, L"ab\r"},
        {"neither", L"", false, {L"return"}, false, L"ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Opened here and not through open(), because the boxes must record into this test's log.
        ASSERT_NO_FATAL_FAILURE(openPage(skin(c.attributes), L"rename", [&](TestFrame& f) {
            f.createControl = [&](LPCTSTR cls) -> CControlUI* {
                if (std::wstring(cls) == L"MyFilesRichEditUI") return new CRenameRichEditUI;
                if (std::wstring(cls) == L"RecorderBox") return new duitest::RecorderBoxUI(&log);
                return nullptr;
            };
        }));
        setName(L"ab");
        startEditing();
        // Drops the stem selection; a Return that goes into the text would otherwise replace "ab"
        // and not give "ab\r".
        key(VK_END);
        // Focus and the End key may have left events, and only those of Return count.
        log.events.clear();
        if (c.ctrl)
            key(VK_RETURN, {VK_CONTROL});
        else
            key(VK_RETURN);
        std::vector<std::wstring> returns;
        for (const std::wstring& t : notificationsOf(L"re"))
            if (t == L"return") returns.push_back(t);
        EXPECT_EQ(returns, c.sent);
        bool listGotKey = false;
        for (const auto& e : log.events)
            listGotKey = listGotKey || (e.first == L"list" && e.second == UIEVENT_KEYDOWN);
        EXPECT_EQ(listGotKey, c.listGetsTheKey);
        EXPECT_EQ(text(), c.text);
        closeWindow();
    }
}

TEST_F(CRenameRichEditUITest, ReturnForTheRowOwnerNeedsANamedAncestor) {
    // Without a named ancestor above the cell the key is refused.
    ASSERT_NO_FATAL_FAILURE(
        openPage(L"<Window size=\"300,100\"><VerticalLayout><HorizontalLayout height=\"30\">"
                 L"<MyFilesRichEditUI name=\"re\" "
                 L"wantctrlreturn=\"true\"/></HorizontalLayout></VerticalLayout></Window>",
                 L"rename", [](TestFrame& f) {
                     f.createControl = [](LPCTSTR cls) -> CControlUI* {
                         return std::wstring(cls) == L"MyFilesRichEditUI" ? new CRenameRichEditUI : nullptr;
                     };
                 }));
    setName(L"ab");
    startEditing();
    key(VK_END);
    LRESULT r = 0;
    // Sent straight to the edit because key() would not show the result, and S_FALSE is the
    // refusal being tested.
    EXPECT_EQ(re()->TxSendMessage(WM_KEYDOWN, VK_RETURN, 0, &r), S_FALSE);
    EXPECT_EQ(text(), L"ab");
    // The unfiltered list is used here, so not even a text change may have been reported.
    EXPECT_TRUE(notificationsOf(L"re").empty());
}

TEST_F(CRenameRichEditUITest, TheRowGetsTheMouseUntilARenameStarts) {
    EventLog log;
    ASSERT_NO_FATAL_FAILURE(openPage(skin(L""), L"rename", [&](TestFrame& f) {
        f.createControl = [&](LPCTSTR cls) -> CControlUI* {
            if (std::wstring(cls) == L"MyFilesRichEditUI") return new CRenameRichEditUI;
            if (std::wstring(cls) == L"RecorderBox") return new duitest::RecorderBoxUI(&log);
            return nullptr;
        };
    }));
    setName(L"photo.jpg");
    log.events.clear();
    // Delivered to the edit itself (as a row's code may), the press goes to the cell.
    TEventUI press{};
    press.Type = UIEVENT_BUTTONDOWN;
    press.ptMouse = POINT{20, 10};
    // Bypasses the window's search for the control under the mouse. With the mouse still off, the
    // edit hands the press on and does not take the focus.
    re()->DoEvent(press);
    ASSERT_EQ(log.events.size(), 1u);
    EXPECT_EQ(log.events[0].second, UIEVENT_BUTTONDOWN);
    EXPECT_EQ(frame->manager().GetFocus(), nullptr);
    // Once it takes the mouse, a click focuses it and selects the stem.
    re()->SetMouseEnabled(true);
    log.events.clear();
    // This one goes through the window, so it also shows that the edit is found once it takes the
    // mouse.
    ASSERT_TRUE(click(L"re"));
    EXPECT_EQ(frame->manager().GetFocus(), re());
    EXPECT_EQ(selection(), (std::pair<long, long>(0, 5)));
    // Other events may still reach the boxes; only a button press must not.
    for (const auto& e : log.events) EXPECT_NE(e.second, UIEVENT_BUTTONDOWN) << "the cell got the press";
}

TEST_F(CRenameRichEditUITest, TypingHidesTheTooltips) {
    open(L"", L"report.docx");
    // Shows a tooltip of another control first, so that there is one to hide when typing starts.
    ASSERT_TRUE(hover(L"other"));
    EXPECT_EQ(frame->manager().GetToolTipShown().str(), L"another");
    ASSERT_NE(frame->manager().GetTooltipWindow(), nullptr);
    startEditing();
    type(L"x");
    EXPECT_TRUE(frame->manager().GetToolTipShown().IsEmpty());
    // Cleared only for the time of typing; once the focus leaves, the cell gets the new name as
    // its tooltip.
    EXPECT_TRUE(cell()->GetToolTip().IsEmpty()) << "the row's tooltip is cleared while typing";
}

TEST_F(CRenameRichEditUITest, NothingIsTakenBeforeTheTextHostExists) {
    // Never added to a window, so it has no text host. Attributes are still kept, while characters
    // and text are refused.
    CRenameRichEditUI loose;
    loose.SetAttribute(L"limitchars", L"/");
    EXPECT_EQ(loose.getLimitChars(), L"/");
    // Starts at 7 to show that the refused call sets the result to 0.
    LRESULT r = 7;
    EXPECT_EQ(loose.TxSendMessage(WM_CHAR, L'a', 0, &r), S_FALSE);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(loose.TxSendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"x"), &r), S_FALSE);
    EXPECT_TRUE(loose.GetText().IsEmpty());
    // An empty attribute clears the set that was there.
    loose.SetAttribute(L"limitchars", L"");
    EXPECT_TRUE(loose.getLimitChars().empty());
}

}  // namespace
