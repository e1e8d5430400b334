// The program upgrader as the service manager runs it: a second process on a machine of the
// test's own, talking to the test cloud, with its protocol served on loopback TCP.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>
#include <thrift/transport/TSocket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "KestroUpdateThriftService.h"
#include "platform/registry/Registry.h"
#include "platform/services/Services.h"
#include "platform/text/Text.h"
#include "tools/testcloud/fixture/TestCloudFixture.h"
#include "tools/testkit/FreePort.h"
#include "tools/testkit/LoopbackThriftClient.h"
#include "tools/testkit/ProcessEnded.h"
#include "tools/testkit/ProgramRun.h"
#include "tools/testkit/RecordingListener.h"
#include "tools/testkit/TempDir.h"
#include "tools/testkit/TempDrives.h"
#include "upgrader/tests/support/TestPublisher.h"
#include "upgrader/tests/support/ZipMaker.h"

namespace {

using upgradertest::Signer;
using upgradertest::ZipEntry;

// Opened below both HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER: the installed version is put here
// for the service, and the service publishes its port here.
const wchar_t kSettingKey[] = L"SOFTWARE\\Halvern\\ZivraApp\\Zivra\\Setting";

using testkit::ProgramRun;

bool waitUntil(const std::function<bool()>& condition, int ms = 60000) {
    return testkit::pollUntil(condition, ms);
}

// Creates each parent in turn: "/a/b/c" makes /a and /a/b in the loop and /a/b/c after it. The
// search starts at 1 to skip the leading slash. Results are ignored because the upper folders
// usually exist already; a folder that could not be made shows up when a file is written into it.
void makeFolders(const std::string& path) {
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        mkdir(path.substr(0, at).c_str(), 0755);
    mkdir(path.c_str(), 0755);
}

// Copies the contents only, so the execute permission has to be set afterwards. False when either
// step fails.
bool copyProgram(const std::string& from, const std::string& to) {
    if (!testkit::writeFile(to, testkit::readFile(from))) return false;
    return chmod(to.c_str(), 0755) == 0;
}

// Gives "" for a missing key, a missing value and a value too long for the buffer alike, so
// callers can only tell a usable text from none.
std::wstring readText(HKEY root, const wchar_t* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, kSettingKey, 0, KEY_QUERY_VALUE, &key) != 0) return L"";
    wchar_t buffer[256] = {0};
    // One character is held back from the size offered. As the buffer starts zeroed, the text
    // stays terminated even if the stored value has no terminator.
    DWORD size = sizeof(buffer) - sizeof(wchar_t);
    LONG rc = RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    return rc == 0 ? std::wstring(buffer) : L"";
}

void writeText(HKEY root, const wchar_t* name, const std::wstring& value) {
    HKEY key = nullptr;
    // A failed ASSERT leaves only this helper, not the test that called it; the failure is
    // recorded and the test goes on.
    ASSERT_EQ(0, RegCreateKeyExW(root, kSettingKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr));
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

// A key or value that is not there is fine, since the result the callers want is its absence.
void deleteValue(HKEY root, const wchar_t* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, kSettingKey, 0, KEY_SET_VALUE, &key) != 0) return;
    RegDeleteValueW(key, name);
    RegCloseKey(key);
}

// Answers may take as long as an upgrade's download.
class Client : public testkit::LoopbackThriftClient<KestroUpdateThriftService::KestroUpdateThriftServiceClient> {
public:
    explicit Client(int port) : LoopbackThriftClient(port, 120000) {}
};

// Gives each test its own registry folder, D: drive, environment and signers, then installs and
// drives the real program from outside. Members are built in the order they are declared, so the
// folders must come before the variables that point into them; they go in the reverse order, the
// variables first. Tests see the service through four things: its published port, its log, its
// service record and the files the started test programs write.
class UpgraderServiceTest : public testcloud::TestCloudFixture {
protected:
    testkit::TempDir machine;
    testkit::ScopedEnv registry{"ZIVRA_REGISTRY_DIR", machine.sub("registry")};
    testkit::TempDrives drives{"D"};
    testkit::ScopedEnv appData{"ZIVRA_LOCALAPPDATA", drives.path('D', "appdata")};
    testkit::ScopedEnv temp{"ZIVRA_TEMP", drives.path('D', "temp")};
    testkit::ScopedEnv programData{"programdata", "D:\\programdata"};
    // No user is signed in by default; the tests of the session program replace this with a user
    // id for their own scope.
    testkit::ScopedEnv session{"ZIVRA_SESSION_USER", ""};
    testkit::ScopedEnv installerRecord{"UPGRADER_TEST_INSTALLER_RECORD", machine.sub("installer.txt")};
    testkit::ScopedEnv sessionRecord{"UPGRADER_TEST_SESSION_RECORD", machine.sub("session.txt")};
    testkit::ScopedEnv lang{"LANG", "en_US.UTF-8"};
    // LC_ALL and LC_MESSAGES take precedence over LANG, so both are emptied. Otherwise the
    // language of the machine running the test could decide which update message is returned, and
    // the English text is the one expected.
    testkit::ScopedEnv lcAll{"LC_ALL", ""};
    testkit::ScopedEnv lcMessages{"LC_MESSAGES", ""};
    const std::string svc = drives.path('D', "svc");
    const std::string program = svc + "/upgrader";
    Signer publisher = Signer::authority("Zivra Test Publisher");
    Signer installerSigner = Signer::issuedBy(publisher, "Zivra Installer");
    std::string token;

