// The connection rule of the plug-ins' clients against stand-ins of the client's IPC server in
// this process: every operation of both client objects with a server that answers, with no
// "Port", with a port text that is no port, with a stale port and with listeners that never
// answer or answer wrongly (each its failure value, within the time-outs of the fast clock); the
// text conversions and the upload's group ids; one object's calls served in turn while the other
// object goes on; which exceptions pass to the caller; and a listener of another uid.
#include <gtest/gtest.h>
#include <thrift/transport/TSocket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ThriftService.h"
#include "common/foundation/Utility.h"
#include "filemenu/shared/CommonFileDailogThriftClient.h"
#include "filemenu/shared/ServiceConnection.h"
#include "filemenu/shared/SyncServiceClientWrapper.h"
#include "filemenu/shared/tests/support/FakeService.h"
#include "platform/clock/Clock.h"
#include "tools/testkit/ChildProcess.h"
#include "tools/testkit/Deadline.h"
#include "tools/testkit/FreePort.h"
#include "tools/testkit/TempDir.h"

namespace {

using plugintest::FakeService;
using plugintest::RawListener;
using plugintest::removePublishedPort;
using VessaThriftService::File_Node;
using VessaThriftService::TeamSpace_Node;
using VessaThriftService::TeamSpaceMember_Node;

// Runs the two client singletons against servers and listeners, most of them inside the test
// process, and compares results with expected values. everyOperation builds the shared table: the
// call, its answer when ScriptedService is behind the port, and its value when no proper answer
// comes. Several tests run that table while differing in what they publish as the port, from a
// working server to a stale number. GatedService holds one call open to show the locking, and the
// last tests watch the raw connection. Publishing comes before the calls, since the clients find
// the port through the registry.
constexpr int64_t kLargeUserId = 5000000001LL;  // beyond 32 bits

// Fixed answers, and what the calls brought.
class ScriptedService : public VessaThriftService::ThriftServiceNull {
public:
    int32_t getServiceStatus() override { return 0; }
    int64_t getCurrentUserId() override { return kLargeUserId; }
    bool isAdministratorUser() override { return true; }
    // The comparison with the UTF-8 path makes the answer depend on the encoding: bytes changed on
    // the way would give 0 here and -5 from addFullBackup.
    bool needAddFullBackup(const std::string& path) override { return path == u8"D:\\Bücher"; }
    int32_t addFullBackup(const std::string& path) override { return path == u8"D:\\Bücher" ? 7 : -5; }
    int32_t sendMessage(int32_t type, const std::string& m1, const std::string&, const std::string&,
                        const std::string&, const std::string&) override {
        record("sendMessage " + std::to_string(type) + " " + m1);
        return -1000;  // as a server without a signed-in user answers
    }
    int32_t upload(const std::string& path, int64_t parent, int64_t user, int32_t type,
                   const std::string& group) override {
        record("upload " + path + " " + std::to_string(parent) + " " + std::to_string(user) + " " +
               std::to_string(type));
        // Taken only after record has returned, because record locks the same mutex and a
        // std::mutex cannot be locked twice by one thread.
        std::lock_guard<std::mutex> guard(lock_);
        groups_.push_back(group);
        return 3;
    }
    void listRemoteDir(std::vector<File_Node>& out, int64_t folder, int64_t user, int32_t type) override {
        record("listRemoteDir " + std::to_string(folder) + " " + std::to_string(user) + " " +
               std::to_string(type));
        File_Node a;
        a.id = 11;
        a.name = u8"Überblick";
        a.extraType = 1;
        File_Node b;
        b.id = 12;
        b.name = "notes.txt";
        b.type = 1;
        out = {a, b};
    }
    void listTeamspace(std::vector<TeamSpace_Node>& out) override {
        TeamSpace_Node t;
        t.id = 5001;
        t.name = u8"研发";
        out = {t};
    }
    void listTeamspaceMembers(std::vector<TeamSpaceMember_Node>& out, int64_t space) override {
        TeamSpaceMember_Node m;
        m.id = space + 1;
        m.role = "editor";
        out = {m};
    }
    int32_t getFilePermissions(int64_t user, int32_t type, int64_t folder) override {
        // The rights come back only when all three arguments arrive in their places, so swapped
        // ones show as 0. 0x10F is 256 + 15 = 271, the text the table expects.
        return user == kLargeUserId && type == 2 && folder == 9 ? 0x10F : 0;
    }
    void getNewName(std::string& out, int64_t, int32_t, int64_t, const std::string& name) override {
        out = name + " (1)";
    }
    void createFolder(File_Node& out, int64_t, int32_t, int64_t parent, const std::string& name) override {
        out.id = 42;
        out.parent = parent;
        out.name = name;
    }
    int32_t renameFolder(int64_t, int32_t, int64_t folder, const std::string& name) override {
        return folder == 42 && name == u8"Zwölf" ? 0 : -7;
    }

