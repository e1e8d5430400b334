// Which files get thumbnails and which open online, against the default lists and the lists of
// the signed-in user's Config.ini, which every call reads again.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "platform/registry/Registry.h"
#include "tools/testkit/TempDir.h"
#include "tools/testkit/TempDrives.h"
#include "zivra/controls/ExtensionLists.h"
#include "zivra/ui_kit/RegistryAccess.h"

namespace {

using Vessa::isSupportOnlineOpen;
using Vessa::isSupportThumbnail;

// A machine of the test's own with user 7 signed in and its settings file on C:.
class ExtensionListsTest : public ::testing::Test {
protected:
    ExtensionListsTest()
        : drives_("C"),
          registry_("ZIVRA_REGISTRY_DIR", registryDir_.path()),
          localAppData_("ZIVRA_LOCALAPPDATA", drives_.path('C', "Local")) {
        zplat::reopenRegistry();
        std::string folder = drives_.root('C');
        for (const char* part : {"/Local", "/Zivra", "/UserData", "/7", "/7"}) {
            folder += part;
            ::mkdir(folder.c_str(), 0700);
        }
        config_ = folder + "/Config.ini";
        EXPECT_EQ(0, Vessa::writeRegistryValue(Vessa::kSettingKey, L"UserID", L"7"));
    }
    ~ExtensionListsTest() override { zplat::reopenRegistry(); }

    void settings(const std::string& lines) { ASSERT_TRUE(testkit::writeFile(config_, "[SETTINGS]\r\n" + lines)); }

private:
    testkit::TempDrives drives_;
    testkit::TempDir registryDir_;
    testkit::ScopedEnv registry_;
    testkit::ScopedEnv localAppData_;
    std::string config_;
};

struct Case {
    const wchar_t* name;
    bool thumbnail;
    bool online;
};

void expectCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        const std::string name(c.name, c.name + std::wcslen(c.name));
        EXPECT_EQ(isSupportThumbnail(c.name), c.thumbnail) << "thumbnail: " << name;
        EXPECT_EQ(isSupportOnlineOpen(c.name), c.online) << "online: " << name;
    }
}

// The default lists: the thumbnail list is searched as plain text ("pe" lies inside "jpeg"),
// the online list by whole entries; letter case does not count; a name without an extension, or
// ending in a dot, qualifies for neither.
TEST_F(ExtensionListsTest, TheDefaultLists) {
    expectCases({
        {L"photo.jpg", true, true},
        {L"PHOTO.JPEG", true, true},
        {L"scan.pe", true, false},
        {L"anim.gif", true, false},
        {L"report.docx", false, true},
        {L"Sheet.XLSM", false, true},
        {L"book.execl", false, true},
        {L"book.exe", false, false},
        {L"archive.tar.gz", false, false},
        {L"README", false, false},
        {L"ends.with.", false, false},
        {L"", false, false},
        {L"d", false, false},
    });
}

// The user's own lists replace the defaults at once; a list set to an empty text lets nothing
// qualify; a missing key gives the default again.
TEST_F(ExtensionListsTest, TheUsersListsAreReadAtEveryCall) {
    settings("ThumbNameExt=heic;TIFF\r\nOpenNameExt=md;TXT\r\n");
    expectCases({
        {L"photo.heic", true, false},
        {L"photo.tif", true, false},
        {L"notes.md", false, true},
        {L"notes.m", false, false},
        {L"notes.txt", false, true},
        {L"photo.jpg", false, false},
    });
    settings("ThumbNameExt=\r\nOpenNameExt=\r\n");
    expectCases({{L"photo.jpg", false, false}, {L"report.docx", false, false}});
    settings("Other=1\r\n");
    expectCases({{L"photo.jpg", true, true}, {L"report.docx", false, true}});
}

// Without a signed-in user the defaults hold.
TEST_F(ExtensionListsTest, WithoutAUserTheDefaultsHold) {
    settings("ThumbNameExt=heic\r\n");
    ASSERT_EQ(0, Vessa::writeRegistryValue(Vessa::kSettingKey, L"UserID", L"0"));
    expectCases({{L"photo.jpg", true, true}, {L"photo.heic", false, false}});
}

}  // namespace
