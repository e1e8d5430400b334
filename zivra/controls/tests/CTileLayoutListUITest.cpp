// The tile view: its band hit test, SelectItem with its keep meaning, SelectRange, the keys,
// numbering after insertions and removals, the rubber band drawn from the empty room (and its
// scrolling past the bottom), a drag of the selection over folder tiles, files dropped from
// outside, select-all, and the fixed colours of its rows.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "zivra/controls/tests/ListTestSupport.h"

namespace {

using namespace DuiLib;
using rowtest::HeldKeys;
using Vessa::CTileLayoutListUI;

// A notification of the tile view with its parameters.
struct Sent {
    std::wstring type;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Sent& o) const { return type == o.type && wParam == o.wParam && lParam == o.lParam; }
};

std::ostream& operator<<(std::ostream& out, const Sent& s) {
    return out << std::string(s.type.begin(), s.type.end()) << "(" << static_cast<long>(s.wParam) << "," << s.lParam
               << ")";
}

class CTileLayoutListUITest : public listtest::ListPageTest {
protected:
    // The tile view's notifications among the selection ones.
    std::vector<Sent> sent(const std::vector<std::wstring>& types = {L"selectchanged", L"itemselect",
                                                                     L"selectItemChanged"}) {
        std::vector<Sent> out;
        for (const dui::test::Notification& n : notifications())
            if (n.sender == L"tiles" && std::find(types.begin(), types.end(), n.type) != types.end())
                out.push_back({n.type, n.wParam, n.lParam});
        return out;
    }
    std::vector<std::wstring> tileNotifications() {
        return of(L"tiles", {L"itemdelete", L"listselectall", L"back", L"itemDragCopy", L"itemDragMove",
                             L"itemDragFile", L"selectItemChanged"});
    }
    void clickTile(int i) {
        ASSERT_TRUE(clickAt(&frame->manager(), tileCentre(i)));
        advance(Vessa::BaseContainerElement::kDelayedClickMs);
    }
    std::vector<int> selectedFlags() {
        std::vector<int> out;
        for (int i = 0; i < tiles()->GetCount(); ++i)
            if (tile(i)->IsSelected()) out.push_back(i);
        return out;
    }
};

// Strict comparisons: a band that shares an edge line with a tile can miss it.
TEST(TileBandTest, HitTable) {
    struct Case {
        RECT band;
        RECT tile;
        bool hit;
    } cases[] = {
        {{0, 0, 20, 20}, {5, 5, 15, 15}, true},     // enclosed
        {{0, 0, 20, 20}, {10, -5, 30, 30}, true},   // the band's corner (20, 0) lies inside
        {{0, 0, 20, 20}, {0, 0, 10, 10}, false},    // from the tile's own corner: shared lines
        {{0, 0, 20, 20}, {20, 0, 30, 10}, false},   // only touching
        {{5, 5, 15, 15}, {5, 5, 15, 15}, false},    // equal rectangles
        {{-5, 2, 25, 8}, {0, 0, 20, 10}, true},     // a horizontal edge crosses
        {{2, -5, 8, 25}, {0, 0, 20, 10}, true},     // a vertical edge crosses
        {{-5, -5, 5, 25}, {0, 0, 20, 10}, true},    // the right edge runs through it
        {{21, 0, 30, 10}, {0, 0, 20, 10}, false},   // beside it
        {{4, 4, 6, 6}, {0, 0, 20, 10}, true},       // a small band inside
    };
    for (const Case& c : cases)
        EXPECT_EQ(CTileLayoutListUI::bandHitsTile(c.band, c.tile), c.hit)
            << c.band.left << "," << c.band.top << "," << c.band.right << "," << c.band.bottom << " on " << c.tile.left
            << "," << c.tile.top << "," << c.tile.right << "," << c.tile.bottom;
}

