// A list of 100 000 shaded rows (5 000 in the ordinary run) driven by real input: a click, a
// Shift+click that selects almost the whole list, Ctrl+clicks that take rows out of it and add
// one back at the top, scrolling to the end, the middle and the top, and the first column widened.
// Each click makes exactly one selection call of its owner (SelectItem, or SelectRange for
// Shift), and only the rows in view (and those leaving it) are laid out.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/testkit/StressSize.h"
#include "zivra/controls/tests/RowTestSupport.h"

namespace {

using namespace DuiLib;
using rowtest::HeldKeys;
using rowtest::OwnerCall;
using rowtest::RecordingList;

constexpr int kRowHeight = 24;
constexpr int kViewHeight = 600 - 20;  // the window less the header

// A shaded row that counts its layouts.
class CountingRow : public Vessa::CShadeListContainerElement {
public:
    void SetPos(RECT rc, bool bNeedInvalidate = true) override {
        ++layouts;
        CShadeListContainerElement::SetPos(rc, bNeedInvalidate);
    }
    int layouts = 0;
};

class ListRowStressTest : public rowtest::RowPageTest {
protected:
    RecordingList* list() { return static_cast<RecordingList*>(ctl(L"list")); }
    // The rows laid out since the last call, counted and then forgotten.
    std::vector<int> laidOut() {
        std::vector<int> out;
        for (size_t i = 0; i < rows.size(); ++i) {
            if (rows[i]->layouts > 0) out.push_back(static_cast<int>(i));
            rows[i]->layouts = 0;
        }
        return out;
    }
    // The rows in view: from the first that reaches into it to the last that starts in it.
    std::pair<int, int> inView() {
        const int scroll = list()->GetScrollPos().cy;
        return {scroll / kRowHeight, std::min<int>(static_cast<int>(rows.size()) - 1, (scroll + kViewHeight - 1) / kRowHeight)};
    }
    // Every row laid out was in view before or after; no more than the two views hold. A move of
    // the view or of the columns lays rows out; a click needs no layout at all.
    void expectOnlyRowsInView(const char* what, std::pair<int, int> before, bool moved = true) {
        SCOPED_TRACE(what);
        const std::pair<int, int> after = inView();
        const std::vector<int> placed = laidOut();
        if (moved) {
            EXPECT_FALSE(placed.empty());
        }
        EXPECT_LE(placed.size(), static_cast<size_t>(2 * (kViewHeight / kRowHeight + 2)));
        for (int i : placed)
            EXPECT_TRUE((i >= before.first && i <= before.second) || (i >= after.first && i <= after.second))
                << "row " << i << " laid out outside the view";
    }
    void scrollTo(int index) {
        list()->SetScrollPos(SIZE{0, index * kRowHeight});
        pump();
    }
    // A click on a row in view (with the keys held) and the delayed click; the owner's selection
    // calls it made.
    std::vector<OwnerCall> click(int index, std::vector<UINT> keys = {}) {
        list()->calls.clear();
        const RECT r = rows[static_cast<size_t>(index)]->GetPos();
        {
            HeldKeys held(frame->GetHWND(), std::move(keys));
            EXPECT_TRUE(clickAt(&frame->manager(), POINT{r.right - 30, (r.top + r.bottom) / 2}));
            advance(Vessa::BaseContainerElement::kDelayedClickMs);
        }
        std::vector<OwnerCall> selections;
        for (const OwnerCall& c : list()->calls)
            if (c.what != "DoEvent") selections.push_back(c);
        return selections;
    }
    std::vector<CountingRow*> rows;
};

TEST_F(ListRowStressTest, AHundredThousandShadedRows) {
    const int n = testkit::stressSize(100000, 5000);
    using Clock = std::chrono::steady_clock;
    auto ms = [](Clock::time_point since) {
        return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
    };
    ASSERT_NO_FATAL_FAILURE(openRows(
        L"<Window size=\"400,600\"><Font id=\"12\" name=\"fixed\" size=\"12\" default=\"true\"/>"
        L"<VerticalLayout><RecordingList name=\"list\" vscrollbar=\"true\" itemlinecolor=\"#FFEEEEEE\">"
        L"<ListHeader height=\"20\"><ListHeaderItem name=\"h0\" width=\"200\"/>"
        L"<ListHeaderItem name=\"h1\" width=\"100\"/><ListHeaderItem name=\"h2\"/></ListHeader>"
        L"</RecordingList></VerticalLayout></Window>"));
    Clock::time_point start = Clock::now();
    rows.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        auto* row = new CountingRow;
        row->SetFixedHeight(kRowHeight);
        row->SetAttribute(L"singularrowcolor", L"#FFFAFAFA");
        row->SetAttribute(L"dualrowcolor", L"#FFF2F2F2");
        row->SetAttribute(L"shadecolor", L"#FFB0D8FF");
        row->SetAttribute(L"shadecolor2", L"#FF60A8F0");
        row->SetMouseChildEnabled(false);
        row->setShadePercent(static_cast<uint8_t>(i % 101));
        const wchar_t* places[] = {L"0,0,200,24", L"200,0,300,24", L"300,0,400,24"};
        for (int c = 0; c < 3; ++c) {
            auto* label = new CLabelUI;
            label->SetAttribute(L"float", L"true");
            label->SetAttribute(L"pos", places[c]);
            label->SetText(c == 0 ? (L"Report " + std::to_wstring(i) + L".docx").c_str() : L"24 KB");
            row->Add(label);
        }
        list()->Add(row);
        rows.push_back(row);
    }
    const double made = ms(start);
    start = Clock::now();
    pump();
    std::printf("%d rows made in %.0f ms, shown in %.0f ms\n", n, made, ms(start));
    {
        const std::vector<int> placed = laidOut();
        EXPECT_LE(placed.size(), static_cast<size_t>(kViewHeight / kRowHeight + 2)) << "the first layout";
        EXPECT_EQ(placed.back(), inView().second);
    }

