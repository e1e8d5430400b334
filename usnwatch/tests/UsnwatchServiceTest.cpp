// The program usnwatch as the service manager runs it: its command line, and its protocol over
// loopback TCP from another process.
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <thrift/TApplicationException.h>
#include <thrift/transport/TTransportException.h>

#include "platform/registry/Registry.h"
#include "platform/services/Services.h"
#include "platform/usnjournal/UsnJournal.h"
#include "usnwatch/tests/UsnwatchTestKit.h"

namespace {

using namespace usnwatchtest;
using apache::thrift::protocol::TMessageType;
using apache::thrift::protocol::TType;

// The tests start from the fixture's fresh registry, drives and port. TearDown stops and
// uninstalls the service even after a failed ASSERT, so a test may return early with the service
// still running.
class UsnwatchServiceTest : public ServiceFixture {};

TEST_F(UsnwatchServiceTest, CommandLineSaysWhatItDid) {
    // The lines are compared whole and in this order, so any change to the program's usage text,
    // down to the three dashes, has to be made here too.
    const std::vector<std::string> usage{"usnwatch --version 1.0.0 help!",
                                         "usnwatch {param}",
                                         "param:",
                                         "install ---install service",
                                         "uninstall ---uninstall service",
                                         "start ---start the service",
                                         "stop ---stop the service"};
    // The steps are one sequence over the same registry, not independent cases: the second install
    // is told the service exists because the first one made it, and the last uninstall finds
    // nothing because the one before removed it. Reordering them changes the expected lines.
    struct Step {
        std::vector<std::string> arguments;
        std::vector<std::string> lines;
        int exitCode;  // 1 for a verb that failed
    } steps[] = {
        {{}, usage, 0},
        {{"stop"}, {"stop failed"}, 1},  // not installed
        {{"start"}, {"failed"}, 1},
        {{"uninstall"}, {"server not install!"}, 0},
        {{"Install"}, {}, 0},  // verbs are compared exactly
        {{"install"}, {"ok"}, 0},
        {{"install"}, {"server is installed!"}, 0},
        {{"uninstall"}, {"uninstall ok!"}, 0},
        {{"uninstall"}, {"server not install!"}, 0},
    };
    for (const Step& s : steps) {
        ProgramRun run = runProgram(s.arguments);
        // The first step has no arguments, so arguments[0] doesn't exist there and a fixed label
        // stands in for it.
        EXPECT_EQ(run.exitCode, s.exitCode) << (s.arguments.empty() ? std::string("(none)") : s.arguments[0]);
        EXPECT_EQ(run.lines, s.lines) << (s.arguments.empty() ? std::string("(none)") : s.arguments[0]);
    }
}

TEST_F(UsnwatchServiceTest, StartedServiceAnswersAndStopsInOrder) {
    ASSERT_TRUE(startService());
    Client client(port);
    ASSERT_TRUE(client.open());
    EXPECT_EQ(client->CreateBackup("C:\\"), 0);
    // Taken before the file is made: reading from this position, the first record belongs to
    // made.txt and older changes stay out.
    const int64_t next = client->GetNextUSN("C:\\");
    EXPECT_GE(next, 0);
    ASSERT_TRUE(testkit::writeFile(c + "/made.txt", "x"));
    // Records are read up to the next USN of the last query: the client asks for it first.
    EXPECT_GT(client->GetNextUSN("C:\\"), next);
    std::vector<KestroThriftService::KestroBackupNode> nodes;
    client->GetBackupNode(nodes, "C:\\", next);
    ASSERT_FALSE(nodes.empty());
    // A node's path is relative to the root, without the drive, while the lookup by id below gives
    // the full one: made.txt against C:\made.txt.
    EXPECT_EQ(nodes.front().path, "made.txt");
    std::string path;
    client->GetFullPathByFileId(path, "C:\\", nodes.front().localId);
    EXPECT_EQ(path, "C:\\made.txt");
    // The probe file of the journal's making left nothing behind in the root.
    ProgramRun stop = runProgram({"stop"});
    EXPECT_EQ(stop.lines, std::vector<std::string>{"stop ok"});
    // The stop verb's answer isn't taken as proof that the server has ended, so the port is probed
    // until a connection fails, for at most 30000 ms.
    EXPECT_TRUE(waitUntil([&] { return !listening(); }));
    // The port closes before the service has written its last lines.
    EXPECT_TRUE(waitUntil([&] { return log().find("ChangeJournalServer stop sucess!") != std::string::npos; }));
}

// The record and the status reports are usnwatch's own: no interactive flag, its description,
// check point 0 while running, a clean stop without an error.
TEST_F(UsnwatchServiceTest, RecordAndStatusAreTheServicesOwn) {
    ASSERT_TRUE(startService());
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Services\\usnwatch", 0,
                            KEY_QUERY_VALUE, &key),
              0);
    // RegQueryValueExW takes the buffer's size in bytes and overwrites it with the size of the
    // value, which is why size is set anew before the next query.
    DWORD type = 0, size = sizeof(type);
    EXPECT_EQ(RegQueryValueExW(key, L"Type", nullptr, nullptr, reinterpret_cast<BYTE*>(&type), &size), 0);
    wchar_t text[256] = {0};
    // One wchar_t less than the buffer is offered: the zeroed last element then ends the text even
    // if the value is stored without a terminator.
    size = sizeof(text) - sizeof(wchar_t);
    EXPECT_EQ(RegQueryValueExW(key, L"Description", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size), 0);
    RegCloseKey(key);
    // The whole value is compared, not a single bit, so an added interactive flag fails here.
    EXPECT_EQ(type, static_cast<DWORD>(SERVICE_WIN32_OWN_PROCESS));
    EXPECT_EQ(std::wstring(text), L"ZivraChangeJournalService");

    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    // Opened before the stop, so the same handle can follow the service into its stopped state.
    SC_HANDLE service = OpenServiceW(manager, L"usnwatch", SERVICE_QUERY_STATUS);
    ASSERT_NE(service, nullptr);
    SERVICE_STATUS status{};
    ASSERT_TRUE(QueryServiceStatus(service, &status));
    EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_EQ(status.dwCheckPoint, 0u);
    EXPECT_EQ(runProgram({"stop"}).lines, std::vector<std::string>{"stop ok"});
    // Each poll fills status again. The exit code checked below is therefore the one reported
    // together with SERVICE_STOPPED, not the one read while running.
    EXPECT_TRUE(waitUntil(
        [&] { return QueryServiceStatus(service, &status) && status.dwCurrentState == SERVICE_STOPPED; }));
    EXPECT_EQ(status.dwWin32ExitCode, 0u);
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
}

