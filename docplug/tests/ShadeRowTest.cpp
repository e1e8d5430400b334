// The add-ins' shaded row in a list of the library, driven by input through the window's queue:
// its colours and bar in the window's pixels, clicks with Ctrl and Shift, the 10-pixel threshold
// of drags and bands and their release, hovering with a button as the first child, the keys and
// the rename edit, the right button, the columns it follows, and a row without a list.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "docplug/CShadeListContainerElement.h"
#include "platform/dui/tests/ListPageTest.h"

namespace {

using namespace DuiLib;
using duitest::HeldKeys;
using duitest::OwnerCall;

// A button that writes down the events it gets with their wParam.
class EventButton : public CButtonUI {
public:
    void DoEvent(TEventUI& event) override {
        events.emplace_back(event.Type, event.wParam);
        CButtonUI::DoEvent(event);
    }
    std::vector<std::pair<int, WPARAM>> events;
};

CControlUI* createControl(LPCTSTR name) {
    const std::wstring n = name;
    if (n == L"RecordingList") return new duitest::RecordingList;
    if (n == L"ShadeRow") return new CShadeListContainerElement;
    if (n == L"EventButton") return new EventButton;
    return nullptr;
}

std::wstring page(int rows, const std::wstring& listAttributes = L"",
                  const std::wstring& rowAttributes = L"") {
    return duitest::listPage(rows, listAttributes, L"ShadeRow", rowAttributes, L"RichEdit");
}

// Adds rows to the list of a page.
std::wstring withRows(std::wstring xml, const std::wstring& rows) {
    xml.insert(xml.find(L"</RecordingList>"), rows);
    return xml;
}

class ShadeRowTest : public duitest::ListPageTest {
protected:
    void open(const std::wstring& xml) {
        closePage();
        ASSERT_NO_FATAL_FAILURE(
            openPage(xml, L"rows", [](duitest::TestFrame& f) { f.createControl = createControl; }));
        clearNotifications();
    }
    CShadeListContainerElement* row(int i) { return static_cast<CShadeListContainerElement*>(rowControl(i)); }
    void clickRow(int i, bool inEdit = false) { ASSERT_TRUE(clickAt(&frame->manager(), pointOf(i, inEdit))); }
    // The colour (no alpha) at x of row i's width (0 to 1), 3 px below its top.
    uint32_t colourAt(int i, double x) {
        const RECT r = row(i)->GetPos();
        const int px = r.left + static_cast<int>(x * (r.right - r.left));
        return pixel(px < r.right ? px : r.right - 1, r.top + 3) & 0xFFFFFFu;
    }
    TEventUI event(int type, int i, POINT pt, WPARAM wParam = 0) {
        TEventUI e{};
        e.Type = type;
        e.pSender = row(i);
        e.ptMouse = pt;
        e.wParam = wParam;
        return e;
    }
};

constexpr uint32_t kWhite = 0xFFFFFFu;
constexpr uint32_t kSingular = 0xE0E0E0u;
constexpr uint32_t kDual = 0xF0F0F0u;
constexpr uint32_t kSelected = 0x405060u;
constexpr uint32_t kShade = 0x20A040u;
const wchar_t kListColours[] =
    L"bkcolor=\"#FFFFFFFF\" itemhotbkcolor=\"#00000000\" itemselectedbkcolor=\"#FF405060\" "
    L"itemdisabledbkcolor=\"#00000000\"";
// Written with blanks and a hash sign, and bare.
const wchar_t kRowColours[] =
    L"singularrowcolor=\"  #FFE0E0E0\" dualrowcolor=\"FFF0F0F0\" shadecolor=\"#FF20A040\"";

// Rows 0, 1 and 2 alternate from the first row's colour; a selected row takes the list's selected
// colour; the list's line colour draws the bottom line.
TEST_F(ShadeRowTest, RowColoursTheListsColoursAndTheLine) {
    open(page(3, kListColours, kRowColours));
    EXPECT_EQ(colourAt(0, 0.5), kSingular);
    EXPECT_EQ(colourAt(1, 0.5), kDual);
    EXPECT_EQ(colourAt(2, 0.5), kSingular);
    clickRow(1);
    ASSERT_TRUE(row(1)->IsSelected());
    EXPECT_EQ(colourAt(1, 0.9), kSelected);
    EXPECT_EQ(colourAt(0, 0.5), kSingular);
    // A disabled row takes the list's disabled colour even when that is none.
    row(2)->SetEnabled(false);
    pump();
    EXPECT_EQ(colourAt(2, 0.5), kWhite);

    open(page(2, std::wstring(kListColours) + L" itemlinecolor=\"#FF102030\"", kRowColours));
    const RECT r = row(0)->GetPos();
    EXPECT_EQ(pixel(r.left + 300, r.bottom - 1) & 0xFFFFFFu, 0x102030u);
    EXPECT_EQ(pixel(r.left + 300, r.bottom - 2) & 0xFFFFFFu, kSingular);
}

// The bar: 1 to 100 paints that part of the row (a plain fill with only "shadecolor", a gradient
// to "shadecolor2" when that is set); 0 and 101 paint none.
TEST_F(ShadeRowTest, TheProgressBar) {
    open(page(1, kListColours, kRowColours));
    struct Case {
        uint8_t progress;
        uint32_t at25, at75;
    } cases[] = {{0, kSingular, kSingular},
                 {50, kShade, kSingular},
                 {100, kShade, kShade},
                 {101, kSingular, kSingular}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.progress));
        row(0)->setProgress(c.progress);
        pump();
        EXPECT_EQ(row(0)->getProgress(), c.progress);
        EXPECT_EQ(colourAt(0, 0.25), c.at25);
        EXPECT_EQ(colourAt(0, 0.75), c.at75);
    }
    // Half the row exactly: the bar ends at left + width / 2.
    row(0)->setProgress(50);
    pump();
    const RECT r = row(0)->GetPos();
    const int end = r.left + (r.right - r.left) / 2;
    EXPECT_EQ(pixel(end - 1, r.top + 3) & 0xFFFFFFu, kShade);
    EXPECT_EQ(pixel(end, r.top + 3) & 0xFFFFFFu, kSingular);

    row(0)->SetAttribute(L"shadecolor2", L" #FF0000FF");
    row(0)->setProgress(100);
    pump();
    EXPECT_EQ(colourAt(0, 0.0), kShade) << "the gradient starts at the first colour";
    const uint32_t last = pixel(r.right - 1, r.top + 3) & 0xFFFFFFu;
    EXPECT_LE(last & 0xFFu, 0xFFu);
    EXPECT_GE(last & 0xFFu, 0xF0u) << "the gradient ends near the second colour";
    EXPECT_NE(colourAt(0, 0.5), kShade);
}

