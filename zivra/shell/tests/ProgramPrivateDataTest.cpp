// What a signed-in run of the built program with an upload leaves in the user's data and in the
// user's registry store: every folder is the owner's alone (0700) and every file too (0600):
// databases with their journals, logs, settings, the stored password's key. The transfer tables
// hold an upload's address whose key alone lists and writes its parts, the settings a sealed
// password; another account of the machine must read none of it.
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/foundation/Utility.h"
#include "relayhub/tests/RelayhubCloudSupport.h"
#include "relayhub/tests/RelayhubTestSupport.h"
#include "tools/testkit/session/SessionTestSupport.h"
#include "zivra/shell/tests/ProgramFixture.h"
#include "zivra/ui_kit/UserConfig.h"

namespace shelltest {
namespace {

struct Entry {
    std::string path;
    bool folder;
    unsigned mode;
};

std::vector<Entry> walk(const std::string& top) {
    std::vector<Entry> entries;
    struct stat st;
    if (lstat(top.c_str(), &st) == 0) entries.push_back({top, S_ISDIR(st.st_mode), st.st_mode & 07777u});
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(top, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (lstat(it->path().c_str(), &st) != 0) continue;
        entries.push_back({it->path().string(), S_ISDIR(st.st_mode), st.st_mode & 07777u});
    }
    return entries;
}

class ProgramPrivateDataTest : public ProgramFixture {
protected:
    // What the fixture laid out in the user's data (alice's folder and remembered sign-in) as a
    // previous private run leaves it, so that whatever is wider at the end was made so by the
    // program. The application's folder stays as an earlier build left it, open to others, and
    // the logging properties are the program's to copy, as on a first start. The registry store
    // is left as the platform made it.
    void narrowWhatTheTestMade() {
        for (const Entry& e : walk(sub("local"))) chmod(e.path.c_str(), e.folder ? 0700 : 0600);
        chmod(sub("local/Zivra").c_str(), 0755);
        std::remove(sub("local/Zivra/log4cpp.conf").c_str());
    }
};

TEST_F(ProgramPrivateDataTest, ASignedInRunWithAnUploadLeavesOnlyPrivateFilesAndFolders) {
    narrowWhatTheTestMade();
    std::filesystem::create_directories(sub("docs"));
    ASSERT_TRUE(testkit::writeFile(sub("docs/report.bin"), relayhubtest::patternContent(7, 3u << 20)));

    auto instance = start({});
    ASSERT_NE(nullptr, waitForMainWindow()) << "the program signed in and opened its main window";
    // The add-in server publishes its port once it listens; the upload comes as the menu
    // extension sends it.
    ASSERT_TRUE(testkit::pollUntil([] { return relayhubtest::publishedPort() != 0; }, 60000));
    int32_t queued = -1;
    std::string failure;
    ASSERT_TRUE(relayhubtest::callPlugin(
        [&](VessaThriftService::ThriftServiceClient& c) {
            queued = c.upload("C:\\docs\\report.bin", 0, sessiontest::kAlice, 1, "audit");
        },
        &failure))
        << failure;
    ASSERT_EQ(0, queued);
    std::vector<relayhubtest::GroupFollow> groups{{"audit"}};
    ASSERT_TRUE(relayhubtest::followUntilDone(groups, 180000));
    EXPECT_EQ(0, groups[0].lastErrorCode);
    EXPECT_EQ(0, run({"stop"}).exitCode);
    EXPECT_EQ(0, instance->wait(60000));

    bool sawTables = false, sawLog = false;
    for (const char* top : {"local", "registry"}) {
        for (const Entry& e : walk(sub(top))) {
            const std::string shown = e.path.substr(sub("").size());
            std::printf("%04o %s %s\n", e.mode, e.folder ? "folder" : "file  ", shown.c_str());
            if (shown.find("TransTaskTables") != std::string::npos) sawTables = true;
            if (shown.size() > 4 && shown.compare(shown.size() - 4, 4, ".log") == 0) sawLog = true;
            // The machine's hive shares the test's registry folder; it is readable by all, as on
            // Windows, and holds nothing of the user's.
            if (shown.find("/HKLM.db") != std::string::npos) continue;
            EXPECT_EQ(e.mode, e.folder ? 0700u : 0600u) << shown;
        }
    }
    EXPECT_TRUE(sawTables) << "the upload went through the transfer tables of the user's data";
    EXPECT_TRUE(sawLog);
}

// A password remembered by an earlier version, in the form whose key every copy of the program
// holds: the program still signs in with it, and the first signed-in run stores it sealed for the
// user in the same value, so that the older form is gone from the file.
TEST_F(ProgramPrivateDataTest, AnOldFormPasswordSignsInOnceAndIsStoredSealed) {
    const std::wstring old = encryptString(L"alice-pass");
    Vessa::setUserInfoConfig(L"PassWord", old);
    ASSERT_FALSE(isProtectedPassword(storedPassword()));
    auto instance = start({});
    ASSERT_NE(nullptr, waitForMainWindow()) << "signed in with the older form";
    EXPECT_EQ(0, run({"stop"}).exitCode);
    EXPECT_EQ(0, instance->wait(60000));
    const std::wstring stored = storedPassword();
    EXPECT_TRUE(isProtectedPassword(stored)) << wstringToUtf8(stored);
    EXPECT_EQ(L"alice-pass", unprotectPassword(stored));
    const std::string id = std::to_string(sessiontest::kAlice);
    const std::string text = testkit::readFile(sub("local/Zivra/UserData/" + id + "/" + id + "/Config.ini"));
    EXPECT_EQ(std::string::npos, text.find(wstringToUtf8(old))) << text;
}

}  // namespace
}  // namespace shelltest