TEST_F(UsnwatchServiceTest, ServerThatCannotListenStopsTheService) {
    // Another program holds the port.
    int holder = socket(AF_INET, SOCK_STREAM, 0);
    // SO_REUSEADDR lets the bind succeed even if an earlier connection on this port is still in
    // TIME_WAIT.
    int yes = 1;
    setsockopt(holder, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The fixture passes this same port to the program through ZIVRA_USNWATCH_PORT, so the service
    // is bound to collide with the holder.
    address.sin_port = htons(static_cast<uint16_t>(port));
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // Binding alone wouldn't do: on Linux two sockets with SO_REUSEADDR can share a port while
    // neither listens. Listening is what makes the port taken.
    ASSERT_EQ(listen(holder, 1), 0);
    ASSERT_EQ(runProgram({"install"}).lines, std::vector<std::string>{"ok"});
    // startService can't be used here, because its probe would connect to the holder and take it
    // for the service. The verb's own output isn't checked; the outcome is read from the service's
    // status and the log.
    runProgram({"start"});
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    SC_HANDLE service = OpenServiceW(manager, L"usnwatch", SERVICE_QUERY_STATUS);
    ASSERT_NE(service, nullptr);
    SERVICE_STATUS status{};
    EXPECT_TRUE(waitUntil(
        [&] { return QueryServiceStatus(service, &status) && status.dwCurrentState == SERVICE_STOPPED; }));
    EXPECT_NE(status.dwWin32ExitCode, 0u);
    // The failure is the service's own, with its code.
    EXPECT_EQ(status.dwWin32ExitCode, 1066u);
    // This field has a meaning only while dwWin32ExitCode is ERROR_SERVICE_SPECIFIC_ERROR, the
    // 1066 compared above, so the two checks belong together.
    EXPECT_EQ(status.dwServiceSpecificExitCode, 1u);
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    close(holder);
    EXPECT_NE(log().find("ChangeJournalServer thrift start failed!"), std::string::npos);
}

// ---- the protocol, message by message ----

// Writes one call with whatever name, type and fields a case wants.
struct RawCall {
    std::string name;
    TMessageType type;
    // Writes the argument fields alone; send adds the message header and the closing stop field.
    // Left empty, it gives a call without arguments.
    std::function<void(apache::thrift::protocol::TProtocol&)> fields;
};

// Holds either kind of reply. The defaults show what didn't arrive, so a case can tell a missing
// result from a zero or empty one.
struct Answer {
    std::string name;
    TMessageType type = apache::thrift::protocol::T_CALL;
    int32_t sequence = 0;
    // success (field 0) as the reply carried it
    bool hasSuccess = false;
    // Takes i64 and i32 results alike, the latter widened.
    int64_t number = 0;
    std::string text;
    // Stays -1 until a list is read, which keeps an empty list, 0, apart from a reply without one.
    int32_t listSize = -1;
    // an exception reply
    int exceptionType = -1;
    std::string exceptionMessage;
};

// Writes the message directly on the protocol instead of through the generated client, which
// couldn't send a wrong name, message type or field type. The begin and end calls must stay paired
// in this order.
void send(Client& client, const RawCall& call, int32_t sequence) {
    auto& p = client.protocol();
    p.writeMessageBegin(call.name, call.type, sequence);
    p.writeStructBegin("args");
    if (call.fields) call.fields(p);
    p.writeFieldStop();
    p.writeStructEnd();
    p.writeMessageEnd();
    // A buffering transport keeps the bytes until it is flushed; without this the receive that
    // follows could wait for an answer to a call never sent.
    p.getTransport()->flush();
}

// Reads one message by hand, in the order send writes it, and keeps what the cases compare. An
// exception reply is returned as data, not thrown; if the connection has ended, the read itself
// throws.
Answer receive(Client& client) {
    auto& p = client.protocol();
    Answer a;
    p.readMessageBegin(a.name, a.type, a.sequence);
    if (a.type == apache::thrift::protocol::T_EXCEPTION) {
        apache::thrift::TApplicationException e;
        e.read(&p);
        // The message is finished before the early return as well, so the connection is ready for
        // the next one.
        p.readMessageEnd();
        a.exceptionType = e.getType();
        a.exceptionMessage = e.what();
        return a;
    }
    std::string structName;
    p.readStructBegin(structName);
    for (;;) {
        std::string fieldName;
        TType type;
        int16_t id;
        p.readFieldBegin(fieldName, type, id);
        // The stop field has no content and no end of its own, so the loop is left before the skip
        // and readFieldEnd.
        if (type == apache::thrift::protocol::T_STOP) break;
        // Thrift carries a method's return value in field 0 of the result struct. A void method
        // sends none, which leaves hasSuccess false.
        if (id == 0) {
            a.hasSuccess = true;
            if (type == apache::thrift::protocol::T_I64) {
                p.readI64(a.number);
            } else if (type == apache::thrift::protocol::T_I32) {
                int32_t v;
                p.readI32(v);
                a.number = v;
            } else if (type == apache::thrift::protocol::T_STRING) {
                p.readString(a.text);
            } else if (type == apache::thrift::protocol::T_LIST) {
                TType element;
                uint32_t size;
                p.readListBegin(element, size);
                a.listSize = static_cast<int32_t>(size);
                // The elements aren't kept but must be consumed, or the next field would be read
                // from the middle of the list.
                for (uint32_t i = 0; i < size; ++i) p.skip(element);
                p.readListEnd();
            } else {
                // A success of another type still counts as present; its bytes are passed over to
                // keep the stream in step.
                p.skip(type);
            }
        } else {
            p.skip(type);
        }
        p.readFieldEnd();
    }
    p.readStructEnd();
    p.readMessageEnd();
    return a;
}

// Returns a writer that owns a copy of the value, since it runs long after the argument is gone.
// The name "f" has no effect: the binary protocol sends a field's type and id, not its name.
auto stringField(int16_t id, const std::string& value) {
    return [id, value](apache::thrift::protocol::TProtocol& p) {
        p.writeFieldBegin("f", apache::thrift::protocol::T_STRING, id);
        p.writeString(value);
        p.writeFieldEnd();
    };
}
auto i64Field(int16_t id, int64_t value) {
    return [id, value](apache::thrift::protocol::TProtocol& p) {
        p.writeFieldBegin("f", apache::thrift::protocol::T_I64, id);
        p.writeI64(value);
        p.writeFieldEnd();
    };
}
// Used to send the root, otherwise a string, under the right id with the wrong type.
auto i32Field(int16_t id, int32_t value) {
    return [id, value](apache::thrift::protocol::TProtocol& p) {
        p.writeFieldBegin("f", apache::thrift::protocol::T_I32, id);
        p.writeI32(value);
        p.writeFieldEnd();
    };
}
// Writes a's fields before b's. The case with unknown ids relies on that order: field 9 reaches
// the server ahead of the root in field 1.
std::function<void(apache::thrift::protocol::TProtocol&)> both(
    std::function<void(apache::thrift::protocol::TProtocol&)> a,
    std::function<void(apache::thrift::protocol::TProtocol&)> b) {
    return [a, b](apache::thrift::protocol::TProtocol& p) {
        a(p);
        b(p);
    };
}

// Sends one hand-made message per case and compares the envelope first, then whether a success
// field came, then its value. The empty list is provoked with a lastusn of 1 << 40, that is
// 1099511627776, far above what a fresh journal reaches.
TEST_F(UsnwatchServiceTest, EveryMethodAnswersOnTheWireAsTheProtocolSays) {
    ASSERT_TRUE(startService());
    ASSERT_TRUE(testkit::writeFile(c + "/a.txt", "x"));
    // The platform layer's id of the real file is what the lookup by id must turn back into
    // C:\a.txt. The cast is there because a Thrift i64 is signed.
    const int64_t id = static_cast<int64_t>(zplat::fileIdOfLinuxPath(c + "/a.txt"));
    const auto call = apache::thrift::protocol::T_CALL;
    const auto reply = apache::thrift::protocol::T_REPLY;
    const auto exception = apache::thrift::protocol::T_EXCEPTION;
    struct Case {
        const char* what;
        RawCall call;
        TMessageType type;
        bool hasSuccess;
        // May be nullptr when the envelope already says all, as for SetMFTMaxSize.
        std::function<void(const Answer&)> check;
    } cases[] = {
        {"CreateBackup",
         {"CreateBackup", call, stringField(1, "C:\\")},
         reply,
         true,
         [](const Answer& a) { EXPECT_EQ(a.number, 0); }},
        {"GetNextUSN",
         {"GetNextUSN", call, stringField(1, "C:\\")},
         reply,
         true,
         [](const Answer& a) { EXPECT_GE(a.number, 0); }},
        {"GetBackupNode without lastusn reads from 0",
         {"GetBackupNode", call, stringField(1, "C:\\")},
         reply,
         true,
         [](const Answer& a) { EXPECT_GE(a.listSize, 0); }},
        {"GetBackupNode with no changes: an empty list",
         {"GetBackupNode", call, both(stringField(1, "C:\\"), i64Field(2, int64_t(1) << 40))},
         reply,
         true,
         [](const Answer& a) { EXPECT_EQ(a.listSize, 0); }},
        {"GetFullPathByFileId",
         {"GetFullPathByFileId", call, both(stringField(1, "C:\\"), i64Field(2, id))},
         reply,
         true,
         [](const Answer& a) { EXPECT_EQ(a.text, "C:\\a.txt"); }},
        {"GetFullPathByFileId of no file",
         {"GetFullPathByFileId", call, both(stringField(1, "C:\\"), i64Field(2, 12345))},
         reply,
         true,
         [](const Answer& a) { EXPECT_EQ(a.text, ""); }},
        {"SetMFTMaxSize: a result without field",
         {"SetMFTMaxSize", call, both(stringField(1, "C:\\"), i64Field(2, 64))},
         reply,
         false,
         nullptr},
        {"root sent as i32 is skipped: an empty root",
         {"GetNextUSN", call, i32Field(1, 67)},
         reply,
         true,
         [](const Answer& a) { EXPECT_EQ(a.number, -1); }},
        {"lastusn sent as a string is skipped",
         {"GetBackupNode", call, both(stringField(1, "C:\\"), stringField(2, "9"))},
         reply,
         true,
         [](const Answer& a) { EXPECT_GE(a.listSize, 0); }},
        {"unknown field ids are skipped",
         {"GetNextUSN", call, both(i64Field(9, 1), stringField(1, "C:\\"))},
         reply,
         true,
         [](const Answer& a) { EXPECT_GE(a.number, 0); }},
        {"unknown name",
         {"NoSuchMethod", call, stringField(1, "C:\\")},
         exception,
         false,
         [](const Answer& a) {
             // 1 is Thrift's UNKNOWN_METHOD.
             EXPECT_EQ(a.exceptionType, 1);
             EXPECT_EQ(a.exceptionMessage, "Invalid method name: 'NoSuchMethod'");
         }},
        {"case-changed name",
         {"getnextusn", call, stringField(1, "C:\\")},
         exception,
         false,
         [](const Answer& a) { EXPECT_EQ(a.exceptionMessage, "Invalid method name: 'getnextusn'"); }},
    };
    // One connection for all, so that each case also shows the connection stays usable.
    Client client(port);
    ASSERT_TRUE(client.open());
    // Incremented before each send, so the first case goes out as 101. The server must echo the
    // number, and a leftover answer to an earlier case can't pass for the current one.
    int32_t sequence = 100;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        send(client, k.call, ++sequence);
        Answer a = receive(client);
        EXPECT_EQ(a.name, k.call.name);
        EXPECT_EQ(a.type, k.type);
        EXPECT_EQ(a.sequence, sequence);
        EXPECT_EQ(a.hasSuccess, k.hasSuccess);
        // Calling an empty std::function throws std::bad_function_call, hence the test.
        if (k.check) k.check(a);
    }
    // A message of the reply type from a client ends its connection.
    send(client, RawCall{"GetNextUSN", reply, stringField(1, "C:\\")}, 7);
    // An exception reply wouldn't satisfy this, since receive returns it as an Answer. The throw
    // has to come from reading a connection that has ended.
    EXPECT_THROW(receive(client), apache::thrift::TException);
    // An old unversioned header is still read.
    Client old(port);
    ASSERT_TRUE(old.open());
    old.protocol().setStrict(false, true);
    send(old, RawCall{"GetNextUSN", call, stringField(1, "C:\\")}, 3);
    old.protocol().setStrict(false, false);
    Answer a = receive(old);
    EXPECT_EQ(a.type, reply);
    EXPECT_GE(a.number, 0);
}

