// 5 000 names (500 in the ordinary run) of Latin, CJK and overlong texts through the user chip
// list: every chip whole inside one row, every delete button named once and in order, no row
// wider than its names allow.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "platform/text/Text.h"
#include "tools/testkit/StressSize.h"
#include "zivra/controls/tests/UserListSupport.h"

namespace {

class UserListStressTest : public usertest::UserListPageTest {};

std::string nameOf(int i) {
    switch (i % 4) {
        case 0: return "User " + std::to_string(i);
        case 1: return zplat::wideToUtf8(L"\x7528\x6237" + std::to_wstring(i) + L"\x5f20\x4e09");
        case 2: return std::string(static_cast<size_t>(80 + i % 30), 'w') + std::to_string(i);  // around the row's width
        default: return "Line " + std::to_string(i) + "\nsecond line";
    }
}

TEST_F(UserListStressTest, EveryChipStaysInOneRowAndEveryDeleteButtonIsNamedOnce) {
    ASSERT_NO_FATAL_FAILURE(openUsers());
    const int n = testkit::stressSize(5000, 500);
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) names.push_back(nameOf(i));
    const auto start = std::chrono::steady_clock::now();
    int height = -1;
    users()->addUsers(names, &height);
    pump();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d names in %d rows: %.1f ms\n", n, users()->GetCount(), ms);

    EXPECT_EQ(height, 75);
    const std::vector<usertest::Chip> chips = this->chips();
    ASSERT_EQ(chips.size(), static_cast<size_t>(n));
    std::set<std::wstring> seen;
    for (int i = 0; i < n; ++i) {
        const usertest::Chip& chip = chips[static_cast<size_t>(i)];
        EXPECT_EQ(chip.deleteName, L"userDelete_" + std::to_wstring(i + 1));
        EXPECT_TRUE(seen.insert(chip.deleteName).second);
        // No chip is wider than a row.
        EXPECT_LE(chip.labelWidth + 25, 559) << i;
        if (i > 0 && chip.row != chips[static_cast<size_t>(i - 1)].row) {
            EXPECT_EQ(chip.row, chips[static_cast<size_t>(i - 1)].row + 1);
        }
    }
    EXPECT_EQ(users()->GetScrollPos().cy, users()->GetScrollRange().cy);
}

}  // namespace
