// The plug-ins' two client objects against the real IPC server in the relayhub test host, signed
// in to the test cloud: every operation of each with the server's answer, the failure values while
// no host runs, while "Port" names a host that has gone and while it names a listener that never
// answers, the same objects reaching a host started again, and two threads on one object beside
// the other object. (A listener of another user is the unit program's: it needs root to start.)
#include <gtest/gtest.h>
#include <thrift/TOutput.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "filemenu/shared/CommonFileDailogThriftClient.h"
#include "filemenu/shared/PluginUtility.h"
#include "filemenu/shared/SyncServiceClientWrapper.h"
#include "filemenu/shared/tests/support/FakeService.h"
#include "platform/clock/Clock.h"
#include "relayhub/tests/RelayhubCloudSupport.h"
#include "relayhub/tests/RelayhubTestSupport.h"
#include "tools/testkit/TempDir.h"

namespace {

using relayhubtest::kAlice;
using relayhubtest::kBob;
using relayhubtest::kTeamspace;
using VessaThriftService::File_Node;
using VessaThriftService::TeamSpace_Node;
using VessaThriftService::TeamSpaceMember_Node;

SyncServiceClientWrapper& sync() { return *SyncServiceClientWrapper::getInstance(); }
CommonFileDailogThriftClient& dialog() { return *CommonFileDailogThriftClient::getInstance(); }

std::string names(const std::vector<File_Node>& nodes) {
    std::string all;
    for (const File_Node& node : nodes) all += (all.empty() ? "" : " ") + node.name;
    return all;
}

struct Row {
    const char* what;
    std::function<std::string()> call;
    std::string expected;
};

void runRows(const std::vector<Row>& rows) {
    for (const Row& row : rows) EXPECT_EQ(row.call(), row.expected) << row.what;
}

class PluginClientsAcceptanceTest : public relayhubtest::RelayhubTest {
protected:
    void SetUp() override {
        RelayhubTest::SetUp();
        // The refused connections of the failure cases are expected: the library need not say so.
        apache::thrift::GlobalOutput.setOutputFunction([](const char*) {});
        std::filesystem::create_directories(sub("data"));
        ASSERT_TRUE(testkit::writeFile(sub("data/report.txt"), relayhubtest::patternContent(7, 2000)));
    }
    // Every answer a client object gives while nothing serves it.
    static void expectFailureValues() {
        EXPECT_EQ(sync().getServiceStatus(), -1);
        EXPECT_EQ(sync().getCurrentUserId(), -1);
        EXPECT_FALSE(sync().isAdministratorUser());
        EXPECT_FALSE(sync().needAddFullBackup("C:\\data"));
        EXPECT_EQ(sync().addFullBackup("C:\\data"), -1);
        EXPECT_EQ(sync().sendMessage(9999, "x", "", "", "", ""), -1);
        EXPECT_EQ(sync().upload(L"C:\\data\\report.txt", 0, kAlice, 1), -1);
        EXPECT_EQ(dialog().getServiceStatus(), -1);
        EXPECT_EQ(dialog().getCurrentUserId(), -1);
        std::vector<File_Node> kept(1);
        kept[0].name = "kept";
        EXPECT_EQ(dialog().listRemoteDir(kept, 0, kAlice, 1), -1);
        EXPECT_EQ(names(kept), "kept") << "a failed call leaves the list as it was";
        std::vector<TeamSpace_Node> spaces;
        EXPECT_EQ(dialog().listTeamspace(spaces), -1);
        std::vector<TeamSpaceMember_Node> members;
        EXPECT_EQ(dialog().listTeamspaceMembers(members, kTeamspace), -1);
        EXPECT_EQ(dialog().getFilePermissions(kAlice, 1, 0), 0);
        EXPECT_EQ(dialog().getNewName(kAlice, 1, 0, L"Docs"), L"");
        const File_Node none = dialog().createFolder(kAlice, 1, 0, L"Docs");
        EXPECT_EQ(none.id, -1);
        EXPECT_EQ(none.name, "");
        EXPECT_EQ(dialog().renameFolder(kAlice, 1, 5, L"X"), -1);
    }
};

// Every operation of both objects, each on a connection of its own, answered by the server.
TEST_F(PluginClientsAcceptanceTest, EveryOperationAsTheServerAnswersIt) {
    ASSERT_TRUE(startHost());
    relayhubtest::NotificationWindow window;
    int32_t added = -1;
    ASSERT_TRUE(relayhubtest::callPlugin([&](auto& c) { added = c.addNotify(window.handle()); }));
    ASSERT_EQ(added, 0);

    const File_Node docs = dialog().createFolder(kAlice, 1, 0, L"Docs");
    ASSERT_GT(docs.id, 0);
    const File_Node sub = dialog().createFolder(kAlice, 1, docs.id, L"Über");
    ASSERT_GT(sub.id, 0);
    const std::vector<Row> rows = {
        {"getServiceStatus before the first work mode",
         [] { return std::to_string(sync().getServiceStatus()); }, "4"},
        {"getCurrentUserId", [] { return std::to_string(sync().getCurrentUserId()); },
         std::to_string(kAlice)},
        {"isAdministratorUser", [] { return std::to_string(sync().isAdministratorUser()); },
         std::to_string(geteuid() == 0)},
        {"needAddFullBackup of a drive", [] { return std::to_string(sync().needAddFullBackup("D:")); }, "1"},
        {"addFullBackup of a path naming nothing", [] { return std::to_string(sync().addFullBackup("ab")); },
         "-1000"},
        {"sendMessage",
         [] { return std::to_string(sync().sendMessage(1001, u8"C:\\Daten\\Ä", "", "", "", "x")); }, "0"},
        {"upload of no path asks nothing", [] { return std::to_string(sync().upload(L"", 0, kAlice, 1)); },
         "-1000"},
        {"upload for an owner without a context",
         [] { return std::to_string(sync().upload(L"C:\\data\\report.txt", 0, kBob, 1)); }, "-1000"},
        {"upload of a file",
         [&] { return std::to_string(sync().upload(L"C:\\data\\report.txt", docs.id, kAlice, 1)); }, "0"},
        {"the dialog's getServiceStatus", [] { return std::to_string(dialog().getServiceStatus()); }, "4"},
        {"the dialog's getCurrentUserId", [] { return std::to_string(dialog().getCurrentUserId()); },
         std::to_string(kAlice)},
        {"createFolder answers the folder, its name in UTF-8", [&] { return sub.name; }, u8"Über"},
        {"createFolder with an empty name",
         [] { return std::to_string(dialog().createFolder(kAlice, 1, 0, L"").id); }, "-1"},
        {"listRemoteDir of the root",
         [] {
             std::vector<File_Node> nodes;
             const int result = dialog().listRemoteDir(nodes, 0, kAlice, 1);
             return std::to_string(result) + " " + names(nodes);
         },
         "0 Docs"},
        {"listRemoteDir of an unknown folder: the list emptied",
         [] {
             std::vector<File_Node> nodes(2);
             const int result = dialog().listRemoteDir(nodes, 987654, kAlice, 1);
             return std::to_string(result) + " " + std::to_string(nodes.size());
         },
         "0 0"},
        {"listTeamspace",
         [] {
             std::vector<TeamSpace_Node> spaces;
             const int result = dialog().listTeamspace(spaces);
             return std::to_string(result) + " " + (spaces.size() == 1 ? std::to_string(spaces[0].id) : "?");
         },
         "0 " + std::to_string(kTeamspace)},
        {"listTeamspaceMembers",
         [] {
             std::vector<TeamSpaceMember_Node> members;
             dialog().listTeamspaceMembers(members, kTeamspace);
             std::string roles;
             for (const auto& m : members)
                 if (m.id == kBob) roles = m.role;
             return roles;
         },
         "auther"},
        {"getFilePermissions of the owner's folder",
         [&] { return std::to_string(dialog().getFilePermissions(kAlice, 1, docs.id) != 0); }, "1"},
        {"getFilePermissions of an unknown folder",
         [] { return std::to_string(dialog().getFilePermissions(kAlice, 1, 987654)); }, "0"},
        {"getNewName of a free name",
         [] { return plugin::unicodeToUtf8(dialog().getNewName(kAlice, 1, 0, L"Fresh")); }, "Fresh"},
        {"getNewName of a taken name",
         [] {
             const std::wstring name = dialog().getNewName(kAlice, 1, 0, L"Docs");
             return std::to_string(name != L"Docs" && name.rfind(L"Docs", 0) == 0);
         },
         "1"},
        {"renameFolder", [&] { return std::to_string(dialog().renameFolder(kAlice, 1, sub.id, L"Ünter")); },
         "0"},
        {"renameFolder with an empty name",
         [&] { return std::to_string(dialog().renameFolder(kAlice, 1, sub.id, L"")); }, "-1000"},
    };
    runRows(rows);
    EXPECT_TRUE(waitFor([&] { return window.has(u8"1001|C:\\Daten\\Ä||||x|||"); })) << "sendMessage arrived";
    EXPECT_TRUE(waitFor([&] { return window.has("2071|1|||||||"); })) << "the queued upload was announced";
    std::vector<File_Node> children;
    ASSERT_EQ(dialog().listRemoteDir(children, docs.id, kAlice, 1), 0);
    EXPECT_EQ(names(children), u8"Ünter");

    // The client runs: its event is there and, once it is online, its status says so.
    EXPECT_FALSE(plugin::isMainProgramRunning()) << "not online yet";
    ASSERT_EQ("mode 0 0", hostCommand("mode 0"));
    EXPECT_TRUE(plugin::isMainProgramRunning());
    EXPECT_EQ(plugin::getUserId(), kAlice) << "the UserID the client leaves";
}

// No host: every failure value at once. A host that has gone, its "Port" still there: the same,
// within the connect time-out. A listener that never answers: the same, each call within the
// receive time-out. A host started again (its own new "Port"): the same objects reach it.
TEST_F(PluginClientsAcceptanceTest, NoHostAGoneHostAndANewOne) {
    {
        SCOPED_TRACE("no host, no port");
        expectFailureValues();
    }
    ASSERT_TRUE(startHost());
    const int first = relayhubtest::publishedPort();
    EXPECT_EQ(sync().getCurrentUserId(), kAlice);
    endHost();
    ASSERT_EQ(relayhubtest::publishedPort(), first) << "the port stays behind";
    {
        SCOPED_TRACE("the host gone");
        const auto start = std::chrono::steady_clock::now();
        expectFailureValues();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    }
    {
        SCOPED_TRACE("a listener that takes the calls and never answers");
        plugintest::RawListener silent(plugintest::RawListener::Silent);
        silent.publish();
        // Each call gives up after the receive time-out of the platform clock, here 40 times as fast.
        zplat::setClockSpeed(40.0);
        const auto start = std::chrono::steady_clock::now();
        expectFailureValues();
        zplat::setClockSpeed(1.0);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
        EXPECT_GT(silent.accepted(), 0);
    }
    ASSERT_TRUE(startHost());
    EXPECT_NE(relayhubtest::publishedPort(), 0);
    EXPECT_EQ(sync().getCurrentUserId(), kAlice);
    EXPECT_EQ(dialog().getCurrentUserId(), kAlice);
}

// Two threads on the sync object (their calls take turns) beside a thread on the dialog object:
// every answer right.
TEST_F(PluginClientsAcceptanceTest, ThreadsOnBothObjects) {
    ASSERT_TRUE(startHost());
    ASSERT_GT(dialog().createFolder(kAlice, 1, 0, L"Shared").id, 0);
    constexpr int kCalls = 40;
    std::atomic<int> wrong{0};
    auto onSync = [&] {
        for (int i = 0; i < kCalls; ++i)
            if (sync().getCurrentUserId() != kAlice) ++wrong;
    };
    auto onDialog = [&] {
        for (int i = 0; i < kCalls; ++i) {
            std::vector<File_Node> nodes;
            if (dialog().listRemoteDir(nodes, 0, kAlice, 1) != 0 || names(nodes) != "Shared") ++wrong;
        }
    };
    std::thread a(onSync), b(onSync), c(onDialog);
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