    std::vector<std::string> calls() {
        std::lock_guard<std::mutex> guard(lock_);
        return calls_;
    }
    std::vector<std::string> groups() {
        std::lock_guard<std::mutex> guard(lock_);
        return groups_;
    }

private:
    void record(const std::string& call) {
        std::lock_guard<std::mutex> guard(lock_);
        calls_.push_back(call);
    }
    std::mutex lock_;
    std::vector<std::string> calls_;
    std::vector<std::string> groups_;
};

std::string text(const std::vector<File_Node>& nodes) {
    std::string all;
    for (const File_Node& n : nodes)
        all += "[" + std::to_string(n.id) + " " + n.name + " " + std::to_string(n.extraType) + "]";
    return all;
}
std::string text(const File_Node& n) { return std::to_string(n.id) + " \"" + n.name + "\""; }

// Every operation of both client objects, its answer as text from the scripted service, and its
// failure value as text.
struct Operation {
    const char* name;
    std::function<std::string()> call;
    std::string answered;
    std::string failure;
};

std::vector<Operation> everyOperation() {
    // Both pointers are captured by value in the lambdas, because these locals are gone when the
    // table's calls run.
    SyncServiceClientWrapper* sync = SyncServiceClientWrapper::getInstance();
    CommonFileDailogThriftClient* chooser = CommonFileDailogThriftClient::getInstance();
    return {
        {"sync getServiceStatus", [=] { return std::to_string(sync->getServiceStatus()); }, "0", "-1"},
        {"sync getCurrentUserId", [=] { return std::to_string(sync->getCurrentUserId()); }, "5000000001",
         "-1"},
        {"sync isAdministratorUser", [=] { return std::to_string(sync->isAdministratorUser()); }, "1", "0"},
        {"sync needAddFullBackup", [=] { return std::to_string(sync->needAddFullBackup(u8"D:\\Bücher")); },
         "1", "0"},
        {"sync addFullBackup", [=] { return std::to_string(sync->addFullBackup(u8"D:\\Bücher")); }, "7",
         "-1"},
        {"sync sendMessage answers 0 whatever the server said",
         [=] { return std::to_string(sync->sendMessage(1001, "", "", "", "", "")); }, "0", "-1"},
        {"sync upload",
         [=] { return std::to_string(sync->upload(L"D:\\Bücher\\a.txt", 9, kLargeUserId, 2)); }, "3", "-1"},
        {"sync upload of an empty path asks nothing",
         [=] { return std::to_string(sync->upload(L"", 9, 1, 1)); }, "-1000", "-1000"},
        {"chooser getServiceStatus", [=] { return std::to_string(chooser->getServiceStatus()); }, "0", "-1"},
        {"chooser getCurrentUserId", [=] { return std::to_string(chooser->getCurrentUserId()); },
         "5000000001", "-1"},
        {"chooser listRemoteDir",
         [=] {
             // The one default node tells the outcomes apart: success replaces it by the server's
             // two, while a failure leaves one default node and gives -1 [0  0].
             std::vector<File_Node> nodes(1);  // a list the call replaces
             const int r = chooser->listRemoteDir(nodes, 7, kLargeUserId, 1);
             return std::to_string(r) + " " + text(nodes);
         },
         u8"0 [11 Überblick 1][12 notes.txt 0]", "-1 [0  0]"},
        {"chooser listTeamspace",
         [=] {
             std::vector<TeamSpace_Node> spaces;
             const int r = chooser->listTeamspace(spaces);
             return std::to_string(r) + " " +
                    (spaces.empty() ? "" : std::to_string(spaces[0].id) + spaces[0].name);
         },
         u8"0 5001研发", "-1 "},
        {"chooser listTeamspaceMembers",
         [=] {
             // The server answers the space's id plus one, so 5002 proves that 5001 arrived; on
             // failure the list stays empty and just -1 and a blank are left.
             std::vector<TeamSpaceMember_Node> members;
             const int r = chooser->listTeamspaceMembers(members, 5001);
             return std::to_string(r) + " " +
                    (members.empty() ? "" : std::to_string(members[0].id) + members[0].role);
         },
         "0 5002editor", "-1 "},
        {"chooser getFilePermissions: no right when unreachable",
         [=] { return std::to_string(chooser->getFilePermissions(kLargeUserId, 2, 9)); }, "271", "0"},
        {"chooser getNewName", [=] { return wstringToUtf8(chooser->getNewName(1, 1, 0, L"Neuer Ördner")); },
         u8"Neuer Ördner (1)", ""},
        {"chooser createFolder", [=] { return text(chooser->createFolder(1, 1, 8, L"Zwölf")); },
         u8"42 \"Zwölf\"", "-1 \"\""},
        {"chooser renameFolder", [=] { return std::to_string(chooser->renameFolder(1, 1, 42, L"Zwölf")); },
         "0", "-1"},
    };
}

class ServiceConnectionTest : public ::testing::Test {
protected:
    // The speed belongs to the whole process, so it is set back on both sides of a test; one that
    // returns early from an ASSERT then cannot leave the next with a fast clock.
    void SetUp() override { zplat::setClockSpeed(1); }
    void TearDown() override { zplat::setClockSpeed(1); }

