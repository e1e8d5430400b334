/*
 * Sets up a private environment for each test, runs the host program in it and calls its server as
 * a plug-in would. The test cloud is shared by the whole program and reset in SetUp, while folders
 * and settings live below each fixture's own root. startHost launches the child and polls with
 * callPlugin, which reads the published port anew each time, until a call succeeds. TearDown ends
 * the host before the fixture's folders go away.
 */
#include "relayhub/tests/RelayhubTestSupport.h"

#include <thrift/transport/TBufferTransports.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/registry/Registry.h"
#include "tools/testkit/TestWindow.h"

namespace relayhubtest {

namespace {

// Must stay equal to the server's kPortKey; if the two differ, publishedPort answers 0 and
// startHost runs into its deadline.
const wchar_t kPortKey[] = L"CLSID\\{C74D3B8F-99A0-4221-9FAE-E4C8418C448C}";
const wchar_t kSettingKey[] = L"SOFTWARE\\Halvern\\ZivraApp\\Zivra\\Setting";

void writeText(HKEY root, const wchar_t* keyName, const wchar_t* name, const std::wstring& text) {
    HKEY key = nullptr;
    // A failed ASSERT returns from this function only: the test is marked as failed, but the rest
    // of the caller still runs.
    ASSERT_EQ(0, RegCreateKeyExW(root, keyName, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr));
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

}  // namespace

SharedCloud& SharedCloud::get() {
    static SharedCloud shared;
    // A start that failed is tried again by the next call, since the flag then stays false.
    if (!shared.started) shared.started = shared.cloud.start(shared.dir.sub("cloud"));
    return shared;
}

int publishedPort() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kPortKey, 0, KEY_QUERY_VALUE, &key) != 0) return 0;
    wchar_t buffer[64] = {};
    DWORD type = 0;
    // One unit is held back and the buffer is zeroed, so the text ends in a zero even if the
    // stored value has none. A value too long for the buffer makes the query fail and counts as no
    // port.
    DWORD size = sizeof(buffer) - sizeof(wchar_t);
    const LONG result =
        RegQueryValueExW(key, L"Port", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (result != 0 || type != REG_SZ) return 0;
    // Text that does not begin with a number converts to 0, the same answer as a missing value.
    return static_cast<int>(std::wcstol(buffer, nullptr, 10));
}

PluginConnection::PluginConnection() : port_(publishedPort()) {
    using namespace apache::thrift;
    // The pointers stay null on this path, so client, protocol and socket may be used only after
    // open has answered true.
    if (port_ == 0) {
        failure_ = "no port published";
        return;
    }
    try {
        socket_ = std::make_shared<transport::TSocket>("127.0.0.1", port_);
        transport_ = std::make_shared<transport::TBufferedTransport>(socket_);
        protocol_ = std::make_shared<protocol::TBinaryProtocol>(transport_);
        client_.reset(new VessaThriftService::ThriftServiceClient(protocol_));
        transport_->open();
        // Reached only when the connection stands; a refused one leaves open_ false and the reason
        // in failure_.
        open_ = true;
    } catch (const std::exception& e) {
        failure_ = e.what();
    }
}

PluginConnection::~PluginConnection() {
    // Nothing may leave a destructor, or the program would be terminated, so an error while
    // closing is dropped.
    try {
        if (transport_) transport_->close();
    } catch (const std::exception&) {
    }
}

bool callPlugin(const std::function<void(VessaThriftService::ThriftServiceClient&)>& call,
                std::string* failure) {
    // Connecting anew for each call lets a test follow a server that was restarted on another
    // port.
    PluginConnection connection;
    if (!connection.open()) {
        if (failure) *failure = connection.failure();
        return false;
    }
    try {
        call(connection.client());
        return true;
    } catch (const std::exception& e) {
        if (failure) *failure = e.what();
        return false;
    }
}