// SelectItem: keep adds; without keep and Ctrl every other tile of the set is deselected; with
// Ctrl the index is added, and a negative one answers false without a word.
TEST_F(CTileLayoutListUITest, SelectItem) {
    ASSERT_NO_FATAL_FAILURE(openList(listtest::tilePage(6)));
    clickTile(1);
    {
        HeldKeys ctrl(window(), {VK_CONTROL});
        clickTile(3);
    }
    ASSERT_EQ(tiles()->GetSelects(), (std::vector<int>{1, 3}));
    ASSERT_EQ(selectedFlags(), (std::vector<int>{1, 3}));

    struct Case {
        const char* what;
        int index;
        bool keep;
        bool ctrl;
        bool answer;
        std::vector<int> set;
        std::vector<int> flags;  // the tiles' own selected flags after
        int current;
        std::vector<Sent> notified;
    } cases[] = {
        {"keep adds", 4, true, false, true, {1, 3, 4}, {1, 3}, 4, {{L"selectchanged", 4, 4}}},
        {"keep, already there", 1, true, false, true, {1, 3, 4}, {1, 3}, 1, {{L"selectchanged", 1, 1}}},
        {"Ctrl adds", 5, false, true, true, {1, 3, 4, 5}, {1, 3}, 5, {{L"selectchanged", 5, 5}}},
        {"Ctrl and -1", -1, false, true, false, {1, 3, 4, 5}, {1, 3}, -1, {}},
        {"alone", 3, false, false, true, {3}, {3}, 3, {{L"selectchanged", 3, 3}}},
        {"-1 clears", -1, false, false, true, {}, {}, -1, {{L"selectchanged", static_cast<WPARAM>(-1), -1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearNotifications();
        bool answer;
        {
            HeldKeys ctrl(window(), c.ctrl ? std::vector<UINT>{VK_CONTROL} : std::vector<UINT>{});
            answer = tiles()->SelectItem(c.index, c.keep);
        }
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(tiles()->GetSelects(), c.set);
        EXPECT_EQ(selectedFlags(), c.flags);
        EXPECT_EQ(tiles()->GetCurSel(), c.current);
        EXPECT_EQ(sent(), c.notified);
    }
}

// SelectRange selects the run between the current tile (which stays) and the index, scrolls it
// into view and tells "itemselect" and "selectchanged"; a tile that cannot be selected answers
// false.
TEST_F(CTileLayoutListUITest, SelectRange) {
    ASSERT_NO_FATAL_FAILURE(openList(listtest::tilePage(24)));
    clickTile(1);
    clickTile(2);
    {
        HeldKeys ctrl(window(), {VK_CONTROL});
        clickTile(0);
    }
    tiles()->SelectItem(2, true);
    clearNotifications();
    // Tile 13 lies below the view (rows of 100 px in 330): the list scrolls to show it.
    EXPECT_TRUE(tiles()->SelectRange(13, false));
    std::vector<int> run;
    for (int i = 2; i <= 13; ++i) run.push_back(i);
    EXPECT_EQ(tiles()->GetSelects(), run);
    EXPECT_EQ(selectedFlags(), run);
    EXPECT_EQ(tiles()->GetCurSel(), 2) << "the anchor stays";
    EXPECT_EQ(sent(), (std::vector<Sent>{{L"itemselect", 13, 2}, {L"selectchanged", 13, 2}}));
    const RECT r = tiles()->GetItemRect(13);
    EXPECT_EQ(r.bottom, tiles()->GetPos().bottom) << "scrolled just far enough";
    // Backwards from the anchor.
    EXPECT_TRUE(tiles()->SelectRange(0, false));
    EXPECT_EQ(tiles()->GetSelects(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(selectedFlags(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(tiles()->GetScrollPos().cy, 0);

    struct Refusal {
        const char* what;
        void (*prepare)(CControlUI*);
        int currentAfter;
    } refusals[] = {
        {"hidden", [](CControlUI* t) { t->SetVisible(false); }, 2},
        {"disabled", [](CControlUI* t) { t->SetEnabled(false); }, 2},
    };
    for (const Refusal& c : refusals) {
        SCOPED_TRACE(c.what);
        c.prepare(tile(20));
        clearNotifications();
        EXPECT_FALSE(tiles()->SelectRange(20, false));
        EXPECT_EQ(tiles()->GetCurSel(), c.currentAfter);
        EXPECT_TRUE(sent().empty());
        tile(20)->SetVisible(true);
        tile(20)->SetEnabled(true);
    }
    // A tile that refuses to be selected (a row without children) leaves no current tile.
    tiles()->Add(new Vessa::BaseContainerElement);
    pump();
    clearNotifications();
    EXPECT_FALSE(tiles()->SelectRange(24, false));
    EXPECT_EQ(tiles()->GetCurSel(), -1);
    EXPECT_TRUE(sent().empty());
}

// Keys on the focused tile view.
TEST_F(CTileLayoutListUITest, Keys) {
    ASSERT_NO_FATAL_FAILURE(openList(listtest::tilePage(24)));
    clickTile(5);
    tiles()->SetFocus();
    struct Case {
        const char* what;
        UINT key;
        std::vector<UINT> modifiers;
        int current;
        std::vector<int> set;
        std::vector<std::wstring> notified;
    } cases[] = {
        {"Down", VK_DOWN, {}, 6, {5, 6}, {}},
        {"Up", VK_UP, {}, 5, {5, 6}, {}},
        {"End", VK_END, {}, 23, {5, 6, 23}, {}},
        {"Home", VK_HOME, {}, 0, {5, 6, 23, 0}, {}},
        {"Up at the top", VK_UP, {}, 0, {5, 6, 23, 0}, {}},
        {"Delete", VK_DELETE, {}, 0, {5, 6, 23, 0}, {L"itemdelete"}},
        {"Backspace", VK_BACK, {}, 0, {5, 6, 23, 0}, {L"back"}},
        {"Ctrl+A", 'A', {VK_CONTROL}, 0, {5, 6, 23, 0}, {L"listselectall"}},
        {"A", 'A', {}, 0, {5, 6, 23, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearNotifications();
        key(c.key, c.modifiers);
        EXPECT_EQ(tiles()->GetCurSel(), c.current);
        EXPECT_EQ(tiles()->GetSelects(), c.set);
        EXPECT_EQ(tileNotifications(), c.notified);
    }
    // The keys moved the current tile; the tiles' own flags stay as they were.
    EXPECT_EQ(selectedFlags(), std::vector<int>{5});
    // Page Down and Page Up scroll a page.
    tiles()->SetScrollPos(SIZE{0, 0});
    pump();
    key(VK_NEXT);
    EXPECT_GT(tiles()->GetScrollPos().cy, 0);
    key(VK_PRIOR);
    EXPECT_EQ(tiles()->GetScrollPos().cy, 0);
}

// A tile whose activation is seen.
class ActivatedTile : public Vessa::BaseContainerElement {
public:
    bool Activate() override {
        ++activations;
        return BaseContainerElement::Activate();
    }
    int activations = 0;
};

TEST_F(CTileLayoutListUITest, ReturnActivatesTheCurrentTile) {
    ASSERT_NO_FATAL_FAILURE(openList(listtest::tilePage(0)));
    auto* a = new ActivatedTile;
    auto* b = new ActivatedTile;
    tiles()->Add(a);
    tiles()->Add(b);
    pump();
    tiles()->SetFocus();
    key(VK_RETURN);
    EXPECT_EQ(a->activations + b->activations, 0) << "no current tile";
    tiles()->SelectItem(1, false);
    key(VK_RETURN);
    EXPECT_EQ(b->activations, 1);
    EXPECT_EQ(a->activations, 0);
}

// Tiles are numbered by their place; the current tile and the set follow insertions and
// removals; removing the current tile selects the nearest selectable one from its place
// backwards.
TEST_F(CTileLayoutListUITest, InsertionsAndRemovals) {
    ASSERT_NO_FATAL_FAILURE(openList(listtest::tilePage(6)));
    auto indexes = [&] {
        std::vector<int> out;
        for (int i = 0; i < tiles()->GetCount(); ++i) out.push_back(tile(i)->GetIndex());
        return out;
    };
    auto* extra = new Vessa::BaseContainerElement;
    extra->SetName(L"extra");
    clickTile(3);
    {
        HeldKeys ctrl(window(), {VK_CONTROL});
        clickTile(4);
    }
    ASSERT_EQ(tiles()->GetCurSel(), 4);
    ASSERT_TRUE(tiles()->AddAt(extra, 1));
    EXPECT_EQ(indexes(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(extra->GetOwner(), static_cast<IListOwnerUI*>(tiles()));
    EXPECT_EQ(tiles()->GetCurSel(), 5);
    EXPECT_EQ(tiles()->GetSelects(), (std::vector<int>{4, 5})) << "the set names the same tiles";
    Vessa::BaseContainerElement stranger;
    EXPECT_FALSE(tiles()->AddAt(&stranger, 99)) << "past the end";

    // A tile before the current one goes: the current one moves down with it.
    ASSERT_TRUE(tiles()->RemoveAt(0));
    EXPECT_EQ(indexes(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(tiles()->GetCurSel(), 4);
    EXPECT_EQ(tiles()->GetSelects(), (std::vector<int>{3, 4}));
    // The current tile goes: the tile now at its place (searching backwards) becomes current,
    // alone in the set.
    clearNotifications();
    ASSERT_TRUE(tiles()->Remove(tile(4)));
    EXPECT_EQ(tiles()->GetCurSel(), 4);
    EXPECT_EQ(tiles()->GetSelects(), std::vector<int>{4});
    EXPECT_EQ(sent(), (std::vector<Sent>{{L"selectchanged", 4, 4}}));
    // The last tile, current, goes: the search backwards finds the one before it.
    ASSERT_TRUE(tiles()->RemoveAt(4));
    EXPECT_EQ(tiles()->GetCurSel(), 3);
    // A disabled tile on the way back is passed over.
    tile(2)->SetEnabled(false);
    tiles()->SelectItem(3, false);
    ASSERT_TRUE(tiles()->RemoveAt(3));
    EXPECT_EQ(tiles()->GetCurSel(), 1);
    EXPECT_FALSE(tiles()->RemoveAt(17));
    EXPECT_FALSE(tiles()->Remove(&stranger)) << "not a tile of the view";

    clearNotifications();
    tiles()->RemoveAll();
    EXPECT_EQ(tiles()->GetCount(), 0);
    EXPECT_EQ(tiles()->GetCurSel(), -1);
    EXPECT_TRUE(tiles()->GetSelects().empty());
    EXPECT_EQ(sent(), (std::vector<Sent>{{L"selectItemChanged", 0, 0}}));
}

// A press on the empty room with "encloseselect": the set is cleared, the band window follows the
// pointer and the tiles it hits are selected; the release hides the band. A band drawn below the
// view scrolls a line per move until the end. Without "encloseselect" a press there does nothing.
TEST_F(CTileLayoutListUITest, RubberBandFromTheEmptyRoom) {
    ASSERT_NO_FATAL_FAILURE(openList(listtest::tilePage(40, L"encloseselect=\"true\"")));
    ASSERT_NO_FATAL_FAILURE(giveBandWindow());
    clickTile(9);
    ASSERT_EQ(tiles()->GetSelects(), std::vector<int>{9});
    // The strip right of the fourth column is empty room (4 x 100 px of 412).
    const POINT press{405, 50};
    clearNotifications();
    pressAndMove(press, POINT{150, 250});
    EXPECT_EQ(tiles()->GetMouseMoveType(), 1);
    EXPECT_TRUE(IsWindowVisible(band->GetHWND()));
    EXPECT_EQ(band->manager().GetTransparent(), 50);
    EXPECT_TRUE(band->manager().IsBackgroundTransparent());
    // The band window covers press to pointer; the set is the tiles the band hits: columns 1 to 3
    // of the first three rows.
    RECT b = bandRect();
    EXPECT_EQ(b.left, 150);
    EXPECT_EQ(b.top, 50);
    EXPECT_EQ(b.right, 405);
    EXPECT_EQ(b.bottom, 250);
    EXPECT_EQ(tiles()->GetSelects(), (std::vector<int>{1, 2, 3, 5, 6, 7, 9, 10, 11}));
    EXPECT_EQ(selectedFlags(), tiles()->GetSelects());
    // The band tells the current tile as both parameters (a tile the pointer entered made itself
    // current, as rows do during a band).
    const int current = tiles()->GetCurSel();
    EXPECT_EQ(sent().back(), (Sent{L"selectchanged", static_cast<WPARAM>(current), current}));

    // Below the view: one line (8 px) per move while the list can scroll.
    const int range = tiles()->GetScrollRange().cy;
    for (int k = 1; k <= 3; ++k) {
        post(WM_MOUSEMOVE, MK_LBUTTON, POINT{150, 400});
        EXPECT_EQ(tiles()->GetScrollPos().cy, 8 * k);
    }
    // The band keeps its start in the content: the first row is still hit, and the rows that
    // came into view too.
    EXPECT_EQ(tiles()->GetSelects().front(), 1);
    tiles()->SetScrollPos(SIZE{0, range});
    pump();
    post(WM_MOUSEMOVE, MK_LBUTTON, POINT{150, 400});
    EXPECT_EQ(tiles()->GetScrollPos().cy, range) << "no further at the end";
    EXPECT_EQ(static_cast<int>(tiles()->GetSelects().size()), 3 * 10) << "columns 1 to 3 of every row";

    release(POINT{150, 400});
    EXPECT_EQ(tiles()->GetMouseMoveType(), 0);
    EXPECT_FALSE(IsWindowVisible(band->GetHWND()));
    EXPECT_EQ(tiles()->GetButtonUpPoint().y, 400);
    closePage();

    // Without "encloseselect" the press keeps the selection and draws nothing.
    ASSERT_NO_FATAL_FAILURE(openList(listtest::tilePage(40)));
    ASSERT_NO_FATAL_FAILURE(giveBandWindow());
    clickTile(9);
    clearNotifications();
    pressAndMove(press, POINT{150, 250});
    EXPECT_EQ(tiles()->GetMouseMoveType(), 0);
    EXPECT_FALSE(IsWindowVisible(band->GetHWND()));
    EXPECT_EQ(tiles()->GetSelects(), std::vector<int>{9});
    EXPECT_TRUE(sent().empty());
    release(POINT{150, 250});
}

// Where the page gave no band window the band still selects, and the release ends it.
TEST_F(CTileLayoutListUITest, ABandWithoutABandWindowEndsAtTheRelease) {
    ASSERT_NO_FATAL_FAILURE(openList(listtest::tilePage(8, L"encloseselect=\"true\"")));
    pressAndMove(POINT{405, 50}, POINT{150, 150});
    EXPECT_EQ(tiles()->GetSelects(), (std::vector<int>{1, 2, 3, 5, 6, 7}));
    release(POINT{150, 150});
    EXPECT_EQ(tiles()->GetMouseMoveType(), 0);
    // A later move without the button selects nothing more.
    post(WM_MOUSEMOVE, 0, POINT{405, 20});
    EXPECT_EQ(tiles()->GetSelects(), (std::vector<int>{1, 2, 3, 5, 6, 7}));
}

// A drag of the selection: over a folder tile the drag window names it ("Move to", with Ctrl
// "Copy to"); over a tile being dragged it hides and keeps its text; the release over a tile is a
// move, with Ctrl a copy.
TEST_F(CTileLayoutListUITest, DraggingOntoAFolderTile) {
    for (bool ctrlAtRelease : {false, true}) {
        SCOPED_TRACE(ctrlAtRelease ? "a copy" : "a move");
        ASSERT_NO_FATAL_FAILURE(openList(listtest::tilePage(8, L"droptarget=\"true\"")));
        const wchar_t* names[] = {L"a.docx", L"b.docx", L"Archive", L"Plans", L"c.txt", L"d.txt", L"Photos", L"e.txt"};
        for (int i = 0; i < 8; ++i) setFile(tiles(), i, names[i], i == 2 || i == 3 || i == 6 ? 0 : 1);
        clickTile(0);
        {
            HeldKeys ctrl(window(), {VK_CONTROL});
            clickTile(1);
        }
        clearNotifications();
        pressAndMove(tileCentre(1), POINT{tileCentre(1).x + 20, tileCentre(1).y});
        Vessa::DragDialog* dialog = tiles()->getDragDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->manager().GetTransparent(), 205);
        auto hint = [&] { return dialog->manager().FindControl(L"NoveName")->GetText().str(); };
        // Over the folder "Archive".
        post(WM_MOUSEMOVE, MK_LBUTTON, tileCentre(2));
        EXPECT_TRUE(IsWindowVisible(dialog->windowHandle()));
        EXPECT_EQ(hint(), L"Move to Archive");
        // Over the folder "Photos" with Ctrl held.
        {
            HeldKeys ctrl(window(), {VK_CONTROL});
            post(WM_MOUSEMOVE, MK_LBUTTON, tileCentre(6));
        }
        EXPECT_EQ(hint(), L"Copy to Photos");
        // Over a dragged tile: hidden, and no hint of its own (leaving "Photos" left the plain one).
        post(WM_MOUSEMOVE, MK_LBUTTON, tileCentre(0));
        EXPECT_FALSE(IsWindowVisible(dialog->windowHandle()));
        EXPECT_EQ(hint(), L"Move to ");
        // Over a plain file: shown, no hint of its own either.
        post(WM_MOUSEMOVE, MK_LBUTTON, tileCentre(4));
        EXPECT_TRUE(IsWindowVisible(dialog->windowHandle()));
        EXPECT_EQ(hint(), L"Move to ");
        // The release over "Plans".
        post(WM_MOUSEMOVE, MK_LBUTTON, tileCentre(3));
        EXPECT_EQ(hint(), L"Move to Plans");
        EXPECT_EQ(tiles()->getEnteredIndex(), 3);
        {
            HeldKeys ctrl(window(), ctrlAtRelease ? std::vector<UINT>{VK_CONTROL} : std::vector<UINT>{});
            release(tileCentre(3));
        }
        EXPECT_EQ(tileNotifications(),
                  std::vector<std::wstring>{ctrlAtRelease ? L"itemDragCopy" : L"itemDragMove"});
        EXPECT_EQ(tiles()->getDragDialog(), nullptr);
        EXPECT_EQ(tiles()->GetMouseMoveType(), 0);
        EXPECT_EQ(tiles()->GetSelects(), (std::vector<int>{0, 1}));
        closePage();
    }
}

TEST_F(CTileLayoutListUITest, FilesDroppedOnAnEmptyView) {
    ASSERT_NO_FATAL_FAILURE(openList(listtest::tilePage(0, L"droptarget=\"true\"")));
    const std::vector<std::wstring> paths{L"C:\\z.txt", L"C:\\a folder", L"C:\\m.png"};
    ASSERT_TRUE(dropFiles(L"tiles", paths));
    EXPECT_EQ(tileNotifications(), std::vector<std::wstring>{L"itemDragFile"});
    EXPECT_EQ(tiles()->getDropFiles(), paths);
    EXPECT_EQ(tiles()->getDragDialog(), nullptr);
}

TEST_F(CTileLayoutListUITest, SelectAllItem) {
    struct Case {
        int tiles;
        bool select;
        std::vector<int> set;
        int current;
    } cases[] = {{3, true, {0, 1, 2}, -1}, {1, true, {0}, 0}, {3, false, {}, -1}, {0, true, {}, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.tiles) + (c.select ? " tiles, all" : " tiles, none"));
        ASSERT_NO_FATAL_FAILURE(openList(listtest::tilePage(c.tiles)));
        if (c.tiles > 0) clickTile(0);
        clearNotifications();
        tiles()->selectAllItem(c.select);
        EXPECT_EQ(tiles()->GetSelects(), c.set);
        EXPECT_EQ(tiles()->GetCurSel(), c.current);
        EXPECT_EQ(selectedFlags(), c.set);
        EXPECT_EQ(sent(), (std::vector<Sent>{{L"selectItemChanged", 0, 0}}));
        closePage();
    }
}

// Select-all and the band skip what they may (tiles already in the wanted state, tiles whose place
// the last layout knows); what they select must stay what a pass asking every tile would select,
// also for tiles hidden, shown, padded or replaced since the last layout.
TEST_F(CTileLayoutListUITest, SelectionPassesFollowTilesChangedSinceTheLayout) {
    ASSERT_NO_FATAL_FAILURE(openList(listtest::tilePage(40, L"encloseselect=\"true\"")));
    tiles()->SetScrollPos(SIZE{0, 150});
    pump();
    // What a pass asking every tile selects: the visible tiles the band hits where they are now.
    const auto expected = [&](const RECT& band) {
        std::vector<int> out;
        for (int i = 0; i < tiles()->GetCount(); ++i)
            if (tile(i)->IsVisible() && CTileLayoutListUI::bandHitsTile(band, tiles()->GetItemRect(i))) out.push_back(i);
        return out;
    };
    struct Change {
        const char* what;
        std::function<void()> apply;
    } changes[] = {
        {"laid out", [] {}},
        {"a tile hidden, no layout since", [&] { tile(5)->SetVisible(false); }},
        {"a tile padded, no layout since", [&] { tile(6)->SetPadding(RECT{40, 30, 0, 0}); }},
        {"laid out again", [&] { pump(); }},
        {"the hidden tile shown, no layout since", [&] { tile(5)->SetVisible(true); }},
        {"a tile replaced by a selected one", [&] {
             tiles()->RemoveAt(9);
             auto* fresh = new Vessa::BaseContainerElement;
             tiles()->AddAt(fresh, 9);
             fresh->Select(true, false);
         }},
        {"laid out at last", [&] { pump(); }},
    };
    // Bands across edges, holding whole tiles, missing everything, above the view.
    const RECT bands[] = {{1, -1, 419, 4000}, {150, 120, 320, 260}, {45, 10, 60, 900}, {0, 0, 0, 0},
                          {130, -400, 131, 80}, {-50, -50, 1000, 1000}, {100, 100, 300, 101}};
    for (const Change& change : changes) {
        change.apply();
        for (const RECT& band : bands) {
            SCOPED_TRACE(std::string(change.what) + ", band " + std::to_string(band.left) + "," +
                         std::to_string(band.top) + "," + std::to_string(band.right) + "," +
                         std::to_string(band.bottom));
            const std::vector<int> want = expected(band);
            tiles()->selectByBand(POINT{band.left, band.top}, POINT{band.right, band.bottom});
            EXPECT_EQ(tiles()->GetSelects(), want);
            EXPECT_EQ(selectedFlags(), want);
        }
    }

    // Select-all over a mix: tiles selected by the band, one deselected behind the view's back, a
    // replaced tile; all are selected, twice over; then none.
    tiles()->selectByBand(POINT{150, 120}, POINT{320, 260});
    tile(tiles()->GetSelects().front())->Select(false, false);
    tiles()->RemoveAt(3);
    auto* fresh = new Vessa::BaseContainerElement;
    tiles()->AddAt(fresh, 3);
    std::vector<int> all(static_cast<size_t>(tiles()->GetCount()));
    for (int i = 0; i < tiles()->GetCount(); ++i) all[static_cast<size_t>(i)] = i;
    for (int pass = 0; pass < 2; ++pass) {
        tiles()->selectAllItem(true);
        EXPECT_EQ(tiles()->GetSelects(), all);
        EXPECT_EQ(selectedFlags(), all);
    }
    fresh->Select(false, false);
    tiles()->selectAllItem(true);
    EXPECT_TRUE(fresh->IsSelected());
    tiles()->selectAllItem(false);
    EXPECT_TRUE(tiles()->GetSelects().empty());
    EXPECT_TRUE(selectedFlags().empty());
}

// The fixed colours of the rows: shaded tiles show the hot and selected colours, no line.
TEST_F(CTileLayoutListUITest, TheRowsColours) {
    std::wstring xml = listtest::tilePage(0, L"bkcolor=\"#FFFFFFFF\" itemselectedbkcolor=\"#FF000000\"");
    std::wstring shaded;
    for (int i = 0; i < 3; ++i)
        shaded += L"<ShadeRow name=\"tile" + std::to_wstring(i) + L"\" mousechild=\"false\"/>";
    xml.insert(xml.find(L"</TileLayoutList>"), shaded);
    ASSERT_NO_FATAL_FAILURE(openList(xml));
    const TListInfoUI* info = tiles()->GetListInfo();
    EXPECT_EQ(info->dwSelectedBkColor, 0xFFC1E0FFu) << "no attribute changes them";
    EXPECT_EQ(info->dwHotBkColor, 0xFFE3F1FFu);
    EXPECT_EQ(info->dwDisabledTextColor, 0xFFCCCCCCu);
    EXPECT_EQ(info->dwDisabledBkColor, 0xFFFFFFFFu);
    EXPECT_EQ(info->dwLineColor, 0u);
    EXPECT_EQ(info->nColumns, 0);
    EXPECT_EQ(info->uTextStyle, static_cast<UINT>(DT_VCENTER));
    clickTile(0);
    ASSERT_TRUE(hover(L"tile2"));
    const RECT selected = tiles()->GetItemRect(0);
    const RECT hot = tiles()->GetItemRect(2);
    const RECT plain = tiles()->GetItemRect(1);
    EXPECT_EQ(pixel((selected.left + selected.right) / 2, (selected.top + selected.bottom) / 2), 0xFFC1E0FFu);
    EXPECT_EQ(pixel((hot.left + hot.right) / 2, (hot.top + hot.bottom) / 2), 0xFFE3F1FFu);
    EXPECT_EQ(pixel((plain.left + plain.right) / 2, (plain.top + plain.bottom) / 2), 0xFFFFFFFFu);
    EXPECT_EQ(pixel((selected.left + selected.right) / 2, selected.bottom - 1), 0xFFC1E0FFu) << "no bottom line";
}

TEST_F(CTileLayoutListUITest, InterfacesAndAttributes) {
    ASSERT_NO_FATAL_FAILURE(openList(listtest::tilePage(1, L"encloseselect=\"True\"")));
    CTileLayoutListUI* t = tiles();
    EXPECT_FALSE(t->IsEncloseSelect()) << "exactly \"true\"";
    t->SetAttribute(L"encloseselect", L"true");
    EXPECT_TRUE(t->IsEncloseSelect());
    t->SetAttribute(L"encloseselect", L"1");
    EXPECT_FALSE(t->IsEncloseSelect());
    EXPECT_EQ(t->GetInterface(L"TileLayoutList"), static_cast<void*>(t));
    EXPECT_EQ(t->GetInterface(L"IListOwner"), static_cast<void*>(static_cast<IListOwnerUI*>(t)));
    EXPECT_EQ(t->GetInterface(L"CTileLayoutListUI"), static_cast<void*>(static_cast<Vessa::TileListRowOwner*>(t)));
    EXPECT_EQ(t->GetInterface(L"TileLayout"), static_cast<void*>(static_cast<CTileLayoutUI*>(t)));
    EXPECT_EQ(t->GetMode(), 2);
    EXPECT_EQ(tile(0)->GetOwner(), static_cast<IListOwnerUI*>(t));
    // A press point given by a row keeps the scroll position of that moment.
    t->SetButtonDownPoint(POINT{3, 4});
    EXPECT_EQ(t->GetScrollDownPoint().cy, t->GetScrollPos().cy);
}

}  // namespace