    void SetUp() override {
        // The base comes first: the configuration written below needs the URL and the CA path of
        // the running cloud.
        testcloud::TestCloudFixture::SetUp();
        // The registry folder is named by an environment variable that has just changed, so this
        // process must open its registry anew to see the same records as the programs it runs.
        zplat::reopenRegistry();
        for (const char* folder : {"appdata/Zivra", "temp", "programdata", "svc", "outside"})
            makeFolders(drives.path('D', folder));
        ASSERT_TRUE(copyProgram(UPGRADER_PROGRAM, program));
        ASSERT_TRUE(copyProgram(UPGRADER_TEST_SESSION, svc + "/zivra_session"));
        ASSERT_TRUE(
            testkit::writeFile(svc + "/Config.ini", "[NETWORK]\r\nStorageServerURL=" + storageServerUrl() +
                                                        "\r\nCAPath=" + caPath() + "\r\nUseSSL=1\r\n"));
        // An empty name stands for no session program. The call also writes the UpdateService.ini
        // that names publisher.pem, which is created next.
        setAppName("");
        ASSERT_TRUE(testkit::writeFile(svc + "/publisher.pem", publisher.certificatePem()));
        for (const std::string& folder : {drives.path('D', "appdata/Zivra"), svc})
            ASSERT_TRUE(testkit::writeFile(folder + "/log4cpp.conf", testkit::readFile(LOG4CPP_CONF)));
        writeText(HKEY_LOCAL_MACHINE, L"MainVersion", L"2.4.0.0");
        token = cloud().signIn("alice", "alice-pass");
        ASSERT_FALSE(token.empty());
    }
    // Stops before uninstalling and waits in between, because the process must be gone before the
    // drive and the registry folder are removed. The results are not checked: a test may already
    // have stopped or uninstalled the service, and the verbs then merely report that.
    void TearDown() override {
        runProgram({"stop"});
        waitUntil([&] { return !serviceProcessRuns(); }, 30000);
        runProgram({"uninstall"});
        zplat::reopenRegistry();
        testcloud::TestCloudFixture::TearDown();
    }

    // Replaces the whole file, so the certificate entry is written again each time. The tests call
    // it before they start the service.
    void setAppName(const std::string& name) {
        ASSERT_TRUE(testkit::writeFile(
            svc + "/UpdateService.ini",
            "[UpdateService]\r\nAppName=" + name + "\r\nPublisherCertificate=publisher.pem\r\n"));
    }

    ProgramRun runProgram(const std::vector<std::string>& arguments,
                          const std::vector<std::string>& extraEnv = {}) {
        return testkit::runProgram(program, arguments, extraEnv);
    }

