// The windowless rich edit: typing through the window, Enter by wantreturn and wantctrlreturn,
// the selection replaced by what is typed, the limit, and the text host's messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clipboard/Clipboard.h"
#include "platform/dui/tests/PageTest.h"

namespace {

using namespace DuiLib;
using duitest::PageTest;
using duitest::TestFrame;

// Drives a rich edit in a real window by clicks, keys and messages, and checks its text, its
// selection and the notifications it sends. A test opens a page with the attributes it wants,
// which also gives the edit the focus, then types and reads the control back through re. Tests
// that run through several cases open a fresh page for each and close the old one first. The
// clipboard is shared between pages, so a case sets the content it needs.
class RichEditTest : public PageTest {
protected:
    // The attributes go straight into the RichEdit tag, so they need their own quotes. The click
    // gives the edit the focus for the keys that follow, and clearing afterwards keeps its
    // notifications out of the counts.
    void open(const std::wstring& attributes) {
        ASSERT_NO_FATAL_FAILURE(
            openPage(L"<Window size=\"300,200\"><VerticalLayout>"
                     L"<RichEdit name=\"re\" height=\"80\" " +
                         attributes + L"/><Button name=\"other\"/></VerticalLayout></Window>",
                     L"rich"));
        ASSERT_TRUE(click(L"re"));
        clearNotifications();
    }
    // Looked up anew at each call, since a pointer kept from one page would dangle after the next
    // is opened. A page with the edit must be open.
    CRichEditUI* re() { return static_cast<CRichEditUI*>(ctl(L"re")->GetInterface(L"RichEdit")); }
};

TEST_F(RichEditTest, EnterAndCtrlEnter) {
    // Plain Enter needs wantreturn and Ctrl+Enter needs wantctrlreturn to go into the text, as a
    // single \r with a third textchanged. Otherwise the text stays and return is sent.
    struct Case {
        const wchar_t* attributes;
        bool ctrl;
        std::wstring text;
        std::vector<std::wstring> sent;
    } cases[] = {
        {L"", false, L"ab", {L"textchanged", L"textchanged", L"return"}},
        {L"wantreturn=\"true\"", false, L"ab\r", {L"textchanged", L"textchanged", L"textchanged"}},
        {L"wantreturn=\"true\"", true, L"ab", {L"textchanged", L"textchanged", L"return"}},
        {L"wantctrlreturn=\"true\"", true, L"ab\r", {L"textchanged", L"textchanged", L"textchanged"}},
        {L"wantctrlreturn=\"true\"", false, L"ab", {L"textchanged", L"textchanged", L"return"}},
    };
    for (const Case& c : cases) {
        open(c.attributes);
        type(L"ab");
        if (c.ctrl)
            key(VK_RETURN, {VK_CONTROL});
        else
            key(VK_RETURN);
        EXPECT_EQ(re()->GetText().str(), c.text) << zplat::wideToUtf8(c.attributes) << c.ctrl;
        EXPECT_EQ(notificationsOf(L"re"), c.sent) << zplat::wideToUtf8(c.attributes) << c.ctrl;
        // openPage replaces frame, which would free the old object while its window still exists.
        // So the window goes first, then its pending messages, then the frame.
        DestroyWindow(frame->GetHWND());
        pump();
        frame.reset();
    }
}

TEST_F(RichEditTest, TypingReplacesTheSelection) {
    open(L"");
    re()->SetText(L"abcdef");
    EXPECT_TRUE(notificationsOf(L"re").empty()) << "SetText is silent";
    // Positions lie between characters: 2 to 4 selects cd. The typed x takes its place and the
    // caret ends behind it, at 3.
    re()->SetSel(2, 4);
    type(L"x");
    EXPECT_EQ(re()->GetText().str(), L"abxef");
    long s = 0, e = 0;
    re()->GetSel(s, e);
    EXPECT_EQ(s, 3);
    EXPECT_EQ(e, 3);
    // With 5 characters: an end of -1 means the end of the text, reversed ends are swapped, an end
    // of 99 is cut to 5, and a negative start leaves the caret at the end.
    struct Sel {
        long start, end;
        long gotStart, gotEnd;
    } sels[] = {{0, -1, 0, 5}, {4, 1, 1, 4}, {3, 99, 3, 5}, {-1, 0, 5, 5}};
    for (const Sel& c : sels) {
        re()->SetSel(c.start, c.end);
        re()->GetSel(s, e);
        EXPECT_EQ(s, c.gotStart) << c.start << "," << c.end;
        EXPECT_EQ(e, c.gotEnd) << c.start << "," << c.end;
    }
    // The last row of the table left the caret at 5, so Backspace takes the f. Adding rows after
    // it would change what is deleted here.
    key(VK_BACK);
    EXPECT_EQ(re()->GetText().str(), L"abxe");
    key(VK_HOME);
    key(VK_DELETE);
    EXPECT_EQ(re()->GetText().str(), L"bxe");
}

TEST_F(RichEditTest, LimitKeepsWhatFits) {
    // A key that is refused sends nothing: seven keys against a limit of 5 give five changes. A
    // maxchar of 0 means no limit.
    struct Case {
        const wchar_t* attributes;
        std::wstring typed;
        std::wstring kept;
        size_t changes;
    } cases[] = {
        {L"maxchar=\"5\"", L"1234567", L"12345", 5},
        {L"maxchar=\"0\"", L"1234567", L"1234567", 7},
        {L"readonly=\"true\"", L"12", L"", 0},
    };
    for (const Case& c : cases) {
        open(c.attributes);
        type(c.typed);
        EXPECT_EQ(re()->GetText().str(), c.kept) << zplat::wideToUtf8(c.attributes);
        EXPECT_EQ(notificationsOf(L"re").size(), c.changes) << zplat::wideToUtf8(c.attributes);
        DestroyWindow(frame->GetHWND());
        pump();
        frame.reset();
    }
    // Past the limit a selection can still be typed over.
    open(L"maxchar=\"5\"");
    re()->SetText(L"12345");
    re()->SetSel(0, 2);
    // The a replaces 12 and leaves a345, four characters, so the b still fits.
    type(L"ab");
    EXPECT_EQ(re()->GetText().str(), L"ab345");
}

TEST_F(RichEditTest, TextHostMessages) {
    open(L"");
    LRESULT r = 0;
    // The return value tells whether the message was handled; the message's own result comes back
    // through r.
    EXPECT_EQ(re()->TxSendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"hello"), &r), S_OK);
    EXPECT_EQ(re()->TxSendMessage(WM_GETTEXTLENGTH, 0, 0, &r), S_OK);
    EXPECT_EQ(r, 5);
    // The result pointer may be null when the caller has no use for it.
    re()->TxSendMessage(EM_SETSEL, 1, 3, nullptr);
    DWORD s = 0, e = 0;
    re()->TxSendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e), &r);
    EXPECT_EQ(s, 1u);
    EXPECT_EQ(e, 3u);
    re()->TxSendMessage(WM_CHAR, L'Z', 0, nullptr);
    EXPECT_EQ(re()->GetText().str(), L"hZlo");
    // Lowering the limit cuts the text already there, from hZlo to hZl, and the limit goes on to
    // hold for the replacement below.
    re()->TxSendMessage(EM_LIMITTEXT, 3, 0, nullptr);
    EXPECT_EQ(re()->GetText().str(), L"hZl");
    CHARRANGE range{0, -1};
    re()->TxSendMessage(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range), nullptr);
    re()->TxSendMessage(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(L"abcdef"), nullptr);
    EXPECT_EQ(re()->GetText().str(), L"abc");
    // The message needs a range to write to, and a null one is refused with an error. An unknown
    // message gives S_FALSE instead.
    EXPECT_EQ(re()->TxSendMessage(EM_EXGETSEL, 0, 0, nullptr), static_cast<long>(E_INVALIDARG));
    EXPECT_EQ(re()->TxSendMessage(0x7777, 0, 0, nullptr), S_FALSE);
    // The focus border shows only while focused.
    EXPECT_TRUE(re()->IsFocused());
    ASSERT_TRUE(click(L"other"));
    EXPECT_FALSE(re()->IsFocused());
}

