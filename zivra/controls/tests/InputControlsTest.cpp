// The program's edit with its native box, the search box with its placeholder, the left option's
// state painting, the text with links and the user photo; typed input through the window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dui/Canvas.h"
#include "platform/dui/Brush.h"
#include "platform/dui/tests/PageTest.h"
#include "platform/messages/Cursor.h"
#include "tools/testkit/TempDir.h"
#include "zivra/controls/CEditSelfUI.h"
#include "zivra/controls/InputControls.h"

namespace {

using namespace DuiLib;

// Handed to the frame by open(), so the page's XML can name the controls under test. Any other
// name, such as Button, gets null here, so a further control needs its own line before a page can
// use it.
CControlUI* createInputControl(LPCTSTR name) {
    const std::wstring n = name;
    if (n == L"EditSelf") return new Vessa::CEditSelfUI;
    if (n == L"LeftOption") return new CLeftOptionUI;
    if (n == L"SearchTxt") return new Vessa::CSearchTxtUI;
    if (n == L"TextEx") return new Vessa::CTextExUI;
    if (n == L"UserPhoto") return new Vessa::CUserPhotoUI;
    return nullptr;
}

// What a control paints, as recorded by a canvas.
std::vector<dui::DrawItem> paintOf(CControlUI* control) {
    // The canvas is larger than the 400 by 300 page, so the control's position in the page serves
    // unchanged as the paint rectangle. The items are returned by value and outlive both the
    // canvas and its DC.
    dui::Canvas canvas(SIZE{800, 600});
    HDC dc = dui::createCanvasDC(&canvas);
    control->DoPaint(dc, control->GetPos());
    DeleteDC(dc);
    return canvas.items();
}

std::vector<dui::DrawItem> ofKind(const std::vector<dui::DrawItem>& items, dui::DrawItem::Kind kind) {
    std::vector<dui::DrawItem> out;
    for (const auto& item : items)
        if (item.kind == kind) out.push_back(item);
    return out;
}

// Joins the text items in paint order with nothing between them, so text painted in several pieces
// reads as one. A control that paints no text gives an empty string.
std::wstring paintedText(CControlUI* control) {
    std::wstring text;
    for (const auto& item : ofKind(paintOf(control), dui::DrawItem::Kind::Text)) text += item.text;
    return text;
}

class InputPageTest : public duitest::PageTest {
protected:
    // Puts the body above a button named "other", which the tests click to take the focus away. An
    // ASSERT in a helper only leaves the helper, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    void open(const std::wstring& body) {
        const std::wstring xml = L"<Window size=\"400,300\"><Font id=\"12\" name=\"fixed\" size=\"12\" default=\"true\"/>"
                                 L"<VerticalLayout>" +
                                 body + L"<Button name=\"other\" height=\"30\"/><Control/></VerticalLayout></Window>";
        ASSERT_NO_FATAL_FAILURE(openPage(xml, L"page", [](duitest::TestFrame& f) { f.createControl = createInputControl; }));
        // Whatever was notified while the page was built is dropped, so each test's lists hold
        // only what its own steps caused.
        clearNotifications();
    }
    // The cast is unchecked: the page must hold an EditSelf named "ed".
    Vessa::CEditSelfUI* edit() { return static_cast<Vessa::CEditSelfUI*>(ctl(L"ed")); }
    // The notifications of a sender among the given types.
    std::vector<std::wstring> of(const wchar_t* sender, const std::vector<std::wstring>& types) {
        // Order and repeats are kept, so two changes give two entries and a test can compare the
        // exact sequence.
        std::vector<std::wstring> out;
        for (const std::wstring& t : notificationsOf(sender))
            for (const std::wstring& wanted : types)
                if (t == wanted) out.push_back(t);
        return out;
    }
    static std::wstring windowText(HWND h) {
        // The buffer starts zeroed, so a failed read gives an empty string. Text beyond 511
        // characters would be cut.
        wchar_t buffer[512] = {};
        GetWindowTextW(h, buffer, 512);
        return buffer;
    }
};