// Waits for input without taking any, so the reply is still there for receive. A connection closed
// by the server also counts as readable; a timeout gives false.
bool readable(Client& client, int ms) {
    struct pollfd p = {static_cast<int>(client.socket().getSocketFD()), POLLIN, 0};
    return ::poll(&p, 1, ms) == 1;
}

TEST_F(UsnwatchServiceTest, TwoWorkersServeOneConnectionEachAndTheThirdWaits) {
    ASSERT_TRUE(startService());
    Client first(port), second(port), third(port);
    ASSERT_TRUE(first.open());
    ASSERT_TRUE(second.open());
    // An answered call on each of the two connections shows that both workers are taken before the
    // third client comes. Here -1 is accepted too: the answer matters, not its value.
    EXPECT_GE(first->GetNextUSN("C:\\"), -1);
    EXPECT_GE(second->GetNextUSN("C:\\"), -1);
    // Connecting succeeds even with both workers busy; it's the call that has to wait.
    ASSERT_TRUE(third.open());
    // The generated client would block until the reply came, so the call is only sent here and its
    // answer polled for.
    send(third, RawCall{"GetNextUSN", apache::thrift::protocol::T_CALL, stringField(1, "C:\\")}, 1);
    EXPECT_FALSE(readable(third, 700));  // both workers are taken
    // Ending a connection is what frees its worker; a finished call doesn't, as the 700 ms of
    // silence showed.
    first.socket().close();
    ASSERT_TRUE(readable(third, 30000));  // a worker is free: the waiting connection is served
    Answer a = receive(third);
    EXPECT_EQ(a.type, apache::thrift::protocol::T_REPLY);
    // The second connection has kept its worker throughout.
    EXPECT_GE(second->GetNextUSN("C:\\"), -1);
}

