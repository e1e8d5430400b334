// Opening cloud files: every opening gets a private folder of its own in the temporary folder,
// names from the server never make anything, old cache folders go without touching what links
// point at; online addresses reach the browser only on the server's host, over https and without
// a credential.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <set>
#include <string>

#include "common/foundation/ResultCodes.h"
#include "platform/fs/DriveMap.h"
#include "platform/text/Text.h"
#include "tools/testkit/TempDir.h"
#include "tools/testkit/TempDrives.h"
#include "zivra/pages/opening/CloudFileOpening.h"
#include "zivra/pages/transfers/TransTaskLocalFiles.h"

namespace fs = std::filesystem;

namespace {

class CloudFileOpeningTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(tempLinux()); }

    std::string tempLinux() const { return drives_.path('C', "Users/a/AppData/Local/Temp"); }

    std::set<std::string> tempEntries() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(tempLinux()))
            names.insert(entry.path().filename().string());
        return names;
    }

    // Every entry below the drive folders, to show that nothing was made anywhere.
    std::set<std::string> everything() const {
        std::set<std::string> paths;
        for (const auto& entry : fs::recursive_directory_iterator(drives_.base()))
            paths.insert(entry.path().string());
        return paths;
    }

    testkit::TempDrives drives_{"C"};
    testkit::ScopedEnv temp_{"ZIVRA_TEMP", "C:\\Users\\a\\AppData\\Local\\Temp"};
};

TEST_F(CloudFileOpeningTest, EachOpeningGetsANewPrivateFolderDirectlyInTheTemporaryFolder) {
    const int64_t before = static_cast<int64_t>(std::time(nullptr));
    std::wstring first;
    std::wstring second;
    ASSERT_EQ(0, Vessa::makeOpenCacheFolder(first));
    ASSERT_EQ(0, Vessa::makeOpenCacheFolder(second));
    const int64_t after = static_cast<int64_t>(std::time(nullptr));

    // Two openings within one second still get two folders.
    EXPECT_NE(first, second);
    for (const std::wstring& folder : {first, second}) {
        SCOPED_TRACE(zplat::wideToUtf8(folder));
        const std::wstring parent = L"C:\\Users\\a\\AppData\\Local\\Temp\\";
        ASSERT_EQ(0u, folder.find(parent));
        const std::wstring name = folder.substr(parent.size());
        EXPECT_EQ(std::wstring::npos, name.find(L'\\'));
        ASSERT_EQ(0u, name.find(L"zivraCache_"));
        const int64_t seconds = std::stoll(zplat::wideToUtf8(name.substr(11)));
        EXPECT_GE(seconds, before);
        EXPECT_LE(seconds, after);
        // The part after the seconds is what keeps two folders of one second apart.
        EXPECT_GT(name.size(), 11 + std::to_string(seconds).size() + 1);

        struct stat facts {};
        const std::string linux = zplat::windowsToLinuxPath(folder);
        ASSERT_EQ(0, lstat(linux.c_str(), &facts));
        EXPECT_TRUE(S_ISDIR(facts.st_mode));
        EXPECT_EQ(0700u, facts.st_mode & 0777u);
        EXPECT_EQ(geteuid(), facts.st_uid);
        EXPECT_EQ(tempLinux(), fs::path(linux).parent_path().string());
        // The transfer list treats a file directly in it as an opened copy.
        EXPECT_TRUE(Vessa::isZivraCacheFolder(folder));
    }
}

TEST_F(CloudFileOpeningTest, ATemporaryFolderThatIsMissingGivesAnErrorAndNoFolder) {
    testkit::ScopedEnv missing{"ZIVRA_TEMP", "C:\\no\\such\\folder"};
    std::wstring folder = L"left over";
    EXPECT_EQ(3, Vessa::makeOpenCacheFolder(folder));
    EXPECT_TRUE(folder.empty());
}

// Old cache folders go; young ones, other entries, links and whatever links point at stay.
TEST_F(CloudFileOpeningTest, OnlyOldCacheFoldersOfTheUserAreCleared) {
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    const std::string temp = tempLinux();
    const std::string old = temp + "/zivraCache_" + std::to_string(now - 2 * 24 * 3600);
    const std::string oldUnique = temp + "/zivraCache_" + std::to_string(now - 3 * 24 * 3600) + "_Ab12Cd";
    const std::string young = temp + "/zivraCache_" + std::to_string(now - 60) + "_Zz99yy";
    const std::string outside = drives_.path('C', "keep");
    fs::create_directories(old);
    fs::create_directories(oldUnique);
    fs::create_directories(young);
    fs::create_directories(outside);
    ASSERT_TRUE(testkit::writeFile(outside + "/precious.txt", "mine"));
    ASSERT_TRUE(testkit::writeFile(old + "/report.docx", "x"));
    ASSERT_EQ(0, chmod((old + "/report.docx").c_str(), 0444));
    // An old folder holding a link to the user's folder: the link goes, the folder it names stays.
    fs::create_directory_symlink(outside, oldUnique + "/link");
    // Entries named like cache folders that are no folders of the user's.
    fs::create_directory_symlink(outside, temp + "/zivraCache_1");
    ASSERT_TRUE(testkit::writeFile(temp + "/zivraCache_2", "a file"));
    fs::create_directories(temp + "/other_1");

    EXPECT_EQ(2, Vessa::clearOldOpenCacheFolders());

    EXPECT_FALSE(fs::exists(old));
    EXPECT_FALSE(fs::exists(oldUnique));
    EXPECT_TRUE(fs::is_directory(young));
    EXPECT_TRUE(fs::is_symlink(temp + "/zivraCache_1"));
    EXPECT_TRUE(fs::is_regular_file(temp + "/zivraCache_2"));
    EXPECT_TRUE(fs::is_directory(temp + "/other_1"));
    EXPECT_EQ("mine", testkit::readFile(outside + "/precious.txt"));

    // Making a new folder clears the old ones as well.
    const std::string another = temp + "/zivraCache_" + std::to_string(now - 5 * 24 * 3600);
    fs::create_directories(another);
    std::wstring folder;
    ASSERT_EQ(0, Vessa::makeOpenCacheFolder(folder));
    EXPECT_FALSE(fs::exists(another));
    EXPECT_TRUE(fs::is_directory(young));
}

