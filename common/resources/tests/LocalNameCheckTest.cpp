/*
 * Runs tables of names and paths through the name check, the path normaliser and the function that
 * joins a name to a parent. checkName holds the check and the join to the same verdict on each
 * name, so that the two cannot drift apart. The later tests turn to the parent: dots are resolved
 * to judge a path, while the joined result keeps the spelling it was given.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/foundation/ResultCodes.h"
#include "common/resources/LocalNameCheck.h"

namespace {

struct NameCase {
    const char* label;
    std::wstring name;
    bool safe;
};

void checkName(const NameCase& c) {
    const std::wstring parent = L"C:\\Users\\alice\\Target";
    // Starts filled, so the refused names show that the output is cleared and no stale path is
    // left for a caller to use.
    std::wstring joined = L"left over";
    const int result = makeSafeLocalPath(nullptr, parent, c.name, joined);
    EXPECT_EQ(isSafeLocalName(c.name), c.safe) << c.label;
    if (c.safe) {
        EXPECT_EQ(result, resultcode::kOk) << c.label;
        EXPECT_EQ(joined, parent + L"\\" + c.name) << c.label;
    } else {
        EXPECT_EQ(result, resultcode::kInvalidName) << c.label;
        EXPECT_TRUE(joined.empty()) << c.label;
    }
}

TEST(LocalNameCheckTest, JudgesTheNameAndThePathItMakes) {
    // Device names are refused whatever their case and also with an extension, as con and nul.txt
    // show, but only as a whole: CONSOLE.txt passes. The name with an embedded NUL needs its
    // length of 3 given, or the string would end after "x".
    const NameCase cases[] = {NameCase{"plain", L"report.docx", true}, NameCase{"dots inside", L"a..b", true},
        NameCase{"leading dot", L".profile", true}, NameCase{"unicode", L"B\u00e9rich\u00f6", true},
        NameCase{"device-like prefix", L"CONSOLE.txt", true}, NameCase{"COM0", L"COM0", true},
        NameCase{"empty", L"", false}, NameCase{"dot", L".", false}, NameCase{"dot dot", L"..", false},
        NameCase{"climbing", L"..\\..\\x", false}, NameCase{"drive", L"C:\\x", false},
        NameCase{"unc", L"\\\\srv\\s\\x", false}, NameCase{"slash", L"a/b", false},
        NameCase{"colon stream", L"a:stream", false}, NameCase{"CON", L"CON", false},
        NameCase{"con lower", L"con", false}, NameCase{"nul.txt", L"nul.txt", false},
        NameCase{"aux with spaces", L"AUX .txt", false}, NameCase{"COM1", L"com1", false},
        NameCase{"LPT9.log", L"LPT9.log", false}, NameCase{"PRN", L"PRN", false},
        NameCase{"embedded NUL", std::wstring(L"x\0y", 3), false},
        NameCase{"tab", L"a\tb", false}, NameCase{"newline", L"a\nb", false},
        NameCase{"DEL", L"a\x7f", false}};
    for (const auto& c : cases) checkName(c);
}

struct PathCase {
    const char* label;
    std::wstring path;
    bool ok;
    // Compared only where ok is true; the refused rows leave it empty.
    std::wstring normalized;
};

TEST(NormalizeLocalPathTest, AppliesDotsWithinTheRoot) {
    // Each ".." removes the part before it: C:\a\x\..\b loses x and becomes C:\a\b. In C:\a\..\..
    // the first takes a and the second finds only the root, so the path is refused. For a network
    // path the root includes the share.
    const PathCase cases[] = {
        {"plain", L"C:\\a\\b", true, L"C:\\a\\b"},
        {"dot", L"C:\\a\\.\\b", true, L"C:\\a\\b"},
        {"dot dot", L"C:\\a\\x\\..\\b", true, L"C:\\a\\b"},
        {"forward slashes", L"C:/a//b/", true, L"C:\\a\\b"},
        {"root", L"C:\\", true, L"C:\\"},
        {"above the root", L"C:\\a\\..\\..", false, L""},
        {"long prefix", L"\\\\?\\C:\\a\\..\\b", true, L"\\\\?\\C:\\b"},
        {"unc", L"\\\\srv\\share\\a\\..\\b", true, L"\\\\srv\\share\\b"},
        {"unc above share", L"\\\\srv\\share\\..\\other", false, L""},
    };
    for (const auto& c : cases) {
        std::wstring out;
        EXPECT_EQ(normalizeLocalPath(c.path, out), c.ok) << c.label;
        if (c.ok) {
            EXPECT_EQ(out, c.normalized) << c.label;
        }
    }
}

TEST(MakeSafeLocalPathTest, AParentThatClimbsIsJudgedAsResolved) {
    std::wstring joined;
    // The joined path resolves under the resolved parent: allowed, written as given.
    EXPECT_EQ(makeSafeLocalPath(nullptr, L"C:\\a\\..\\b", L"x", joined), resultcode::kOk);
    // Judged as C:\b\x, yet returned with the dots still in it.
    EXPECT_EQ(joined, L"C:\\a\\..\\b\\x");
    // A parent that climbs above its drive cannot hold anything.
    EXPECT_EQ(makeSafeLocalPath(nullptr, L"C:\\..\\..", L"x", joined), resultcode::kInvalidName);
    // An empty parent is refused too, so a bare name never becomes a relative path.
    EXPECT_EQ(makeSafeLocalPath(nullptr, L"", L"x", joined), resultcode::kInvalidName);
    // A parent with a trailing separator is not doubled.
    EXPECT_EQ(makeSafeLocalPath(nullptr, L"C:\\t\\", L"x", joined), resultcode::kOk);
    EXPECT_EQ(joined, L"C:\\t\\x");
}

}  // namespace