    // Looks in the machine's hive first and in the user's only when that has no port. 0 means that
    // neither has one, which answers() takes as not ready.
    int publishedPort() {
        std::wstring text = readText(HKEY_LOCAL_MACHINE, L"UpdatePort");
        if (text.empty()) text = readText(HKEY_CURRENT_USER, L"UpdatePort");
        return text.empty() ? 0 : std::stoi(text);
    }
    // A published number alone is not enough, as it may be left over from an earlier run. Only a
    // completed call that reports progress 0 counts; a refused connection or an exception is a
    // plain false, so that polling can go on.
    bool answers(int port) {
        if (port == 0) return false;
        Client probe(port);
        if (!probe.open()) return false;
        try {
            return probe->GetUpdateProcess() == 0;
        } catch (...) {
            return false;
        }
    }
    std::string log() { return testkit::readFile(drives.path('D', "appdata/Zivra/UpdateService.log")); }
    // Takes the process id from the service's own record and asks whether that process has ended.
    // No record, no id and an id of 0 all count as not running, so the answer is also false after
    // an uninstall.
    bool serviceProcessRuns() {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Services\\upgrader", 0,
                          KEY_QUERY_VALUE, &key) != 0)
            return false;
        DWORD pid = 0, size = sizeof(pid);
        LONG rc = RegQueryValueExW(key, L"ProcessId", nullptr, nullptr, reinterpret_cast<BYTE*>(&pid), &size);
        RegCloseKey(key);
        if (rc != 0 || pid == 0) return false;
        return !testkit::processEnded(static_cast<pid_t>(pid));
    }
    // Installs and starts the service; true once its published port answers.
    bool startService(const std::vector<std::string>& extraEnv = {}) {
        // Requires "ok", so a service that is still installed makes this fail: the verb would
        // print "server is installed!" instead. A test that starts the service this way in a loop
        // must therefore uninstall it after each round.
        if (runProgram({"install"}).lines != std::vector<std::string>{"ok"}) return false;
        // The extra environment goes to the start command only; the install before it runs without
        // it.
        if (runProgram({"start"}, extraEnv).lines != std::vector<std::string>{"start ok"}) return false;
        return waitUntil([&] { return answers(publishedPort()); });
    }

    // The zip of an installer (the recording test program) and its signature, plus more entries.
    std::string package(const Signer* signer, std::vector<ZipEntry> more = {}, bool tamper = false) {
        const std::string installer = testkit::readFile(UPGRADER_TEST_INSTALLER);
        std::vector<ZipEntry> entries = {{"readme.txt", "notes"}, {"setup.exe", installer}};
        // Without a signer the package has no signature entry at all. With tamper the signature is
        // a proper one by the right signer, but made over the installer plus one byte, so it
        // cannot match the installer packed here.
        if (signer != nullptr)
            entries.push_back({"setup.exe.p7s", signer->sign(tamper ? installer + "x" : installer)});
        // The further entries come after the installer and its signature, so these two have been
        // reached before a refused name ends the unpacking.
        entries.insert(entries.end(), more.begin(), more.end());
        const std::string path = machine.sub("package.zip");
        EXPECT_TRUE(upgradertest::writeZip(path, entries));
        return testkit::readFile(path);
    }
    // Publishes the package with a version far above the installed one. The bars in the messages
    // separate lines, so "a|b|c" reaches the client as three lines, and the two languages differ
    // so that a mix-up shows. A check code is passed only to make the digest differ from the
    // bytes.
    bool offer(const std::string& packageBytes, const std::string& checkCode = std::string()) {
        return cloud().setClientUpdate(
            "[VERSION]\r\nVersion=9.9.9.9\r\nUpdateType=0\r\nUpdateMsg_EN=a|b|c\r\nUpdateMsg_CN=|x|y\r\n",
            packageBytes, checkCode);
    }
    // What the recording installer wrote when it ran; "" means that it has not run.
    std::string installerRuns() { return testkit::readFile(machine.sub("installer.txt")); }
};

TEST_F(UpgraderServiceTest, CommandLineVerbs) {
    const std::vector<std::string> usage = {"upgrader --version 1.0.0 help!",
                                            "upgrader {param}",
                                            "param:",
                                            "install ---install service",
                                            "uninstall ---uninstall service",
                                            "start ---start the service",
                                            "stop ---stop the service"};
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> lines;
        int exitCode;  // 1 for a verb that failed
        std::vector<std::string> env;
    };
    // The rows run in order on one machine and each builds on the state the last one left. The
    // denied install leaves nothing behind, so the next one succeeds; the denied uninstall leaves
    // the service in place, so the next one finds it; start and stop at the end fail because it is
    // gone. Verbs are case-sensitive: "Install" prints nothing and still exits with 0. Error 5 is
    // access denied, and 6 the invalid handle that the denied creation left.
    const Case cases[] = {
        {{}, usage, 0, {}},
        {{"Install"}, {}, 0, {}},
        {{"uninstall"}, {"server not install!"}, 0, {}},
        // The service manager's records cannot be written (a user without the right to); the
        // description is set before the creation is checked, as this service always did.
        {{"install"},
         {"set service description failed! error:6", "failed! error:5"},
         1,
         {"ZIVRA_REGISTRY_DENY_WRITE=HKLM\\SYSTEM"}},
        {{"install"}, {"ok"}, 0, {}},
        {{"install"}, {"server is installed!"}, 0, {}},
        {{"stop"}, {"stop ok"}, 0, {}},  // not running: the control is sent all the same
        {{"uninstall"}, {"can not delete service!"}, 1, {"ZIVRA_REGISTRY_DENY_WRITE=HKLM\\SYSTEM"}},
        {{"uninstall"}, {"uninstall ok!"}, 0, {}},
        {{"start"}, {"failed"}, 1, {}},
        {{"stop"}, {"stop failed"}, 1, {}},
    };
    for (const Case& c : cases) {
        const std::string verb = c.arguments.empty() ? "(none)" : c.arguments[0];
        const ProgramRun run = runProgram(c.arguments, c.env);
        EXPECT_EQ(c.exitCode, run.exitCode) << verb;
        EXPECT_EQ(c.lines, run.lines) << verb;
    }
}

