/*
 * Checks the settings kept per user in Config.ini: which path is used, how typed values are
 * written and read, and what a reader gets when there is no user or no usable text. Calls outside
 * a fill follow the user recorded at that moment. A UserSettingsFill holds on to the user and to
 * the values already read for as long as it lives, so the tests change both inside and outside
 * such a scope and compare the answers. Each test first creates the user's folder and records the
 * user where it needs them.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/ini/Ini.h"
#include "tools/testkit/TempDir.h"
#include "zivra/ui_kit/UserConfig.h"
#include "zivra/ui_kit/tests/support/UiKitTestEnv.h"

namespace {

// GoogleTest builds a new fixture object for each test, so each one starts with its own
// environment and with no user recorded.
class UserConfigTest : public ::testing::Test {
protected:
    uikit_test::UiKitEnvironment env_;
};

TEST_F(UserConfigTest, PathFollowsTheRecordedUserOnEveryCall) {
    EXPECT_EQ(L"", Vessa::getUserConfigPath());
    env_.setUser(12345);
    EXPECT_EQ(L"C:\\Users\\me\\AppData\\Local\\Zivra\\UserData\\12345\\12345\\Config.ini",
              Vessa::getUserConfigPath());
    // Needs more than 32 bits: cut short, the id would be 705032704 and the path would name
    // another user.
    env_.setUser(5000000000LL);
    EXPECT_EQ(L"C:\\Users\\me\\AppData\\Local\\Zivra\\UserData\\5000000000\\5000000000\\Config.ini",
              Vessa::getUserConfigPath());
}

// A fill of a list looks the user's file up once; what changed shows from the next fill on, and
// outside a fill at once. A setting written during a fill shows at the fill's next read.
TEST_F(UserConfigTest, AFillReadsTheUsersFileOnceAndTheNextFillSeesChanges) {
    env_.userFolder(21);
    env_.userFolder(22);
    env_.setUser(21);
    Vessa::setUserConfigValue(L"SETTINGS", L"ThumbNameExt", std::wstring(L"jpg;png"));
    env_.setUser(22);
    Vessa::setUserConfigValue(L"SETTINGS", L"ThumbNameExt", std::wstring(L"bmp"));
    env_.setUser(21);
    // The dash stands for "no stored value", as none of the tests stores it.
    auto thumbs = [] { return Vessa::getUserConfigValue(L"SETTINGS", L"ThumbNameExt", std::wstring(L"-")); };
    {
        Vessa::UserSettingsFill fill;
        EXPECT_EQ(thumbs(), L"jpg;png");
        env_.setUser(22);  // another sign-in while the list fills: the list stays one user's
        EXPECT_EQ(thumbs(), L"jpg;png");
        EXPECT_EQ(Vessa::getUserConfigPath(), Vessa::userConfigPathOf(21));
        {
            Vessa::UserSettingsFill inner;  // a nested fill ending leaves the outer one's user
        }
        EXPECT_EQ(thumbs(), L"jpg;png");
        // Goes to user 21, whom the fill began with, although 22 is recorded now. The later reads
        // show it: 22 still has bmp after the fill, and 21 has gif at the end of the test.
        Vessa::setUserConfigValue(L"SETTINGS", L"ThumbNameExt", std::wstring(L"gif"));
        EXPECT_EQ(thumbs(), L"gif") << "a value changed during the fill";
    }
    EXPECT_EQ(thumbs(), L"bmp") << "outside a fill: the user recorded now";
    {
        Vessa::UserSettingsFill fill;
        EXPECT_EQ(thumbs(), L"bmp") << "the next fill: the user recorded now";
        // Id 0 means nobody is signed in. The running fill keeps answering for user 22.
        env_.setUser(0);
        EXPECT_EQ(thumbs(), L"bmp");
    }
    EXPECT_EQ(thumbs(), L"-") << "nobody signed in";
    {
        // Having no user is held on to as well: a sign-in during this fill has no effect until the
        // fill ends.
        Vessa::UserSettingsFill fill;
        EXPECT_EQ(thumbs(), L"-");
        env_.setUser(21);
        EXPECT_EQ(thumbs(), L"-") << "no user when the fill began";
    }
    EXPECT_EQ(thumbs(), L"gif");
}

// During a fill each key is read from the file once: another program's change of the file shows
// from the next fill on, a setting written through this module at the next read, from whichever
// thread it was written. Keys, sections and defaults are kept apart.
TEST_F(UserConfigTest, AFillReadsEachKeyOnceAndSeesItsOwnProgramsWrites) {
    env_.userFolder(31);
    env_.setUser(31);
    Vessa::setUserConfigValue(L"SETTINGS", L"ThumbNameExt", std::wstring(L"jpg"));
    Vessa::setUserConfigValue(L"SETTINGS", L"Language", 2052);
    const std::wstring file = Vessa::getUserConfigPath();
    auto thumbs = [] { return Vessa::getUserConfigValue(L"SETTINGS", L"ThumbNameExt", std::wstring(L"-")); };
    // Writes through the Windows profile call and not through the module, so the module gets no
    // notice of the change and a running fill keeps the value it has read.
    auto otherProgramWrites = [&](const wchar_t* key, const wchar_t* value) {
        ASSERT_TRUE(WritePrivateProfileStringW(L"SETTINGS", key, value, file.c_str()));
    };
    {
        Vessa::UserSettingsFill fill;
        EXPECT_EQ(thumbs(), L"jpg");
        otherProgramWrites(L"ThumbNameExt", L"png");
        EXPECT_EQ(thumbs(), L"jpg") << "the fill's rows show one state of the file";
        EXPECT_EQ(Vessa::getUserConfigValue(L"SETTINGS", L"Language", 0), 2052);
        EXPECT_EQ(Vessa::getUserConfigValue(L"SETTINGS", L"Missing", 7), 7);
        // A missing key must not be remembered together with the default of the first call, or
        // this read would answer 7.
        EXPECT_EQ(Vessa::getUserConfigValue(L"SETTINGS", L"Missing", 8), 8) << "another default";
        EXPECT_EQ(Vessa::getUserConfigValue(L"USERINFO", L"ThumbNameExt", std::wstring(L"none")), L"none")
            << "another section";
        // Joined before the next read, so the write has surely happened by then. It changes just
        // Language, yet it makes the fill forget its other keys too, which is why the png written
        // from outside appears below.
        std::thread writer([] { Vessa::setUserConfigValue(L"SETTINGS", L"Language", 1033); });
        writer.join();
        EXPECT_EQ(Vessa::getUserConfigValue(L"SETTINGS", L"Language", 0), 1033)
            << "written on another thread";
        EXPECT_EQ(thumbs(), L"png") << "a write reads every key again";
        otherProgramWrites(L"ThumbNameExt", L"gif");
        EXPECT_EQ(thumbs(), L"png");
    }
    EXPECT_EQ(thumbs(), L"gif") << "outside a fill: the file as it is";
    {
        Vessa::UserSettingsFill fill;
        EXPECT_EQ(thumbs(), L"gif") << "the next fill";
    }
}

TEST_F(UserConfigTest, WithoutAUserReadersAnswerTheDefaultAndWritersWriteNothing) {
    env_.userFolder(7);
    EXPECT_EQ(-1, Vessa::getUserConfigValue(L"SETTINGS", L"Language", -1));
    // No user is recorded yet, so this must be dropped. Signing in user 7 afterwards and still
    // reading the default proves that nothing was stored for later.
    Vessa::setUserConfigValue(L"SETTINGS", L"Language", 2052);
    env_.setUser(7);
    EXPECT_EQ(-1, Vessa::getUserConfigValue(L"SETTINGS", L"Language", -1));
}

TEST_F(UserConfigTest, TypedValuesAreStoredAsPlainTextAndReadBack) {
    const int64_t user = 4294967297LL;  // beyond 32 bits: reaches its own file
    const std::string folder = env_.userFolder(user);
    env_.setUser(user);
    Vessa::setUserConfigValue(L"SETTINGS", L"Language", 2052);
    // Above the largest signed 32-bit number: handled as a signed int it would be stored as
    // -294967296.
    Vessa::setUserConfigValue(L"SETTINGS", L"Count", 4000000000u);
    Vessa::setUserInfoConfig(L"Offset", static_cast<int64_t>(-5));
    Vessa::setUserConfigValue(L"USERINFO", L"IsFirstRun", true);
    Vessa::setUserConfigValue(L"SETTINGS", L"UploadPath", std::wstring(L"D:\\Up load"));
    // Passes a bare literal on purpose of the type: a pointer converts to bool more readily than
    // to std::wstring, and the file would then hold 1 instead of the path.
    Vessa::setUserConfigValue(L"SETTINGS", L"DownloadPath", L"D:\\Down");

    // Looks at the raw text, since a write and a read that shared the same mistake would still
    // agree with each other.
    const std::string file = testkit::readFile(folder + "/Config.ini");
    for (const char* line : {"Language=2052", "Count=4000000000", "Offset=-5", "IsFirstRun=1",
                             "UploadPath=D:\\Up load", "DownloadPath=D:\\Down"}) {
        EXPECT_NE(std::string::npos, file.find(line)) << line;
    }
    EXPECT_EQ(2052, Vessa::getUserConfigValue(L"SETTINGS", L"Language", -1));
    EXPECT_EQ(-5, Vessa::getUserInfoConfig<int64_t>(L"Offset", 0));
    EXPECT_TRUE(Vessa::getUserConfigValue(L"USERINFO", L"IsFirstRun", false));
    EXPECT_EQ(L"D:\\Up load", Vessa::getUserConfigValue(L"SETTINGS", L"UploadPath", std::wstring()));
    EXPECT_EQ(L"D:\\Down", Vessa::getUserInfoConfig<std::wstring>(L"Missing", L"D:\\Down"));
    EXPECT_EQ(17, Vessa::getUserConfigValue(L"SETTINGS", L"Absent", 17));
}

TEST_F(UserConfigTest, TextsThatDoNotReadAsTheTypeGiveTheDefault) {
    const std::string folder = env_.userFolder(9);
    env_.setUser(9);
    // Written directly, because the typed writers would not produce such texts.
    ASSERT_TRUE(
        testkit::writeFile(folder + "/Config.ini",
                           "[SETTINGS]\r\nFlag=true\r\nNumber=x1\r\nLeading= 12abc\r\nBig=99999999999\r\n"));
    // The word true is not a stored form of a bool, so the answer is the default, whichever one is
    // passed. Asking with both defaults tells this from a text that was really read.
    EXPECT_TRUE(Vessa::getUserConfigValue(L"SETTINGS", L"Flag", true));
    EXPECT_FALSE(Vessa::getUserConfigValue(L"SETTINGS", L"Flag", false));
    EXPECT_EQ(-1, Vessa::getUserConfigValue(L"SETTINGS", L"Number", -1));
    // Leading blanks are skipped and reading stops at the first character that is no digit, so "
    // 12abc" gives 12, while "x1" has no digit to begin with and gives the default.
    EXPECT_EQ(12, Vessa::getUserConfigValue(L"SETTINGS", L"Leading", -1));
    // The type of the default selects the type that is read. 99999999999 does not fit an int and
    // gives -1, while the same text read as int64_t below gives the full number.
    EXPECT_EQ(-1, Vessa::getUserConfigValue(L"SETTINGS", L"Big", -1));
    EXPECT_EQ(99999999999LL, Vessa::getUserConfigValue<int64_t>(L"SETTINGS", L"Big", -1));
}

TEST_F(UserConfigTest, AValueIsReadUpTo1023Characters) {
    const std::string folder = env_.userFolder(3);
    env_.setUser(3);
    Vessa::setUserConfigValue(L"SETTINGS", L"Long", std::wstring(2000, L'y'));
    // A longer text is cut, not refused: of the 2000 characters stored, the first 1023 come back
    // and the default is not used.
    EXPECT_EQ(std::wstring(1023, L'y'), Vessa::getUserConfigValue(L"SETTINGS", L"Long", std::wstring()));
}

}  // namespace