// A press and a release without keys select the row alone; Ctrl toggles a row in and out; Shift
// extends the list's selection to the row.
TEST_F(ShadeRowTest, CtrlTogglesAndShiftExtends) {
    open(page(6));
    clickRow(1);
    EXPECT_EQ(list()->GetSelects(), std::vector<int>{1});
    EXPECT_EQ(of(L"row1", {L"itemclick"}), std::vector<std::wstring>{L"itemclick"});
    {
        HeldKeys ctrl(window(), {VK_CONTROL});
        clickRow(3);
        EXPECT_EQ(list()->GetSelects(), (std::vector<int>{1, 3}));
        clickRow(3);
        EXPECT_FALSE(row(3)->IsSelected()) << "Ctrl-clicking a selected row deselects it";
        EXPECT_EQ(list()->GetSelects(), std::vector<int>{1});
    }
    clickRow(2);
    list()->calls.clear();
    {
        HeldKeys shift(window(), {VK_SHIFT});
        clickRow(4);
    }
    EXPECT_EQ(list()->calls, (std::vector<OwnerCall>{{"SelectRange", 4, 0}}));
    EXPECT_EQ(list()->GetSelects(), (std::vector<int>{2, 3, 4}));
    EXPECT_TRUE(row(4)->isHot()) << "a selected row is hot";
    // A disabled row neither selects nor tells the list.
    row(5)->SetEnabled(false);
    EXPECT_FALSE(row(5)->Select(true, true));
    EXPECT_FALSE(row(5)->IsSelected());
}