TEST_F(RichEditTest, TextLiesInsideTheInsetAndThePadding) {
    // A container, as in the library: the inset moves the text; SetInset works through the
    // container's interface too.
    open(L"inset=\"10,30,0,0\" textpadding=\"2,2,2,2\"");
    re()->SetText(L"hello");
    EXPECT_NE(re()->GetInterface(L"Container"), nullptr);
    // Paints again and returns the drawn text item. The pointer leads into the manager's canvas,
    // so it is read before the next paint and fetched again after the inset changes.
    auto textItem = [&]() -> const dui::DrawItem* {
        frame->manager().Invalidate();
        pump();
        frame->manager().Paint();
        for (const dui::DrawItem& item : frame->manager().GetCanvas().items())
            if (item.kind == dui::DrawItem::Kind::Text && item.text == L"hello") return &item;
        return nullptr;
    };
    const RECT pos = re()->GetPos();
    const dui::DrawItem* drawn = textItem();
    ASSERT_NE(drawn, nullptr);
    // Inset and padding add up: 10 + 2 from the left and 30 + 2 from the top.
    EXPECT_EQ(drawn->rect.left, pos.left + 12);
    EXPECT_EQ(drawn->rect.top, pos.top + 32);
    // The new inset replaces the old one, so the text lies at 0 + 2 and 5 + 2.
    static_cast<CContainerUI*>(re()->GetInterface(L"Container"))->SetInset(RECT{0, 5, 0, 0});
    drawn = textItem();
    ASSERT_NE(drawn, nullptr);
    EXPECT_EQ(drawn->rect.left, pos.left + 2);
    EXPECT_EQ(drawn->rect.top, pos.top + 7);
}