// ---- the edit ----

TEST_F(InputPageTest, AnEditOpensItsBoxWithItsAttributesAndReportsTypedChangesOnly) {
    ASSERT_NO_FATAL_FAILURE(open(L"<EditSelf name=\"ed\" height=\"30\" text=\"start\" maxchar=\"8\" "
                                 L"nativebkcolor=\"#FF102030\"/>"));
    // The native box exists only while the edit has the focus. Before the click there is none, and
    // the control alone holds the text.
    EXPECT_EQ(edit()->nativeWindow(), nullptr);
    ASSERT_TRUE(click(L"ed"));
    HWND h = edit()->nativeWindow();
    ASSERT_NE(h, nullptr);
    wchar_t cls[32] = {};
    GetClassNameW(h, cls, 32);
    EXPECT_STREQ(cls, L"EditWnd");
    EXPECT_EQ(GetParent(h), frame->GetHWND());
    EXPECT_EQ(windowText(h), L"start");
    EXPECT_EQ(SendMessageW(h, EM_GETLIMITTEXT, 0, 0), 8);
    EXPECT_EQ(SendMessageW(h, EM_GETMODIFY, 0, 0), FALSE);
    EXPECT_EQ(SendMessageW(h, EM_GETMARGINS, 0, 0), 0);
    EXPECT_NE(SendMessageW(h, WM_GETFONT, 0, 0), 0);
    EXPECT_TRUE(IsWindowVisible(h));
    // Inside the padding (4, 3, 4, 3), cut to the font's 16 px and centred in the 24 left.
    RECT r{};
    GetWindowRect(h, &r);
    RECT frameRect{};
    GetWindowRect(frame->GetHWND(), &frameRect);
    // Subtracting the frame's corner gives page coordinates, which holds as long as the frame's
    // client area starts at that corner. For the top: 30 high less 3 and 3 leaves 24, the 16 px
    // box leaves 8 over, half of it above, so the box starts 3 + 4 = 7 below the edit's top.
    EXPECT_EQ(r.left - frameRect.left, edit()->GetPos().left + 4);
    EXPECT_EQ(r.bottom - r.top, 16);
    EXPECT_EQ(r.top - frameRect.top, edit()->GetPos().top + 3 + 4);
    // The press selected the whole text: typing replaces it; the initial text was no change.
    EXPECT_TRUE(of(L"ed", {L"textchanged"}).empty());
    type(L"ab");
    // One notification for each typed character, and the control's own text follows at once,
    // without waiting for the box to close.
    EXPECT_EQ(of(L"ed", {L"textchanged"}), (std::vector<std::wstring>{L"textchanged", L"textchanged"}));
    EXPECT_STREQ(edit()->GetText().GetData(), L"ab");
    EXPECT_EQ(SendMessageW(h, EM_GETMODIFY, 0, 0), TRUE);
    type(L"\r");
    EXPECT_EQ(of(L"ed", {L"return"}), (std::vector<std::wstring>{L"return"}));
    // Its colour message hands the box one brush of the background colour.
    HDC dc = dui::createCanvasDC(nullptr);
    // The message is sent in its reflected form, straight to the box, as a parent would pass it
    // back. The alpha of #FF102030 has no place in a COLORREF, so only the three colour bytes are
    // compared.
    const LRESULT brush = SendMessageW(h, OCM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(h));
    COLORREF colour = 0;
    EXPECT_TRUE(dui::brushColor(reinterpret_cast<HBRUSH>(brush), &colour));
    EXPECT_EQ(colour, RGB(0x10, 0x20, 0x30));
    // Windows asks with the static message for a read-only or disabled edit. The same handle must
    // come back, so both states share one brush.
    EXPECT_EQ(SendMessageW(h, OCM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), 0), brush);
    DeleteDC(dc);
    // The focus going elsewhere closes the box; the text stays.
    ASSERT_TRUE(click(L"other"));
    // Running the queue first lets messages posted by the focus change be handled before the box
    // is looked for.
    pump();
    EXPECT_EQ(edit()->nativeWindow(), nullptr);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_STREQ(edit()->GetText().GetData(), L"ab");
    // The brush goes together with the box: the handle kept from above no longer yields a colour,
    // so it must not be used after the focus has left.
    EXPECT_FALSE(dui::brushColor(reinterpret_cast<HBRUSH>(brush), &colour));
}

