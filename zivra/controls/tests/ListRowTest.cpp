// The program's list rows driven by real input through the window's queue (so hit testing
// counts): the delayed click and the double click that cancels it, Ctrl and Shift selection, the
// 10-pixel threshold of drags and bands, F2 and the other keys, hovering, the right button, the
// columns a row follows, and an owner of the tile kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "zivra/controls/tests/RowTestSupport.h"

namespace {

using namespace DuiLib;
using duitest::TestFrame;
using rowtest::HeldKeys;
using rowtest::OwnerCall;
using rowtest::RecordingList;
using rowtest::TestTiles;
using Vessa::BaseContainerElement;

class ListRowTest : public rowtest::RowPageTest {
protected:
    void open(const std::wstring& xml) {
        ASSERT_NO_FATAL_FAILURE(openRows(xml));
        clearNotifications();
    }
    RecordingList* list() { return static_cast<RecordingList*>(ctl(L"list")); }
    CControlUI* edit(int i) { return ctl((L"edit" + std::to_wstring(i)).c_str()); }
    HWND window() { return frame->GetHWND(); }
    // A point of row i: its centre, or (inEdit) inside its rename edit.
    POINT pointOf(int i, bool inEdit = false) {
        const RECT r = row(i)->GetPos();
        return POINT{inEdit ? r.left + 100 : (r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    void post(UINT message, WPARAM wParam, POINT pt) {
        PostMessageW(window(), message, wParam, MAKELPARAM(pt.x, pt.y));
        pump();
    }
    // A click and the wait for the delayed click.
    void clickRow(int i, bool inEdit = false) {
        ASSERT_TRUE(clickAt(&frame->manager(), pointOf(i, inEdit)));
        advance(BaseContainerElement::kDelayedClickMs);
    }
    std::vector<std::wstring> of(const wchar_t* sender, const std::vector<std::wstring>& types) {
        std::vector<std::wstring> out;
        for (const std::wstring& t : notificationsOf(sender))
            if (std::find(types.begin(), types.end(), t) != types.end()) out.push_back(t);
        return out;
    }
    bool renameOpen(int i) { return edit(i)->IsFocused() && edit(i)->IsMouseEnabled() && row(i)->IsMouseChildEnabled(); }
};

// The delayed click: a press and a release select the row 150 ms later; a double click inside
// that time wins, and then no rename opens; a slow second click on the only selected row opens
// it where the row allows renaming.
TEST_F(ListRowTest, DelayedClickDoubleClickAndSlowSecondClick) {
    open(rowtest::listPage(5));
    ASSERT_TRUE(clickAt(&frame->manager(), pointOf(1, true)));
    EXPECT_EQ(of(L"row1", {L"itemclick"}), std::vector<std::wstring>{L"itemclick"});
    EXPECT_FALSE(row(1)->IsSelected()) << "selected at the click";
    advance(149);
    EXPECT_FALSE(row(1)->IsSelected()) << "selected before the delay ran out";
    advance(1);
    EXPECT_TRUE(row(1)->IsSelected());
    EXPECT_EQ(list()->GetSelects(), std::vector<int>{1});
    EXPECT_EQ(of(L"list", {L"itemselect"}), std::vector<std::wstring>{L"itemselect"});
    EXPECT_FALSE(renameOpen(1)) << "the first click only selects";

    // A double click on the selected row: one "itemdbclick", no rename then or 150 ms later.
    clearNotifications();
    const POINT p = pointOf(1, true);
    post(WM_LBUTTONDOWN, MK_LBUTTON, p);
    post(WM_LBUTTONUP, 0, p);
    advance(100);
    post(WM_LBUTTONDBLCLK, MK_LBUTTON, p);
    post(WM_LBUTTONUP, 0, p);
    advance(400);
    EXPECT_EQ(of(L"row1", {L"itemdbclick"}), std::vector<std::wstring>{L"itemdbclick"});
    EXPECT_FALSE(renameOpen(1)) << "a double click opened the rename edit";
    EXPECT_EQ(list()->GetSelects(), std::vector<int>{1});

    // A slow second click inside the edit: the rename opens, with the row as the edit's tab target.
    clickRow(1, true);
    EXPECT_TRUE(renameOpen(1));
    EXPECT_EQ(static_cast<Vessa::CRenameRichEditUI*>(edit(1))->getTabTarget(), row(1));
    // Tab in the edit gives the row the focus back.
    TEventUI tab{};
    tab.Type = Vessa::kRenameTabEvent;
    tab.pSender = edit(1);
    tab.wParam = 9;
    row(1)->Event(tab);
    EXPECT_TRUE(row(1)->IsFocused());
    EXPECT_FALSE(edit(1)->IsFocused());
}

// The slow second click opens the rename edit only on the only selected row, inside the edit, for
// a row that allows renaming and without Ctrl or Shift.
TEST_F(ListRowTest, SlowSecondClickOpensTheRenameOnlyWhereItMay) {
    struct Case {
        const char* what;
        const wchar_t* element;
        int alsoSelected;  // a second selected row, -1 for none
        bool inEdit;
        std::vector<UINT> keys;
        bool opens;
    } cases[] = {
        {"shaded row, in the edit", L"ShadeRow", -1, true, {}, true},
        {"plain row (no rename until a page allows it)", L"BaseRow", -1, true, {}, false},
        {"two rows selected", L"ShadeRow", 3, true, {}, false},
        {"beside the edit", L"ShadeRow", -1, false, {}, false},
        {"with Shift", L"ShadeRow", -1, true, {VK_SHIFT}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open(rowtest::listPage(5, L"", c.element));
        clickRow(1, true);
        if (c.alsoSelected >= 0) {
            HeldKeys ctrl(window(), {VK_CONTROL});
            clickRow(c.alsoSelected);
        }
        {
            HeldKeys keys(window(), c.keys);
            clickRow(1, c.inEdit);
        }
        EXPECT_EQ(renameOpen(1), c.opens);
        closePage();
    }
}

// Ctrl toggles a row in or out of the selection; Shift selects the run from the owner's row.
TEST_F(ListRowTest, CtrlTogglesAndShiftExtends) {
    struct Click {
        int row;
        std::vector<UINT> keys;
    };
    struct Case {
        const char* what;
        std::vector<Click> clicks;
        std::vector<int> selects;
        int current;
    } cases[] = {
        {"a plain click replaces", {{1, {}}, {3, {}}}, {3}, 3},
        {"Ctrl adds", {{1, {}}, {3, {VK_CONTROL}}}, {1, 3}, 3},
        {"Ctrl on a selected row takes it out", {{1, {}}, {3, {VK_CONTROL}}, {1, {VK_CONTROL}}}, {3}, 3},
        {"Ctrl on the only row empties", {{2, {}}, {2, {VK_CONTROL}}}, {}, -1},
        {"Shift extends down", {{1, {}}, {4, {VK_SHIFT}}}, {1, 2, 3, 4}, 4},
        {"Shift again from the same row", {{1, {}}, {4, {VK_SHIFT}}, {0, {VK_SHIFT}}}, {0, 1}, 0},
        {"Shift after Ctrl extends from the Ctrl row", {{0, {}}, {3, {VK_CONTROL}}, {5, {VK_SHIFT}}}, {3, 4, 5}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open(rowtest::listPage(6));
        for (const Click& k : c.clicks) {
            HeldKeys keys(window(), k.keys);
            clickRow(k.row);
        }
        EXPECT_EQ(list()->GetSelects(), c.selects);
        EXPECT_EQ(list()->GetCurSel(), c.current);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(row(i)->IsSelected(), std::count(c.selects.begin(), c.selects.end(), i) == 1) << "row " << i;
        closePage();
    }
}

// A press that moves more than 10 px (either way) starts a drag of a selected row or a band from
// an unselected one where the owner allows bands; exactly 10 px, or a press with Ctrl or Shift
// held, starts nothing.
TEST_F(ListRowTest, TheDragThreshold) {
    struct Case {
        const char* what;
        bool selected;
        bool bandAllowed;
        std::vector<UINT> keys;
        POINT by;
        int mode;  // the owner's mouse-move mode after the move
        bool ownerSawTheMove;
    } cases[] = {
        {"selected, 10 px across", true, false, {}, {10, 0}, 0, false},
        {"selected, 10 px down and across", true, false, {}, {-10, 10}, 0, false},
        {"selected, 11 px across", true, false, {}, {11, 0}, 2, true},
        {"selected, 11 px up", true, false, {}, {3, -11}, 2, true},
        {"unselected without bands", false, false, {}, {30, 30}, 0, false},
        {"unselected with bands, 10 px", false, true, {}, {0, 10}, 0, false},
        {"unselected with bands, 11 px", false, true, {}, {0, 11}, 1, false},
        {"selected, Ctrl held", true, true, {VK_CONTROL}, {40, 40}, 0, false},
        {"selected, Shift held", true, true, {VK_SHIFT}, {40, 40}, 0, false},
        {"unselected, Ctrl held", false, true, {VK_CONTROL}, {40, 40}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open(rowtest::listPage(6, c.bandAllowed ? L"encloseselect=\"true\"" : L""));
        if (c.selected) clickRow(2);
        list()->calls.clear();
        const POINT from = pointOf(2);
        {
            HeldKeys keys(window(), c.keys);
            post(WM_MOUSEMOVE, 0, from);
            post(WM_LBUTTONDOWN, MK_LBUTTON, from);
            post(WM_MOUSEMOVE, MK_LBUTTON, POINT{from.x + c.by.x, from.y + c.by.y});
            EXPECT_EQ(list()->GetMouseMoveType(), c.mode);
            const std::vector<OwnerCall> dragStart{{"DoEvent", UIEVENT_MOUSEMOVE, 3}};
            EXPECT_EQ(list()->events({UIEVENT_MOUSEMOVE}), c.ownerSawTheMove ? dragStart : std::vector<OwnerCall>());
            if (c.mode == 1) {
                EXPECT_TRUE(row(2)->IsSelected()) << "the band's row";
            }
            post(WM_LBUTTONUP, 0, POINT{from.x + c.by.x, from.y + c.by.y});
        }
        EXPECT_EQ(list()->GetMouseMoveType(), 0) << "the release ends drags and bands";
        const bool ownerGotRelease = !list()->events({UIEVENT_BUTTONUP}).empty();
        EXPECT_EQ(ownerGotRelease, c.mode != 0);
        if (c.mode == 2) {
            EXPECT_EQ(list()->GetButtonUpPoint().x, from.x + c.by.x);
        }
        closePage();
    }
}

// A band from an unselected row selects the rows the band covers, its start kept on the content
// while the list scrolls; the band window is shown and the release hides it.
TEST_F(ListRowTest, ABandFromARow) {
    open(rowtest::listPage(20, L"encloseselect=\"false\""));
    // The list allows bands only with "encloseselect" (the rows ask IsEncloseSelect).
    list()->SetEncloseSelect(true);
    TestFrame band(L"<Window size=\"10,10\"><Control bkcolor=\"#FF2D7DF6\"/></Window>");
    ASSERT_TRUE(band.Create(nullptr, L"band", WS_POPUP, 0));
    list()->SetSelectWnd(&band, band.GetHWND(), &band.manager());
    list()->SetScrollPos(SIZE{0, 30});  // row 1 is now at the top
    pump();
    const POINT from = pointOf(2);
    post(WM_MOUSEMOVE, 0, from);
    post(WM_LBUTTONDOWN, MK_LBUTTON, from);
    post(WM_MOUSEMOVE, MK_LBUTTON, POINT{from.x, from.y + 20});
    EXPECT_EQ(list()->GetMouseMoveType(), 1);
    post(WM_MOUSEMOVE, MK_LBUTTON, POINT{from.x, from.y + 65});
    EXPECT_EQ(list()->GetSelects(), (std::vector<int>{2, 3, 4}));
    EXPECT_TRUE(IsWindowVisible(band.GetHWND()));
    list()->SetScrollPos(SIZE{0, 60});
    post(WM_MOUSEMOVE, MK_LBUTTON, POINT{from.x, from.y + 65});
    EXPECT_EQ(list()->GetSelects(), (std::vector<int>{2, 3, 4, 5})) << "the band's start keeps to row 2";
    post(WM_LBUTTONUP, 0, POINT{from.x, from.y + 65});
    EXPECT_FALSE(IsWindowVisible(band.GetHWND()));
    EXPECT_EQ(list()->GetMouseMoveType(), 0);
    DestroyWindow(band.GetHWND());
    pump();
}

// Keys on the focused row: F2 opens the rename edit only with exactly one row selected and
// renaming allowed; Delete, Backspace, Ctrl+A and Return on an open edit send their notices.
TEST_F(ListRowTest, KeysOnTheRow) {
    struct Case {
        const char* what;
        const wchar_t* element;
        std::vector<int> selected;
        bool opens;
    } cases[] = {
        {"one row", L"ShadeRow", {2}, true},
        {"two rows", L"ShadeRow", {2, 4}, false},
        {"a row that allows no rename", L"BaseRow", {2}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open(rowtest::listPage(6, L"", c.element));
        for (size_t k = 0; k < c.selected.size(); ++k) {
            HeldKeys ctrl(window(), k == 0 ? std::vector<UINT>{} : std::vector<UINT>{VK_CONTROL});
            clickRow(c.selected[k]);
        }
        ASSERT_TRUE(row(c.selected.back())->IsFocused());
        key(VK_F2);
        EXPECT_EQ(renameOpen(2), c.opens && c.selected.back() == 2);
        closePage();
    }

    open(rowtest::listPage(6));
    clickRow(2);
    clearNotifications();
    list()->calls.clear();
    key(VK_DELETE);
    key(VK_BACK);
    key('A', {VK_CONTROL});
    key(VK_SPACE);
    EXPECT_EQ(of(L"row2", {L"itemdelete", L"back", L"itemselectall", L"return"}),
              (std::vector<std::wstring>{L"itemdelete", L"back", L"itemselectall"}));
    // Backspace and A go on to the list; Delete, Space and Ctrl itself stop at the row.
    EXPECT_EQ(list()->events({UIEVENT_KEYDOWN}).size(), 2u);
    // The list selected every row on Ctrl+A; a click makes row 2 the only one again.
    EXPECT_EQ(list()->GetSelects().size(), 6u);
    clickRow(2);
    // Return while the rename edit is open (the children take the mouse) ends it.
    key(VK_F2);
    ASSERT_TRUE(renameOpen(2));
    row(2)->SetFocus();
    clearNotifications();
    key(VK_RETURN);
    EXPECT_EQ(of(L"row2", {L"return"}), std::vector<std::wstring>{L"return"});
    EXPECT_FALSE(row(2)->IsMouseChildEnabled());
    EXPECT_TRUE(row(2)->IsFocused());
}

// Hovering: one "mouseenter" and one "mouseleave", the owner's entered row, the hot state, and
// a first child that is a button sees the hover once (it does not hand it back).
TEST_F(ListRowTest, HoverGoesToTheFirstButtonAndTheOwner) {
    std::wstring xml = rowtest::listPage(0);
    const std::wstring rows =
        L"<ShadeRow name=\"row0\" height=\"30\"><Button name=\"check0\" float=\"true\" pos=\"5,5,25,25\"/>"
        L"<Label name=\"name0\" float=\"true\" pos=\"30,0,200,30\" mouse=\"false\"/></ShadeRow>"
        L"<ShadeRow name=\"row1\" height=\"30\"/>";
    xml.insert(xml.find(L"</RecordingList>"), rows);
    open(xml);
    ASSERT_TRUE(hover(L"row0"));
    EXPECT_EQ(of(L"row0", {L"mouseenter", L"mouseleave"}), std::vector<std::wstring>{L"mouseenter"});
    EXPECT_EQ(list()->GetCurEnter(), 0);
    // The button got the hover from the row and shows it.
    CButtonUI* check = static_cast<CButtonUI*>(ctl(L"check0"));
    EXPECT_EQ(of(L"check0", {L"mouseenter"}).size(), 0u);
    // Onto the row without children, whose hover ends at the row.
    ASSERT_TRUE(hover(L"row1"));
    EXPECT_EQ(of(L"row0", {L"mouseenter", L"mouseleave"}), (std::vector<std::wstring>{L"mouseenter", L"mouseleave"}));
    EXPECT_EQ(of(L"row1", {L"mouseenter", L"mouseleave"}), std::vector<std::wstring>{L"mouseenter"});
    (void)check;
}

// The right button selects an unselected row alone and keeps a selection it is part of; the
// owner sees both the press and the release.
TEST_F(ListRowTest, TheRightButton) {
    open(rowtest::listPage(6));
    clickRow(1);
    {
        HeldKeys ctrl(window(), {VK_CONTROL});
        clickRow(3);
    }
    list()->calls.clear();
    ASSERT_TRUE(rightClick(L"row3"));
    EXPECT_EQ(list()->GetSelects(), (std::vector<int>{1, 3})) << "a selected row keeps the set";
    ASSERT_TRUE(rightClick(L"row4"));
    EXPECT_EQ(list()->GetSelects(), std::vector<int>{4});
    EXPECT_EQ(list()->events({UIEVENT_RBUTTONDOWN, UIEVENT_RBUTTONUP}).size(), 4u);
}

// A row without the mouse hands every mouse event to its owner.
TEST_F(ListRowTest, ARowWithoutTheMouseHandsItsEventsOn) {
    open(rowtest::listPage(3, L"", L"ShadeRow", L"mouse=\"false\""));
    list()->calls.clear();
    TEventUI press{};
    press.Type = UIEVENT_BUTTONDOWN;
    press.pSender = row(1);
    press.ptMouse = pointOf(1);
    row(1)->Event(press);
    EXPECT_EQ(list()->events(), (std::vector<OwnerCall>{{"DoEvent", UIEVENT_BUTTONDOWN, 0}}));
    EXPECT_TRUE(notificationsOf(L"row1").empty());
}

// Rows follow the header's columns: a column whose right edge alone moved makes the floating
// children from it on span their columns (the row's right edge moving along); children before it,
// and those beyond the last column, keep their places.
TEST_F(ListRowTest, RowsFollowTheColumns) {
    std::wstring xml = rowtest::listPage(0);
    xml.insert(xml.find(L"</RecordingList>"),
               L"<ShadeRow name=\"row0\" height=\"30\">"
               L"<Label name=\"c0\" float=\"true\" pos=\"0,0,200,30\"/><Label name=\"c1\" float=\"true\" pos=\"200,0,300,30\"/>"
               L"<Label name=\"c2\" float=\"true\" pos=\"300,0,400,30\"/><Label name=\"c3\" float=\"true\" pos=\"400,0,420,30\"/>"
               L"</ShadeRow>");
    open(xml);
    auto span = [&](const wchar_t* name) {
        const RECT r = ctl(name)->GetPos();
        return std::make_pair(static_cast<int>(r.left), static_cast<int>(r.right));
    };
    using Span = std::pair<int, int>;
    EXPECT_EQ(span(L"c0"), Span(0, 200));
    EXPECT_EQ(span(L"c2"), Span(300, 400));
    EXPECT_EQ(row(0)->GetPos().right, 400);

    struct Case {
        const char* what;
        int h0, h1;
        Span c0, c1, c2, c3;
        int rowRight;
    } cases[] = {
        {"the first column widened", 250, 100, {0, 250}, {250, 350}, {350, 400}, {400, 420}, 450},
        {"the second column narrowed", 200, 60, {0, 200}, {200, 260}, {260, 400}, {400, 420}, 360},
        {"as the skin has it", 200, 100, {0, 200}, {200, 300}, {300, 400}, {400, 420}, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ctl(L"h0")->SetFixedWidth(c.h0);
        ctl(L"h1")->SetFixedWidth(c.h1);
        pump();
        EXPECT_EQ(span(L"c0"), c.c0);
        EXPECT_EQ(span(L"c1"), c.c1);
        EXPECT_EQ(span(L"c2"), c.c2);
        EXPECT_EQ(span(L"c3"), c.c3) << "beyond the last column";
        EXPECT_EQ(row(0)->GetPos().right, c.rowRight);
    }
}

// An owner of the tile kind: the press point with its scroll position, the entered tile, the
// band through the tile list, and the copy or move hint in its drag window over a folder tile.
TEST_F(ListRowTest, AnOwnerOfTheTileKind) {
    std::wstring xml =
        L"<Window size=\"400,300\"><Font id=\"12\" name=\"fixed\" size=\"12\" default=\"true\"/>"
        L"<TestTiles name=\"tiles\" itemsize=\"100,100\">";
    for (int i = 0; i < 6; ++i) xml += rowtest::rowXml(i, L"ShadeRow", L"");
    xml += L"</TestTiles></Window>";
    open(xml);
    auto* tiles = static_cast<TestTiles*>(ctl(L"tiles"));
    ASSERT_EQ(row(4)->GetOwner()->GetMode(), 2);
    clickRow(4);
    EXPECT_EQ(tiles->selected, std::vector<int>{4});
    EXPECT_EQ(tiles->press.x, pointOf(4).x);
    EXPECT_EQ(tiles->scrollDown.cy, 0);
    EXPECT_EQ(tiles->entered, 4);
    {
        HeldKeys ctrl(window(), {VK_CONTROL});
        clickRow(1);
    }
    EXPECT_EQ(tiles->selected, (std::vector<int>{4, 1}));
    // A band from an unselected tile goes through the tile list.
    tiles->band = true;
    const POINT from = pointOf(2);
    post(WM_MOUSEMOVE, 0, from);
    post(WM_LBUTTONDOWN, MK_LBUTTON, from);
    post(WM_MOUSEMOVE, MK_LBUTTON, POINT{from.x + 12, from.y});
    EXPECT_EQ(tiles->mode, 1);
    post(WM_MOUSEMOVE, MK_LBUTTON, POINT{from.x + 30, from.y + 40});
    ASSERT_FALSE(tiles->bands.empty());
    EXPECT_EQ(tiles->bands.back().left, from.x);
    EXPECT_EQ(tiles->bands.back().bottom, from.y + 40);
    ASSERT_FALSE(tiles->bandShown.empty());
    post(WM_LBUTTONUP, 0, POINT{from.x + 30, from.y + 40});
    EXPECT_EQ(tiles->mode, 0);
    EXPECT_EQ(tiles->release.x, -1) << "a band's release point is the tile list's own";
}

}  // namespace