// The record and the status reports are the upgrader's own: an interactive service described by
// its name, check point 500 while running, a clean stop without an error.
TEST_F(UpgraderServiceTest, RecordAndStatusAreTheServicesOwn) {
    ASSERT_TRUE(startService());
    HKEY key = nullptr;
    ASSERT_EQ(0, RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Services\\upgrader", 0,
                               KEY_QUERY_VALUE, &key));
    DWORD type = 0, size = sizeof(type);
    EXPECT_EQ(0, RegQueryValueExW(key, L"Type", nullptr, nullptr, reinterpret_cast<BYTE*>(&type), &size));
    wchar_t text[256] = {0};
    // The query overwrites size with the length it stored, 4 for the type, so it must be set again
    // before the next value is read.
    size = sizeof(text) - sizeof(wchar_t);
    EXPECT_EQ(0, RegQueryValueExW(key, L"Description", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size));
    RegCloseKey(key);
    // The record holds both flags in one number: 0x10 for a process of its own and 0x100 for
    // interactive, together 0x110.
    EXPECT_EQ(static_cast<DWORD>(SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS), type);
    EXPECT_EQ(L"upgrader", std::wstring(text));

    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    SC_HANDLE service = OpenServiceW(manager, L"upgrader", SERVICE_QUERY_STATUS);
    ASSERT_NE(nullptr, service);
    SERVICE_STATUS status{};
    ASSERT_TRUE(QueryServiceStatus(service, &status));
    EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), status.dwCurrentState);
    EXPECT_EQ(500u, status.dwCheckPoint);
    EXPECT_EQ(std::vector<std::string>{"stop ok"}, runProgram({"stop"}).lines);
    // "stop ok" says only that the control was sent, so the state has to be polled. The status
    // from the last successful query is the one whose exit code is checked next.
    EXPECT_TRUE(waitUntil(
        [&] { return QueryServiceStatus(service, &status) && status.dwCurrentState == SERVICE_STOPPED; }));
    EXPECT_EQ(0u, status.dwWin32ExitCode);
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
}

