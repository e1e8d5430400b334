/*
 * Pins down how version texts split into six components and how versions compare, by running two
 * tables of cases through Parse(), component() and the operators > and <.
 */
#include <gtest/gtest.h>

#include "upgrader/Version.h"

namespace {

using upgrader::CVersion;

TEST(VersionTest, ComponentsOfAVersionText) {
    struct Case {
        const wchar_t* text;
        int parsed;
        // A fourth part of one digit lands in slot 4 with slot 3 zero, while 1234 splits into 12
        // and 34. Digits after the fourth are dropped, so 12345 gives 12 and 34 too.
        uint32_t components[6];
    };
    const Case cases[] = {
        {L"2.0.1.5", 0, {2, 0, 1, 0, 5, 0}},
        {L"2.1.0.1234", 0, {2, 1, 0, 12, 34, 0}},
        {L"2.1.0.12345", 0, {2, 1, 0, 12, 34, 0}},
        {L"3.0.0.123456", 0, {3, 0, 0, 12, 34, 0}},
        {L"1.2.3.4.5", 0, {1, 2, 3, 0, 4, 5}},
        {L"1.0", 0, {1, 0, 0, 0, 0, 0}},
        {L"1..2", 0, {1, 0, 2, 0, 0, 0}},
        {L"2.0.1.5a", -1, {0, 0, 0, 0, 0, 0}},
        {L"", -1, {0, 0, 0, 0, 0, 0}},
        {L"-1.0", -1, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        CVersion v(c.text);
        EXPECT_EQ(c.parsed, v.Parse()) << c.text;
        for (int i = 0; i < 6; ++i) EXPECT_EQ(c.components[i], v.component(i)) << c.text << " " << i;
    }
}

TEST(VersionTest, Comparisons) {
    struct Case {
        const wchar_t* left;
        const wchar_t* right;
        bool greater;
        bool less;
    };
    // False in both columns means the two sides count as equal, as 2.1.0.12345 and 2.1.0.1234 do.
    // A text that does not parse compares like 0.0.0.0.
    const Case cases[] = {
        {L"2.0.1.10", L"2.0.1.5", true, false},      {L"2.0.1.5", L"2.0.1.5", false, false},
        {L"2.1.0.1234", L"2.1.0.1233", true, false}, {L"2.1.0.12345", L"2.1.0.1234", false, false},
        {L"1.0", L"1.0.0.0", false, false},          {L"9.9.9.9", L"2.4.0.0", true, false},
        {L"2.0.1.5a", L"0.0.0.0", false, false},     {L"2.4.0.0", L"10.0", false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.greater, CVersion(c.left) > CVersion(c.right)) << c.left << " > " << c.right;
        EXPECT_EQ(c.less, CVersion(c.left) < CVersion(c.right)) << c.left << " < " << c.right;
    }
}

}  // namespace
