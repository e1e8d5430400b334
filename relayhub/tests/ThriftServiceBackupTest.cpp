// The menu extension's full-backup verb against the host's running backup: needAddFullBackup
// tests every folder on the way (the server's excluded paths, the excluded attributes), and
// addFullBackup adds the folder to the one backup task, which then uploads it.
#include <arpa/inet.h>
#include <json/json.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs/FileSystem.h"
#include "relayhub/tests/RelayhubCloudSupport.h"
#include "relayhub/tests/RelayhubTestSupport.h"
#include "tools/testkit/FreePort.h"
#include "tools/testkit/QuietJournal.h"

namespace relayhubtest {
namespace {

using VessaThriftService::ThriftServiceClient;

class ThriftServiceBackupTest : public RelayhubTest {
protected:
    void SetUp() override {
        RelayhubTest::SetUp();
        journal_.reset(new testkit::QuietJournalServer(journalPort_));
        for (const char* folder : {"Work/Reports", "Work/Secret/Inner", "Work/Private/x"})
            std::filesystem::create_directories(sub(std::string("ddrive/") + folder));
        for (int i = 0; i < 3; ++i) {
            const std::string name = "report-" + std::to_string(i) + ".txt";
            reports_.push_back({name, patternContent(500 + i, 4000 + i * 100)});
            ASSERT_TRUE(testkit::writeFile(sub("ddrive/Work/Reports/" + name), reports_.back().second));
        }
        ASSERT_TRUE(SetFileAttributesW(L"D:\\Work\\Secret", FILE_ATTRIBUTE_HIDDEN));
        // The server excludes one folder by path, for every request of the session.
        ASSERT_TRUE(excludeFromBackup(cloud(), "D:\\Work\\Private"));
    }

    void TearDown() override {
        RelayhubTest::TearDown();
        journal_.reset();
    }

    testkit::ScopedEnv drives_{"ZIVRA_DRIVES", "C=" + root() + ";D=" + sub("ddrive")};
    int journalPort_ = testkit::freeLoopbackPort();
    testkit::ScopedEnv journalPortEnv_{"ZIVRA_USNWATCH_PORT", std::to_string(journalPort_)};
    std::unique_ptr<testkit::QuietJournalServer> journal_;
    std::vector<std::pair<std::string, std::string>> reports_;
};

TEST_F(ThriftServiceBackupTest, NeedAddFullBackupRefusesAnExcludedFolderOnTheWay) {
    ASSERT_TRUE(startHost());
    struct Case {
        const char* path;
        bool expected;
    } cases[] = {
        {"D:", true},  // the drive itself is never tested
        {"", true},
        {"D:\\Work", true},
        {"D:\\Work\\Reports", true},
        {"D:\\Work\\Secret", false},         // hidden
        {"D:\\Work\\Secret\\Inner", false},  // below a hidden folder
        {"D:\\Work\\Private", false},        // excluded by the server
        {"D:\\Work\\Private\\x", false},
        {"D:\\Missing\\x", false},  // its first folder cannot be read
    };
    for (const Case& c : cases) {
        bool answer = !c.expected;
        ASSERT_TRUE(
            callPlugin([&](ThriftServiceClient& client) { answer = client.needAddFullBackup(c.path); }));
        EXPECT_EQ(c.expected, answer) << c.path;
    }
}

TEST_F(ThriftServiceBackupTest, AddFullBackupPutsTheFolderUnderTheRunningBackupWhichUploadsIt) {
    ASSERT_TRUE(startHost());
    ASSERT_EQ("mode 0 0", hostCommand("mode 0"));
    int32_t result = 12345;
    ASSERT_TRUE(callPlugin([&](ThriftServiceClient& c) { result = c.addFullBackup("ab"); }));
    EXPECT_EQ(-1000, result) << "a path this short that is no drive root names nothing to back up";
    ASSERT_TRUE(callPlugin([&](ThriftServiceClient& c) { result = c.addFullBackup("D:\\Work\\Reports"); }));
    ASSERT_EQ(0, result);
    ASSERT_TRUE(callPlugin([&](ThriftServiceClient& c) { result = c.addFullBackup("D:\\Work\\Reports"); }));
    EXPECT_EQ(0, result) << "a folder already selected";

    // The root folder is named after the device, and the reports arrive below it.
    const std::string token = this->token();
    const std::string rootName = "Backup of test-host";
    ASSERT_TRUE(waitFor([&] { return cloudChildren(cloud(), token, kAlice, 0).count(rootName) == 1; }, 60000))
        << "the backup's root folder";
    for (const auto& report : reports_) {
        std::string found;
        ASSERT_TRUE(waitFor(
            [&] {
                const testcloud::HttpResult reply =
                    cloud().request("POST", "/ufm/api/v2/nodes/1001/search",
                                    "{\"name\":\"" + report.first + "\",\"offset\":0,\"limit\":10}", token);
                const Json::Value files = reply.json()["files"];
                if (files.empty()) return false;
                found = cloudContent(cloud(), token, kAlice, files[0]["id"].asInt64());
                return true;
            },
            120000))
            << report.first << " is uploaded";
        EXPECT_TRUE(found == report.second) << report.first << " arrives byte for byte";
    }
}

}  // namespace
}  // namespace relayhubtest
