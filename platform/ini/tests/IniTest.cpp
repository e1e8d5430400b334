/*
 * Exercises the private-profile calls against real files on a temporary drive C and checks the
 * bytes, return values and last errors they leave. Most tests put raw bytes in place through the
 * fixture, call the API with the Windows name of the same file, then compare either the value read
 * or the whole file content. Comparing whole files matters, because a write may change only its
 * own lines and has to keep encoding and line ends. The last tests cover the Windows folder, two
 * processes writing at once and a folder in the file's place.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/ini/Ini.h"
#include "platform/win/LastError.h"
#include "tools/testkit/TempDir.h"
#include "tools/testkit/TempDrives.h"

namespace {

// The fixture keeps two names for one file: the Linux path for preparing and inspecting bytes, and
// the Windows path handed to the calls under test.
class IniTest : public ::testing::Test {
protected:
    // Has to stay ahead of the file member, whose initialiser asks it for the Linux path; members
    // are built in the order of declaration.
    testkit::TempDrives drives{"C"};
    std::string file = drives.path('C', "Config.ini");
    const wchar_t* name = L"C:\\Config.ini";

    // ASSERT_TRUE returns from a void function, so a failure here ends this helper and not the
    // calling test.
    void write(const std::string& content) { ASSERT_TRUE(testkit::writeFile(file, content)); }
    std::string content() const { return testkit::readFile(file); }
    std::wstring read(const wchar_t* section, const wchar_t* key, const wchar_t* def = L"<default>",
                      DWORD size = 256) {
        // The '#' filling makes places the call never wrote visible if the returned count is too
        // large.
        std::vector<wchar_t> buffer(size + 1, L'#');
        DWORD n = GetPrivateProfileStringW(section, key, def, buffer.data(), size, name);
        return std::wstring(buffer.data(), n);
    }
    // The whole buffer of an enumeration, zeros included.
    std::wstring list(const wchar_t* section, DWORD size, DWORD& returned) {
        // Returns all size characters and not just the counted ones, so a test sees the closing
        // zeros and that the '#' places behind them stay untouched.
        std::vector<wchar_t> buffer(size, L'#');
        returned = GetPrivateProfileStringW(section, nullptr, L"x", buffer.data(), size, name);
        return std::wstring(buffer.data(), size);
    }
};

// Builds the expected bytes by hand, mark first and then the low byte of each unit before the high
// one, so the result does not depend on the byte order of the machine.
std::string utf16le(const std::u16string& s) {
    std::string out = "\xFF\xFE";
    for (char16_t c : s) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

TEST_F(IniTest, ValuesAreFoundWithoutRegardToCaseTrimmedAndUnquoted) {
    write(
        "top=outside\r\n[Setting]\r\nKey=Value\r\n  spaced  =   a b c   \r\n"
        "dq=\"quoted value\"\r\nsq='single'\r\nhalf=\"open\r\nempty=\r\nnoequals\r\n"
        ";comment=hidden\r\ninner=\" keep \"\r\ndup=first\r\ndup=second\r\n[Other]\r\nKey=other\r\n"
        "[setting]\r\nlate=second section\r\n");
    // The table pairs each lookup with its result; "<default>" is what read() passes as default,
    // so it stands for "not found" and differs from the empty value of "empty=".
    struct Case {
        const wchar_t* section;
        const wchar_t* key;
        std::wstring value;
    } cases[] = {
        {L"Setting", L"Key", L"Value"},
        {L"SETTING", L"key", L"Value"},
        {L"setting", L"SPACED", L"a b c"},
        {L"Setting", L"Key ", L"Value"},  // blanks of the asked name count as little as the file's
        {L"Setting", L" spaced", L"a b c"},
        {L"Setting", L"dq", L"quoted value"},
        {L"Setting", L"sq", L"single"},
        {L"Setting", L"half", L"\"open"},
        {L"Setting", L"empty", L""},
        {L"Setting", L"inner", L" keep "},
        {L"Setting", L"dup", L"first"},
        {L"Other", L"key", L"other"},
        {L"Setting", L"noequals", L"<default>"},
        {L"Setting", L";comment", L"<default>"},
        {L"Setting", L"top", L"<default>"},
        {L"Setting", L"late", L"<default>"},  // only the first section of a name counts
        {L"Missing", L"Key", L"<default>"},
    };
    for (const Case& k : cases) {
        // The message narrows the key character by character, which is enough because the keys
        // here are ASCII.
        EXPECT_EQ(read(k.section, k.key), k.value) << std::string(k.key, k.key + wcslen(k.key));
    }
    // The default loses its trailing blanks too, and a null default acts as an empty one.
    EXPECT_EQ(read(L"Missing", L"Key", L"def   "), L"def");
    EXPECT_EQ(read(L"Missing", L"Key", nullptr), L"");
}

TEST_F(IniTest, ValuesLongerThanTheBufferAreCutAsWindowsCutsThem) {
    write("[s]\nk=abcdefghij\n[two]\nx=1\nlonger=2\n");
    // The size counts the closing zero: 5 leaves room for "abcd", 11 just holds all ten
    // characters, and 10 already cuts the last one.
    EXPECT_EQ(read(L"s", L"k", L"", 5), L"abcd");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
    EXPECT_EQ(read(L"s", L"k", L"", 11), L"abcdefghij");
    EXPECT_EQ(read(L"s", L"k", L"", 10), L"abcdefghi");
    // A default is cut by the same rule as a value found in the file.
    EXPECT_EQ(read(L"s", L"none", L"defaultvalue", 4), L"def");

    DWORD n = 0;
    // The count takes in the zero after each name but not the final one: "s" and "two" with their
    // zeros make 6.
    EXPECT_EQ(list(nullptr, 10, n), std::wstring(L"s\0two\0\0###", 10));
    EXPECT_EQ(n, 6u);
    EXPECT_EQ(list(nullptr, 5, n), std::wstring(L"s\0t\0\0", 5));  // cut: size-2 and two zeros
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(list(L"TWO", 12, n), std::wstring(L"x\0longer\0\0##", 12));
    EXPECT_EQ(n, 9u);
    EXPECT_EQ(list(L"two", 6, n), std::wstring(L"x\0lo\0\0", 6));
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(list(L"none", 4, n), std::wstring(L"\0\0##", 4));
    EXPECT_EQ(n, 0u);
    // With room for one character, only a zero is written and the count is 0, not size-2.
    EXPECT_EQ(list(L"two", 1, n), std::wstring(L"\0", 1));
    EXPECT_EQ(n, 0u);
}

TEST_F(IniTest, NumbersAreReadFromTheStartOfTheValue) {
    // Blanks and quotes are gone before the digits are read, so " 9 " gives 9 and "15" in quotes
    // gives 15; "abc" and an empty value give 0, not the default 77.
    write("[n]\na=42\nb=12abc\nc=abc\nd=-7\ne= 9 \nf=\"15\"\ng=\n");
    struct Case {
        const wchar_t* key;
        int value;
    } cases[] = {{L"a", 42}, {L"b", 12}, {L"c", 0}, {L"d", -7},
                 {L"e", 9},  {L"f", 15}, {L"g", 0}, {L"none", 77}};
    for (const Case& k : cases)
        EXPECT_EQ(static_cast<int>(GetPrivateProfileIntW(L"N", k.key, 77, name)), k.value)
            << std::string(k.key, k.key + wcslen(k.key));
    // The call returns an unsigned number; casting back to int recovers the negative default.
    EXPECT_EQ(static_cast<int>(GetPrivateProfileIntW(L"n", L"a", -3, L"C:\\none.ini")), -3);
}

TEST_F(IniTest, AMissingFileGivesDefaultsAndAWriteCreatesIt) {
    EXPECT_EQ(read(L"s", L"k"), L"<default>");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // Starts at 1 so that the 0 checked below must come from the call.
    DWORD n = 1;
    EXPECT_EQ(list(nullptr, 4, n), std::wstring(L"\0\0##", 4));
    EXPECT_EQ(n, 0u);
    // Deleting from a file that is not there creates nothing.
    EXPECT_TRUE(WritePrivateProfileStringW(L"s", L"k", nullptr, name));
    EXPECT_TRUE(WritePrivateProfileStringW(L"s", nullptr, nullptr, name));
    struct stat st;
    EXPECT_NE(stat(file.c_str(), &st), 0);

    ASSERT_TRUE(WritePrivateProfileStringW(L"USERINFO", L"UserName", L"alice", name));
    // A new file gets CRLF line ends, whereas the tests with LF files expect LF to be kept.
    EXPECT_EQ(content(), "[USERINFO]\r\nUserName=alice\r\n");
    // A write creates the file but not the folders above it.
    EXPECT_FALSE(WritePrivateProfileStringW(L"s", L"k", L"v", L"C:\\no\\such\\folder.ini"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

// The lock file beside an ini file is made as open as the file: a private file's lock tells
// nobody else even that it was written.
TEST_F(IniTest, TheLockOfAPrivateFileIsPrivate) {
    // The process mask can only be read by setting it, so it is set to 0 and put back at once.
    const mode_t mask = umask(0);
    umask(mask);
    for (unsigned mode : {0600u, 0644u}) {
        write("[s]\r\n");
        ASSERT_EQ(chmod(file.c_str(), mode), 0);
        // A lock left from the previous round would keep its old mode, so the write must have to
        // create it anew.
        unlink((file + ".lock").c_str());
        ASSERT_TRUE(WritePrivateProfileStringW(L"s", L"k", L"v", name));
        struct stat st;
        ASSERT_EQ(stat((file + ".lock").c_str(), &st), 0);
        // The mask still applies: under 022, mode 0644 stays 0644, while under 077 it becomes
        // 0600.
        EXPECT_EQ(st.st_mode & 0777, mode & ~static_cast<unsigned>(mask)) << std::oct << mode;
    }
}

TEST_F(IniTest, WritesKeepTheRestOfTheFile) {
    const std::string original =
        "; settings of the client\n"
        "[General]\n"
        "  Name = old   \n"
        "Bytes=\xC3\x28 not utf-8\n"
        "\n"
        "[Paths]\n"
        "Root=C:\\x\n"
        "\n"
        "; trailing comment";
    write(original);
    ASSERT_TRUE(WritePrivateProfileStringW(L"general", L"NAME", L"new", name));
    std::string expected = original;
    // The replaced line is 15 characters long; it keeps the file's spelling "Name" although the
    // call said "NAME", and loses its indentation and blanks.
    expected.replace(expected.find("  Name = old   "), 15, "Name=new");
    EXPECT_EQ(content(), expected);

    ASSERT_TRUE(WritePrivateProfileStringW(L"General", L"Added", L"1", name));
    // A new key goes behind the last key of its section, ahead of the blank line that separates it
    // from [Paths].
    expected.insert(expected.find("\n\n[Paths]") + 1, "Added=1\n");
    EXPECT_EQ(content(), expected);

    ASSERT_TRUE(WritePrivateProfileStringW(L"New", L"k", L"v", name));
    // The file ended without a line break, so one has to be added before the new header.
    expected += "\n[New]\nk=v\n";
    EXPECT_EQ(content(), expected);

    ASSERT_TRUE(WritePrivateProfileStringW(L"GENERAL", L"added", nullptr, name));
    expected.erase(expected.find("Added=1\n"), 8);
    EXPECT_EQ(content(), expected);

    ASSERT_TRUE(WritePrivateProfileStringW(L"paths", nullptr, nullptr, name));
    // Deleting a section removes everything up to the next header, including its blank line and
    // the comment.
    expected.erase(expected.find("[Paths]"), expected.find("[New]") - expected.find("[Paths]"));
    EXPECT_EQ(content(), expected);
    EXPECT_EQ(read(L"Paths", L"Root"), L"<default>");
    // The first character stands for the invalid byte and is left unchecked; the rest of the value
    // must still be readable.
    EXPECT_EQ(read(L"general", L"bytes").substr(1), L"( not utf-8");
}

TEST_F(IniTest, LineBreaksCannotSmuggleInKeysOrSections) {
    write("[a]\r\nk=v\r\n");
    struct Case {
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* value;
    } cases[] = {
        {L"a", L"k", L"x\r\n[admin]\r\nrole=root"},
        {L"a", L"k\nz", L"v"},
        {L"a]\n[b", L"k", L"v"},
        {L"a", L"k=z", L"v"},
    };
    for (const Case& k : cases) {
        EXPECT_FALSE(WritePrivateProfileStringW(k.section, k.key, k.value, name));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    // A refused write must leave the file as it was, byte for byte.
    EXPECT_EQ(content(), "[a]\r\nk=v\r\n");
}

TEST_F(IniTest, ByteOrderMarksAreReadAndKept) {
    write(utf16le(u"[Sprache]\r\nTitel=\"Größe €\"\r\nZahl=5\r\n"));
    EXPECT_EQ(read(L"sprache", L"titel"), L"Größe €");
    EXPECT_EQ(GetPrivateProfileIntW(L"Sprache", L"Zahl", 0, name), 5u);
    ASSERT_TRUE(WritePrivateProfileStringW(L"Sprache", L"Neu", L"ä", name));
    EXPECT_EQ(content(), utf16le(u"[Sprache]\r\nTitel=\"Größe €\"\r\nZahl=5\r\nNeu=ä\r\n"));

    write("\xEF\xBB\xBF[s]\nk=\xC3\xA4\n");
    EXPECT_EQ(read(L"S", L"K"), L"ä");
    ASSERT_TRUE(WritePrivateProfileStringW(L"s", L"k", L"ö", name));
    EXPECT_EQ(content(), "\xEF\xBB\xBF[s]\nk=\xC3\xB6\n");

    // The length 14 is given because the big-endian text contains zero bytes, at which a plain
    // literal would end.
    write("\xFE\xFF" + std::string("\0[\0s\0]\0\n\0k\0=\0v", 14));
    EXPECT_EQ(read(L"s", L"k"), L"v");
}

TEST_F(IniTest, SectionsAreReadAndReplacedWhole) {
    write("[s]\nA = 1\n; note\nB=\"2\"\n[t]\nx=y\n");
    std::vector<wchar_t> buffer(64, L'#');
    DWORD n = GetPrivateProfileSectionW(L"S", buffer.data(), 64, name);
    // Blanks around "=" and the comment line are left out, but the quotes of B stay, unlike in a
    // single value read.
    EXPECT_EQ(std::wstring(buffer.data(), n + 1), std::wstring(L"A=1\0B=\"2\"\0\0", n + 1));
    // The literal's own closing zero serves as the second zero that ends the list.
    ASSERT_TRUE(WritePrivateProfileSectionW(L"s", L"c=3\0d=4\0", name));
    EXPECT_EQ(content(), "[s]\nc=3\nd=4\n[t]\nx=y\n");
    ASSERT_TRUE(WritePrivateProfileSectionW(L"u", L"e=5\0", name));
    EXPECT_EQ(content(), "[s]\nc=3\nd=4\n[t]\nx=y\n[u]\ne=5\n");
    n = GetPrivateProfileSectionNamesW(buffer.data(), 64, name);
    EXPECT_EQ(std::wstring(buffer.data(), n + 1), std::wstring(L"s\0t\0u\0\0", n + 1));
}

TEST_F(IniTest, ABareFileNameLiesInTheWindowsFolder) {
    mkdir(drives.path('C', "Windows").c_str(), 0777);
    testkit::ScopedEnv windows("ZIVRA_WINDOWS", drives.path('C', "Windows"));
    ASSERT_TRUE(WritePrivateProfileStringW(L"s", L"k", L"v", L"app.ini"));
    EXPECT_EQ(testkit::readFile(drives.path('C', "Windows/app.ini")), "[s]\r\nk=v\r\n");
}

// Each write reads the file and replaces it whole, so two writers without a common lock would drop
// each other's keys; all 80 new keys and the old one must survive.
TEST_F(IniTest, TwoProcessesWritingAtOnceLoseNothing) {
    write("[shared]\r\nkeep=1\r\n");
    const int count = 40;
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char c;
        // With its own write end closed, the child gets end of file and exits with 2 if the parent
        // goes away before the start signal.
        close(go[1]);
        if (::read(go[0], &c, 1) != 1) _exit(2);
        for (int i = 0; i < count; ++i) {
            std::wstring key = L"child" + std::to_wstring(i);
            if (!WritePrivateProfileStringW(L"shared", key.c_str(), L"c", name)) _exit(3);
        }
        // _exit skips destructors and exit handlers, so the child does not tear down the fixture
        // it shares with the parent.
        _exit(0);
    }
    close(go[0]);
    ASSERT_EQ(::write(go[1], "g", 1), 1);  // both start together
    close(go[1]);
    for (int i = 0; i < count; ++i) {
        std::wstring key = L"parent" + std::to_wstring(i);
        ASSERT_TRUE(WritePrivateProfileStringW(L"Shared", key.c_str(), L"p", name));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(read(L"shared", (L"child" + std::to_wstring(i)).c_str()), L"c") << i;
        EXPECT_EQ(read(L"shared", (L"parent" + std::to_wstring(i)).c_str()), L"p") << i;
    }
    EXPECT_EQ(read(L"shared", L"keep"), L"1");
}

}  // namespace

namespace {
TEST_F(IniTest, AFolderWhereTheFileShouldBeReadsAsNoFile) {
    ASSERT_EQ(mkdir(file.c_str(), 0700), 0);
    EXPECT_EQ(read(L"s", L"k"), L"<default>");
    // The default comes back as for a missing file, but the last error tells the two cases apart.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(GetPrivateProfileIntW(L"s", L"k", 7, name), 7u);
    EXPECT_FALSE(WritePrivateProfileStringW(L"s", L"k", L"v", name));
}
}  // namespace
