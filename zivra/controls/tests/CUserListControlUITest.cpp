// The user chip list: rows of chips, their names cut to the row, the three rows shown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zivra/controls/tests/UserListSupport.h"

namespace {

using usertest::Chip;

std::string lower(int count) { return std::string(static_cast<size_t>(count), 'b'); }
std::string upper(int count) { return std::string(static_cast<size_t>(count), 'A'); }
std::wstring wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

class UserListTest : public usertest::UserListPageTest {
protected:
    void SetUp() override {
        UserListPageTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(openUsers());
    }
    int add(const std::vector<std::string>& names) {
        int height = -1;
        users()->addUsers(names, &height);
        pump();
        return height;
    }
    std::vector<int> rowsOf(const std::vector<Chip>& chips) {
        std::vector<int> rows;
        for (const Chip& c : chips) rows.push_back(c.row);
        return rows;
    }
};

TEST_F(UserListTest, NoNamesGiveNoRowsAndNoScrollBar) {
    EXPECT_EQ(add({}), 0);
    EXPECT_EQ(users()->GetCount(), 0);
    EXPECT_EQ(users()->GetFixedHeight(), 0);
    EXPECT_EQ(users()->GetVerticalScrollBar(), nullptr);
}

TEST_F(UserListTest, ThreeShortNamesShareOneRow) {
    EXPECT_EQ(add({"ann", "bob", "cyd"}), 25);
    const std::vector<Chip> chips = this->chips();
    ASSERT_EQ(chips.size(), 3u);
    EXPECT_EQ(rowsOf(chips), (std::vector<int>{0, 0, 0}));
    for (size_t i = 0; i < chips.size(); ++i) EXPECT_EQ(chips[i].deleteName, L"userDelete_" + std::to_wstring(i + 1));
    // 18 px of text + 28 for the chip, less the 25 of the button and its gap.
    EXPECT_EQ(chips[0].text, L"{f 12}ann{/f}");
    EXPECT_EQ(chips[0].labelWidth, 21);
    EXPECT_EQ(chips[0].tooltip, L"ann");
    auto* remove = static_cast<DuiLib::CButtonUI*>(ctl(L"userDelete_2"));
    EXPECT_EQ(remove->GetFixedWidth(), 18);
    EXPECT_STREQ(remove->GetNormalImage(), L"..\\Image\\ic_popup_share_persondelete.png");
}

// A row takes chips while their widths less 10 stay within 560: 328 + 242 = 570 shares a row,
// one pixel more starts the next.
TEST_F(UserListTest, ARowBreaksOnePixelPastItsWidth) {
    EXPECT_EQ(add({lower(50), upper(4) + lower(31)}), 25);
    EXPECT_EQ(rowsOf(chips()), (std::vector<int>{0, 0}));
    EXPECT_EQ(add({lower(50), upper(5) + lower(30)}), 50);
    EXPECT_EQ(rowsOf(chips()), (std::vector<int>{0, 1}));
}

TEST_F(UserListTest, FiveRowsShowThreeAndScrollToTheEnd) {
    EXPECT_EQ(add({lower(50), lower(50), lower(50), lower(50), lower(50)}), 75);
    EXPECT_EQ(users()->GetCount(), 5);
    EXPECT_EQ(users()->GetFixedHeight(), 75);
    ASSERT_NE(users()->GetVerticalScrollBar(), nullptr);
    EXPECT_TRUE(users()->GetVerticalScrollBar()->IsVisible());
    EXPECT_GT(users()->GetScrollRange().cy, 0);
    EXPECT_EQ(users()->GetScrollPos().cy, users()->GetScrollRange().cy);
    // Four rows are the first to scroll; three do not.
    EXPECT_EQ(add({lower(50), lower(50), lower(50)}), 75);
    EXPECT_TRUE(users()->GetVerticalScrollBar() == nullptr || !users()->GetVerticalScrollBar()->IsVisible());
}

TEST_F(UserListTest, ALineFeedEndsTheMeasuredName) {
    add({"ab\ncdefghij"});
    const std::vector<Chip> chips = this->chips();
    ASSERT_EQ(chips.size(), 1u);
    EXPECT_EQ(chips[0].labelWidth, 12 + 28 - 25);
    EXPECT_EQ(chips[0].text, L"{f 12}ab\ncdefghij{/f}");
}

// Names too wide for a row: cut after the last character within 538 px with "...", the whole name
// in the tooltip, the row closed after them. A name just under the row's width (whole it would
// make a chip of 560 px or more) is cut as well and stands on a row of its own.
TEST_F(UserListTest, LongNamesAreCutAndEndTheirRow) {
    struct Case {
        std::string name;
        std::wstring shown;
        int chipWidth;
        std::vector<int> rows;  // of "ann", the name, "bob"
    };
    const Case cases[] = {
        {lower(100), wide(lower(89)) + L"...", 534 + 12, {0, 0, 1}},                // 600 px
        {lower(88), wide(lower(88)), 528 + 28, {0, 0, 1}},                          // 528 px: kept whole
        {lower(90), wide(lower(89)) + L"...", 534 + 12, {0, 1, 2}},                 // 540 px: chip 568
        {upper(1) + lower(88), wide(upper(1) + lower(87)) + L"...", 529 + 12, {0, 1, 2}},  // 535 px: chip 563
    };
    for (const Case& c : cases) {
        EXPECT_EQ(add({"ann", c.name, "bob"}), 25 * (c.rows.back() + 1)) << c.name.size();
        const std::vector<Chip> chips = this->chips();
        ASSERT_EQ(chips.size(), 3u);
        EXPECT_EQ(rowsOf(chips), c.rows) << c.name.size();
        EXPECT_EQ(chips[1].text, L"{f 12}" + c.shown + L"{/f}") << c.name.size();
        EXPECT_EQ(chips[1].labelWidth, c.chipWidth - 25) << c.name.size();
        EXPECT_EQ(chips[1].tooltip, wide(c.name));
        EXPECT_EQ(chips[1].deleteName, L"userDelete_2");
    }
}

// A carriage return reaches the tooltip as a blank; a rebuild replaces every row.
TEST_F(UserListTest, ARebuildReplacesEveryRow) {
    add({lower(50), lower(50), lower(50), lower(50)});
    add({"a\rb"});
    const std::vector<Chip> chips = this->chips();
    ASSERT_EQ(chips.size(), 1u);
    EXPECT_EQ(chips[0].tooltip, L"a b");
    EXPECT_EQ(users()->GetCount(), 1);
}

}  // namespace