TEST_F(InputPageTest, NumberOnlyOnThenOff) {
    ASSERT_NO_FATAL_FAILURE(open(L"<EditSelf name=\"ed\" height=\"30\" numberonly=\"true\"/>"));
    struct Step {
        const wchar_t* numberOnly;
        std::wstring typed;
        std::wstring text;
    };
    // The click selects the old text, so each step replaces the one before: "a1b2" leaves "12",
    // then "x3" gives "x3" and not "12x3", then "y4" loses its letter and leaves "4".
    const Step steps[] = {{L"true", L"a1b2", L"12"}, {L"false", L"x3", L"x3"}, {L"true", L"y4", L"4"}};
    for (const Step& step : steps) {
        // Set while no box is open; the click that follows opens a new box under the new setting.
        // The click on "other" at the end of the round closes it again for the next step.
        edit()->SetAttribute(L"numberonly", step.numberOnly);
        ASSERT_TRUE(click(L"ed"));
        ASSERT_NE(edit()->nativeWindow(), nullptr);
        type(step.typed);
        EXPECT_EQ(windowText(edit()->nativeWindow()), step.text) << step.numberOnly;
        ASSERT_TRUE(click(L"other"));
        pump();
        EXPECT_STREQ(edit()->GetText().GetData(), step.text.c_str());
    }
}

TEST_F(InputPageTest, APasswordPaintsOneStarPerCharacter) {
    ASSERT_NO_FATAL_FAILURE(open(L"<EditSelf name=\"ed\" height=\"30\" password=\"true\"/>"));
    ASSERT_TRUE(click(L"ed"));
    HWND h = edit()->nativeWindow();
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)) & ES_PASSWORD);
    EXPECT_EQ(SendMessageW(h, EM_GETPASSWORDCHAR, 0, 0), L'*');
    // The hex escape ends before the "t", which is no hex digit, so this is six characters and six
    // stars are expected.
    type(L"s3cr\x00e9t");
    EXPECT_STREQ(edit()->GetText().GetData(), L"s3cr\x00e9t");
    EXPECT_EQ(paintedText(edit()), L"******");
    // Only the painting hides the text; the control keeps it plain, so switching the attribute off
    // shows it again without retyping.
    edit()->SetAttribute(L"password", L"false");
    EXPECT_EQ(paintedText(edit()), L"s3cr\x00e9t");
}

// Disabled, it opens nothing; hidden while open, it gives the focus away and the box goes.
TEST_F(InputPageTest, ADisabledOrHiddenEditHasNoBox) {
    // Read-only still opens a box on a click, unlike disabled: it takes the focus but refuses the
    // typing and so reports no change.
    ASSERT_NO_FATAL_FAILURE(open(L"<EditSelf name=\"ed\" height=\"30\" readonly=\"true\" text=\"fixed\"/>"));
    ASSERT_TRUE(click(L"ed"));
    HWND h = edit()->nativeWindow();
    ASSERT_NE(h, nullptr);
    type(L"zz");
    EXPECT_EQ(windowText(h), L"fixed");
    EXPECT_TRUE(of(L"ed", {L"textchanged"}).empty());
    edit()->SetVisible(false);
    pump();
    EXPECT_EQ(edit()->nativeWindow(), nullptr);
    edit()->SetVisible(true);
    edit()->SetEnabled(false);
    pump();
    // The focus event goes straight to the control, so the refusal is checked in the control
    // itself and not in the window's mouse handling. The lambda's event is static, so the pointer
    // it returns is still valid when DoEvent reads it.
    edit()->DoEvent(*[] {
        static TEventUI e{};
        e.Type = UIEVENT_SETFOCUS;
        return &e;
    }());
    EXPECT_EQ(edit()->nativeWindow(), nullptr);
    EXPECT_EQ(edit()->GetControlFlags(), 0u);
}