TEST_F(RichEditTest, ClipboardKeys) {
    // Without wantreturn a paste stops at the first line break. With it, \r\n and \n both become
    // one \r. Tabs are dropped, and the limit counts the x already there, so ab is all that fits.
    struct Case {
        const wchar_t* attributes;
        std::wstring clipboard;
        std::wstring kept;
    } cases[] = {
        {L"", L"two\r\nlines", L"xtwo"},
        {L"wantreturn=\"true\"", L"two\r\nlines\nmore", L"xtwo\rlines\rmore"},
        {L"maxchar=\"3\"", L"abcdef", L"xab"},
        {L"", L"tab\there", L"xtabhere"},
        {L"readonly=\"true\"", L"abc", L"x"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(zplat::setClipboardText(c.clipboard));
        open(c.attributes);
        re()->SetText(L"x");
        key('V', {VK_CONTROL});
        EXPECT_EQ(re()->GetText().str(), c.kept) << zplat::wideToUtf8(c.attributes);
        DestroyWindow(frame->GetHWND());
        pump();
        frame.reset();
    }
    open(L"");
    re()->SetText(L"hello world");
    re()->SetSel(0, 5);
    key('C', {VK_CONTROL});
    EXPECT_EQ(zplat::clipboardText(), L"hello");
    re()->SetSel(5, -1);
    key('X', {VK_CONTROL});
    EXPECT_EQ(zplat::clipboardText(), L" world");
    EXPECT_EQ(re()->GetText().str(), L"hello");
    // The cut left the caret at 5, so the paste puts the words back where they were.
    key(VK_INSERT, {VK_SHIFT});
    EXPECT_EQ(re()->GetText().str(), L"hello world");
    // The cut and the paste count as one change each; SetText and the copy send nothing.
    EXPECT_EQ(notificationsOf(L"re"), (std::vector<std::wstring>{L"textchanged", L"textchanged"}));
}

TEST_F(RichEditTest, NoTextHostBeforeItJoinsAWindow) {
    CRichEditUI loose;
    // A value other than 0, so that the check below sees the result being written even though the
    // message is not handled.
    LRESULT r = 3;
    EXPECT_EQ(loose.TxSendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"x"), &r), S_FALSE);
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(loose.GetText().IsEmpty());
    loose.SetText(L"set directly");
    // Text set directly does not bring a text host into being either.
    EXPECT_EQ(loose.TxSendMessage(WM_GETTEXTLENGTH, 0, 0, &r), S_FALSE);
}

}  // namespace

namespace {

// How many pixels of the control's rectangle show the colour (alpha ignored).
int pixelsOf(const dui::Picture& picture, const RECT& r, uint32_t rgb) {
    // Right and bottom are left out, as in any RECT. The colour must be given without alpha, or no
    // pixel can match.
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) n += (picture.at(x, y) & 0xFFFFFFu) == rgb ? 1 : 0;
    return n;
}

TEST_F(RichEditTest, TheTextColourComesFromTheSkinAndFromTheCall) {
    open(L"textcolor=\"#FF00C000\" text=\"WWWWWW\"");
    EXPECT_EQ(re()->GetTextColor(), 0xFF00C000u);
    const RECT r = re()->GetPos();
    EXPECT_GT(pixelsOf(snapshot(), r, 0x00C000u), 10);
    re()->SetTextColor(0xFFFF0000);
    pump();
    // One picture serves both counts, so the missing green and the new red are seen in the same
    // painting.
    const dui::Picture after = snapshot();
    EXPECT_EQ(pixelsOf(after, r, 0x00C000u), 0);
    EXPECT_GT(pixelsOf(after, r, 0xFF0000u), 10);
}

}  // namespace
