/*
 * Checks the table that turns error codes into a description and an advice text, from parsing up
 * to the shipped language files. The parsing tests write a small file under the fixture's C:
 * drive, load it into the process-wide table and query codes, including ones the file lacks. The
 * later tests install the real language files and either load each by path or let first use pick
 * one. Lookups go to whatever was loaded last with success, so each load must come before its
 * checks.
 */
#include <gtest/gtest.h>

#include "cloudwire/client/ResultCodes.h"
#include "zivra/ui_kit/ErrorConfMgr.h"
#include "zivra/ui_kit/tests/support/UiKitTestEnv.h"

namespace {

using uikit_test::utf16File;

class ErrorConfMgrTest : public ::testing::Test {
protected:
    void SetUp() override { env_.useInstallFolder(); }
    // Loads a file of these lines (CR LF ended) into the process table.
    Vessa::ErrorConfMgr* loadLines(const std::wstring& text) {
        // The texts go out as UTF-16 because the loader finds no entries in UTF-8 bytes. EXPECT is
        // used since gtest's ASSERT macros cannot return from a function that has a result.
        EXPECT_TRUE(testkit::writeFile(env_.c("Zivra/errors.ini"), utf16File(text)));
        Vessa::ErrorConfMgr* table = Vessa::ErrorConfMgr::getInstance();
        EXPECT_EQ(0, table->load(L"C:\\Zivra\\errors.ini"));
        return table;
    }
    uikit_test::UiKitEnvironment env_;
};

TEST_F(ErrorConfMgrTest, EntriesAndDefaults) {
    // Code -1 doubles as the fallback, and its two entries tell the roles apart: asking for -1
    // gives the first, "Failed", while an unknown code such as 0 gets the last, "Last default".
    Vessa::ErrorConfMgr* table = loadLines(
        L"<ErrorList>\r\n"
        L"<ErrorMsg cd=\"-9008\" des=\"Name exists\" advice=\"Rename it\" />\r\n"
        L"<ErrorMsg cd=\"-9008\" des=\"Second\" advice=\"Second advice\" />\r\n"
        L"<ErrorMsg cd=\"-1\" des=\"Failed\" advice=\"Retry\" />\r\n"
        L"<ErrorMsg cd=\"-1\" des=\"Last default\" advice=\"Last advice\" />\r\n"
        L"  <ErrorMsg cd=\" 12abc\" des=\"Twelve\" advice=\"A\" />\r\n"
        L"<ErrorMsg cd=\"x5\" des=\"Not a code\" advice=\"B\" />\r\n"
        L"<ErrorMsg cd=\"\" des=\"Empty code\" advice=\"C\" />\r\n"
        L"<ErrorMsg cd=\"7\" des=\"Seven\" advice=\"D\" /><ErrorMsg cd=\"8\" des=\"Eight\" advice=\"E\" "
        L"/>\r\n"
        L"<ErrorMsg cd=\"9\" des=\"Nine\" advice>\r\n"
        L"<ErrorMsg cd=\"10\" des=\"Ten\" advice=\"runs to the end\r\n"
        L"<ErrorMsg cd=\"11\" des=\"has des inside\" advice=\"F\" />\r\n"
        L"not an entry cd=\"13\" des=\"x\"\r\n"
        L"<ErrorMsg cd=\"14\" des=\"Last line\" advice=\"no CR\" />");
    struct Case {
        int code;
        const wchar_t* description;
        const wchar_t* advice;
    };
    // A code is read as a leading number, so " 12abc" counts as 12, whereas "x5" and an empty code
    // are dropped rather than stored as 0. An attribute without a value gives an empty text, not
    // the fallback, as 9 shows.
    const Case cases[] = {
        {-9008, L"Name exists", L"Rename it"},  // the first entry of a code wins
        {-1, L"Failed", L"Retry"},
        {12, L"Twelve", L"A"},
        {7, L"Seven", L"D"},  // one entry per line: the first values
        {8, L"Last default", L"Last advice"},
        {9, L"Nine", L""},
        {10, L"Ten", L"runs to the end"},
        {11, L"has des inside", L"F"},  // "des" of the value is found after the attribute
        {13, L"Last default", L"Last advice"},
        {14, L"Last line", L"no CR"},
        {5, L"Last default", L"Last advice"},  // skipped entries give no code
        {0, L"Last default", L"Last advice"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.description, table->getDescription(c.code)) << c.code;
        EXPECT_EQ(c.advice, table->getAdvice(c.code)) << c.code;
    }
}

TEST_F(ErrorConfMgrTest, FilesThatGiveNoEntries) {
    struct Case {
        std::string bytes;
        int expectedLoad;
    };
    const std::wstring entry = L"<ErrorMsg cd=\"-5\" des=\"Five\" advice=\"V\" />";
    const Case cases[] = {
        {std::string("\xFF\xFE", 2), 0},
        {std::string(), 0},
        {"<ErrorMsg cd=\"-5\" des=\"Five\" advice=\"V\" />\r\n", 0},  // UTF-8 text yields nothing
        {utf16File(entry + L"\n" + L"<ErrorMsg cd=\"-6\" des=\"Six\" advice=\"W\" />\n"),
         0},  // LF only: one line
    };
    Vessa::ErrorConfMgr* table = Vessa::ErrorConfMgr::getInstance();
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        ASSERT_TRUE(testkit::writeFile(env_.c("Zivra/e.ini"), cases[i].bytes));
        EXPECT_EQ(cases[i].expectedLoad, table->load(L"C:\\Zivra\\e.ini")) << i;
        // Only the last file has a readable entry for -5. None has a -1 entry, so a missing code
        // gives an empty text here.
        if (i < 3) {
            EXPECT_EQ(L"", table->getDescription(-5)) << i;
        }
    }
    // Without a CR both entries count as one line, which yields only its first values: -5 is found
    // and -6 is not.
    EXPECT_EQ(L"Five", table->getDescription(-5));
    EXPECT_EQ(L"", table->getDescription(-6));
}

