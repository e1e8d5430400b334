// Layouts give exact rectangles: a table of skins, the rectangle of the root and what each named
// control must get.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/dui/Dui.h"

namespace {

using namespace DuiLib;

// Builds small skins, lays them out and compares the rectangles and states of the controls with
// fixed expectations. The table test takes each LayoutCase through the same steps: build the skin,
// attach its root to a manager, place the root, then look the controls up by name. The other tests
// cover tab selection and focus, hiding through a parent, scrolling tiles and a container refusing
// a child it already holds. The scrolling test has no table of numbers: it lays the same tiles out
// a second time without a scroll bar and takes that layout as its reference.
struct Expect {
    const wchar_t* name;
    RECT rect;
};

// One row of the table. The expected list names just the controls worth checking, so a hidden
// child or an unselected tab page can be left out; the text in what is printed with a failure to
// tell the rows apart.
struct LayoutCase {
    const char* what;
    const wchar_t* skin;
    RECT root;
    std::vector<Expect> expected;
};

// Turns a rectangle into "left,top,right,bottom", so one EXPECT_EQ compares all four edges and a
// failure prints both rectangles in readable form.
std::string show(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

TEST(Layout, TableOfLayoutsGivesExactRectangles) {
    // The first row shows the sharing rule in numbers. The inset leaves 380 px of height; three
    // gaps take 15, a takes 50, and d takes 34 (30 plus its top padding 3 and bottom padding 1).
    // That leaves 281 for b and c: b gets 140 and c, the last flexible child, gets 141. Padding is
    // given as left, top, right, bottom, hence d spans 12 to 186 across.
    const LayoutCase cases[] = {
        {"vertical: fixed stay, the rest shared, the last flexible one takes the remainder",
         L"<VerticalLayout name='root' inset='10,10,10,10' childpadding='5'>"
         L"<Control name='a' height='50'/><Control name='b'/><Control name='c' minheight='100'/>"
         L"<Control name='d' height='30' padding='2,3,4,1'/></VerticalLayout>",
         {0, 0, 200, 400},
         {{L"a", {10, 10, 190, 60}},
          {L"b", {10, 65, 190, 205}},
          {L"c", {10, 210, 190, 351}},
          {L"d", {12, 359, 186, 389}}}},
        {"horizontal: a maximum stops the share, across fills unless fixed",
         L"<HorizontalLayout name='root'><Control name='x' maxwidth='30'/><Control name='y'/>"
         L"<Control name='z' width='50' height='20'/></HorizontalLayout>",
         {0, 0, 300, 40},
         {{L"x", {0, 0, 30, 40}}, {L"y", {30, 0, 250, 40}}, {L"z", {250, 0, 300, 20}}}},
        {"a minimum takes its room first",
         L"<VerticalLayout name='root'><Control name='a' minheight='80'/><Control "
         L"name='b'/></VerticalLayout>",
         {0, 0, 10, 100},
         {{L"a", {0, 0, 10, 80}}, {L"b", {0, 80, 10, 100}}}},
        {"a floating child sits at its pos from the parent's corner and takes no room",
         L"<VerticalLayout name='root' inset='5,5,5,5'><Control name='f' float='true' pos='10,20,60,50'/>"
         L"<Control name='g'/></VerticalLayout>",
         {100, 100, 300, 300},
         {{L"f", {110, 120, 160, 150}}, {L"g", {105, 105, 295, 295}}}},
        {"pos of a child that does not float only fixes its size",
         L"<HorizontalLayout name='root'><Control name='p' pos='500,500,540,530'/><Control name='q'/>"
         L"</HorizontalLayout>",
         {0, 0, 100, 50},
         {{L"p", {0, 0, 40, 30}}, {L"q", {40, 0, 100, 50}}}},
        {"hidden children take no room",
         L"<VerticalLayout name='root' childpadding='4'><Control name='a'/><Control name='h' "
         L"visible='false'/>"
         L"<Control name='b'/></VerticalLayout>",
         {0, 0, 10, 104},
         {{L"a", {0, 0, 10, 50}}, {L"b", {0, 54, 10, 104}}}},
        {"nested stacks",
         L"<VerticalLayout name='root'><HorizontalLayout name='row' height='40' childpadding='2'>"
         L"<Control name='r1' width='20'/><Control name='r2'/></HorizontalLayout><Control name='rest'/>"
         L"</VerticalLayout>",
         {0, 0, 100, 100},
         {{L"row", {0, 0, 100, 40}},
          {L"r1", {0, 0, 20, 40}},
          {L"r2", {22, 0, 100, 40}},
          {L"rest", {0, 40, 100, 100}}}},
        {"tab: the selected child fills the inset",
         L"<TabLayout name='root' inset='1,2,3,4' selectedid='1'><Control name='t0'/>"
         L"<Control name='t1' padding='1,1,1,1'/><Control name='t2'/></TabLayout>",
         {0, 0, 100, 100},
         {{L"t1", {2, 3, 96, 95}}}},
        {"tile by item size: as many columns as fit",
         L"<TileLayout name='root' itemsize='100,50' childpadding='10'><Control name='c0'/><Control "
         L"name='c1'/>"
         L"<Control name='c2'/><Control name='c3'/></TileLayout>",
         {0, 0, 330, 200},
         {{L"c0", {0, 0, 100, 50}}, {L"c2", {220, 0, 320, 50}}, {L"c3", {0, 60, 100, 110}}}},
        {"tile by columns: the width divided, rows as high as their highest",
         L"<TileLayout name='root' columns='4'><Control name='k0' height='30'/><Control name='k1' "
         L"height='20'/>"
         L"<Control name='k2'/><Control name='k3'/><Control name='k4' height='10' "
         L"padding='1,1,1,1'/></TileLayout>",
         {0, 0, 400, 300},
         {{L"k0", {0, 0, 100, 30}}, {L"k1", {100, 0, 200, 30}}, {L"k4", {1, 31, 99, 41}}}},
        {"a plain container lays every child over its inset",
         L"<Container name='root' inset='3,3,3,3'><Control name='one'/><Control name='two'/></Container>",
         {0, 0, 50, 50},
         {{L"one", {3, 3, 47, 47}}, {L"two", {3, 3, 47, 47}}}},
        {"no room left: flexible children get nothing, never a negative size",
         L"<VerticalLayout name='root'><Control name='big' height='80'/><Control "
         L"name='none'/></VerticalLayout>",
         {0, 0, 10, 50},
         {{L"big", {0, 0, 10, 80}}, {L"none", {0, 80, 10, 80}}}},
    };
    for (const LayoutCase& c : cases) {
        // A manager and a builder of its own for each row, so equal names such as root or a in
        // different skins cannot be mixed up.
        CPaintManagerUI manager;
        CDialogBuilder builder;
        CControlUI* root = builder.Create(c.skin, nullptr, nullptr, &manager);
        // A failed ASSERT ends the whole test and leaves the later rows unchecked, while a wrong
        // rectangle below is only an EXPECT and lets the run go on.
        ASSERT_NE(root, nullptr) << c.what;
        manager.AttachDialog(root);
        root->SetPos(c.root);
        for (const Expect& e : c.expected) {
            CControlUI* control = manager.FindControl(e.name);
            ASSERT_NE(control, nullptr) << c.what;
            // The name is narrowed character by character, which is right only for plain ASCII
            // names like those in the table.
            EXPECT_EQ(show(control->GetPos()), show(e.rect))
                << c.what << ": " << std::string(e.name, e.name + wcslen(e.name));
        }
    }
}

TEST(Layout, TabSelectionShowsOneChildAndTakesTheFocusAlong) {
    CPaintManagerUI manager;
    CDialogBuilder builder;
    CControlUI* root =
        builder.Create(L"<TabLayout name='tabs'><Button name='b0'/><Button name='b1'/></TabLayout>", nullptr,
                       nullptr, &manager);
    ASSERT_NE(root, nullptr);
    manager.AttachDialog(root);
    // GetInterface hands back an untyped pointer, so the name asked for and the type in the cast
    // must belong together.
    auto* tabs = static_cast<CTabLayoutUI*>(root->GetInterface(L"TabLayout"));
    ASSERT_NE(tabs, nullptr);
    // No selectedid is given in this skin, and the first child is the one selected.
    EXPECT_EQ(tabs->GetCurSel(), 0);
    CControlUI* b0 = manager.FindControl(L"b0");
    CControlUI* b1 = manager.FindControl(L"b1");
    EXPECT_TRUE(b0->IsVisible());
    EXPECT_FALSE(b1->IsVisible());
    // The focus has to be on the page about to be hidden, otherwise the check after SelectItem
    // would prove nothing.
    manager.SetFocus(b0);
    ASSERT_EQ(manager.GetFocus(), b0);
    EXPECT_TRUE(tabs->SelectItem(1));
    EXPECT_FALSE(b0->IsVisible());
    EXPECT_TRUE(b1->IsVisible());
    EXPECT_EQ(manager.GetFocus(), nullptr) << "a hidden page gives up the focus";
    // An index past the last page is refused and leaves the selection where it was, here on 1; it
    // is not clamped.
    EXPECT_FALSE(tabs->SelectItem(5));
    EXPECT_EQ(tabs->GetCurSel(), 1);
    // Removing the shown page shows its neighbour.
    EXPECT_TRUE(tabs->Remove(b1));
    EXPECT_EQ(tabs->GetCurSel(), 0);
    EXPECT_TRUE(b0->IsVisible());
}

TEST(Layout, HiddenContainerHidesItsChildrenWithoutChangingThem) {
    CPaintManagerUI manager;
    CDialogBuilder builder;
    CControlUI* root = builder.Create(
        L"<VerticalLayout name='v'><VerticalLayout name='inner'><Control name='leaf'/></VerticalLayout>"
        L"</VerticalLayout>",
        nullptr, nullptr, &manager);
    manager.AttachDialog(root);
    CControlUI* inner = manager.FindControl(L"inner");
    CControlUI* leaf = manager.FindControl(L"leaf");
    // IsVisible of a child takes its parents into account: hiding inner makes leaf report false
    // although leaf itself was never touched.
    inner->SetVisible(false);
    EXPECT_FALSE(leaf->IsVisible());
    inner->SetVisible(true);
    EXPECT_TRUE(leaf->IsVisible()) << "the child's own visibility never changed";
    // A container hidden while its parent hides it stays hidden when the parent shows again.
    CControlUI* outer = manager.FindControl(L"v");
    // The order matters here: inner is hidden while outer already hides it, so its visible state
    // does not change at that moment. The request must still be remembered, or showing outer again
    // would bring inner back.
    outer->SetVisible(false);
    inner->SetVisible(false);
    outer->SetVisible(true);
    EXPECT_FALSE(inner->IsVisible());
    EXPECT_FALSE(leaf->IsVisible());
}

// A tile layout with a vertical scroll bar places only the tiles in view: each tile's rectangle
// (GetItemRect, also out of view) is where the full layout of the same room would put it, moved by
// the scroll position; tiles in view are there, the others out of the view; the hit test finds
// the tiles in view after a scroll, and removals keep the layout whole.
std::wstring tileSkin(bool scrolling, int tiles) {
    std::wstring xml = std::wstring(L"<TileLayout name='root' itemsize='100,50' childpadding='10' inset='4,6,4,6'") +
                       (scrolling ? L" vscrollbar='true'>" : L">");
    for (int i = 0; i < tiles; ++i) {
        xml += L"<Control name='t" + std::to_wstring(i) + L"'";
        // Tile 3 is hidden and must leave no gap, and tile 5 has uneven padding, so the comparison
        // covers both in the scrolled and in the full layout.
        if (i == 3) xml += L" visible='false'";
        if (i == 5) xml += L" padding='2,3,4,5'";
        xml += L"/>";
    }
    return xml + L"</TileLayout>";
}

TEST(Layout, AScrollingTileLayoutPlacesOnlyTheTilesInView) {
    constexpr int kTiles = 60;
    CPaintManagerUI manager;
    CDialogBuilder builder;
    CControlUI* root = builder.Create(tileSkin(true, kTiles).c_str(), nullptr, nullptr, &manager);
    ASSERT_NE(root, nullptr);
    manager.AttachDialog(root);
    auto* tiles = static_cast<CTileLayoutUI*>(root->GetInterface(L"TileLayout"));
    ASSERT_NE(tiles, nullptr);
    const RECT place{0, 0, 470, 200};
    tiles->SetPos(place);
    ASSERT_TRUE(tiles->GetVerticalScrollBar()->IsVisible());
    // The width is read from the bar instead of written down, because the reference layout has to
    // be narrower by exactly this much to get the same columns.
    const int bar = tiles->GetVerticalScrollBar()->GetFixedWidth();

    // The reference: the same tiles laid out in full, in the room less the bar, tall enough.
    CPaintManagerUI referenceManager;
    CDialogBuilder referenceBuilder;
    CControlUI* reference = referenceBuilder.Create(tileSkin(false, kTiles).c_str(), nullptr, nullptr, &referenceManager);
    ASSERT_NE(reference, nullptr);
    referenceManager.AttachDialog(reference);
    // The height is far more than the tiles need, so the reference has them all placed without a
    // scroll.
    reference->SetPos(RECT{0, 0, place.right - bar, 100000});
    auto* full = static_cast<CContainerUI*>(reference);
    // The 8 is the left and right inset together. The 10 is added because n columns need only n -
    // 1 gaps: four columns take 4 * 110 - 10 = 430 px.
    const int columns = (place.right - bar - 8 + 10) / 110;
    ASSERT_EQ(columns, 4);
    const int rows = (kTiles - 1 + columns - 1) / columns;  // one tile hidden
    // The 59 tiles that show make 15 rows, which are 15 * 50 + 14 * 10 = 890 px high. The room
    // inside the insets is 200 - 12 = 188 px, so the range is 702.
    EXPECT_EQ(tiles->GetScrollRange().cy, rows * 50 + (rows - 1) * 10 - (200 - 12));

    const RECT view{4, 6, place.right - 4 - bar, 194};
    // The positions are the start, one that cuts through a row, one that begins exactly at a row
    // (300 = 5 * 60) and one past the end, which has to be held at 702.
    for (int scroll : {0, 37, 300, 10000}) {
        SCOPED_TRACE("scroll " + std::to_string(scroll));
        tiles->SetScrollPos(SIZE{0, scroll});
        const int at = tiles->GetScrollPos().cy;
        EXPECT_EQ(at, std::min(scroll, static_cast<int>(tiles->GetScrollRange().cy)));
        int inView = 0;
        for (int i = 0; i < kTiles; ++i) {
            if (i == 3) continue;
            // The reference never scrolls, so its rectangles are content positions; taking the
            // scroll position off gives the place in the scrolled window.
            RECT expected = full->GetItemAt(i)->GetPos();
            expected.top -= at;
            expected.bottom -= at;
            const RECT r = tiles->GetItemRect(i);
            EXPECT_EQ(show(r), show(expected)) << "tile " << i;
            const RECT pos = tiles->GetItemAt(i)->GetPos();
            // Touching edges do not count as showing: a tile whose bottom equals the top of the
            // view is out of it.
            const bool shows = expected.bottom > view.top && expected.top < view.bottom;
            if (shows) {
                ++inView;
                EXPECT_EQ(show(pos), show(expected)) << "tile " << i << " in view is placed";
                // A point of the tile inside the view.
                const POINT inside{(pos.left + pos.right) / 2,
                                   (std::max(pos.top, view.top) + std::min(pos.bottom, view.bottom)) / 2};
                EXPECT_EQ(manager.FindControl(inside), tiles->GetItemAt(i)) << "tile " << i;
            } else {
                // Either a place above or below the view or an empty width passes, so a tile that
                // was never placed is accepted too.
                EXPECT_FALSE(pos.bottom > view.top && pos.top < view.bottom && pos.right > pos.left)
                    << "tile " << i << " out of view is not in it: " << show(pos);
            }
        }
        // Four rows of four show at these positions. At the end of the range the last row has only
        // three tiles (59 = 14 * 4 + 3), which gives the 15 of the lower bound.
        EXPECT_GE(inView, 4 * columns - 1);
        EXPECT_LE(inView, 5 * columns);
    }
    EXPECT_EQ(show(tiles->GetItemRect(kTiles)), show(RECT{})) << "no rectangle past the last tile";

    // A removal of a placed tile and of the first: the rest close up at the next layout.
    tiles->SetScrollPos(SIZE{0, 0});
    ASSERT_TRUE(tiles->RemoveAt(0));
    ASSERT_TRUE(tiles->RemoveAt(tiles->GetCount() - 1));
    // The removals are followed by a new SetPos on both layouts, so that the two are compared
    // after the same change and a fresh layout.
    tiles->SetPos(place);
    full->RemoveAt(0);
    full->RemoveAt(full->GetCount() - 1);
    reference->SetPos(RECT{0, 0, place.right - bar, 100000});
    for (int i = 0; i < tiles->GetCount(); ++i) {
        // The hidden tile was number 3 and moved down by one when the first tile was removed.
        if (i == 2) continue;  // the hidden one
        EXPECT_EQ(show(tiles->GetItemRect(i)), show(full->GetItemAt(i)->GetPos()))
            << "tile " << i;
    }
    EXPECT_EQ(manager.FindControl(POINT{10, 10}), tiles->GetItemAt(0));
}

// A container holds a child once: adding it again is refused, also after other children came;
// taken out (kept alive) it can come back.
TEST(Layout, AChildIsHeldOnce) {
    CVerticalLayoutUI box;
    auto* child = new CControlUI;
    ASSERT_TRUE(box.Add(child));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(box.Add(new CControlUI));
    // The three children added in between make sure that the check finds the child anywhere in the
    // container, not just as the last one.
    EXPECT_FALSE(box.Add(child));
    EXPECT_FALSE(box.AddAt(child, 2));
    EXPECT_EQ(box.GetCount(), 4);
    EXPECT_EQ(box.GetItemIndex(child), 0);
    // The second argument keeps the control alive, which is what allows the same pointer to be
    // added again below.
    ASSERT_TRUE(box.Remove(child, true));
    EXPECT_EQ(box.GetCount(), 3);
    EXPECT_TRUE(box.AddAt(child, 1));
    EXPECT_EQ(box.GetItemIndex(child), 1);
    EXPECT_FALSE(box.Add(child));
    EXPECT_EQ(box.GetCount(), 4);
}

}  // namespace
