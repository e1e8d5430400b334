// The server's shell as the main program drives it: who may call, what "Port" names, and
// stopService in every state of the worker, each within two seconds and leaving no listener.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>

#include "platform/kobj/KernelObjects.h"
#include "platform/registry/Registry.h"
#include "relayhub/tests/RelayhubTestSupport.h"
#include "tools/testkit/ChildProcess.h"

namespace relayhubtest {
namespace {

// Whether anything accepts connections on the loopback port.
bool listening(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    close(fd);
    return connected;
}

// "stopped <result> <ms>": the result and the time.
void expectQuickStop(const std::string& answer, const char* what) {
    int result = -99;
    long ms = -1;
    ASSERT_EQ(2, std::sscanf(answer.c_str(), "stopped %d %ld", &result, &ms)) << what << ": " << answer;
    EXPECT_EQ(0, result) << what;
    EXPECT_LT(ms, 2000) << what;
}

class ThriftServiceInstanceTest : public RelayhubTest {};

// A REG_SZ value under the client's HKCU Setting key; "(none)" when it is missing.
std::wstring settingValue(const wchar_t* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Halvern\\ZivraApp\\Zivra\\Setting", 0, KEY_QUERY_VALUE,
                      &key) != 0) {
        return L"(none)";
    }
    wchar_t buffer[260] = {};
    DWORD type = 0;
    DWORD size = sizeof(buffer) - sizeof(wchar_t);
    const LONG result = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    return result == 0 && type == REG_SZ ? std::wstring(buffer) : L"(none)";
}

bool clientIsRunning() {
    HANDLE event = OpenEventW(EVENT_ALL_ACCESS, FALSE, L"A1CCCA3C-64DA-4BF7-8153-ADAEF7E163D7");
    if (event == nullptr) return false;
    CloseHandle(event);
    return true;
}

TEST_F(ThriftServiceInstanceTest, ServesOnlyProcessesOfItsOwnUser) {
    ASSERT_TRUE(startHost());
    const int port = publishedPort();
    ASSERT_GE(port, 9999);
    ASSERT_LE(port, 65535);
    if (geteuid() != 0) GTEST_SKIP() << "only root can start a client under another uid here";
    struct Case {
        const char* what;
        uid_t uid;
        std::string expected;
    } cases[] = {
        {"a client of the same uid", geteuid(), "answered 1001"},
        {"a client of another uid", 65534, "refused"},
    };
    for (const Case& c : cases) {
        const std::string out = sub("client-" + std::to_string(c.uid) + ".txt");
        testkit::ChildProcess client(RELAYHUB_TEST_CLIENT,
                                     {std::to_string(c.uid), std::to_string(port), out});
        ASSERT_EQ(0, client.wait(30000)) << c.what;
        const std::string line = testkit::readFile(out);
        EXPECT_EQ(0u, line.rfind(c.expected, 0)) << c.what << ": " << line;
    }
    // The refused connection did not disturb the server.
    EXPECT_TRUE(callPlugin([](auto& c) { c.getServiceStatus(); }));
}

// What the plug-ins read of a running client: its single-instance event while it runs, and the
// install folder, user id and personal-space switch it writes after the sign-in.
TEST_F(ThriftServiceInstanceTest, ASignedInClientLeavesWhatThePlugInsRead) {
    ASSERT_FALSE(clientIsRunning());
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Halvern\\ZivraApp\\Zivra\\Setting", 0, KEY_SET_VALUE,
                            &key),
              0);
    RegDeleteValueW(key, L"AppPath");  // the one the fixture wrote: the client writes its own
    RegCloseKey(key);
    ASSERT_TRUE(startHost());
    EXPECT_TRUE(clientIsRunning());
    const std::string config = sub("local/Zivra/UserData/1001/1001/Config.ini");
    const struct {
        const char* command;  // null: as the sign-in left it
        const wchar_t* personal;
        const char* inConfig;
    } cases[] = {{nullptr, L"1", "PersonalOnOff=1"},  // the seeded accounts keep their personal space
                 {"personal 1", L"1", "PersonalOnOff=1"},
                 {"personal 0", L"0", "PersonalOnOff=0"}};
    for (const auto& c : cases) {
        const char* what = c.command != nullptr ? c.command : "after the sign-in";
        if (c.command != nullptr) {
            EXPECT_EQ(hostCommand(c.command), c.command);
        }
        EXPECT_EQ(settingValue(L"AppPath"), L"C:\\install\\") << what;
        EXPECT_EQ(settingValue(L"UserID"), std::to_wstring(kAlice)) << what;
        EXPECT_EQ(settingValue(L"PersonalOnOff"), c.personal) << what;
        EXPECT_NE(testkit::readFile(config).find(c.inConfig), std::string::npos) << what;
    }
    endHost();
    EXPECT_FALSE(clientIsRunning()) << "the event ends with the client";
}

