/*
 * Checks how PrintObj joins values into lines: a comma follows each item, the last one too, and a
 * line break comes before an item that would take the line past 200 characters. Text streamed into
 * item beforehand becomes the prefix of the next appended value.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/foundation/PrintObj.h"

namespace {

struct DumpCase {
    const char* name;
    std::vector<std::string> values;
    std::string expected;
};

class PrintObjDump : public ::testing::TestWithParam<DumpCase> {};

TEST_P(PrintObjDump, JoinsItemsAndBreaksLinesBeforeOverlongItems) {
    PrintObj dump;
    for (const auto& v : GetParam().values) dump.append(v);
    EXPECT_EQ(GetParam().expected, dump.str());
}

const std::string s50(50, 'x');    // 51 with its comma
const std::string s199(199, 'y');  // 200 with its comma
const std::string s200(200, 'z');  // 201 with its comma

// Three items of 51 fill 153 characters and a fourth would make 204, so it moves to a new line. An
// item of 201 breaks even an empty line, which puts a newline first in the output.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrintObjDump,
    ::testing::Values(DumpCase{"Empty", {}, ""}, DumpCase{"ThreeShort", {"a", "b", "c"}, "a,b,c,"},
                      DumpCase{"FourthOfFiftyStartsNewLine",
                               {s50, s50, s50, s50},
                               s50 + "," + s50 + "," + s50 + "," + "\n" + s50 + ","},
                      DumpCase{"ExactlyTwoHundredFitsEmptyLine", {s199}, s199 + ","},
                      DumpCase{"TwoHundredOneBreaksEvenFirst", {s200}, "\n" + s200 + ","},
                      DumpCase{"BreakAfterFullLine", {s199, "a"}, s199 + ",\na,"},
                      DumpCase{"EmptyValuesStillCount", {"", ""}, ",,"}),
    [](const ::testing::TestParamInfo<DumpCase>& info) { return std::string(info.param.name); });

TEST(PrintObj, PrefixInItemCountsAndComesFirst) {
    PrintObj dump;
    dump.item << std::string(150, 'p') << "-";
    dump.append("v");  // 153 characters
    dump.item << "id-";
    dump.append(std::string(44, 'w'));  // 48 more: 201 would pass the limit
    EXPECT_EQ(std::string(150, 'p') + "-v,\nid-" + std::string(44, 'w') + ",", dump.str());
    // The count restarts after the break: 3 for the prefix, 44 for the value and 1 for the comma.
    EXPECT_EQ(48u, dump.lineLength);
}

TEST(PrintObj, ItemStreamIsEmptiedAfterAppend) {
    PrintObj dump;
    dump.item << "a-";
    dump.append("1");
    dump.append("2");
    EXPECT_EQ("a-1,2,", dump.str());
}

}  // namespace