TEST_F(ErrorConfMgrTest, ReloadingAMissingFileKeepsTheTexts) {
    Vessa::ErrorConfMgr* table =
        loadLines(L"<ErrorMsg cd=\"-9009\" des=\"Missing\" advice=\"Refresh\" />\r\n");
    // A failed load returns -1 and leaves the earlier texts in place, while an empty file loads
    // with 0.
    EXPECT_EQ(-1, table->load(L"C:\\Zivra\\nothing.ini"));
    EXPECT_EQ(L"Missing", table->getDescription(-9009));
    EXPECT_EQ(L"Refresh", table->getAdvice(-9009));
}

TEST_F(ErrorConfMgrTest, WithoutTheLanguageFileEveryCodeHasEmptyTexts) {
    Vessa::ErrorConfMgr* table = Vessa::ErrorConfMgr::getInstance();
    EXPECT_EQ(L"", table->getDescription(-1));
    EXPECT_EQ(L"", table->getAdvice(-9008));
}

// Every code the system defines, as the REST client and the core give them.
std::vector<int> systemCodes() {
    std::vector<int> codes = {-1,    -4,    -1000, -1001, -1002, -1003, -1005, -1006, -1007, -1008, -1009,
                              -1010, -1011, -1012, -1013, -1014, -1015, -1016, -1019, -1020, -1021, -1022,
                              -1023, -1024, -1025, -1026, -1029, -1030, -1031, -1032, -9000, -9003, -9008,
                              -9009, -9023, -9024, -9201, -9300, -9301, -9302, -9403, -9407};
    // Statuses mapped to 0 are left out, so they need no text; the two maps below are taken whole.
    // Duplicates do no harm, as each code is only looked up.
    for (const auto& entry : statusCodeMap()) {
        if (entry.second != 0) codes.push_back(entry.second);
    }
    for (const auto& entry : badRequestCodeMap()) codes.push_back(entry.second);
    for (const auto& entry : notFoundCodeMap()) codes.push_back(entry.second);
    // Adds -2001 down to -2099.
    for (int n = 1; n < 100; ++n) codes.push_back(-(2000 + n));
    return codes;
}

TEST_F(ErrorConfMgrTest, ShippedFilesHoldEveryCodeInBothLanguages) {
    env_.installShippedLanguageFiles();
    Vessa::ErrorConfMgr* table = Vessa::ErrorConfMgr::getInstance();
    for (const wchar_t* file :
         {L"C:\\Zivra\\Language\\EnglishError.ini", L"C:\\Zivra\\Language\\ChineseError.ini"}) {
        // Must stop the test on failure: the table would keep the previous file's texts, and the
        // checks below would pass on the wrong language.
        ASSERT_EQ(0, table->load(file));
        // Lookup of -1 gives its first entry but unknown codes get the last, so this equals the
        // real fallback only while a file's -1 entries agree.
        const std::wstring fallback = table->getDescription(-1);
        EXPECT_FALSE(fallback.empty());
        for (int code : systemCodes()) {
            // Its own text is the fallback, so the inequality below could not hold for it.
            if (code == -1) continue;
            EXPECT_FALSE(table->getDescription(code).empty()) << code;
            EXPECT_FALSE(table->getAdvice(code).empty()) << code;
            EXPECT_NE(fallback, table->getDescription(code)) << "no entry of its own: " << code;
        }
    }
}

TEST_F(ErrorConfMgrTest, TheFirstUseLoadsTheFileOfTheLanguage) {
    env_.installShippedLanguageFiles();
    // The locale is set before the table is first used, since no explicit load follows. LC_ALL and
    // LC_MESSAGES rank above LANG, so they are overridden too, keeping the machine's settings out
    // of the result.
    testkit::ScopedEnv lang("LANG", "zh_CN.UTF-8");
    testkit::ScopedEnv all("LC_ALL", "");
    testkit::ScopedEnv messages("LC_MESSAGES", "");
    Vessa::ErrorConfMgr* table = Vessa::ErrorConfMgr::getInstance();
    EXPECT_EQ(L"\u540d\u79f0\u5df2\u5b58\u5728\u3002", table->getDescription(-9008));
}

}  // namespace