TEST_F(UpgraderServiceTest, TheSixMethodsOnTheWire) {
    ASSERT_TRUE(offer(package(nullptr)));
    // Bait for DeleteOldFile, laid before the service starts. The call goes by ".old" anywhere in
    // the path below the service folder: setup.old.exe, a.older and inner.bin inside cache.old all
    // go. X.OLD stays because the match is case-sensitive, and keep.old stays because it is
    // reached only through a link.
    ASSERT_TRUE(testkit::writeFile(svc + "/x.old", "1"));
    ASSERT_TRUE(testkit::writeFile(svc + "/setup.old.exe", "1"));
    ASSERT_TRUE(testkit::writeFile(svc + "/a.older", "1"));
    ASSERT_TRUE(testkit::writeFile(svc + "/X.OLD", "1"));
    makeFolders(svc + "/cache.old");
    ASSERT_TRUE(testkit::writeFile(svc + "/cache.old/inner.bin", "1"));
    makeFolders(drives.path('D', "outside/far"));
    ASSERT_TRUE(testkit::writeFile(drives.path('D', "outside/far/keep.old"), "1"));
    ASSERT_EQ(0, symlink(drives.path('D', "outside/far").c_str(), (svc + "/linked").c_str()));
    ASSERT_TRUE(startService());
    const int port = publishedPort();
    EXPECT_GE(port, 9999);
    EXPECT_LE(port, 65535);
    EXPECT_NE(std::string::npos, log().find("set port " + std::to_string(port) + " ."));

    Client client(port);
    ASSERT_TRUE(client.open());
    // The call is kept as a function and not run when the table is built. It turns its result into
    // text so that numbers, messages and files left on disk share one column.
    struct Case {
        const char* method;
        std::function<std::string()> call;
        std::string expected;
    };
    // The order matters. GetUpdateType gives 1 until IsUpgrade has fetched the offer, then the 0
    // that the offer carries; GetUpdateMsg and Upgrade also rely on that fetch.
    const Case cases[] = {
        {"GetUpdateProcess", [&] { return std::to_string(client->GetUpdateProcess()); }, "0"},
        {"GetUpdateType", [&] { return std::to_string(client->GetUpdateType()); },
         "1"},  // nothing fetched yet
        {"IsUpgrade", [&] { return std::to_string(client->IsUpgrade(token, 60, 1000)); }, "1"},
        {"GetUpdateType", [&] { return std::to_string(client->GetUpdateType()); }, "0"},
        {"GetUpdateMsg",
         [&] {
             std::string message;
             client->GetUpdateMsg(message);
             return message;
         },
         "a\r\nb\r\nc"},
        {"Upgrade",
         [&] {
             client->Upgrade();  // an unsigned installer: nothing starts
             return installerRuns();
         },
         ""},
        {"GetUpdateProcess", [&] { return std::to_string(client->GetUpdateProcess()); }, "0"},
        {"DeleteOldFile",
         [&] {
             client->DeleteOldFile();
             std::string left;
             // Lists what survived, in this order. The file behind the link is looked up by its
             // real path, so removing only the link would not count as losing it.
             for (const char* name : {"x.old", "setup.old.exe", "a.older", "X.OLD", "cache.old/inner.bin"})
                 if (access((svc + "/" + name).c_str(), F_OK) == 0) left += std::string(name) + ";";
             if (access(drives.path('D', "outside/far/keep.old").c_str(), F_OK) == 0) left += "outside;";
             return left;
         },
         "X.OLD;outside;"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, c.call()) << c.method;
    EXPECT_TRUE(access((svc + "/cache.old").c_str(), F_OK) == 0);  // folders stay

    // An unknown name is an exception of kind 1, and the connection serves on.
    auto& protocol = client.protocol();
    // Written by hand because the generated client can send only names it knows; this one differs
    // from IsUpgrade in its first letter. The arguments are an empty struct, enough to make the
    // message complete. 7 is the sequence number of the call.
    protocol.writeMessageBegin("isUpgrade", apache::thrift::protocol::T_CALL, 7);
    protocol.writeStructBegin("args");
    protocol.writeFieldStop();
    protocol.writeStructEnd();
    protocol.writeMessageEnd();
    protocol.getTransport()->flush();
    std::string name;
    apache::thrift::protocol::TMessageType type;
    int32_t sequence = 0;
    protocol.readMessageBegin(name, type, sequence);
    EXPECT_EQ(apache::thrift::protocol::T_EXCEPTION, type);
    // The exception body has to be read to its end, and the message and the transport closed off
    // after it. Bytes left in the buffer would be taken for the start of the next reply and spoil
    // the call that follows on this connection.
    apache::thrift::TApplicationException error;
    error.read(&protocol);
    protocol.readMessageEnd();
    protocol.getTransport()->readEnd();
    EXPECT_EQ(apache::thrift::TApplicationException::UNKNOWN_METHOD, error.getType());
    EXPECT_STREQ("Invalid method name: 'isUpgrade'", error.what());
    EXPECT_EQ(0, client->GetUpdateProcess());
}

TEST_F(UpgraderServiceTest, ASignedPackageIsDownloadedUnpackedAndStarted) {
    ASSERT_TRUE(offer(package(&installerSigner)));
    ASSERT_TRUE(startService());
    Client client(publishedPort());
    ASSERT_TRUE(client.open());
    EXPECT_TRUE(client->IsUpgrade(token, 60, 1000));
    client->Upgrade();
    // Upgrade may return before the started installer has written its record, so the record is
    // awaited.
    ASSERT_TRUE(waitUntil([&] { return !installerRuns().empty(); })) << log();
    // The whole record is compared: one line, with the user id of the test itself and the single
    // argument /U.
    EXPECT_EQ(std::to_string(getuid()) + " /U\n", installerRuns());
}

TEST_F(UpgraderServiceTest, RefusedPackagesStartNothingAndWriteNothingOutside) {
    const Signer stranger = Signer::authority("Someone Else");
    const std::string good = package(&installerSigner);
    struct Case {
        const char* what;
        std::string package;
        std::string checkCode;
        bool plantLink;
        const char* logged;  // the step that refused it
    };
    // Each row is refused at a different point, and the log text proves which. The last row
    // carries an unsigned package on purpose: reaching the signature check shows that the package
    // was still unpacked after the planted link was dealt with, while no installer may start.
    const Case cases[] = {
        {"bytes that differ from the digest", good, std::string(64, 'a'), false,
         "download the client package failed."},
        {"unsigned", package(nullptr), "", false, "the installer carries no signature"},
        {"signed by another publisher", package(&stranger), "", false,
         "the signer is not the accepted publisher"},
        {"signature over other bytes", package(&installerSigner, {}, true), "", false,
         "the signature does not match the installer"},
        {"hostile entry names", package(nullptr, {{"../../outside/escaped.txt", "x"}, {"/abs.txt", "x"}}), "",
         false, "refused the package entry"},
        {"a planted link where the package goes", package(nullptr), "", true,
         "the installer carries no signature"},
    };
    // The log keeps growing over the rows, and two of them expect the same text. Counting before
    // and after the call tells a new line from one that an earlier row left.
    auto count = [&](const std::string& text) {
        const std::string all = log();
        size_t n = 0;
        for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
        return n;
    };
    ASSERT_TRUE(startService());
    Client client(publishedPort());
    ASSERT_TRUE(client.open());
    for (const Case& c : cases) {
        ASSERT_TRUE(offer(c.package, c.checkCode)) << c.what;
        // Called again for each row, so that the service takes up the offer just published and not
        // the one before.
        EXPECT_TRUE(client->IsUpgrade(token, 60, 1000)) << c.what;
        if (c.plantLink) {
            // The private folder of the update is the service's alone; a link put in the place of
            // the package folder is removed as a link and its target left alone.
            std::string work;
            const std::string tempFolder = drives.path('D', "temp");
            std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(tempFolder.c_str()), closedir);
            // The folder's name has a part that the test cannot know, so it is found by its
            // prefix; rfind with position 0 matches only at the start of the name.
            while (struct dirent* e = readdir(dir.get()))
                if (std::string(e->d_name).rfind("ZivraUpdate-", 0) == 0) work = tempFolder + "/" + e->d_name;
            ASSERT_FALSE(work.empty());
            struct stat st;
            ASSERT_EQ(0, stat(work.c_str(), &st));
            EXPECT_EQ(0700u, st.st_mode & 0777u);
            ASSERT_TRUE(testkit::writeFile(drives.path('D', "outside/target.txt"), "kept"));
            // symlink fails when the name is taken, so the folder left by earlier rows has to go
            // first. remove_all would remove a link as such and not follow it.
            std::filesystem::remove_all(work + "/UpgradeZivraBackUp");
            ASSERT_EQ(0,
                      symlink(drives.path('D', "outside").c_str(), (work + "/UpgradeZivraBackUp").c_str()));
        }
        const size_t before = count(c.logged);
        client->Upgrade();
        // An installer started by mistake would leave its record here, whichever row caused it.
        EXPECT_EQ("", installerRuns()) << c.what;
        EXPECT_TRUE(waitUntil([&] { return count(c.logged) > before; }, 10000)) << c.what << "\n" << log();
    }
    // Nothing reached outside the package folder.
    EXPECT_NE(0, access(drives.path('D', "outside/escaped.txt").c_str(), F_OK));
    EXPECT_NE(0, access(drives.path('D', "abs.txt").c_str(), F_OK));
    EXPECT_EQ("kept", testkit::readFile(drives.path('D', "outside/target.txt")));
    // setup.exe would be here had the package been unpacked through the planted link.
    EXPECT_NE(0, access(drives.path('D', "outside/setup.exe").c_str(), F_OK));
}