    // A plain click, then Shift+click near the end: one call each; the range spans the list.
    EXPECT_EQ(click(3), (std::vector<OwnerCall>{{"SelectItem", 3, 0}}));
    laidOut();
    std::pair<int, int> view = inView();
    start = Clock::now();
    scrollTo(n - 30);
    expectOnlyRowsInView("scrolled to the end", view);
    const double scrolled = ms(start);
    view = inView();
    start = Clock::now();
    EXPECT_EQ(click(n - 20, {VK_SHIFT}), (std::vector<OwnerCall>{{"SelectRange", n - 20, 0}}));
    const double ranged = ms(start);
    expectOnlyRowsInView("Shift+click", view, false);
    EXPECT_EQ(list()->GetSelects().size(), static_cast<size_t>(n - 20 - 3 + 1));
    EXPECT_TRUE(rows[static_cast<size_t>(n / 2)]->IsSelected());

    // Ctrl+clicks take rows out of the range wherever they are, and add one above it.
    struct Toggle {
        int scrollTo;  // -1: stay
        int row;
        bool selectedAfter;
    } toggles[] = {{-1, n - 21, false}, {-1, n - 23, false}, {n / 2, n / 2 + 2, false}, {0, 0, true}, {-1, 3, false}};
    size_t expected = static_cast<size_t>(n - 20 - 3 + 1);
    double toggling = 0;
    for (const Toggle& t : toggles) {
        SCOPED_TRACE("Ctrl+click on row " + std::to_string(t.row));
        if (t.scrollTo >= 0) {
            view = inView();
            scrollTo(t.scrollTo);
            expectOnlyRowsInView("scrolled", view);
        }
        view = inView();
        start = Clock::now();
        EXPECT_EQ(click(t.row, {VK_CONTROL}), (std::vector<OwnerCall>{{"SelectItem", t.row, 0}}));
        toggling = std::max(toggling, ms(start));
        expectOnlyRowsInView("Ctrl+click", view, false);
        EXPECT_EQ(rows[static_cast<size_t>(t.row)]->IsSelected(), t.selectedAfter);
        expected = t.selectedAfter ? expected + 1 : expected - 1;
        EXPECT_EQ(list()->GetSelects().size(), expected);
    }

    // The first column widened: the rows in view follow at once, the others when they come into view.
    view = inView();
    start = Clock::now();
    ctl(L"h0")->SetFixedWidth(260);
    pump();
    const double resized = ms(start);
    expectOnlyRowsInView("the column widened", view);
    auto followsTheColumns = [&](int i) {
        const RECT name = rows[static_cast<size_t>(i)]->GetItemAt(0)->GetPos();
        const RECT size = rows[static_cast<size_t>(i)]->GetItemAt(1)->GetPos();
        return name.right == 260 && size.left == 260 && size.right == 360;
    };
    EXPECT_TRUE(followsTheColumns(inView().first));
    EXPECT_TRUE(followsTheColumns(inView().second));
    EXPECT_EQ(rows[static_cast<size_t>(n - 1)]->layouts, 0) << "a row out of view is not laid out";
    view = inView();
    scrollTo(n - 10);
    expectOnlyRowsInView("scrolled to the end again", view);
    EXPECT_TRUE(followsTheColumns(n - 1));

    std::printf("%d rows: scroll %.1f ms, Shift+click over the list %.1f ms, Ctrl+click at most %.1f ms, "
                "column resized %.1f ms\n",
                n, scrolled, ranged, toggling, resized);
    RecordProperty("rows", n);
}

}  // namespace