TEST_F(InputPageTest, AnEditShowsTheIBeam) {
    ASSERT_NO_FATAL_FAILURE(open(L"<EditSelf name=\"ed\" height=\"30\"/>"));
    TEventUI e{};
    e.Type = UIEVENT_SETCURSOR;
    // Starting from the arrow makes sure the I-beam (IDC_IBEAM, 32513) was set by this event and
    // not left by an earlier one.
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    edit()->DoEvent(e);
    EXPECT_EQ(zplat::cursorId(GetCursor()), 32513u);
    EXPECT_EQ(edit()->GetControlFlags(), 3u);
}

// ---- the search box ----

TEST_F(InputPageTest, TheSearchBoxShowsItsPlaceholderWhileEmpty) {
    // The box sits in a layout of its own because it changes its parent's background image when
    // the focus comes and goes.
    ASSERT_NO_FATAL_FAILURE(open(L"<HorizontalLayout name=\"frame\" height=\"30\"><SearchTxt name=\"sx\"/></HorizontalLayout>"));
    auto* box = static_cast<Vessa::CSearchTxtUI*>(ctl(L"sx"));
    CControlUI* parent = ctl(L"frame");
    // Keeps what the box answers apart from what it paints: while the placeholder is shown,
    // GetText is empty although "search" is painted. The step's name goes into the failure
    // message.
    struct Expect {
        const char* step;
        std::wstring text;    // GetText
        std::wstring shown;   // painted
        DWORD colour;
    };
    auto check = [&](const Expect& e) {
        EXPECT_EQ(box->GetText().str(), e.text) << e.step;
        EXPECT_EQ(paintedText(box), e.shown) << e.step;
        EXPECT_EQ(box->GetTextColor(), e.colour) << e.step;
    };
    check({"built", L"", L"search", 0xFF999999});
    ASSERT_TRUE(click(L"sx"));
    // The focus alone removes the placeholder and turns the grey text colour black, before
    // anything is typed.
    check({"focused", L"", L"", 0xFF000000});
    EXPECT_STREQ(parent->GetBkImage(), Vessa::kSearchFrameActive);
    type(L"report");
    check({"typed", L"report", L"report", 0xFF000000});
    ASSERT_TRUE(click(L"other"));
    check({"left", L"report", L"report", 0xFF000000});
    EXPECT_STREQ(parent->GetBkImage(), Vessa::kSearchFrameNormal);
    ASSERT_TRUE(click(L"sx"));
    // Six presses for the six letters of "report", as keys and then as backspace characters. A
    // backspace in an empty box changes nothing, so sending both forms still ends at an empty
    // text.
    for (int i = 0; i < 6; ++i) key(VK_BACK);
    type(std::wstring(6, L'\b'));
    // Emptied but still focused, the box stays blank; the placeholder returns only when the focus
    // leaves.
    check({"emptied", L"", L"", 0xFF000000});
    ASSERT_TRUE(click(L"other"));
    check({"left empty", L"", L"search", 0xFF999999});
    EXPECT_TRUE(box->showingPlaceholder);
}