TEST_F(UpgraderServiceTest, StopDuringAnUpgradeEndsCleanly) {
    ASSERT_TRUE(offer(package(&installerSigner)));
    // Holds the answer to the download back for three seconds, so that the stop surely finds the
    // upgrade at work.
    Json::Value slow(Json::objectValue);
    slow["path"] = "*client/download";
    slow["delayMs"] = 3000;
    ASSERT_TRUE(cloud().script(slow));
    ASSERT_TRUE(startService());
    Client client(publishedPort());
    ASSERT_TRUE(client.open());
    EXPECT_TRUE(client->IsUpgrade(token, 60, 1000));
    // Upgrade blocks until the work is over, so it runs on a thread of its own. The stop may cut
    // the connection, and either outcome of the call is accepted. If an ASSERT below leaves early,
    // the future's destructor still waits for the thread, which uses the client.
    auto upgrade = std::async(std::launch::async, [&] {
        try {
            client->Upgrade();
        } catch (...) {
        }
    });
    // Waiting for the request at the cloud, not for a fixed time, places the stop inside the
    // delayed download.
    ASSERT_TRUE(waitUntil([&] { return cloud().countRequests("client/download") > 0; }));
    EXPECT_EQ(std::vector<std::string>{"stop ok"}, runProgram({"stop"}).lines);
    EXPECT_TRUE(waitUntil([&] { return !serviceProcessRuns(); }));
    upgrade.wait();
}

TEST_F(UpgraderServiceTest, TheSessionProgramStartsOnceAsTheSignedInUser) {
    setAppName("zivra_session");
    // Hides the fixture's empty value until the test ends. It must be set before the start,
    // because the service inherits its environment from there.
    testkit::ScopedEnv user("ZIVRA_SESSION_USER", std::to_string(getuid()));
    ASSERT_TRUE(startService());
    ASSERT_TRUE(waitUntil([&] { return !testkit::readFile(machine.sub("session.txt")).empty(); })) << log();
    // A second start would add a second line to the record if it wrote one, so the whole text is
    // compared.
    EXPECT_EQ(std::to_string(getuid()) + "\n", testkit::readFile(machine.sub("session.txt")));
}

