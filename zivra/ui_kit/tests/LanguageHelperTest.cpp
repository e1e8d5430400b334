/*
 * Checks how the interface language is chosen and how texts are then read from that language's
 * files. A helper settles its language id when it is built, and the id decides the ini files and
 * the skin folder. Message texts also go through a formatter that fills in arguments only when
 * they fit the format exactly.
 */
#include <gtest/gtest.h>

#include "tools/testkit/TempDir.h"
#include "zivra/ui_kit/LanguageHelper.h"
#include "zivra/ui_kit/UserConfig.h"
#include "zivra/ui_kit/tests/support/UiKitTestEnv.h"

namespace {

class LanguageHelperTest : public ::testing::Test {
protected:
    void SetUp() override { env_.useInstallFolder(); }
    void writeLanguageFile(const std::string& name, const std::string& content) {
        ASSERT_TRUE(testkit::writeFile(env_.c("Zivra/Language/" + name), content));
    }
    uikit_test::UiKitEnvironment env_;
    // LC_ALL and LC_MESSAGES outrank LANG in a POSIX locale, so the host's own values are
    // overridden here to let LANG decide in each case.
    testkit::ScopedEnv noLcAll_{"LC_ALL", ""};
    testkit::ScopedEnv noLcMessages_{"LC_MESSAGES", ""};
};

TEST_F(LanguageHelperTest, LanguageIdComesFromArgumentSettingOrSystem) {
    struct Case {
        int argument;
        int setting;  // 0: no user recorded
        const char* systemLocale;
        int expected;
    };
    // An argument above zero wins, then the stored setting, then the system locale. Anything but
    // 2052 ends as 2057: 1033 as argument and 1031 as setting both do, the latter even on a zh_CN
    // system. Of the Chinese locales, zh_TW also gives 2057.
    const Case cases[] = {
        {1033, 0, "zh_CN.UTF-8", 2057}, {2052, 0, "en_US.UTF-8", 2052}, {-1, 0, "zh_CN.UTF-8", 2052},
        {0, 2052, "en_GB.UTF-8", 2052}, {0, 2057, "zh_CN.UTF-8", 2057}, {0, 0, "zh_CN.UTF-8", 2052},
        {0, 0, "zh_TW.UTF-8", 2057},    {0, 0, "en_GB.UTF-8", 2057},    {0, 1031, "zh_CN.UTF-8", 2057},
    };
    env_.userFolder(77);
    for (const Case& c : cases) {
        testkit::ScopedEnv lang("LANG", c.systemLocale);
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, Vessa::kSettingKey, 0, KEY_SET_VALUE, &key) == 0) {
            // Removes the user of the case before; otherwise its stored language would still count
            // in a case meant to have no user.
            RegDeleteValueW(key, L"UserID");
            RegCloseKey(key);
        }
        if (c.setting != 0) {
            env_.setUser(77);
            Vessa::setUserConfigValue(L"SETTINGS", L"Language", c.setting);
        }
        EXPECT_EQ(c.expected, Vessa::LanguageHelper(c.argument).languageId)
            << c.argument << " " << c.setting << " " << c.systemLocale;
    }
}

TEST_F(LanguageHelperTest, FilePathsAndSkinFolderFollowTheLanguage) {
    Vessa::LanguageHelper chinese(2052), english(2057);
    EXPECT_EQ(L"C:\\Zivra\\Language\\Chinese.ini", chinese.getLanguageIniPath());
    EXPECT_EQ(L"C:\\Zivra\\Language\\ChineseMsg.ini", chinese.getMsgIniPath());
    EXPECT_EQ(L"C:\\Zivra\\Language\\English.ini", english.getLanguageIniPath());
    EXPECT_EQ(L"C:\\Zivra\\Language\\EnglishMsg.ini", english.getMsgIniPath());
    // The order matters here: skinFolder() stays empty until getSkinFolder() has worked out the
    // folder and kept it.
    EXPECT_EQ(L"", english.skinFolder());
    EXPECT_EQ(L"skin\\en\\", english.getSkinFolder());
    EXPECT_EQ(L"skin\\en\\", english.skinFolder());
    EXPECT_EQ(L"skin\\ch\\", chinese.getSkinFolder());
}