// root_ is declared before the environment members, so its path exists when they are built from
// it.
RelayhubTest::RelayhubTest()
    : drives_("ZIVRA_DRIVES", "C=" + root_.path()),
      localAppData_("ZIVRA_LOCALAPPDATA", root_.sub("local")),
      registryDir_("ZIVRA_REGISTRY_DIR", root_.sub("registry")),
      installDir_("ZIVRA_INSTALL_DIR", root_.sub("install")) {}

RelayhubTest::~RelayhubTest() = default;

void RelayhubTest::SetUp() {
    ASSERT_TRUE(SharedCloud::get().started) << "the test cloud did not start";
    ASSERT_TRUE(cloud().reset());
    // The cloud outlives the test, and a script can be set for many requests, so leftovers from
    // the previous test would answer this one.
    cloud().clearScripts();
    testkit::useTemporaryRuntimeFolder();
    namespace fs = std::filesystem;
    fs::create_directories(sub("install"));
    fs::create_directories(sub("local/Zivra"));
    fs::copy_file(LOG4CPP_CONF, sub("local/Zivra/log4cpp.conf"));
    fs::copy_file(cloud().caPath(), sub("install/ca.pem"));
    fs::copy_file(RELAYHUB_QUILLET, sub("install/Quillet.dll"));
    fs::permissions(sub("install/Quillet.dll"), fs::perms(0755));
    fs::copy(LANGUAGE_DIR, sub("install/Language"), fs::copy_options::recursive);
    const std::string ini = "[NETWORK]\r\nStorageServerURL=" + cloud().storageServerUrl() +
                            "\r\nCAPath=" + sub("install/ca.pem") + "\r\n";
    ASSERT_TRUE(testkit::writeFile(sub("install/Config.ini"), ini));
    // C: is mapped to the test's root above, so this path names the install folder just filled.
    writeText(HKEY_CURRENT_USER, kSettingKey, L"AppPath", L"C:\\install\\");
}

void RelayhubTest::TearDown() { endHost(); }

bool RelayhubTest::startHost(const std::string& mode, const std::string& login, bool waitUntilServing) {
    host_.reset(new testkit::ChildProcess(RELAYHUB_TEST_HOST, {mode, login}));
    std::string line;
    if (!host_->started() || !host_->readLine(line, 60000)) {
        ADD_FAILURE() << "the host did not start";
        return false;
    }
    if (line != "started 0") {
        ADD_FAILURE() << "host: " << line;
        return false;
    }
    if (!waitUntilServing) return true;
    // "Port" is written once the socket listens: the first call that connects is served.
    std::string failure;
    // Early refusals are expected while the worker is still setting up; each try overwrites the
    // reason, so the last one is reported.
    const bool served = waitFor([&] { return callPlugin([](auto& c) { c.getCurrentUserId(); }, &failure); });
    if (!served) ADD_FAILURE() << "the server does not answer: " << failure;
    return served;
}

std::string RelayhubTest::hostCommand(const std::string& command, int timeoutMs) {
    std::string line;
    // No host, a failed write and a missing answer all give the same empty text.
    if (!host_ || !host_->writeLine(command) || !host_->readLine(line, timeoutMs)) return std::string();
    return line;
}

void RelayhubTest::endHost() {
    if (!host_) return;
    std::string line;
    if (host_->writeLine("quit")) {
        // Answers nobody read may still be queued before "bye"; they are skipped until it comes or
        // a read fails.
        while (host_->readLine(line, 30000) && line != "bye") {
        }
    }
    if (host_->wait(30000) == -2) host_->kill9();
    // With the pointer empty a further call returns at once, so a test may end the host itself
    // before TearDown does.
    host_.reset();
}

std::string RelayhubTest::token(const std::string& login) { return cloud().signIn(login, login + "-pass"); }

bool RelayhubTest::waitFor(const std::function<bool()>& condition, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        // The condition gets one more try after the deadline, so a change during the last sleep
        // still counts.
        if (std::chrono::steady_clock::now() >= end) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace relayhubtest