// A name the server gives is outside input: one that is no single local name makes nothing.
TEST_F(CloudFileOpeningTest, ANameThatIsNoLocalNameOpensNothingAndMakesNothing) {
    struct Case {
        const wchar_t* name;
        int type;
    };
    const Case cases[] = {
        {L"..\\..\\evil", 1}, {L"../../evil", 1}, {L"..", 1},  {L"", 1},
        {L"C:evil", 1},       {L"a\\b.txt", 1},   {L"NUL", 1}, {L"report.docx", 0},
    };
    const std::set<std::string> before = everything();
    for (const Case& c : cases) {
        SCOPED_TRACE(zplat::wideToUtf8(c.name));
        Vessa::UIFileNode item;
        item.fileInfo.id = 7;
        item.fileInfo.name = c.name;
        item.fileInfo.type = c.type;
        EXPECT_EQ(resultcode::kInvalidName, Vessa::openCloudFile(item));
    }
    EXPECT_EQ(before, everything());
}

// Without the transfer list nothing can be queued: the folder made for the opening goes again.
TEST_F(CloudFileOpeningTest, AnOpeningTheTransferListCannotTakeLeavesNoFolder) {
    Vessa::UIFileNode item;
    item.fileInfo.id = 7;
    item.fileInfo.name = L"report.docx";
    item.fileInfo.type = 1;
    const std::set<std::string> before = tempEntries();
    EXPECT_EQ(-1000, Vessa::openCloudFile(item));
    EXPECT_EQ(before, tempEntries());
}

TEST(OnlineAddressTest, OnlyHttpsAddressesOnTheServersHostWithoutACredentialAreAllowed) {
    const std::wstring server = L"https://cloud.example.test:8443/api/v2";
    const std::vector<std::string> secrets = {"rEfResh-T0ken.9", "acc3ss-token"};
    struct Case {
        const wchar_t* address;
        bool allowed;
    };
    const Case cases[] = {
        {L"https://cloud.example.test:8443/office/view/1/2", true},
        {L"HTTPS://Cloud.Example.Test/office/edit/1/2?lang=en#top", true},
        {L"https://cloud.example.test", true},
        {L"https://[::1]/x", false},
        {L"http://cloud.example.test:8443/office/view/1/2", false},
        {L"https://other.example.test/office/view/1/2", false},
        {L"https://cloud.example.test.evil.test/x", false},
        {L"https://evil.test/?cloud.example.test", false},
        {L"file:///etc/passwd", false},
        {L"file://cloud.example.test/x", false},
        {L"javascript:alert(1)", false},
        {L"//cloud.example.test/x", false},
        {L"", false},
        {L"https://user:pw@cloud.example.test/x", false},
        {L"https://cloud.example.test@evil.test/x", false},
        {L"https://evil.test@cloud.example.test/x", false},
        {L"https://cloud.example.test\\@evil.test/x", false},
        {L"https://cloud.example.test/x y", false},
        {L"https://cloud.example.test/x\ny", false},
        {L"https://cloud%2eexample.test/x", false},
        {L"https://cloud.example.test/x?token=rEfResh-T0ken.9", false},
        {L"https://cloud.example.test/rEfResh-T0ken.9/x", false},
        {L"https://cloud.example.test/x?t=rEfResh%2DT0ken%2E9", false},
        {L"https://cloud.example.test/x?t=rEfResh%252DT0ken%252E9", false},
        {L"https://cloud.example.test/x?a=acc3ss-token", false},
        // Part of a token is no token.
        {L"https://cloud.example.test/x?a=rEfResh", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(zplat::wideToUtf8(c.address));
        EXPECT_EQ(c.allowed, Vessa::isAllowedOnlineAddress(c.address, server, secrets));
    }
    // Without a configured host nothing is allowed; empty secrets are no secrets.
    EXPECT_FALSE(Vessa::isAllowedOnlineAddress(L"https://cloud.example.test/x", L"", secrets));
    EXPECT_FALSE(
        Vessa::isAllowedOnlineAddress(L"https://cloud.example.test/x", L"cloud.example.test", secrets));
    EXPECT_TRUE(Vessa::isAllowedOnlineAddress(L"https://cloud.example.test/x", server, {"", ""}));
    EXPECT_TRUE(Vessa::isAllowedOnlineAddress(L"https://[::1]:9/x", L"https://[::1]:8443/api/v2", {}));
    EXPECT_FALSE(Vessa::isAllowedOnlineAddress(nullptr, L"https://cloud.example.test/x"));
}

TEST(OnlineAddressTest, ALoggedAddressStopsBeforeItsQuery) {
    EXPECT_EQ("https://h/office/edit/1/2", Vessa::addressForLog(L"https://h/office/edit/1/2?token=abc&x=1"));
    EXPECT_EQ("https://h/a", Vessa::addressForLog(L"https://h/a#frag?x"));
    EXPECT_EQ("https://h/\xc3\xa9", Vessa::addressForLog(L"https://h/\u00e9"));
    EXPECT_EQ("", Vessa::addressForLog(L"?x"));
}

}  // namespace