TEST_F(LanguageHelperTest, SectionLookupsReadTheirFileEveryTime) {
    writeLanguageFile("English.ini",
                      "[COMMON]\r\nname=My Files\r\n[WINDOWNAME]\r\ntitle=Settings\r\n[FRAMELANGUAGEINFO]\r\n"
                      "ok=OK\r\n[MSGTITLE]\r\nonlyHere=wrong file\r\n");
    writeLanguageFile("EnglishMsg.ini",
                      "[MSGTITLE]\r\nfail=Failure\r\n[MSGDESC]\r\nfiles=%s files failed\r\n");
    Vessa::LanguageHelper english(2057);
    EXPECT_EQ(L"My Files", english.getCommonText(L"name"));
    EXPECT_EQ(L"Settings", english.getWindowName(L"title"));
    EXPECT_EQ(L"OK", english.getFrameLanguageInfo(L"ok"));
    EXPECT_EQ(L"Failure", english.getMsgTitle(L"fail"));
    EXPECT_EQ(L"", english.getMsgTitle(L"onlyHere"));  // titles come from the message file
    EXPECT_EQ(L"", english.getCommonText(L"title"));
    EXPECT_EQ(L"3 files failed", english.getMsgDesc(L"files", L"3"));
    EXPECT_EQ(L"", english.getMsgDesc(L"missing"));
    // The same helper object is asked again after the file has been rewritten, so a text cached
    // from the first read would show up here.
    writeLanguageFile("English.ini", "[COMMON]\r\nname=Changed\r\n");
    EXPECT_EQ(L"Changed", english.getCommonText(L"name"));
    EXPECT_EQ(L"", Vessa::LanguageHelper(2052).getCommonText(L"name"));  // no Chinese file
}

TEST_F(LanguageHelperTest, MessageFormatsMustFitTheirArguments) {
    struct Case {
        const wchar_t* format;
        std::vector<Vessa::MsgArgument> arguments;
        const wchar_t* expected;
    };
    const std::wstring name = L"report.doc";
    // Only plain %s for text, plain %d for whole numbers and %% are filled in, and the number and
    // kinds of arguments must match. For example "%d of %s" with 4 and the name fits, but "%s"
    // with two arguments comes back as it was.
    const Case cases[] = {
        {L"%s files failed", {L"3"}, L"3 files failed"},
        {L"%d of %s", {4, name}, L"4 of report.doc"},
        {L"100%% done", {}, L"100% done"},
        {L"%s and %d", {L"a", 7LL}, L"a and 7"},
        // Conversions that do not fit the arguments, or other conversions, give the plain text.
        {L"%d files", {L"3"}, L"%d files"},
        {L"%s and %s", {L"one"}, L"%s and %s"},
        {L"%s", {L"a", L"b"}, L"%s"},
        {L"%n%s", {L"a"}, L"%n%s"},
        {L"%ls", {L"a"}, L"%ls"},
        {L"%5d", {5}, L"%5d"},
        {L"%x", {255}, L"%x"},
        {L"ends with %", {}, L"ends with %"},
        {L"no conversions", {L"extra"}, L"no conversions"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, Vessa::formatMessageText(c.format, c.arguments)) << c.format;
    }
    // Results are cut to 1023 characters, whether the length comes from an argument (5000) or from
    // the format itself (3000).
    EXPECT_EQ(1023u, Vessa::formatMessageText(L"%s", {std::wstring(5000, L'z')}).size());
    EXPECT_EQ(1023u, Vessa::formatMessageText(std::wstring(3000, L'q'), {}).size());
}

TEST_F(LanguageHelperTest, AHostileFormatInTheFileIsShownAsText) {
    writeLanguageFile("EnglishMsg.ini", "[MSGDESC]\r\nbad=%s%s%s%n %p\r\n");
    // A printf-style call would take pointers for the second and third %s and for %n that were
    // never passed, so the text must come back unformatted.
    EXPECT_EQ(L"%s%s%s%n %p", Vessa::LanguageHelper(2057).getMsgDesc(L"bad", 1));
}

}  // namespace
