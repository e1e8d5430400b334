// The wheel's glide of both lists (one implementation), driven by wheel notches through the
// window's queue and timer 0 on the held clock: speeds and steps after each notch, the scroll
// position after each 50 ms step, and where the glide stops.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "zivra/controls/tests/ListTestSupport.h"

namespace {

using namespace DuiLib;

enum class Kind { List, Tiles };

struct GlideCase {
    const char* name;
    // Positions count from the end of the scroll range (0 the end, -k k above it).
    bool fromEnd;
    // Where the content starts.
    int start;
    // 'u' a notch up, 'd' a notch down, 't' one step of 50 ms.
    std::string script;
    // Speed and steps after each notch, in order.
    std::vector<std::pair<int, unsigned>> afterNotches;
    // The scroll position after each step.
    std::vector<int> positions;
    // The glide has stopped by the end of the script.
    bool stopped;
};

class ListWheelGlideTest : public listtest::ListPageTest, public ::testing::WithParamInterface<Kind> {
protected:
    void SetUp() override {
        ListPageTest::SetUp();
        if (HasFatalFailure()) return;
        if (GetParam() == Kind::List)
            ASSERT_NO_FATAL_FAILURE(openList(listtest::listPage(60)));
        else
            ASSERT_NO_FATAL_FAILURE(openList(listtest::tilePage(200)));
    }
    CContainerUI* view() { return GetParam() == Kind::List ? static_cast<CContainerUI*>(list()) : tiles(); }
    const wchar_t* name() { return GetParam() == Kind::List ? L"list" : L"tiles"; }
    const Vessa::ListWheelGlide& glide() {
        return GetParam() == Kind::List ? list()->wheelGlide() : tiles()->wheelGlide();
    }
    int range() { return view()->GetScrollRange().cy; }
    int at(const GlideCase& c, int position) { return c.fromEnd ? range() + position : position; }
};

TEST_P(ListWheelGlideTest, SpeedsStepsAndMoves) {
    const GlideCase cases[] = {
        // 8 from rest, 5 x 2 = 10 steps: 6, 5, 3, 2, 2, 1, and the step cut to 0 stops it.
        {"one notch up", false, 500, "uttttttt", {{8, 10}}, {494, 489, 486, 484, 482, 481, 481}, true},
        {"one notch down", false, 500, "dttttttt", {{-8, 10}}, {506, 511, 514, 516, 518, 519, 519}, true},
        // After two steps 5 of the speed is left (8 x 0.64): 13, and 5 x 3 = 15 steps.
        {"a second notch the same way",
         false,
         500,
         "uttu" + std::string(11, 't'),
         {{8, 10}, {13, 15}},
         {494, 489, 478, 469, 461, 455, 450, 446, 443, 441, 439, 438, 438},
         true},
        // Against the glide: 5 - 12 = -7, 5 x 2 = 10 steps.
        {"a notch the other way",
         false,
         500,
         "uttdttttttt",
         {{8, 10}, {-7, 10}},
         {494, 489, 494, 498, 501, 503, 504, 505, 505},
         true},
        // Each notch before any step adds its 8 to the whole speed, up to 100 (50 steps); the first
        // step then moves 100 x (49/50)^2 = 96.04.
        {"the cap",
         true,
         0,
         "uuuuuuuuuuuuuut",
         {{8, 10},
          {16, 20},
          {24, 20},
          {32, 25},
          {40, 30},
          {48, 30},
          {56, 35},
          {64, 40},
          {72, 40},
          {80, 40},
          {88, 45},
          {96, 45},
          {100, 50},
          {100, 50}},
         {-96},
         false},
        // At the top the position is held at 0 and the next step stops the glide.
        {"stops at the top", false, 10, "uttt", {{8, 10}}, {4, 0, 0}, true},
        {"stops at the end", true, -10, "dttt", {{-8, 10}}, {-4, 0, 0}, true},
    };
    for (const GlideCase& c : cases) {
        SCOPED_TRACE(c.name);
        view()->SetScrollPos(SIZE{0, at(c, c.start)});
        pump();
        ASSERT_EQ(view()->GetScrollPos().cy, at(c, c.start));
        size_t notch = 0, step = 0;
        for (char action : c.script) {
            if (action == 't') {
                advance(static_cast<int>(Vessa::ListWheelGlide::kStepMs));
                ASSERT_LT(step, c.positions.size());
                EXPECT_EQ(view()->GetScrollPos().cy, at(c, c.positions[step])) << "after step " << step + 1;
                ++step;
                continue;
            }
            ASSERT_TRUE(wheel(name(), action == 'd'));
            ASSERT_LT(notch, c.afterNotches.size());
            EXPECT_EQ(glide().speed(), c.afterNotches[notch].first) << "notch " << notch + 1;
            EXPECT_EQ(glide().steps(), c.afterNotches[notch].second) << "notch " << notch + 1;
            EXPECT_EQ(glide().stepsLeft(), c.afterNotches[notch].second) << "notch " << notch + 1;
            ++notch;
        }
        if (c.stopped) {
            EXPECT_EQ(glide().speed(), 0);
            EXPECT_EQ(glide().steps(), 0u);
            EXPECT_EQ(glide().stepsLeft(), 0u);
            // Stopped means its timer is gone: nothing moves any more.
            const int held = view()->GetScrollPos().cy;
            advance(500);
            EXPECT_EQ(view()->GetScrollPos().cy, held);
        } else {
            // Whatever is left runs out (or meets the top) within its 50 steps.
            for (int k = 0; k < 60; ++k) advance(static_cast<int>(Vessa::ListWheelGlide::kStepMs));
            EXPECT_EQ(glide().speed(), 0);
        }
    }
}

// Timer 0 comes every 50 ms of the platform clock, not before.
TEST_P(ListWheelGlideTest, StepsEveryFiftyMilliseconds) {
    view()->SetScrollPos(SIZE{0, 500});
    pump();
    ASSERT_TRUE(wheel(name(), false));
    advance(49);
    EXPECT_EQ(view()->GetScrollPos().cy, 500);
    advance(1);
    EXPECT_EQ(view()->GetScrollPos().cy, 494);
    advance(49);
    EXPECT_EQ(view()->GetScrollPos().cy, 494);
    advance(1);
    EXPECT_EQ(view()->GetScrollPos().cy, 489);
}

INSTANTIATE_TEST_SUITE_P(Lists, ListWheelGlideTest, ::testing::Values(Kind::List, Kind::Tiles),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                             return std::string(info.param == Kind::List ? "List" : "Tiles");
                         });

}  // namespace