TEST_F(InputPageTest, SetSearchTextNotifiesAndAPlainBoxKeepsItsText) {
    ASSERT_NO_FATAL_FAILURE(open(L"<SearchTxt name=\"sx\" height=\"30\"/>"));
    auto* box = static_cast<Vessa::CSearchTxtUI*>(ctl(L"sx"));
    box->setSearchText(L"abc");
    EXPECT_STREQ(box->GetText().GetData(), L"abc");
    EXPECT_FALSE(box->showingPlaceholder);
    box->setSearchText(L"");
    EXPECT_STREQ(box->GetText().GetData(), L"");
    // Setting an empty text brings the placeholder back without any focus change, and it notifies
    // just as setting "abc" did.
    EXPECT_TRUE(box->showingPlaceholder);
    EXPECT_EQ(paintedText(box), L"search");
    EXPECT_EQ(of(L"sx", {L"textchanged"}), (std::vector<std::wstring>{L"textchanged", L"textchanged"}));
    // A new placeholder shows after a reset.
    box->placeholder = L"find";
    box->resetSearchText();
    EXPECT_EQ(paintedText(box), L"find");
    // Used as a plain edit (both flags off), the box answers what it shows.
    box->showingPlaceholder = false;
    box->placeholderEnabled = false;
    box->SetText(L"pw");
    EXPECT_STREQ(box->GetText().GetData(), L"pw");
    box->setSearchText(L"");
    // With placeholderEnabled off, an empty text no longer brings the placeholder back.
    EXPECT_FALSE(box->showingPlaceholder);
}

// ---- the left option ----

TEST_F(InputPageTest, ALeftOptionPaintsItsBlockOnlyInTheStateThatHasAColour) {
    // The background colour is given without the leading # and must be read like the others. Only
    // the selected state gets a block colour, so the normal state has to paint none.
    ASSERT_NO_FATAL_FAILURE(open(L"<LeftOption name=\"lo\" height=\"40\" width=\"200\" blockwidth=\"4\" "
                                 L"selectedblockcolor=\"#FF0000FF\" bkcolor=\"FF112233\" text=\"Files\" "
                                 L"selectedtextcolor=\"#FF00FF00\" selectedfont=\"12\"/>"));
    auto* option = static_cast<CLeftOptionUI*>(ctl(L"lo"));
    const RECT rc = option->GetPos();
    // Paints anew at each call, so the result shows the option's state at that moment.
    auto fills = [&] { return ofKind(paintOf(option), dui::DrawItem::Kind::Fill); };
    std::vector<dui::DrawItem> normal = fills();
    ASSERT_EQ(normal.size(), 1u);
    EXPECT_EQ(normal[0].color, 0xFF112233u);
    EXPECT_EQ(option->GetBkColor(), 0u);  // taken by the option, not the library's own
    option->Selected(true, false);
    std::vector<dui::DrawItem> selected = fills();
    ASSERT_EQ(selected.size(), 1u);  // no selected background: only the block
    EXPECT_EQ(selected[0].color, 0xFF0000FFu);
    // The block lies along the right edge: with a width of 200 and a blockwidth of 4 it covers 196
    // to 200, counted from the option's left.
    EXPECT_EQ(selected[0].rect.left, rc.right - 4);
    EXPECT_EQ(selected[0].rect.right, rc.right);
    const std::vector<dui::DrawItem> text = ofKind(paintOf(option), dui::DrawItem::Kind::Text);
    ASSERT_FALSE(text.empty());
    // The selected colour holds for the painting only: the item is green, while the option's own
    // text colour reads 0 again afterwards.
    EXPECT_EQ(text[0].color, 0xFF00FF00u);
    EXPECT_EQ(option->GetTextColor(), 0u);  // restored
}

// ---- the text with links ----

