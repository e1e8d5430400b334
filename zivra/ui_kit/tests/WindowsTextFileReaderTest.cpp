/*
 * Writes byte strings to a file on a temporary C: drive, reads them back line by line and compares
 * the lines and the encoding number. A table covers line ends, marks and empty files, a second
 * test covers a line longer than one chunk, and the last covers paths that cannot be read. The
 * fixture's drive has to exist before a reader opens its path.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tools/testkit/TempDrives.h"
#include "zivra/ui_kit/WindowsTextFileReader.h"
#include "zivra/ui_kit/tests/support/UiKitTestEnv.h"

namespace {

using uikit_test::utf16File;

class WindowsTextFileReaderTest : public ::testing::Test {
protected:
    std::vector<std::wstring> readAll(const std::string& bytes, int* encoding = nullptr) {
        EXPECT_TRUE(testkit::writeFile(drives_.path('C', "f.txt"), bytes));
        Vessa::WindowsTextFileReader reader(L"C:\\f.txt");
        std::vector<std::wstring> lines;
        while (!reader.isEndOfFile()) {
            std::wstring line;
            EXPECT_EQ(0u, reader.readLine(line));
            // EXPECT_EQ does not stop the loop, so a failed read must leave it here in case the
            // end is never reached.
            if (reader.lastError() != 0) break;
            // An empty line counts only before the end: "a\r\n\r\nb\r\n" keeps its middle one,
            // while an empty read at the end adds nothing.
            if (!reader.isEndOfFile() || !line.empty()) lines.push_back(line);
        }
        if (encoding) *encoding = reader.encoding();
        return lines;
    }
    testkit::TempDrives drives_{"C"};
};

TEST_F(WindowsTextFileReaderTest, LinesEndAtCarriageReturns) {
    using Lines = std::vector<std::wstring>;
    struct Case {
        std::string bytes;
        Lines lines;
        int encoding;
    };
    const std::wstring chinese = L"\u9519\u8bef \U0001F600";
    const Case cases[] = {
        {utf16File(L"one\r\ntwo\rthree"), Lines{L"one", L"two", L"three"}, 2},
        {utf16File(L"a\r\n\r\nb\r\n"), Lines{L"a", L"", L"b"}, 2},
        {utf16File(L"one\ntwo\nthree"), Lines{L"one\ntwo\nthree"}, 2},  // LF alone ends nothing
        {utf16File(L"no mark\r", false), Lines{L"no mark"}, 0},
        {utf16File(chinese + L"\r\n"), Lines{chinese}, 2},
        {std::string("\xFF\xFE", 2), Lines{}, 2},
        {std::string(), Lines{}, 0},
        {std::string("\xEF\xBB\xBF") + "ab", Lines{},
         1},  // one byte pair left after the mark: 'a' 'b' as a unit
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        int encoding = -1;
        const Lines lines = readAll(cases[i].bytes, &encoding);
        // The last case is picked by position and must stay last; its Lines in the table are not
        // compared, only its encoding. The expected unit is 0x6261.
        if (i + 1 == sizeof(cases) / sizeof(cases[0])) {
            ASSERT_EQ(1u, lines.size());
            EXPECT_EQ(static_cast<wchar_t>('a' | ('b' << 8)), lines[0][0]);
        } else {
            EXPECT_EQ(cases[i].lines, lines) << i;
        }
        EXPECT_EQ(cases[i].encoding, encoding) << i;
    }
}

TEST_F(WindowsTextFileReaderTest, ALineMaySpanManyChunks) {
    std::wstring longLine;
    // The mark and 2046 units take 2 + 4092 = 4094 bytes, so the high surrogate fills bytes 4094
    // and 4095 and the low one starts at 4096.
    for (int i = 0; i < 2046; ++i) longLine += static_cast<wchar_t>(L'a' + i % 26);
    longLine += L"\U0001F600";  // its two halves fall on both sides of the first chunk end
    for (int i = 0; i < 3000; ++i) longLine += L'z';
    const std::vector<std::wstring> lines = readAll(utf16File(longLine + L"\r\nshort\r\n"));
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(longLine, lines[0]);
    EXPECT_EQ(L"short", lines[1]);
}

TEST_F(WindowsTextFileReaderTest, ErrorsAreWin32Codes) {
    std::wstring line;
    Vessa::WindowsTextFileReader empty(L"");
    // 87 is ERROR_INVALID_PARAMETER; the missing file below gives 2, ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(87u, empty.readLine(line));
    EXPECT_EQ(87u, empty.lastError());
    Vessa::WindowsTextFileReader missing(L"C:\\missing.txt");
    EXPECT_EQ(2u, missing.readLine(line));
    EXPECT_EQ(4, missing.encoding());
}

}  // namespace
