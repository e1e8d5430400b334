// The texts the file pages share: a typed name cleaned of its blanks (with the ideographic space
// kept or trimmed, as each page asks), names compared without case, and the row above a control.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zivra/controls/PageText.h"

namespace {

using Vessa::IdeographicSpace;
using Vessa::trimmedTypedName;

struct TrimCase {
    const wchar_t* typed;
    const wchar_t* kept;     // U+3000 is not a blank
    const wchar_t* trimmed;  // U+3000 is a blank
};

TEST(PageTextTest, TrimmedTypedNameDropsTheBlanksAroundAName) {
    const TrimCase cases[] = {
        {L"report.doc", L"report.doc", L"report.doc"},
        {L" \t report.doc \n", L"report.doc", L"report.doc"},
        {L"\v\fa b\f\v", L"a b", L"a b"},
        // A carriage return inside the name becomes a blank; at the ends it goes with the rest.
        {L"\ra\rb\r", L"a b", L"a b"},
        {L"", L"", L""},
        {L" \r\n\t", L"", L""},
        {L"\u3000name\u3000", L"\u3000name\u3000", L"name"},
        {L" \u3000 ", L"\u3000", L""},
        {L"\u3000", L"\u3000", L""},
        // A blank the pages never trim (no-break space) stays either way.
        {L"\u00a0x", L"\u00a0x", L"\u00a0x"},
    };
    for (const TrimCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        EXPECT_EQ(c.kept, trimmedTypedName(c.typed));
        EXPECT_EQ(c.kept, trimmedTypedName(c.typed, IdeographicSpace::kKept));
        EXPECT_EQ(c.trimmed, trimmedTypedName(c.typed, IdeographicSpace::kTrimmed));
    }
}

TEST(PageTextTest, SameTextIgnoringCaseComparesEveryCharacter) {
    EXPECT_TRUE(Vessa::sameTextIgnoringCase(L"Computer", L"cOMPUTER"));
    EXPECT_TRUE(Vessa::sameTextIgnoringCase(L"", L""));
    EXPECT_FALSE(Vessa::sameTextIgnoringCase(L"disk", L"disks"));
    EXPECT_FALSE(Vessa::sameTextIgnoringCase(L"disks", L"disk"));
    EXPECT_FALSE(Vessa::sameTextIgnoringCase(L"disk", L"dusk"));
    EXPECT_FALSE(Vessa::sameTextIgnoringCase(L"a.doc", L"a.doc "));
}

TEST(PageTextTest, KeyForNameShapeTellsEmptyNamesAndDotsAtEitherEnd) {
    struct Case {
        const wchar_t* name;
        const wchar_t* key;
    };
    const Case cases[] = {
        {L"", L"empty"},    {L".", L"home"},    {L".hidden", L"home"}, {L".both.", L"home"},
        {L"name.", L"end"}, {L"a.b", L"other"}, {L"report", L"other"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.key, Vessa::keyForNameShape(c.name, L"empty", L"home", L"end", L"other"))
            << testing::PrintToString(std::wstring(c.name));
}

TEST(PageTextTest, SplitAtUnderscoresKeepsEveryPartEmptyOnesToo) {
    using Parts = std::vector<std::wstring>;
    EXPECT_EQ((Parts{L"groupMain", L"12", L"Work"}), Vessa::splitAtUnderscores(L"groupMain_12_Work"));
    EXPECT_EQ((Parts{L"plain"}), Vessa::splitAtUnderscores(L"plain"));
    EXPECT_EQ((Parts{L""}), Vessa::splitAtUnderscores(L""));
    EXPECT_EQ((Parts{L"a", L"", L"b", L""}), Vessa::splitAtUnderscores(L"a__b_"));
    EXPECT_TRUE(Vessa::startsWithText(L"groupMenu_3", L"groupMenu_"));
    EXPECT_FALSE(Vessa::startsWithText(L"groupMenu", L"groupMenu_"));
    EXPECT_FALSE(Vessa::startsWithText(L"xgroupMenu_", L"groupMenu_"));
}

TEST(PageTextTest, RowAboveFindsTheNearestHolderOfTheType) {
    DuiLib::CHorizontalLayoutUI outer;
    DuiLib::CVerticalLayoutUI inner;
    DuiLib::CButtonUI button;
    outer.Add(&inner);
    inner.Add(&button);
    EXPECT_EQ(&inner, Vessa::rowAbove<DuiLib::CVerticalLayoutUI>(&button));
    EXPECT_EQ(&outer, Vessa::rowAbove<DuiLib::CHorizontalLayoutUI>(&button));
    EXPECT_EQ(&button, Vessa::rowAbove<DuiLib::CButtonUI>(&button));
    EXPECT_EQ(nullptr, Vessa::rowAbove<DuiLib::CEditUI>(&button));
    EXPECT_EQ(nullptr, Vessa::rowAbove<DuiLib::CButtonUI>(nullptr));
    inner.RemoveAt(0, true);
    outer.RemoveAt(0, true);
}

}  // namespace
