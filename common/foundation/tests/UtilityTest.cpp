/*
 * Checks the text, formatting, digest and cipher helpers, and then the file functions, which take
 * Windows paths while the files live on a POSIX file system. The text tests mostly run tables of
 * input and expected output. The file tests share a fixture that maps drives C: and D: to two
 * temporary folders, so a test can act through the Windows path and look at the result through the
 * real one, or the other way round. Most file functions return 0 for success or a Windows error
 * number, and callers can rely on the particular numbers compared here.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "common/foundation/Utility.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/Text.h"
#include "tools/testkit/TempDir.h"

namespace {

// ---- text ----

struct PathTextCase {
    std::wstring path;
    std::wstring name;
    std::wstring parent;
    std::wstring extension;
};

// The name and parent are split at the last backslash and the extension at the last dot, each
// without regard to the other. So a dot in a folder name gives the extension "dir\file", a forward
// slash stays part of the name, and "file.txt" without a backslash has neither name nor parent.
TEST(UtilityPathText, NameParentAndExtensionLookAtOneCharacterOnly) {
    const std::vector<PathTextCase> cases = {
        {L"C:\\my.dir\\file", L"file", L"C:\\my.dir", L"dir\\file"},
        {L"C:\\", L"", L"C:", L""},
        {L"file.txt", L"", L"", L"txt"},
        {L"C:\\a\\name.", L"name.", L"C:\\a", L""},
        {L"C:\\a\\.profile", L".profile", L"C:\\a", L"profile"},
        {L"C:\\a/b.c", L"a/b.c", L"C:", L"c"},
        {L"", L"", L"", L""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.name, getFileName(c.path)) << c.path;
        EXPECT_EQ(c.parent, getParentPath(c.path)) << c.path;
        EXPECT_EQ(c.extension, getFileExtension(c.path)) << c.path;
    }
}

TEST(UtilityPathText, WindowsPathAndSuffix) {
    EXPECT_EQ(L"C:\\a\\b\\", toWindowsPath(L"C:/a/b/"));
    EXPECT_EQ(L"", toWindowsPath(L""));
    // The suffix is removed once and only from the very end, so "a.tmp.tmp" keeps its first
    // ".tmp". A text shorter than the suffix and an empty suffix both leave the text as it is.
    const std::vector<std::vector<std::wstring>> trims = {
        // text, suffix, result
        {L"report.tmp", L".tmp", L"report"},
        {L"a.tmp.tmp", L".tmp", L"a.tmp"},
        {L"a.tmpx", L".tmp", L"a.tmpx"},
        {L".tmp", L".tmp", L""},
        {L"tmp", L".tmp", L"tmp"},
        {L"", L".tmp", L""},
        {L"abc", L"", L"abc"},
    };
    for (const auto& t : trims) EXPECT_EQ(t[2], trimSuffix(t[0], t[1])) << t[0] << " " << t[1];
}

TEST(UtilityText, ReplaceAllScansOnceLeftToRight) {
    // In "aaa" the first two letters become "b" and the scan goes on behind them, giving "ba".
    // Replaced text is not searched again, or "b" to "bb" would never end. An empty search text
    // changes nothing.
    const std::vector<std::vector<std::string>> cases = {
        // text, search, replacement, result
        {"a.b.c", ".", "::", "a::b::c"}, {"aaa", "aa", "b", "ba"}, {"abc", "b", "bb", "abbc"},
        {"abc", "", "x", "abc"},         {"", "a", "b", ""},       {"xyx", "x", "", "y"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c[3], replaceAll(c[0], c[1], c[2])) << c[0];
        // Widening character by character is enough here because the cases are plain ASCII.
        const std::wstring w0(c[0].begin(), c[0].end()), w1(c[1].begin(), c[1].end()),
            w2(c[2].begin(), c[2].end()), w3(c[3].begin(), c[3].end());
        EXPECT_EQ(w3, replaceAll(w0, w1, w2)) << c[0];
    }
}

struct SplitCase {
    // Becomes part of the test's name, where GoogleTest allows only letters, digits and
    // underscores.
    const char* name;
    std::string text;
    std::string delimiter;
    std::vector<std::string> pieces;
};

class UtilitySplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(UtilitySplit, AppendsEveryPiece) {
    const SplitCase& c = GetParam();
    // The entry present beforehand proves that splitString appends to the list and does not clear
    // it.
    std::vector<std::string> narrow = {"kept"};
    splitString(c.text, narrow, c.delimiter);
    std::vector<std::string> expected = {"kept"};
    expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
    EXPECT_EQ(expected, narrow);

    std::vector<std::wstring> wide;
    splitString(std::wstring(c.text.begin(), c.text.end()), wide,
                std::wstring(c.delimiter.begin(), c.delimiter.end()));
    ASSERT_EQ(c.pieces.size(), wide.size());
    for (size_t i = 0; i < wide.size(); ++i) {
        EXPECT_EQ(std::wstring(c.pieces[i].begin(), c.pieces[i].end()), wide[i]);
    }
}

// There is one piece more than there are delimiters, so a trailing delimiter yields an empty last
// piece and an empty text yields one empty piece. An empty delimiter never matches, and the whole
// text is the only piece.
INSTANTIATE_TEST_SUITE_P(Cases, UtilitySplit,
                         ::testing::Values(SplitCase{"TrailingDelimiter", "a;b;", ";", {"a", "b", ""}},
                                           SplitCase{"EmptyBetween", "a,,b", ",", {"a", "", "b"}},
                                           SplitCase{"EmptyText", "", ",", {""}},
                                           SplitCase{"NoDelimiter", "abc", ",", {"abc"}},
                                           SplitCase{"LongDelimiter", "a||b|c", "||", {"a", "b|c"}},
                                           SplitCase{"EmptyDelimiterWholeText", "a,b", "", {"a,b"}}),
                         [](const ::testing::TestParamInfo<SplitCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(UtilityText, CaseChangesOnlyTheAsciiLetters) {
    // The capital A with diaeresis stays as it is, and so do the two UTF-8 bytes of the small one
    // below; changing single bytes of such a sequence would spoil the character.
    EXPECT_EQ(L"abc\u00c4z09-", toLowerW(L"AbC\u00c4Z09-"));
    EXPECT_EQ("ABC\xc3\xa4Z09-", toUpperA("abC\xc3\xa4z09-"));
    EXPECT_EQ(L"", toLowerW(L""));
    EXPECT_EQ("", toUpperA(""));
}

TEST(UtilityText, ConversionsRoundTripAndStopAtZero) {
    const std::wstring wide = L"Gr\u00fc\u00dfe \u4f60\u597d \U0001F600";
    const std::string utf8 =
        "Gr\xc3\xbc\xc3\x9f"
        "e \xe4\xbd\xa0\xe5\xa5\xbd \xf0\x9f\x98\x80";
    EXPECT_EQ(utf8, wstringToUtf8(wide));
    // The Ansi conversions are expected to give UTF-8 here as well, in both directions.
    EXPECT_EQ(utf8, wstringToAnsi(wide));
    EXPECT_EQ(wide, utf8ToWString(utf8));
    EXPECT_EQ(wide, ansiToWString(utf8));
    EXPECT_EQ(L"", utf8ToWString(""));
    EXPECT_EQ("", wstringToAnsi(L""));
    // The explicit length keeps the zero and the letters after it in the input; without it the
    // string would end at the zero and the case would prove nothing.
    EXPECT_EQ(L"ab", ansiToWString(std::string("ab\0cd", 5)));
    EXPECT_EQ("ab", wstringToUtf8(std::wstring(L"ab\0cd", 5)));
}

// utf8ToWString decodes in one pass; it gives what the two passes of the code-page call give: the
// text up to its first zero, every broken sequence as U+FFFD.
TEST(UtilityText, Utf8ToWStringMatchesTheCodePageCall) {
    auto twoPasses = [](const std::string& text) {
        if (text.empty()) return std::wstring();
        // A length of -1 makes the call read up to the terminating zero and count that zero too,
        // so the buffer has room for it and the wstring built from the buffer ends there.
        const int needed = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
        std::vector<wchar_t> buffer(static_cast<size_t>(needed), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, buffer.data(), needed);
        return std::wstring(buffer.data());
    };
    // The explicit lengths keep the embedded zeros. In the "cut" case with length 8, the zero
    // comes after two bytes of a three-byte sequence, so a decoder must deal with the broken
    // sequence and the end of the text at once.
    const std::vector<std::string> cases = {
        "",
        "name.docx",
        "d\xC3\xA4t\xC3\xA9i \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80",
        std::string("before\0after", 12),
        std::string("\0starts with zero", 17),
        std::string("cut \xE4\xB8\0x", 8),
        "cut at the end \xE4\xB8",
        "bad \xFF\xFE bytes \x80",
        "overlong \xC0\xAF, surrogate \xED\xB0\x80",
    };
    for (const std::string& text : cases) EXPECT_EQ(utf8ToWString(text), twoPasses(text)) << text;
}

std::string formatListTwice(std::string& second, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // A va_list that has been read through can't be read again, so the second call gets the same
    // values only if formatStringV works on a copy of the list.
    std::string first = formatStringV(format, args);
    second = formatStringV(format, args);
    va_end(args);
    return first;
}

std::wstring formatWideListTwice(std::wstring& second, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    std::wstring first = formatWStringV(format, args);
    second = formatWStringV(format, args);
    va_end(args);
    return first;
}

TEST(UtilityFormat, LongOutputIsWholeAndTheListCanBeUsedAgain) {
    // A length of 5000 would expose output cut off at a smaller fixed buffer.
    const std::string big(5000, 'b');
    EXPECT_EQ(big, formatString("%s", big.c_str()));
    EXPECT_EQ("n=-12 x=ff s=ok", formatString("n=%d x=%x s=%s", -12, 255, "ok"));
    std::string second;
    EXPECT_EQ(big + "|7", formatListTwice(second, "%s|%d", big.c_str(), 7));
    EXPECT_EQ(big + "|7", second);

    const std::wstring wideBig(5000, L'w');
    EXPECT_EQ(wideBig, formatWString(L"%ls", wideBig.c_str()));
    EXPECT_EQ(L"n=3 s=\u00e9t\u00e9", formatWString(L"n=%d s=%ls", 3, L"\u00e9t\u00e9"));
    std::wstring wideSecond;
    EXPECT_EQ(wideBig + L"|9", formatWideListTwice(wideSecond, L"%ls|%d", wideBig.c_str(), 9));
    EXPECT_EQ(wideBig + L"|9", wideSecond);
}

TEST(UtilityDigest, Md5OfTheTextsBytes) {
    const std::vector<std::pair<std::string, std::wstring>> cases = {
        {"", L"d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", L"900150983cd24fb0d6963f7d28e17f72"},
        {"The quick brown fox jumps over the lazy dog", L"9e107d9d372bb6826bd81d3542a419d6"},
        {"\xc3\xa9", L"66ddcd97cfdeabb2f6fb8a999b4bc76f"},
    };
    // The digest is taken over the bytes of the text, here UTF-8 for the last case, and written in
    // lower-case hex. An empty text still has a digest, while a null pointer gives an empty
    // string.
    for (const auto& c : cases) EXPECT_EQ(c.second, getMD5String(c.first.c_str())) << c.first;
    EXPECT_EQ(L"", getMD5String(nullptr));
}

TEST(UtilityCipher, PasswordsComeBackAsTheyWere) {
    // The key setting is looked up in a registry store of the test's own.
    testkit::TempDir registry;
    // Declared after the folder it names, so it is destroyed before that folder.
    testkit::ScopedEnv store("ZIVRA_REGISTRY_DIR", registry.path());
    // The lengths 15, 16 and 17 lie around the 16-byte block implied by the pattern below, which
    // wants groups of 32 hex digits. Text outside ASCII and a text of many blocks must come back
    // unchanged too.
    const std::vector<std::wstring> plains = {L"a",
                                              L"secret",
                                              std::wstring(15, L'x'),
                                              std::wstring(16, L'y'),
                                              std::wstring(17, L'z'),
                                              L"p\u00e4ss w\u00f6rd \u4f60\u597d \U0001F600",
                                              std::wstring(300, L'q')};
    const std::regex hex("([0-9A-F]{32})+");
    for (const auto& plain : plains) {
        const std::wstring cipher = encryptString(plain);
        const std::string narrow(cipher.begin(), cipher.end());
        EXPECT_TRUE(std::regex_match(narrow, hex)) << narrow;
        EXPECT_EQ(plain, decryptString(cipher)) << narrow;
    }
    EXPECT_NE(encryptString(L"one"), encryptString(L"two"));
    EXPECT_EQ(L"", encryptString(L""));
    EXPECT_EQ(L"", decryptString(L""));
    // Input that is not hexadecimal gives an empty string, the same result as for empty input.
    EXPECT_EQ(L"", decryptString(L"not hexadecimal"));
}

TEST(UtilityDrive, DriveRootIsPureText) {
    // The form is one ASCII letter, a colon and at most one slash of either kind. The drive need
    // not exist: no drives are mapped in this test.
    const std::vector<std::pair<std::wstring, bool>> cases = {
        {L"c:", true}, {L"C:\\", true}, {L"z:/", true},  {L"C:\\a", false}, {L"1:", false},
        {L":", false}, {L"C", false},   {L"C:x", false}, {L"", false},      {L"\u00c4:", false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.second, isDriveRoot(c.first)) << c.first;
}

// ---- file system on mapped drives ----

class UtilityFiles : public ::testing::Test {
protected:
    // Members are constructed in the order of their declaration, so c and d must stay declared
    // before drives, whose value is built from their paths.
    UtilityFiles() : drives("ZIVRA_DRIVES", "C=" + c.path() + ";D=" + d.path()) {}
    std::string onDisk(const std::string& relative) const { return c.sub(relative); }
    void file(const std::string& relative, const std::string& content) {
        // ASSERT_TRUE needs a function returning void, and a failure leaves only this helper, not
        // the test that called it.
        ASSERT_TRUE(testkit::writeFile(onDisk(relative), content));
    }

    testkit::TempDir c;
    testkit::TempDir d;
    testkit::ScopedEnv drives;
};

TEST_F(UtilityFiles, CreateDirectoriesMakesTheMissingLevels) {
    EXPECT_EQ(0, createDirectories(L"C:\\one\\two\\three"));
    EXPECT_TRUE(std::filesystem::is_directory(onDisk("one/two/three")));
    // A folder that is already there counts as success, unlike with createDirectory, which answers
    // 183.
    EXPECT_EQ(0, createDirectories(L"C:\\one\\two\\three"));
    EXPECT_EQ(0, createDirectories(L"D:\\x"));
    EXPECT_TRUE(std::filesystem::is_directory(d.sub("x")));
}

// Uses lstat so that a link is reported itself and not its target. The failure value 010000 lies
// outside the mask 07777 and so can't equal any real permission bits.
mode_t modeOf(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 010000;
}

// Folders of the user's data are private from their first moment: every level made, and the
// folder asked for when it was there already; the levels above that were there stay as they are.
TEST_F(UtilityFiles, OwnerOnlyDirectoriesArePrivateFromTheStart) {
    // With a mask of 022 a folder made with ordinary rights would come out as 0755, clearly
    // different from the expected 0700. The mask belongs to the whole process, so the old one is
    // put back on the last line.
    const mode_t before = umask(022);
    ASSERT_EQ(0, mkdir(onDisk("home").c_str(), 0755));
    EXPECT_EQ(0, createOwnerOnlyDirectories(L"C:\\home\\Zivra\\UserData\\1001"));
    // This level existed before the call and must keep its rights.
    EXPECT_EQ(modeOf(onDisk("home")), 0755u);
    for (const char* level : {"home/Zivra", "home/Zivra/UserData", "home/Zivra/UserData/1001"})
        EXPECT_EQ(modeOf(onDisk(level)), 0700u) << level;
    ASSERT_EQ(0, mkdir(onDisk("home/Zivra/UserData/1001/TransTaskTables").c_str(), 0755));
    EXPECT_EQ(0, createOwnerOnlyDirectories(L"C:\\home\\Zivra\\UserData\\1001\\TransTaskTables"));
    EXPECT_EQ(modeOf(onDisk("home/Zivra/UserData/1001/TransTaskTables")), 0700u) << "an earlier run's folder";
    // What a link in the folder's place names is not changed.
    ASSERT_EQ(0, mkdir(onDisk("other").c_str(), 0755));
    ASSERT_EQ(0, symlink(onDisk("other").c_str(), onDisk("home/Zivra/planted").c_str()));
    // The result is not checked, because what counts is that the link's target keeps its mode.
    createOwnerOnlyDirectories(L"C:\\home\\Zivra\\planted");
    EXPECT_EQ(modeOf(onDisk("other")), 0755u);
    umask(before);
}

TEST_F(UtilityFiles, CreateDirectoriesFailures) {
    file("plain.txt", "p");
    struct Case {
        std::wstring path;
        const char* why;
    };
    const std::vector<Case> cases = {
        {L"", "empty"},
        {L"Q:\\a\\b", "missing drive"},
        {L"Q:", "missing drive root"},
        {L"C:\\plain.txt", "a file stands where the folder should be"},
        {L"C:\\plain.txt\\sub", "a file stands where a parent should be"},
        {L"relative\\path", "relative"},
    };
    // Both functions have the same signature and must fail alike. Only the empty path and the
    // missing drive have a fixed number, 3 for a path not found; the other cases need only be
    // nonzero.
    for (auto create : {&createDirectories, &createOwnerOnlyDirectories}) {
        for (const auto& c : cases) EXPECT_NE(0, create(c.path)) << c.why;
        EXPECT_EQ(3, create(L""));
        EXPECT_EQ(3, create(L"Q:\\a\\b"));
    }
    // A failed call leaves nothing behind: the file is still a file and the relative path was not
    // created.
    EXPECT_TRUE(std::filesystem::is_regular_file(onDisk("plain.txt")));
    EXPECT_FALSE(std::filesystem::exists(onDisk("relative")));
}

TEST_F(UtilityFiles, ShortPathsAreDrives) {
    const std::vector<std::pair<std::wstring, bool>> drivesCases = {
        {L"C:", true}, {L"c:\\", true}, {L"D:", true}, {L"Q:", false}, {L"Q:\\", false}};
    // A mapped drive counts as an existing folder, so even createDirectory returns 0 for it, and
    // an unmapped one gives 3. Removing a drive root is refused with 5, access denied, whether the
    // drive is mapped or not.
    for (const auto& dc : drivesCases) {
        EXPECT_EQ(dc.second ? 0 : 3, createDirectories(dc.first)) << dc.first;
        EXPECT_EQ(dc.second ? 0 : 3, createDirectory(dc.first)) << dc.first;
        EXPECT_EQ(dc.second, isPathExist(dc.first)) << dc.first;
        EXPECT_EQ(5, removePath(dc.first)) << dc.first;
    }
    EXPECT_TRUE(std::filesystem::exists(c.path()));
}

TEST_F(UtilityFiles, ConcurrentCreatorsOfOneFolderAllSucceed) {
    const int kThreads = 6;
    for (int round = 0; round < 20; ++round) {
        // Each round needs a new path, since folders left by the round before would leave nothing
        // to race for.
        const std::wstring path = L"C:\\race\\r" + std::to_wstring(round) + L"\\a\\b\\c\\d";
        std::atomic<int> ready{0};
        std::vector<int> results(kThreads, -1);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                // Each thread waits until all six have arrived, so that they create the same
                // levels at nearly the same moment. A thread that finds a level just made by
                // another must carry on and still return 0.
                ++ready;
                while (ready.load() < kThreads) std::this_thread::yield();
                // Each thread writes only its own element and the results are read after the
                // joins, so no lock is needed.
                results[t] = createDirectories(path);
            });
        }
        for (auto& th : threads) th.join();
        for (int t = 0; t < kThreads; ++t) EXPECT_EQ(0, results[t]) << "round " << round << " thread " << t;
    }
}

TEST_F(UtilityFiles, LongPathsAreReached) {
    std::wstring path = L"C:";
    std::string linuxPath = c.path();
    // Each level adds a backslash and 32 characters, so eight levels and the drive make 266, past
    // the classic Windows limit of 260.
    for (int i = 0; i < 8; ++i) {
        const std::string part = "folder-with-a-rather-long-name-" + std::to_string(i);
        path += L"\\" + std::wstring(part.begin(), part.end());
        linuxPath += "/" + part;
    }
    ASSERT_GT(path.size(), 260u);
    EXPECT_EQ(0, createDirectories(path));
    EXPECT_TRUE(isDirectory(path));
    ASSERT_TRUE(testkit::writeFile(linuxPath + "/f.bin", std::string(1234, 'x')));
    EXPECT_EQ(1234u, getFileSize(path + L"\\f.bin"));
    EXPECT_EQ(0, movePath(path + L"\\f.bin", path + L"\\g.bin"));
    EXPECT_EQ(0, removePath(path + L"\\g.bin"));
    EXPECT_FALSE(isPathExist(path + L"\\g.bin"));
}

TEST_F(UtilityFiles, CreateDirectoryIsOneCall) {
    EXPECT_EQ(0, createDirectory(L"C:\\single"));
    // 183 is the Windows number for something that already exists. The next call shows that
    // missing parents are not created.
    EXPECT_EQ(183, createDirectory(L"C:\\single"));
    EXPECT_NE(0, createDirectory(L"C:\\missing\\child"));
    EXPECT_EQ(3, createDirectory(L""));
}

TEST_F(UtilityFiles, RemovePath) {
    file("gone.txt", "g");
    std::filesystem::create_directories(onDisk("full/inner"));
    std::filesystem::create_directories(onDisk("empty"));
    EXPECT_EQ(0, removePath(L"C:\\gone.txt"));
    EXPECT_FALSE(std::filesystem::exists(onDisk("gone.txt")));
    EXPECT_EQ(0, removePath(L"C:\\empty"));
    EXPECT_FALSE(std::filesystem::exists(onDisk("empty")));
    // One function removes both files and empty folders. A folder with content is refused with
    // 145, not empty, and stays whole; a missing file gives 2 and an empty path 3.
    EXPECT_EQ(145, removePath(L"C:\\full"));
    EXPECT_TRUE(std::filesystem::exists(onDisk("full/inner")));
    EXPECT_EQ(2, removePath(L"C:\\never.txt"));
    EXPECT_EQ(3, removePath(L""));
}

TEST_F(UtilityFiles, MovePathNeverReplaces) {
    file("a.txt", "A");
    file("b.txt", "B");
    // A plain POSIX rename would silently replace b.txt, so the contents of both files are
    // compared after the refused move.
    EXPECT_NE(0, movePath(L"C:\\a.txt", L"C:\\b.txt"));
    EXPECT_EQ("A", testkit::readFile(onDisk("a.txt")));
    EXPECT_EQ("B", testkit::readFile(onDisk("b.txt")));
    EXPECT_EQ(0, movePath(L"C:\\a.txt", L"C:\\c.txt"));
    EXPECT_EQ("A", testkit::readFile(onDisk("c.txt")));
    EXPECT_EQ(3, movePath(L"", L"C:\\x"));
    EXPECT_EQ(3, movePath(L"C:\\c.txt", L""));
}

TEST_F(UtilityFiles, QueriesOfSizeKindAndExistence) {
    file("five.txt", "12345");
    std::filesystem::create_directories(onDisk("dir"));
    // All bits set stands for no size. Zero would not do, as it is the answer for a folder.
    const uint64_t none = ~uint64_t(0);
    struct Case {
        std::wstring path;
        uint64_t size;
        bool directory;
        bool exists;
    };
    // "C:\DIR" must find the folder created as "dir": names are matched without regard to case, as
    // on Windows, even where the disk below tells them apart.
    const std::vector<Case> cases = {
        {L"C:\\five.txt", 5, false, true}, {L"C:\\dir", 0, true, true}, {L"C:\\missing", none, false, false},
        {L"", none, false, false},         {L"C:\\DIR", 0, true, true}, {L"Q:\\x", none, false, false},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(k.size, getFileSize(k.path)) << k.path;
        EXPECT_EQ(k.directory, isDirectory(k.path)) << k.path;
        EXPECT_EQ(k.exists, isPathExist(k.path)) << k.path;
    }
}

TEST_F(UtilityFiles, WellKnownFoldersInWindowsForm) {
    std::filesystem::create_directories(onDisk("Users/me/AppData/Local"));
    testkit::ScopedEnv local("ZIVRA_LOCALAPPDATA", onDisk("Users/me/AppData/Local"));
    // The variable holds a real path below the folder mapped to C:, and the function gives it back
    // in drive form, without a backslash at the end; the system directory does end with one.
    EXPECT_EQ(L"C:\\Users\\me\\AppData\\Local", getLocalAppDataPath());
    const std::wstring system = getSystemDirectoryPath();
    ASSERT_FALSE(system.empty());
    EXPECT_EQ(L'\\', system.back());
}

TEST_F(UtilityFiles, CurrentFolderLongerThanTheFirstBuffer) {
    std::wstring path = L"C:";
    // Ten levels of 22 characters and the drive make a path of 222 characters, which must come
    // back whole.
    for (int i = 0; i < 10; ++i) path += L"\\current-folder-name-" + std::to_wstring(i);
    ASSERT_EQ(0, createDirectories(path));
    // The current folder belongs to the whole process, so it is put back before the fixture and
    // its temporary folders are destroyed.
    const std::filesystem::path before = std::filesystem::current_path();
    ASSERT_TRUE(SetCurrentDirectoryW(path.c_str()));
    EXPECT_EQ(path, getCurrentDirectoryPath());
    std::filesystem::current_path(before);
}

}  // namespace
