// The local side of transfer rows: names from the server stay inside their folder, the cache
// folder of the open-file action is recognised only where that action makes it, programs are not
// opened, and the failure export writes fields a spreadsheet reads as text.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/text/Text.h"
#include "tools/testkit/TempDir.h"
#include "tools/testkit/TempDrives.h"
#include "zivra/pages/transfers/TransTaskLocalFiles.h"
#include "zivra/pages/transfers/TransTaskShowErrorDialog.h"

namespace {

class TransTaskLocalFilesTest : public ::testing::Test {
protected:
    testkit::TempDrives drives_{"C"};
    testkit::ScopedEnv temp_{"ZIVRA_TEMP", "C:\\Users\\a\\AppData\\Local\\Temp"};
};

TEST_F(TransTaskLocalFilesTest, ANameJoinsItsFolderOnlyAsOneComponent) {
    struct Case {
        const wchar_t* folder;
        const wchar_t* name;
        const wchar_t* joined;  // null: refused
    };
    const Case cases[] = {
        {L"C:\\", L"report.doc", L"C:\\report.doc"},
        {L"D:/", L"report.doc", L"D:/report.doc"},
        {L"C:", L"report.doc", L"C:\\report.doc"},
        {L"C:\\down", L"report.doc", L"C:\\down\\report.doc"},
        {L"C:\\down", L"..\\..\\Windows\\x.dll", nullptr},
        {L"C:\\down", L"..", nullptr},
        {L"C:\\down", L"a/b", nullptr},
        {L"C:\\down", L"C:x", nullptr},
        {L"C:\\down", L"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(zplat::wideToUtf8(std::wstring(c.folder) + L" + " + c.name));
        std::wstring joined;
        EXPECT_EQ(c.joined != nullptr, Vessa::joinLocalName(c.folder, c.name, joined));
        EXPECT_EQ(c.joined != nullptr ? std::wstring(c.joined) : std::wstring(), joined);
    }
}

// What a deleted row moves to the trash: a running download's partial file, a finished file, a
// folder, or the whole cache folder of the open-file action when the file lies directly in one.
TEST_F(TransTaskLocalFilesTest, TheLocalCopyStaysInsideItsFolder) {
    struct Case {
        const wchar_t* folder;
        const wchar_t* name;
        int fileType;
        bool partial;
        const wchar_t* path;  // null: nothing may be moved
    };
    const Case cases[] = {
        {L"C:\\down", L"f.txt", 1, true, L"C:\\down\\f.txt.tmp"},
        {L"C:\\down", L"f.txt", 1, false, L"C:\\down\\f.txt"},
        {L"C:\\down\\", L"Photos", 0, true, L"C:\\down\\Photos"},
        {L"C:\\Users\\a\\AppData\\Local\\Temp\\zivraCache_1700000000", L"f.txt", 1, true,
         L"C:\\Users\\a\\AppData\\Local\\Temp\\zivraCache_1700000000"},
        {L"c:\\users\\A\\appdata\\local\\temp\\zivraCache_17", L"f.txt", 1, false,
         L"c:\\users\\A\\appdata\\local\\temp\\zivraCache_17"},
        {L"C:\\Users\\a\\AppData\\Local\\Temp\\x\\..\\zivraCache_17", L"f.txt", 1, true,
         L"C:\\Users\\a\\AppData\\Local\\Temp\\zivraCache_17"},
        // Only a direct child of the temporary folder, and only with something after the prefix.
        {L"C:\\Users\\a\\AppData\\Local\\Temp\\zivraCache_17\\sub", L"f.txt", 1, true,
         L"C:\\Users\\a\\AppData\\Local\\Temp\\zivraCache_17\\sub\\f.txt.tmp"},
        {L"C:\\work\\Local\\Temp\\zivraCache_17", L"f.txt", 1, true,
         L"C:\\work\\Local\\Temp\\zivraCache_17\\f.txt.tmp"},
        {L"C:\\Users\\a\\AppData\\Local\\Temp\\zivraCache_", L"f.txt", 1, true,
         L"C:\\Users\\a\\AppData\\Local\\Temp\\zivraCache_\\f.txt.tmp"},
        // A folder in a cache folder is the folder itself.
        {L"C:\\Users\\a\\AppData\\Local\\Temp\\zivraCache_17", L"Photos", 0, true,
         L"C:\\Users\\a\\AppData\\Local\\Temp\\zivraCache_17\\Photos"},
        {L"C:\\down", L"..\\f.txt", 1, true, nullptr},
        {L"C:\\down", L"..", 0, false, nullptr},
        {L"C:\\..\\..", L"f.txt", 1, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(zplat::wideToUtf8(std::wstring(c.folder) + L" + " + c.name));
        std::wstring path;
        EXPECT_EQ(c.path != nullptr, Vessa::localCopyOf(c.folder, c.name, c.fileType, c.partial, path));
        EXPECT_EQ(c.path != nullptr ? std::wstring(c.path) : std::wstring(), path);
    }
}

TEST_F(TransTaskLocalFilesTest, ProgramsAndScriptsAreNotOpened) {
    ASSERT_TRUE(testkit::writeFile(drives_.path('C', "plain.txt"), "x"));
    ASSERT_TRUE(testkit::writeFile(drives_.path('C', "marked.txt"), "x"));
    ASSERT_EQ(0, chmod(drives_.path('C', "plain.txt").c_str(), 0644));
    ASSERT_EQ(0, chmod(drives_.path('C', "marked.txt").c_str(), 0755));
    const std::pair<const wchar_t*, bool> cases[] = {
        {L"C:\\plain.txt", false},     {L"C:\\marked.txt", true},         {L"C:\\setup.EXE", true},
        {L"C:\\run.sh", true},         {L"C:\\tool.ps1", true},           {L"C:\\page.hta", true},
        {L"C:\\trailing.exe. ", true}, {L"C:\\report.pdf", false},        {L"C:\\archive.tar.gz", false},
        {L"C:\\noextension", false},   {L"C:\\dir.exe\\file.txt", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.second, Vessa::isRunnableFile(c.first)) << zplat::wideToUtf8(c.first);
}

// Each line holds the four fields in quotes; quotes inside are doubled, and a field that a
// spreadsheet would take for a formula gets a "'" in front. The size is the program's own text.
TEST(TransErrorListCsvTest, FieldsAreQuotedAndFormulasDefused) {
    struct Case {
        const wchar_t* name;
        const wchar_t* source;
        const wchar_t* size;
        const wchar_t* description;
        const wchar_t* line;
    };
    const Case cases[] = {
        {L"a.txt", L"C:\\up\\a.txt", L"1.00KB", L"Upload failed.",
         L"\"a.txt\",\"C:\\up\\a.txt\",\"1.00KB\",\"Upload failed.\"\r\n"},
        {L"say \"hi\".txt", L"7", L"--", L"x", L"\"say \"\"hi\"\".txt\",\"7\",\"--\",\"x\"\r\n"},
        {L"=HYPERLINK(\"http://x\")", L"+1", L"0B", L"-2",
         L"\"'=HYPERLINK(\"\"http://x\"\")\",\"'+1\",\"0B\",\"'-2\"\r\n"},
        {L"@SUM(A1)", L"C:\\=x", L"--", L"", L"\"'@SUM(A1)\",\"C:\\=x\",\"--\",\"\"\r\n"},
        {L"", L"", L"", L"", L"\"\",\"\",\"\",\"\"\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(zplat::wideToUtf8(c.name));
        EXPECT_EQ(c.line, Vessa::errorListCsvLine(c.name, c.source, c.size, c.description));
    }
}

}  // namespace