    // Each operation answers its failure value, quickly.
    void expectEveryFailure(const char* state) {
        for (const Operation& op : everyOperation()) {
            const auto start = std::chrono::steady_clock::now();
            EXPECT_EQ(op.failure, op.call()) << state << ": " << op.name;
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2))
                << state << ": " << op.name;
        }
    }

    // Declared before the environment variable, which takes its path; members are destroyed in
    // reverse order, so the variable's guard goes before the folder does.
    testkit::TempDir registry_;
    testkit::ScopedEnv registryEnv_{"ZIVRA_REGISTRY_DIR", registry_.path()};
};

TEST_F(ServiceConnectionTest, PortTextsThatAreNoPortConnectNowhere) {
    // Digits alone are accepted, with a value from 1 to 65535; leading zeros do no harm, as 00080
    // is 80. Blanks, signs, a hexadecimal prefix, trailing letters and numbers too large for an
    // integer give 0, the mark for no port.
    const struct {
        const wchar_t* text;
        int port;
    } cases[] = {
        {L"9999", 9999}, {L"00080", 80},
        {L"1", 1},       {L"65535", 65535},
        {L"", 0},        {L"0", 0},
        {L"65536", 0},   {L"-1", 0},
        {L" 80", 0},     {L"80 ", 0},
        {L"80abc", 0},   {L"0x50", 0},
        {L"+80", 0},     {L"99999999999999999999", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(c.port, plugin::parsePortText(c.text)) << wstringToUtf8(c.text);
}

TEST_F(ServiceConnectionTest, EveryOperationOfBothObjectsThroughAServerThatAnswers) {
    auto service = std::make_shared<ScriptedService>();
    FakeService server(service);
    ASSERT_NE(server.port(), 0);
    server.publish();
    for (const Operation& op : everyOperation()) EXPECT_EQ(op.answered, op.call()) << op.name;

    // What went over the wire: the wide texts as UTF-8, the arguments in their order.
    const std::vector<std::string> calls = service->calls();
    // The record shows 9 as parent, the large id as user and 2 as type, so neither the order nor
    // the width of the arguments was lost.
    EXPECT_NE(std::find(calls.begin(), calls.end(), u8"upload D:\\Bücher\\a.txt 9 5000000001 2"),
              calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "listRemoteDir 7 5000000001 1"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "sendMessage 1001 "), calls.end());
    // Each upload is a transfer group of its own: a new random id in the 36-character form.
    SyncServiceClientWrapper::getInstance()->upload(L"D:\\b.txt", 9, 1, 1);
    const std::vector<std::string> groups = service->groups();
    // One group comes from the table's upload and one from the call just made; the table's upload
    // of an empty path added none and answered -1000 by itself.
    ASSERT_EQ(groups.size(), 2u) << "the empty path reached the server";
    const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    for (const std::string& group : groups) EXPECT_TRUE(std::regex_match(group, uuid)) << group;
    EXPECT_NE(groups[0], groups[1]);
}

TEST_F(ServiceConnectionTest, WithoutAServerToReachEveryOperationAnswersItsFailureValueAtOnce) {
    // The listener stays open throughout, so a text wrongly taken for its port would connect and
    // be counted.
    RawListener listener(RawListener::Silent);
    removePublishedPort();
    expectEveryFailure("no Port");
    const std::wstring port = std::to_wstring(listener.port());
    // The last four are built from the listener's real port, so a lenient parser that skips
    // blanks, signs or a host name would connect to it. A port of 40000 with four zeros added is
    // 400000000, far beyond 65535.
    for (const std::wstring& notAPort : {std::wstring(L""), std::wstring(L"0"), port + L" ", L"+" + port,
                                         port + L"0000", std::wstring(L"localhost:") + port}) {
        plugintest::publishPortText(notAPort);
        expectEveryFailure("a Port text that is no port");
    }
    EXPECT_EQ(listener.accepted(), 0) << "a text that is no port reached a listener";
    // A port nobody listens on any more, as a client that ended leaves it.
    plugintest::publishPort(testkit::freeLoopbackPort());
    expectEveryFailure("a stale port");
}

TEST_F(ServiceConnectionTest, ListenersThatNeverAnswerOrAnswerWronglyGiveTheFailureValueInTime) {
    // The time-outs run on the platform clock: forty times faster, 8 s last 200 ms.
    ASSERT_TRUE(zplat::setClockSpeed(40));
    // The limit is a platform time, while the measurement below uses steady_clock, so it is first
    // turned into real time.
    const auto receiveLimit = zplat::clockToReal(std::chrono::milliseconds(plugin::kReceiveTimeoutMs));
    const struct {
        const char* what;
        RawListener::Mode mode;
    } listeners[] = {
        {"never answers", RawListener::Silent},
        {"closes each connection at once", RawListener::CloseAtOnce},
        {"answers with bytes that are no message", RawListener::Garbage},
        {"answers with an exception reply", RawListener::ExceptionReply},
        {"answers without a result", RawListener::NoResult},
        {"answers with a text said to be 2 GiB long", RawListener::HugeLength},
    };
    for (const auto& l : listeners) {
        RawListener listener(l.mode);
        listener.publish();
        for (const Operation& op : everyOperation()) {
            const auto start = std::chrono::steady_clock::now();
            EXPECT_EQ(op.failure, op.call()) << l.what << ": " << op.name;
            // About 200 ms plus 3 s to spare for a slow machine; a call that waited the full 8 s
            // on the real clock would still be caught.
            EXPECT_LT(std::chrono::steady_clock::now() - start, receiveLimit + std::chrono::seconds(3))
                << l.what << ": " << op.name;
        }
        // Without a connection the operations would answer their failure values too, so this makes
        // sure that the listener was reached at all.
        EXPECT_GT(listener.accepted(), 0) << l.what;
    }
}

// getServiceStatus waits at a gate the test opens; every call is written down as it comes and goes.
class GatedService : public ScriptedService {
public:
    int32_t getServiceStatus() override {
        // Noted before the gate, so the test can tell that the call has arrived and holds the
        // object. note takes and gives up gateLock_ itself, which is why it stands outside the
        // locked block.
        note("status in");
        {
            std::unique_lock<std::mutex> lock(gateLock_);
            // The wait gives up the lock, so events and note work meanwhile. The 30 seconds bound
            // a test that stops early: the future from std::async waits in its destructor for the
            // call to end.
            gateChanged_.wait_for(lock, std::chrono::seconds(30), [this] { return open_; });
        }
        note("status out");
        return 0;
    }
    int64_t getCurrentUserId() override {
        note("user");
        return kLargeUserId;
    }
    void open() {
        {
            // Changed under the lock the waiter checks it with, so the wake-up cannot fall between
            // its check and its sleep and be lost.
            std::lock_guard<std::mutex> guard(gateLock_);
            open_ = true;
        }
        gateChanged_.notify_all();
    }
    std::vector<std::string> events() {
        std::lock_guard<std::mutex> guard(gateLock_);
        return events_;
    }

private:
    void note(const std::string& event) {
        std::lock_guard<std::mutex> guard(gateLock_);
        events_.push_back(event);
    }
    std::mutex gateLock_;
    std::condition_variable gateChanged_;
    bool open_ = false;
    std::vector<std::string> events_;
};

TEST_F(ServiceConnectionTest, OneObjectServesItsCallsInTurnWhileTheOtherObjectGoesOn) {
    auto service = std::make_shared<GatedService>();
    FakeService server(service);
    server.publish();
    SyncServiceClientWrapper* sync = SyncServiceClientWrapper::getInstance();
    auto first = std::async(std::launch::async, [&] { return sync->getServiceStatus(); });
    // The first call has to be at the gate before the second starts, or the second could take the
    // object first and the order below would not hold.
    ASSERT_TRUE(testkit::waitUntil([&] { return !service->events().empty(); }));
    auto second = std::async(std::launch::async, [&] { return sync->getCurrentUserId(); });
    // The other object is not held up by the first one's call.
    EXPECT_EQ(CommonFileDailogThriftClient::getInstance()->getCurrentUserId(), kLargeUserId);
    // Still unfinished after 200 ms while the gate is shut; the call right above, through the
    // other object, has already returned.
    EXPECT_EQ(second.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
        << "the second call of the object did not wait for the first";
    // The one user entry comes from the other object; the second call has not even reached the
    // server, so it waits on the client's side.
    EXPECT_EQ(service->events(), (std::vector<std::string>{"status in", "user"}));
    service->open();
    EXPECT_EQ(first.get(), 0);
    EXPECT_EQ(second.get(), kLargeUserId);
    // The second user entry follows status out: the waiting call was sent only after the first had
    // ended.
    EXPECT_EQ(service->events(), (std::vector<std::string>{"status in", "user", "status out", "user"}));
}

TEST_F(ServiceConnectionTest, OnlyTheChosenExceptionsEndAsFailuresAndTheConnectionClosesEitherWay) {
    RawListener listener(RawListener::Silent);
    listener.publish();
    plugin::ServiceConnection connection("127.0.0.1");
    // Throws before any call goes out on the client it is handed, so the listener sees a
    // connection that opens and closes with 0 bytes.
    const auto throwing = [](VessaThriftService::ThriftServiceIf&) { throw std::runtime_error("no memory"); };
    EXPECT_THROW(connection.run(throwing, plugin::CaughtExceptions::Library), std::runtime_error);
    ASSERT_TRUE(testkit::waitUntil([&] { return listener.ended() == 1; })) << "the connection stayed open";
    EXPECT_EQ(connection.run(throwing, plugin::CaughtExceptions::All), plugin::CallOutcome::Failed)
        << "the lock was released";
    ASSERT_TRUE(testkit::waitUntil([&] { return listener.ended() == 2; }));
    EXPECT_EQ(listener.bytesReceived(), 0);
}

TEST_F(ServiceConnectionTest, AListenerOfAnotherUserGetsNothing) {
    if (geteuid() != 0) GTEST_SKIP() << "a listener of another user needs root to start it here";
    const int port = testkit::freeLoopbackPort();
    ASSERT_NE(port, 0);
    // Starts the listener as uid 65534 on a port chosen beforehand. The port is published only
    // once the child has said it is listening, or the calls could find nothing there and fail for
    // the wrong reason.
    testkit::ChildProcess other(PLUGIN_OTHER_USER_LISTENER, {"65534", std::to_string(port)});
    std::string line;
    ASSERT_TRUE(other.readLine(line, 30000));
    ASSERT_EQ(line, "listening") << "the listener of uid 65534 did not start";
    plugintest::publishPort(port);
    EXPECT_EQ(SyncServiceClientWrapper::getInstance()->getCurrentUserId(), -1);
    EXPECT_EQ(CommonFileDailogThriftClient::getInstance()->createFolder(1, 1, 0, L"x").id, -1);
    // The two calls above made one connection each, and the child reports how much it read from
    // each: the connection opens, but no byte of a request is sent to a foreign uid.
    for (int connection = 0; connection < 2; ++connection) {
        ASSERT_TRUE(other.readLine(line, 30000));
        EXPECT_EQ(line, "received 0") << "the other user's listener heard a call";
    }
}

}  // namespace