// A plain press becomes a drag (a selected row) or a band (an unselected one, where the list
// allows bands) only beyond 10 pixels; the release hands the event to the list and ends it.
TEST_F(ShadeRowTest, TheDragThresholdAndTheRelease) {
    struct Case {
        const char* what;
        bool selected, bands;
        std::vector<UINT> keys;
        POINT by;
        int mode;
    } cases[] = {
        {"selected, 10 px both ways", true, false, {}, {10, -10}, 0},
        {"selected, 11 px across", true, false, {}, {11, 0}, 2},
        {"selected, 11 px up", true, true, {}, {0, -11}, 2},
        {"unselected, no bands", false, false, {}, {20, 20}, 0},
        {"unselected, 10 px down", false, true, {}, {0, 10}, 0},
        {"unselected, 11 px down", false, true, {}, {0, 11}, 1},
        {"selected, Ctrl held at the press", true, true, {VK_CONTROL}, {30, 30}, 0},
        {"unselected, Shift held at the press", false, true, {VK_SHIFT}, {30, 30}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open(page(6, c.bands ? L"encloseselect=\"true\"" : L""));
        if (c.selected) clickRow(2);
        list()->calls.clear();
        const POINT from = pointOf(2);
        const POINT to{from.x + c.by.x, from.y + c.by.y};
        {
            HeldKeys keys(window(), c.keys);
            post(WM_MOUSEMOVE, 0, from);
            post(WM_LBUTTONDOWN, MK_LBUTTON, from);
        }
        EXPECT_EQ(list()->GetButtonDownPoint().x, from.x);
        post(WM_MOUSEMOVE, MK_LBUTTON, to);
        EXPECT_EQ(list()->GetMouseMoveType(), c.mode);
        const std::vector<OwnerCall> dragStart{{"DoEvent", UIEVENT_MOUSEMOVE, 3}};
        EXPECT_EQ(list()->events({UIEVENT_MOUSEMOVE}), c.mode == 2 ? dragStart : std::vector<OwnerCall>());
        if (c.mode == 1) {
            EXPECT_TRUE(row(2)->IsSelected()) << "the band starts by selecting its row";
        }
        post(WM_LBUTTONUP, 0, to);
        EXPECT_EQ(list()->GetMouseMoveType(), 0);
        const std::vector<OwnerCall> release{{"DoEvent", UIEVENT_BUTTONUP, 0}};
        EXPECT_EQ(list()->events({UIEVENT_BUTTONUP}), c.mode != 0 ? release : std::vector<OwnerCall>());
        if (c.mode == 2) {
            EXPECT_EQ(list()->GetButtonUpPoint().y, to.y);
        }
    }
}

// A band from an unselected row: the second move beyond the threshold shows the band and
// selects the rows it covers, its start kept on the content while the list scrolls; rows
// entered meanwhile extend the selection.
TEST_F(ShadeRowTest, ABandFromARow) {
    open(page(20, L"encloseselect=\"true\""));
    duitest::TestFrame band(L"<Window size=\"10,10\"><Control bkcolor=\"#FF2D7DF6\"/></Window>");
    ASSERT_TRUE(band.Create(nullptr, L"band", WS_POPUP, 0));
    list()->SetSelectWnd(&band, band.GetHWND(), &band.manager());
    list()->SetScrollPos(SIZE{0, 30});
    pump();
    const POINT from = pointOf(2);
    post(WM_MOUSEMOVE, 0, from);
    post(WM_LBUTTONDOWN, MK_LBUTTON, from);
    EXPECT_EQ(list()->GetScrollDownPoint().cy, 30);
    post(WM_MOUSEMOVE, MK_LBUTTON, POINT{from.x, from.y + 20});
    EXPECT_EQ(list()->GetMouseMoveType(), 1);
    post(WM_MOUSEMOVE, MK_LBUTTON, POINT{from.x, from.y + 65});
    EXPECT_EQ(list()->GetSelects(), (std::vector<int>{2, 3, 4}));
    EXPECT_TRUE(IsWindowVisible(band.GetHWND()));
    list()->SetScrollPos(SIZE{0, 60});
    post(WM_MOUSEMOVE, MK_LBUTTON, POINT{from.x, from.y + 65});
    EXPECT_EQ(list()->GetSelects(), (std::vector<int>{2, 3, 4, 5})) << "the band's start keeps to row 2";

    // A row entered during the band: the list's selection extends to it.
    list()->calls.clear();
    TEventUI enter = event(UIEVENT_MOUSEENTER, 8, pointOf(8));
    row(8)->Event(enter);
    EXPECT_EQ(list()->GetCurEnter(), 8);
    EXPECT_EQ(list()->calls, (std::vector<OwnerCall>{{"SelectRange", 8, 0}}));
    post(WM_LBUTTONUP, 0, POINT{from.x, from.y + 65});
    EXPECT_FALSE(IsWindowVisible(band.GetHWND()));
    EXPECT_EQ(list()->GetMouseMoveType(), 0);
    DestroyWindow(band.GetHWND());
    pump();
}

// Keys on the row: F2 starts the rename only with exactly one row selected; Delete, Backspace,
// Ctrl+A and Return send their notices; a second click inside the edit of the only selected row
// starts the rename, and not with Ctrl or Shift held.
TEST_F(ShadeRowTest, KeysAndRename) {
    open(page(6));
    clickRow(2);
    {
        HeldKeys ctrl(window(), {VK_CONTROL});
        clickRow(4);
    }
    row(2)->SetFocus();
    key(VK_F2);
    EXPECT_FALSE(renameOpen(2)) << "two rows selected";
    clickRow(2);
    ASSERT_EQ(list()->GetSelects(), std::vector<int>{2});
    row(2)->SetFocus();
    key(VK_F2);
    EXPECT_TRUE(renameOpen(2));

    open(page(6));
    clickRow(2);
    row(2)->SetFocus();
    clearNotifications();
    key(VK_DELETE);
    key(VK_BACK);
    key('A', {VK_CONTROL});
    key(VK_RETURN);
    EXPECT_EQ(of(L"row2", {L"itemdelete", L"back", L"itemselectall", L"return"}),
              (std::vector<std::wstring>{L"itemdelete", L"back", L"itemselectall", L"return"}));
    EXPECT_TRUE(row(2)->IsFocused());
    EXPECT_FALSE(row(2)->IsMouseChildEnabled());

    {
        HeldKeys shift(window(), {VK_SHIFT});
        clickRow(2, true);
    }
    EXPECT_FALSE(renameOpen(2)) << "Shift held";
    clickRow(2, false);
    EXPECT_FALSE(renameOpen(2)) << "beside the edit";
    clickRow(2, true);
    EXPECT_TRUE(renameOpen(2));
}

// Hovering marks the row hot, sends "mouseenter" and "mouseleave" once each, tells the list the
// entered row, and hands both to a first child that is a button with wParam 1; a release over
// that button is handed to it as well.
TEST_F(ShadeRowTest, HoverAndTheFirstButton) {
    open(withRows(page(0),
                  L"<ShadeRow name=\"row0\" height=\"30\"><EventButton name=\"check0\" float=\"true\" "
                  L"pos=\"5,5,25,25\" mouse=\"false\"/></ShadeRow><ShadeRow name=\"row1\" height=\"30\"/>"));
    auto* button = static_cast<EventButton*>(ctl(L"check0"));
    ASSERT_TRUE(hover(L"row0"));
    EXPECT_TRUE(row(0)->isHot());
    EXPECT_EQ(of(L"row0", {L"mouseenter", L"mouseleave"}), std::vector<std::wstring>{L"mouseenter"});
    EXPECT_EQ(list()->GetCurEnter(), 0);
    ASSERT_TRUE(hover(L"row1"));
    EXPECT_FALSE(row(0)->isHot());
    EXPECT_EQ(of(L"row0", {L"mouseenter", L"mouseleave"}),
              (std::vector<std::wstring>{L"mouseenter", L"mouseleave"}));
    const std::vector<std::pair<int, WPARAM>> passed{{UIEVENT_MOUSEENTER, 1}, {UIEVENT_MOUSELEAVE, 1}};
    EXPECT_EQ(button->events, passed);
    // An event already passed on is not handed to the button again.
    TEventUI enter = event(UIEVENT_MOUSEENTER, 0, pointOf(0), 1);
    row(0)->Event(enter);
    EXPECT_EQ(button->events, passed);

    button->events.clear();
    const RECT b = button->GetPos();
    ASSERT_TRUE(clickAt(&frame->manager(), POINT{(b.left + b.right) / 2, (b.top + b.bottom) / 2}));
    // The pointer comes back onto the row (the enter handed on), then the release.
    EXPECT_EQ(button->events,
              (std::vector<std::pair<int, WPARAM>>{{UIEVENT_MOUSEENTER, 1}, {UIEVENT_BUTTONUP, 0}}));
    EXPECT_TRUE(row(0)->IsSelected());
}

// The right button selects an unselected row alone and keeps a selection the row is part of; the
// list sees the press and the release. A row without the mouse hands its mouse events to the list.
TEST_F(ShadeRowTest, TheRightButtonAndARowWithoutTheMouse) {
    open(page(6));
    clickRow(1);
    {
        HeldKeys ctrl(window(), {VK_CONTROL});
        clickRow(3);
    }
    list()->calls.clear();
    ASSERT_TRUE(rightClick(L"row3"));
    EXPECT_EQ(list()->GetSelects(), (std::vector<int>{1, 3}));
    ASSERT_TRUE(rightClick(L"row4"));
    EXPECT_EQ(list()->GetSelects(), std::vector<int>{4});
    EXPECT_EQ(list()->events({UIEVENT_RBUTTONDOWN, UIEVENT_RBUTTONUP}).size(), 4u);

    row(1)->SetMouseEnabled(false);
    list()->calls.clear();
    clearNotifications();
    TEventUI press = event(UIEVENT_BUTTONDOWN, 1, pointOf(1));
    row(1)->Event(press);
    EXPECT_EQ(list()->events(), (std::vector<OwnerCall>{{"DoEvent", UIEVENT_BUTTONDOWN, 0}}));
    EXPECT_TRUE(notificationsOf(L"row1").empty());
}

// The row follows the header: when a column's right edge alone moved, the floating children
// from that column on span their columns and the row's right edge moves along; children before
// it stay.
TEST_F(ShadeRowTest, TheRowFollowsTheColumns) {
    open(withRows(page(0),
                  L"<ShadeRow name=\"row0\" height=\"30\">"
                  L"<Label name=\"c0\" float=\"true\" pos=\"0,0,200,30\"/>"
                  L"<Label name=\"c1\" float=\"true\" pos=\"200,0,300,30\"/>"
                  L"<Label name=\"c2\" float=\"true\" pos=\"300,0,400,30\"/></ShadeRow>"));
    auto span = [&](const wchar_t* name) {
        const RECT r = ctl(name)->GetPos();
        return std::make_pair(static_cast<int>(r.left), static_cast<int>(r.right));
    };
    using Span = std::pair<int, int>;
    ctl(L"h1")->SetFixedWidth(60);
    pump();
    EXPECT_EQ(span(L"c0"), Span(0, 200));
    EXPECT_EQ(span(L"c1"), Span(200, 260));
    EXPECT_EQ(span(L"c2"), Span(260, 400));
    EXPECT_EQ(row(0)->GetPos().right, 360);
    ctl(L"h1")->SetFixedWidth(100);
    pump();
    EXPECT_EQ(span(L"c1"), Span(200, 300));
    EXPECT_EQ(span(L"c2"), Span(300, 400));
    EXPECT_EQ(row(0)->GetPos().right, 400);
}

// Without a list the row paints nothing behind its children, sends "itemclick" on every press,
// ignores F2 and starts neither drags nor bands.
TEST_F(ShadeRowTest, ARowWithoutAList) {
    open(
        L"<Window size=\"400,300\"><Font id=\"12\" name=\"fixed\" size=\"12\" default=\"true\"/>"
        L"<VerticalLayout bkcolor=\"#FFFFFFFF\">" +
        duitest::rowXml(0, L"ShadeRow", kRowColours, L"RichEdit") + L"<Control/></VerticalLayout></Window>");
    ASSERT_EQ(row(0)->GetOwner(), nullptr);
    row(0)->setProgress(50);
    pump();
    EXPECT_EQ(colourAt(0, 0.1), kWhite);
    EXPECT_EQ(colourAt(0, 0.9), kWhite);
    clickRow(0);
    clickRow(0, true);
    EXPECT_EQ(of(L"row0", {L"itemclick"}), (std::vector<std::wstring>{L"itemclick", L"itemclick"}));
    row(0)->SetFocus();
    key(VK_F2);
    EXPECT_FALSE(edit(0)->IsFocused());
    const POINT from = pointOf(0);
    post(WM_LBUTTONDOWN, MK_LBUTTON, from);
    post(WM_MOUSEMOVE, MK_LBUTTON, POINT{from.x + 40, from.y + 40});
    post(WM_LBUTTONUP, 0, POINT{from.x + 40, from.y + 40});
    EXPECT_FALSE(row(0)->IsMouseChildEnabled());
}

}  // namespace
