/*
 * Checks which file names count as able to show a thumbnail and which as able to open online. Both
 * answers depend on the text after the last dot and on a list that is built in or taken from the
 * signed-in user's settings. The fixture signs in user 31 first, so a test can store lists for
 * that user and see them used at once.
 */
#include <gtest/gtest.h>

#include "zivra/ui_kit/FileNameChecks.h"
#include "zivra/ui_kit/UserConfig.h"
#include "zivra/ui_kit/tests/support/UiKitTestEnv.h"

namespace {

class FileNameChecksTest : public ::testing::Test {
protected:
    void SetUp() override {
        env_.userFolder(31);
        env_.setUser(31);
    }
    uikit_test::UiKitEnvironment env_;
};

TEST_F(FileNameChecksTest, DefaultListsByName) {
    struct Case {
        const wchar_t* name;
        bool thumbnail;
        bool online;
    } cases[] = {
        {L"photo.jpg", true, true},    {L"PHOTO.JPEG", true, true},  {L"a.b.Png", true, true},
        {L"scan.pe", true, false},     // inside "jpeg" for the plain search, no entry of its own
        {L"sheet.execl", false, true}, {L"report.docx", false, true}, {L"notes.txt", false, true},
        {L"anim.gif", true, false},    {L"x.jp", true, false},        {L"x.", false, false},
        {L"README", false, false},     {L"", false, false},           {L"archive.zip", false, false},
        {L"a;b.doc;x", false, false},  // the extension is everything after the last dot
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.thumbnail, Vessa::isSupportThumbnail(c.name)) << c.name;
        EXPECT_EQ(c.online, Vessa::isSupportOnlineOpen(c.name)) << c.name;
    }
}

TEST_F(FileNameChecksTest, TheUsersListsCountAtTheNextCall) {
    // Entries are split by semicolons and compared without regard to case.
    Vessa::setUserConfigValue(L"SETTINGS", L"ThumbNameExt", std::wstring(L"TIFF;Webp"));
    Vessa::setUserConfigValue(L"SETTINGS", L"OpenNameExt", std::wstring(L"Md;TXT"));
    EXPECT_TRUE(Vessa::isSupportThumbnail(L"a.webp"));
    // The thumbnail check looks for the extension anywhere in the list text, so "if" is found
    // inside "TIFF". The online check wants a whole entry, which is why "m" fails below against
    // "Md".
    EXPECT_TRUE(Vessa::isSupportThumbnail(L"a.if"));
    EXPECT_FALSE(Vessa::isSupportThumbnail(L"a.jpg"));
    EXPECT_TRUE(Vessa::isSupportOnlineOpen(L"a.MD"));
    EXPECT_TRUE(Vessa::isSupportOnlineOpen(L"a.txt"));
    EXPECT_FALSE(Vessa::isSupportOnlineOpen(L"a.m"));
    EXPECT_FALSE(Vessa::isSupportOnlineOpen(L"a.doc"));

    // A list set to an empty text lets nothing pass; it is not the default.
    Vessa::setUserConfigValue(L"SETTINGS", L"ThumbNameExt", std::wstring());
    Vessa::setUserConfigValue(L"SETTINGS", L"OpenNameExt", std::wstring());
    // The extension jpg passes both checks by default, so a refusal here shows the stored list was
    // used.
    EXPECT_FALSE(Vessa::isSupportThumbnail(L"a.jpg"));
    EXPECT_FALSE(Vessa::isSupportOnlineOpen(L"a.jpg"));
}

TEST_F(FileNameChecksTest, WithoutASignedInUserTheDefaultsHold) {
    uikit_test::UiKitEnvironment other;  // a machine with no recorded user
    EXPECT_TRUE(Vessa::isSupportThumbnail(L"a.bmp"));
    EXPECT_TRUE(Vessa::isSupportOnlineOpen(L"a.pptm"));
}

}  // namespace