TEST_F(UsnwatchServiceTest, OnlyTheServicesOwnUserIsServed) {
    // Without root the child's setgid and setuid would fail and the test would show nothing.
    if (geteuid() != 0) GTEST_SKIP() << "a second uid needs root";
    ASSERT_TRUE(startService());
    // A child that drops to another uid asks for the next USN: closed before a byte is read.
    int pipeFds[2];
    // The child reports one letter through the pipe, because a gtest failure recorded in a forked
    // process never reaches the parent.
    ASSERT_EQ(pipe(pipeFds), 0);
    pid_t pid = fork();
    if (pid == 0) {
        close(pipeFds[0]);
        // Stays 'x' if the change of user fails, so that a setup problem isn't mistaken for a
        // refusal.
        char verdict = 'x';
        // The group goes first: after setuid the process has no right left to change it.
        if (setgid(65534) == 0 && setuid(65534) == 0) {
            Client client(port);
            if (!client.open()) {
                verdict = 'c';  // could not connect at all
            } else {
                try {
                    client->GetNextUSN("C:\\");
                    verdict = 'a';  // answered
                } catch (const apache::thrift::TException&) {
                    verdict = 'r';  // refused
                }
            }
        }
        // The result is stored just to satisfy the compiler; a lost write shows up as a failed
        // read in the parent.
        ssize_t ignored = write(pipeFds[1], &verdict, 1);
        (void)ignored;
        // _exit skips destructors and exit handlers. A normal return would run the fixture's
        // TearDown in the child and uninstall the service the parent is still testing.
        _exit(0);
    }
    // With the parent's own write end closed, the read returns 0 if the child dies without a
    // verdict, instead of blocking forever.
    close(pipeFds[1]);
    char verdict = 0;
    ASSERT_EQ(read(pipeFds[0], &verdict, 1), 1);
    close(pipeFds[0]);
    waitpid(pid, nullptr, 0);
    // Neither 'c' nor 'a' will do: the connection must be accepted and the call must then fail.
    EXPECT_EQ(verdict, 'r');
    // The service's own uid is served.
    Client client(port);
    ASSERT_TRUE(client.open());
    EXPECT_GE(client->GetNextUSN("C:\\"), 0);
    EXPECT_NE(log().find("refused"), std::string::npos);
}

}  // namespace