TEST_F(InputPageTest, ATextWithLinksShowsTheHandAndIgnoresContextMenus) {
    ASSERT_NO_FATAL_FAILURE(open(L"<TextEx name=\"tx\" height=\"40\" showhtml=\"true\" menu=\"true\" "
                                 L"text=\"Read {a terms}the terms{/a} first\"/><TextEx name=\"plain\" height=\"40\" text=\"none\"/>"));
    auto* text = static_cast<Vessa::CTextExUI*>(ctl(L"tx"));
    EXPECT_EQ(text->GetInterface(L"TextEx"), text);
    EXPECT_STREQ(text->GetClass(), L"TextEx");
    // The hand depends on the text having links, so this stops the test early if the markup gave
    // none.
    ASSERT_GT(text->GetLinkCount(), 0);
    // Anywhere over it, also far from the link.
    TEventUI move{};
    move.Type = UIEVENT_MOUSEMOVE;
    move.ptMouse = POINT{text->GetPos().right - 2, text->GetPos().bottom - 2};
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    text->DoEvent(move);
    EXPECT_EQ(zplat::cursorId(GetCursor()), 32649u);
    // Back to the arrow, or the hand from the first text would still be there. The text without
    // links must leave the arrow (32512) as it is.
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    ctl(L"plain")->DoEvent(move);
    EXPECT_EQ(zplat::cursorId(GetCursor()), 32512u);
    ASSERT_TRUE(rightClick(L"tx"));
    // Only the two menu types are excluded, although menu="true" is set; other notifications of
    // the click may come.
    for (const std::wstring& t : notificationsOf(L"tx")) {
        EXPECT_NE(t, L"menu");
        EXPECT_NE(t, L"menuadded");
    }
}

// ---- the user photo ----

TEST_F(InputPageTest, AUserPhotoNeedsBothImages) {
    // One shipped picture serves as both photo and frame, since the test counts and measures what
    // is drawn and does not look at the content.
    const std::string png = testkit::readFile(ZIVRA_SHIPPED_SKIN "/Image/ic_list_link_hot.png");
    writeFile("photo.png", png);
    writeFile("frame.png", png);
    ASSERT_NO_FATAL_FAILURE(open(L"<UserPhoto name=\"ph\" width=\"40\" height=\"40\" BKIMAGE=\"" + installFolder() +
                                 L"photo.png\"/>"));
    auto* photo = static_cast<Vessa::CUserPhotoUI*>(ctl(L"ph"));
    EXPECT_EQ(photo->photoPath(), installFolder() + L"photo.png");
    // With the photo alone nothing is drawn, whether as a bitmap or as an image item. Its
    // attribute was written BKIMAGE and is bkimage further down: letter case in these names does
    // not count.
    EXPECT_TRUE(ofKind(paintOf(photo), dui::DrawItem::Kind::Bitmap).empty());
    EXPECT_TRUE(ofKind(paintOf(photo), dui::DrawItem::Kind::Image).empty());
    photo->SetAttribute(L"FixedImage", (installFolder() + L"frame.png").c_str());
    std::vector<dui::DrawItem> drawn = ofKind(paintOf(photo), dui::DrawItem::Kind::Bitmap);
    ASSERT_EQ(drawn.size(), 2u);
    // Photo and frame are both stretched to the control's full 40 by 40.
    for (const auto& d : drawn) {
        EXPECT_EQ(d.areaWidth, 40);
        EXPECT_EQ(d.areaHeight, 40);
    }
    // A photo that does not load: the frame alone. A frame that does not load: nothing.
    photo->SetAttribute(L"bkimage", (installFolder() + L"missing.png").c_str());
    EXPECT_EQ(ofKind(paintOf(photo), dui::DrawItem::Kind::Bitmap).size(), 1u);
    photo->SetAttribute(L"fixedimage", (installFolder() + L"missing.png").c_str());
    // The good photo is put back after the frame is broken, so the empty result comes from the
    // frame alone.
    photo->SetAttribute(L"bkimage", (installFolder() + L"photo.png").c_str());
    EXPECT_TRUE(ofKind(paintOf(photo), dui::DrawItem::Kind::Bitmap).empty());
}

}  // namespace