// Each connection holds one of the two pool threads until it closes: a third waits in the queue.
TEST_F(ThriftServiceInstanceTest, AThirdConnectionIsServedWhenOneOfTwoCloses) {
    ASSERT_TRUE(startHost());
    auto first = std::make_unique<PluginConnection>();
    PluginConnection second;
    ASSERT_TRUE(first->open() && second.open());
    EXPECT_EQ(kAlice, first->client().getCurrentUserId());
    EXPECT_EQ(kAlice, second.client().getCurrentUserId());
    auto third = std::async(std::launch::async, [] {
        int64_t id = 0;
        callPlugin([&](auto& c) { id = c.getCurrentUserId(); });
        return id;
    });
    EXPECT_EQ(std::future_status::timeout, third.wait_for(std::chrono::milliseconds(300)))
        << "both pool threads are taken";
    first.reset();
    ASSERT_EQ(std::future_status::ready, third.wait_for(std::chrono::seconds(20)));
    EXPECT_EQ(kAlice, third.get());
}

TEST_F(ThriftServiceInstanceTest, StopWhileServingTwoConnectedClients) {
    ASSERT_TRUE(startHost());
    const int port = publishedPort();
    // Two plug-ins hold connections open on both pool threads, idle between calls.
    PluginConnection first, second;
    ASSERT_TRUE(first.open() && second.open());
    EXPECT_EQ(kAlice, first.client().getCurrentUserId());
    EXPECT_EQ(kAlice, second.client().getCurrentUserId());
    expectQuickStop(hostCommand("stop"), "serving");
    EXPECT_FALSE(listening(port)) << "no listener is left";
    EXPECT_EQ(port, publishedPort()) << "\"Port\" stays after a stop";
}

TEST_F(ThriftServiceInstanceTest, StopWhileTheRegistryRefusesWrites) {
    {
        // The whole hive refuses writes; nobody signs in, since sign-in writes to it too.
        testkit::ScopedEnv refuse("ZIVRA_REGISTRY_DENY_WRITE", "HKCU");
        ASSERT_TRUE(startHost("not-signed-in", "alice", false));
    }
    const std::string log = sub("local/Zivra/ZivraRelayhub.log");
    ASSERT_TRUE(waitFor([&] {
        return testkit::readFile(log).find("to regist failed.") != std::string::npos;
    })) << "the worker is between attempts";
    EXPECT_EQ(0, publishedPort()) << "a port nobody serves is never published";
    expectQuickStop(hostCommand("stop"), "between attempts");
    EXPECT_EQ(std::string::npos, testkit::readFile(log).find("stop thrift server in."))
        << "no server was running to be stopped";
}

// Five failed attempts end the worker; the stop then only waits for the ended thread.
TEST_F(ThriftServiceInstanceTest, StopAfterFiveFailedAttempts) {
    {
        testkit::ScopedEnv refuse("ZIVRA_REGISTRY_DENY_WRITE", "HKCU");
        ASSERT_TRUE(startHost("not-signed-in", "alice", false));
    }
    const std::string log = sub("local/Zivra/ZivraRelayhub.log");
    // Each failed attempt logs one line of the worker: the registry's refusal, or the exception
    // of a drawn port that another program holds.
    auto failures = [&] {
        const std::string text = testkit::readFile(log);
        const std::string worker = "[ThriftServiceInstance::thriftServiceWorker,";
        int count = 0;
        for (size_t at = text.find(worker); at != std::string::npos; at = text.find(worker, at + 1)) ++count;
        return count;
    };
    ASSERT_TRUE(waitFor([&] { return failures() == 5; }, 30000)) << "five attempts, about a second apart";
    expectQuickStop(hostCommand("stop"), "after the last attempt");
    EXPECT_EQ(5, failures()) << "no sixth attempt";
    EXPECT_EQ(std::string::npos, testkit::readFile(log).find("stop thrift server in."));
}

}  // namespace
}  // namespace relayhubtest
