// The two lists with 100 000 entries each (5 000 in the ordinary run), driven through the window's
// queue: Ctrl+A, a rubber band over every tile drawn while the view scrolls, and a drag of 10 000 (500)
// selected entries onto a folder. The notifications, the selection set and the entries' own
// flags are checked at the full size as at the small one; the times go to the output.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tools/testkit/StressSize.h"
#include "zivra/controls/tests/ListTestSupport.h"

namespace {

using namespace DuiLib;
using rowtest::HeldKeys;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

class ListControlStressTest : public listtest::ListPageTest {
protected:
    int n = testkit::stressSize(100000, 5000);
    const int kDragged = testkit::stressSize(10000, 500);

    // Entry i: a file "Report i.docx", except the folder "Target" at index folder.
    static void fill(CContainerUI* owner, Vessa::BaseContainerElement* entry, int i, int folder, int height) {
        entry->SetMouseChildEnabled(false);
        if (height > 0) entry->SetFixedHeight(height);
        auto* label = new CLabelUI;
        if (height > 0) label->SetFixedWidth(200);
        entry->Add(label);
        owner->Add(entry);
        const std::wstring name = i == folder ? L"Target" : L"Report " + std::to_wstring(i) + L".docx";
        label->SetText(name.c_str());
        entry->getFileNode().fileInfo.name = name;
        entry->getFileNode().fileInfo.type = i == folder ? 0 : 1;
    }
    std::vector<std::wstring> notified(const wchar_t* sender) {
        return of(sender, {L"itemdelete", L"listselectall", L"back", L"itemDragCopy", L"itemDragMove", L"itemDragFile",
                           L"selectItemChanged"});
    }
    size_t flagged(CContainerUI* owner) {
        size_t count = 0;
        for (int i = 0; i < owner->GetCount(); ++i)
            if (static_cast<Vessa::BaseContainerElement*>(owner->GetItemAt(i))->IsSelected()) ++count;
        return count;
    }
    std::vector<int> firstN(int count) {
        std::vector<int> out(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) out[static_cast<size_t>(i)] = i;
        return out;
    }
    // A drag of the selection from `from` onto the folder at `onto`, over a dragged entry on the
    // way (dragged); the release is a move. Tiles name the folder in the drag window's hint.
    void dragOntoTheFolder(const wchar_t* sender, const std::function<Vessa::DragDialog*()>& dialogOf, POINT from,
                           POINT dragged, POINT onto, bool hinted, double* started, double* moved) {
        Clock::time_point start = Clock::now();
        pressAndMove(from, POINT{from.x - 20, from.y}, 1);
        *started = msSince(start);
        Vessa::DragDialog* dialog = dialogOf();
        ASSERT_NE(dialog, nullptr);
        const HWND handle = dialog->windowHandle();
        EXPECT_FALSE(IsWindowVisible(handle)) << "over the dragged entries";
        auto hint = [&] { return dialog->manager().FindControl(L"NoveName")->GetText().str(); };
        start = Clock::now();
        post(WM_MOUSEMOVE, MK_LBUTTON, onto);
        *moved = msSince(start);
        EXPECT_TRUE(IsWindowVisible(handle));
        EXPECT_EQ(hint(), hinted ? L"Move to Target" : L"");
        post(WM_MOUSEMOVE, MK_LBUTTON, dragged);
        EXPECT_FALSE(IsWindowVisible(handle));
        post(WM_MOUSEMOVE, MK_LBUTTON, onto);
        EXPECT_TRUE(IsWindowVisible(handle));
        EXPECT_EQ(hint(), hinted ? L"Move to Target" : L"");
        clearNotifications();
        release(onto);
        EXPECT_EQ(notified(sender), std::vector<std::wstring>{L"itemDragMove"});
        EXPECT_EQ(dialogOf(), nullptr);
    }
};

TEST_F(ListControlStressTest, AHundredThousandTiles) {
    ASSERT_NO_FATAL_FAILURE(openList(listtest::tilePage(0, L"encloseselect=\"true\" droptarget=\"true\"")));
    ASSERT_NO_FATAL_FAILURE(giveBandWindow());
    const int folder = kDragged + 2;
    Clock::time_point start = Clock::now();
    for (int i = 0; i < n; ++i) fill(tiles(), new Vessa::BaseContainerElement, i, folder, 0);
    const double made = msSince(start);
    start = Clock::now();
    pump();
    const double shown = msSince(start);
    ASSERT_EQ(tiles()->GetCount(), n);

    // Ctrl+A: the page is told, and selects every tile.
    tiles()->SetFocus();
    clearNotifications();
    start = Clock::now();
    key('A', {VK_CONTROL});
    EXPECT_EQ(notified(L"tiles"), std::vector<std::wstring>{L"listselectall"});
    tiles()->selectAllItem(true);
    const double selectedAll = msSince(start);
    EXPECT_EQ(notified(L"tiles"), (std::vector<std::wstring>{L"listselectall", L"selectItemChanged"}));
    EXPECT_EQ(tiles()->GetSelects(), firstN(n));
    EXPECT_EQ(flagged(tiles()), static_cast<size_t>(n));
    EXPECT_EQ(tiles()->GetCurSel(), -1);
    tiles()->selectAllItem(false);
    EXPECT_TRUE(tiles()->GetSelects().empty());
    EXPECT_EQ(flagged(tiles()), 0u);

    // A band from the empty strip right of the tiles to below the view: the view scrolls a line per
    // move; then, scrolled to the end, the band covers every tile.
    const POINT press{405, 50};
    const POINT below{1, 400};
    clearNotifications();
    start = Clock::now();
    pressAndMove(press, below, 1);
    const double firstBandMove = msSince(start);
    EXPECT_EQ(tiles()->GetMouseMoveType(), 1);
    for (int k = 2; k <= 4; ++k) {
        post(WM_MOUSEMOVE, MK_LBUTTON, below);
        EXPECT_EQ(tiles()->GetScrollPos().cy, 8 * k);
    }
    const std::vector<int> early = tiles()->GetSelects();
    EXPECT_EQ(early.size(), 20u) << "the first five rows reach into the band";
    tiles()->SetScrollPos(SIZE{0, tiles()->GetScrollRange().cy});
    pump();
    start = Clock::now();
    post(WM_MOUSEMOVE, MK_LBUTTON, below);
    const double bandOverAll = msSince(start);
    EXPECT_EQ(tiles()->GetScrollPos().cy, tiles()->GetScrollRange().cy);
    EXPECT_EQ(tiles()->GetSelects(), firstN(n));
    EXPECT_EQ(flagged(tiles()), static_cast<size_t>(n));
    const int current = tiles()->GetCurSel();
    EXPECT_EQ(paramsOf(L"tiles", L"selectchanged").back(),
              (std::pair<WPARAM, LPARAM>{static_cast<WPARAM>(current), current}));
    release(below);
    EXPECT_EQ(tiles()->GetMouseMoveType(), 0);
    EXPECT_FALSE(IsWindowVisible(band->GetHWND()));

    // 10 000 selected tiles (0 to 9 999) dragged onto the folder two tiles further on.
    tiles()->SelectItem(0, false);
    tiles()->SelectRange(kDragged - 1);
    EXPECT_EQ(tiles()->GetSelects(), firstN(kDragged));
    EXPECT_EQ(flagged(tiles()), static_cast<size_t>(kDragged));
    // The row of the last dragged tile second in the view, the folder's row below it.
    tiles()->SetScrollPos(SIZE{0, tiles()->GetScrollPos().cy + tiles()->GetItemRect(kDragged - 1).top - 100});
    pump();
    double dragStarted = 0, dragMoved = 0;
    ASSERT_NO_FATAL_FAILURE(dragOntoTheFolder(
        L"tiles", [this] { return tiles()->getDragDialog(); }, tileCentre(kDragged - 1),
        tileCentre(kDragged - 2), tileCentre(folder), true, &dragStarted, &dragMoved));
    EXPECT_EQ(tiles()->getEnteredIndex(), folder);
    EXPECT_EQ(tiles()->GetMouseMoveType(), 0);
    EXPECT_EQ(tiles()->GetSelects(), firstN(kDragged)) << "the drag leaves the selection";

    std::printf("%d tiles: made in %.0f ms, shown in %.0f ms; Ctrl+A and selecting all %.1f ms; a band move "
                "%.1f ms, the band over all %.1f ms; a drag of %d tiles: start %.1f ms, a move %.1f ms\n",
                n, made, shown, selectedAll, firstBandMove, bandOverAll, kDragged, dragStarted, dragMoved);
    RecordProperty("tiles", n);
}

TEST_F(ListControlStressTest, AHundredThousandRows) {
    ASSERT_NO_FATAL_FAILURE(openList(listtest::listPage(0, L"droptarget=\"true\"")));
    const int folder = kDragged + 2;
    Clock::time_point start = Clock::now();
    for (int i = 0; i < n; ++i)
        fill(list(), new Vessa::CShadeListContainerElement, i, folder, listtest::kRowHeight);
    const double made = msSince(start);
    start = Clock::now();
    pump();
    const double shown = msSince(start);
    ASSERT_EQ(list()->GetCount(), n);

    // Ctrl+A: the page is told and the list selects every row itself.
    list()->SelectItem(3);
    list()->SetFocus();
    clearNotifications();
    start = Clock::now();
    key('A', {VK_CONTROL});
    const double selectedAll = msSince(start);
    EXPECT_EQ(notified(L"list"), std::vector<std::wstring>{L"listselectall"});
    EXPECT_EQ(list()->GetSelects().size(), static_cast<size_t>(n));
    EXPECT_EQ(flagged(list()), static_cast<size_t>(n));
    // The page's check box way: nothing, then everything.
    list()->selectAllItem(false);
    EXPECT_TRUE(list()->GetSelects().empty());
    EXPECT_EQ(list()->GetCurSel(), -1);
    EXPECT_EQ(flagged(list()), 0u);

    // 10 000 selected rows (0 to 9 999) dragged onto the folder two rows further on.
    list()->SelectItem(0);
    list()->SelectRange(kDragged - 1);
    ASSERT_EQ(list()->GetSelects().size(), static_cast<size_t>(kDragged));
    list()->EnsureVisible(kDragged + 4);
    pump();
    auto rowPoint = [&](int i) {
        const RECT r = list()->GetItemRect(i);
        return POINT{r.right - 60, (r.top + r.bottom) / 2};
    };
    double dragStarted = 0, dragMoved = 0;
    ASSERT_NO_FATAL_FAILURE(dragOntoTheFolder(
        L"list", [this] { return list()->dragWindow(); }, rowPoint(kDragged - 1),
        rowPoint(kDragged - 2), rowPoint(folder), false, &dragStarted, &dragMoved));
    EXPECT_EQ(list()->GetMouseMoveType(), 0);
    std::vector<int> selects = list()->GetSelects();
    std::sort(selects.begin(), selects.end());
    EXPECT_EQ(selects, firstN(kDragged)) << "the drag leaves the selection";

    std::printf("%d rows: made in %.0f ms, shown in %.0f ms; Ctrl+A %.1f ms; a drag of %d rows: start %.1f ms, "
                "a move %.1f ms\n",
                n, made, shown, selectedAll, kDragged, dragStarted, dragMoved);
    RecordProperty("rows", n);
}

}  // namespace