TEST_F(UpgraderServiceTest, SessionProgramsThatMustNotStart) {
    struct Case {
        const char* what;
        std::string appName;
        std::string runType;
    };
    // The first two rows are held back by the name alone, with an empty run type. The last uses
    // the very name that does start in the test above, so only the run type can be what stops it.
    const Case cases[] = {
        {"a name that leaves the service folder", "../zivra_session", ""},
        {"a name with a folder", "sub/zivra_session", ""},
        {"the run type forbids it", "zivra_session", "NoUpdate"},
    };
    testkit::ScopedEnv user("ZIVRA_SESSION_USER", std::to_string(getuid()));
    auto count = [&](const std::string& text) {
        const std::string all = log();
        size_t n = 0;
        for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
        return n;
    };
    for (const Case& c : cases) {
        setAppName(c.appName);
        ASSERT_TRUE(testkit::writeFile(drives.path('D', "programdata/Type.ini"),
                                       "[com]\r\nUpdateType=" + c.runType + "\r\n"));
        const size_t before = count("start process!");
        ASSERT_TRUE(startService()) << c.what;
        // The line is logged even when nothing may start, so it marks that the service has come to
        // this step. Checking the record earlier would prove nothing.
        EXPECT_TRUE(waitUntil([&] { return count("start process!") > before; }, 30000)) << c.what;
        // Leaves a program started by mistake the time to write its record.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ("", testkit::readFile(machine.sub("session.txt"))) << c.what;
        runProgram({"stop"});
        ASSERT_TRUE(waitUntil([&] { return !serviceProcessRuns(); })) << c.what;
        // startService installs anew in the next round and accepts only a fresh "ok".
        runProgram({"uninstall"});
    }
}

// With both hives closed the service cannot publish a port, so startService, which waits for an
// answer on one, would never succeed; the verbs are run one by one instead. The point is that a
// stop still gets through while the service is in this state.
TEST_F(UpgraderServiceTest, StopWhileNeitherHiveTakesThePort) {
    ASSERT_EQ(std::vector<std::string>{"ok"}, runProgram({"install"}).lines);
    // Clears the value first, so that the 0 expected at the end can only come from the refused
    // writes.
    deleteValue(HKEY_LOCAL_MACHINE, L"UpdatePort");
    // Inside the service only: the service manager keeps its own records.
    const std::vector<std::string> env = {"ZIVRA_REGISTRY_DENY_WRITE=HKLM\\SOFTWARE;HKCU\\SOFTWARE"};
    ASSERT_EQ(std::vector<std::string>{"start ok"}, runProgram({"start"}, env).lines);
    ASSERT_TRUE(waitUntil([&] { return log().find("to regist failed.") != std::string::npos; })) << log();
    EXPECT_EQ(std::vector<std::string>{"stop ok"}, runProgram({"stop"}).lines);
    EXPECT_TRUE(waitUntil([&] { return !serviceProcessRuns(); }, 20000));
    EXPECT_EQ(0, publishedPort());
}

TEST_F(UpgraderServiceTest, TheUserHiveTakesThePortWhenTheMachineRefuses) {
    ASSERT_EQ(std::vector<std::string>{"ok"}, runProgram({"install"}).lines);
    deleteValue(HKEY_LOCAL_MACHINE, L"UpdatePort");
    const std::vector<std::string> env = {"ZIVRA_REGISTRY_DENY_WRITE=HKLM\\SOFTWARE"};
    ASSERT_EQ(std::vector<std::string>{"start ok"}, runProgram({"start"}, env).lines);
    // publishedPort() falls back to the user's hive, so this wait succeeds only if the service
    // really wrote its port there and listens on it.
    ASSERT_TRUE(waitUntil([&] { return answers(publishedPort()); })) << log();
    EXPECT_EQ(L"", readText(HKEY_LOCAL_MACHINE, L"UpdatePort"));
    EXPECT_NE(L"", readText(HKEY_CURRENT_USER, L"UpdatePort"));
}

// A user who never had a log configuration: the service writes its log all the same, with the
// install folder's configuration when there is one, else with the built-in one, kept private.
TEST_F(UpgraderServiceTest, AUserWithoutALogConfigurationGetsTheLogAllTheSame) {
    // The mask 07777 keeps the special bits too, so a stray one would fail the comparison. A
    // missing file gives 0xFFFF, which no masked mode can equal.
    auto modeOf = [](const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0xFFFFu;
    };
    const std::string userFolder = drives.path('D', "appdata/Zivra");
    struct Case {
        const char* what;
        std::string shipped;  // the install folder's log4cpp.conf, "" for none
    } cases[] = {
        {"built-in", ""},
        {"install folder's", testkit::readFile(LOG4CPP_CONF) + "# shipped\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the log of the round before along with the configuration, so "set port" found
        // below belongs to this round.
        std::filesystem::remove_all(userFolder);
        std::filesystem::remove(svc + "/log4cpp.conf");
        if (!c.shipped.empty()) {
            ASSERT_TRUE(testkit::writeFile(svc + "/log4cpp.conf", c.shipped));
        }
        ASSERT_TRUE(startService());
        EXPECT_TRUE(waitUntil([&] { return log().find("set port") != std::string::npos; })) << log();
        const std::string written = testkit::readFile(userFolder + "/log4cpp.conf");
        EXPECT_EQ(written, c.shipped.empty() ? testkit::readFile(LOG4CPP_CONF) : c.shipped);
        EXPECT_EQ(modeOf(userFolder), 0700u);
        EXPECT_EQ(modeOf(userFolder + "/log4cpp.conf"), 0600u);
        EXPECT_EQ(modeOf(userFolder + "/UpdateService.log"), 0600u);
        EXPECT_EQ(std::vector<std::string>{"stop ok"}, runProgram({"stop"}).lines);
        // The process must be gone before the next round deletes the folder it logs to.
        ASSERT_TRUE(waitUntil([&] { return !serviceProcessRuns(); }, 20000));
        EXPECT_EQ(std::vector<std::string>{"uninstall ok!"}, runProgram({"uninstall"}).lines);
    }
}

// The service draws its port at random; the test makes it draw one that is already held.
// "UpdatePort" is written only once the service listens, so a port someone else holds is never
// published, and the next draw that is free becomes the port.
TEST_F(UpgraderServiceTest, APortSomeoneElseHoldsIsNeverPublished) {
    // Holds its port for the whole test and counts who connects to it.
    testkit::RecordingListener squatter;
    const int held = squatter.port();
    // A draw is added to 9999 to give the port, so a port below that could not be scripted at all.
    ASSERT_GE(held, 9999);
    const int free = testkit::freeLoopbackPort();
    ASSERT_GE(free, 9999);
    ASSERT_NE(free, held);
    // Turns ports into the draws that lead to them: 12000 and 12005 become "2001,2006". The
    // preloaded library feeds these to the service in place of random numbers. The ASan option is
    // needed because its runtime otherwise refuses to start when another library is loaded ahead
    // of it.
    auto draws = [](std::initializer_list<int> ports) {
        std::string text;
        for (int p : ports) text += (text.empty() ? "" : ",") + std::to_string(p - 9999);
        return std::vector<std::string>{"LD_PRELOAD=" TESTKIT_SCRIPTED_RANDOM, "ZIVRA_TEST_RANDOM=" + text,
                                        "ASAN_OPTIONS=verify_asan_link_order=0"};
    };
    ASSERT_EQ(std::vector<std::string>{"ok"}, runProgram({"install"}).lines);

    // Every draw is the held port: five attempts, nothing published.
    deleteValue(HKEY_LOCAL_MACHINE, L"UpdatePort");
    ASSERT_EQ(std::vector<std::string>{"start ok"}, runProgram({"start"}, draws({held})).lines);
    // Counts the failed attempts over the whole log, so it is used only for the first start; the
    // second one adds a failure of its own.
    auto failures = [&] {
        const std::string text = log();
        int count = 0;
        for (size_t at = text.find("thrift start failed!"); at != std::string::npos;
             at = text.find("thrift start failed!", at + 1))
            ++count;
        return count;
    };
    ASSERT_TRUE(waitUntil([&] { return failures() == 5; }, 30000)) << log();
    EXPECT_EQ(0, publishedPort());
    // Stopped but not uninstalled, so the second start needs no new install.
    runProgram({"stop"});
    ASSERT_TRUE(waitUntil([&] { return !serviceProcessRuns(); }));

    // The held port first, then a free one: the free one is published and served.
    ASSERT_EQ(std::vector<std::string>{"start ok"}, runProgram({"start"}, draws({held, free})).lines);
    ASSERT_TRUE(waitUntil([&] { return answers(publishedPort()); })) << log();
    EXPECT_EQ(free, publishedPort());
    // answers() calls whatever port is published, so a single connection here would mean that the
    // held port had been published, if only for a moment.
    EXPECT_EQ(0u, squatter.connections());
}

TEST_F(UpgraderServiceTest, AClientOfAnotherUserIsRefused) {
    // Only root can switch to another user, which the child below has to do.
    if (getuid() != 0) GTEST_SKIP() << "needs root to run a client as another user";
    ASSERT_TRUE(startService());
    const int port = publishedPort();
    const pid_t child = fork();
    // The child leaves by _exit on every path, so that no destructor or teardown of the copied
    // test runs in it and removes the folders the parent still uses. Its exit code is the result:
    // 0 refused, 1 served, 3 when the user could not be changed.
    if (child == 0) {
        // The group goes first: once the user has been given up, the right to change the group is
        // gone too.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
        Client client(port);
        if (!client.open()) _exit(0);  // refused outright also counts
        try {
            client->GetUpdateProcess();
            _exit(1);  // served: wrong
        } catch (...) {
            _exit(0);
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child that was killed has no exit code to read, so a normal exit is required first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
    EXPECT_TRUE(answers(port));  // its own user is still served
    EXPECT_TRUE(waitUntil([&] { return log().find("refused") != std::string::npos; })) << log();
}

}  // namespace
