/*
 * Builds a small installation for each test (program, settings, publisher certificate,
 * environment, installed version) and drives the service through its own command verbs. The
 * service and the tests meet in the registry and in files: the service publishes its port under
 * the machine's key, where publishedPort() finds it, and the installer it runs leaves a record on
 * disk. offerUpdate() signs with the same publisher_ whose certificate SetUp() stores beside the
 * program. startService() sets installed_, and TearDown() stops and uninstalls only when it is
 * set.
 */
#include "zivra/shell/tests/UpdateServiceFixture.h"

#include <sys/stat.h>

#include <filesystem>

#include "common/session/UserContext.h"
#include "common/session/UserInfoMgr.h"
#include "platform/registry/Registry.h"
#include "tools/testkit/ProgramRun.h"
#include "tools/testkit/LoopbackThriftClient.h"
#include "KestroUpdateThriftService.h"
#include "upgrader/tests/support/ZipMaker.h"
#include "zivra/ui_kit/RegistryAccess.h"

namespace shelltest {

namespace {

// writeFile() is given only the bytes, so the execute permission has to be set on the copy
// separately.
bool installProgram(const std::string& from, const std::string& to) {
    return testkit::writeFile(to, testkit::readFile(from)) && chmod(to.c_str(), 0755) == 0;
}

// The result of the read is not looked at: callers take empty text to mean that there is no value.
std::wstring registryText(HKEY root, const wchar_t* name) {
    std::wstring text;
    Vessa::readRegistryString(root, Vessa::kSettingKey, name, text);
    return text;
}

}  // namespace

void UpdateServiceTest::SetUp() {
    SignedInWindowTest::SetUp();
    // A fatal assertion in the base's SetUp() returns from that function only, so this one has to
    // stop by itself.
    if (HasFatalFailure()) return;
    machine_ = std::make_unique<testkit::TempDir>();
    svc_ = drivePath("svc");
    for (const std::string& folder : {svc_, drivePath("temp"), drivePath("programdata")})
        mkdir(folder.c_str(), 0755);
    env_.push_back(std::make_unique<testkit::ScopedEnv>("ZIVRA_TEMP", drivePath("temp")));
    // This variable holds a drive path, unlike ZIVRA_TEMP above, which holds the host path of its
    // folder.
    env_.push_back(std::make_unique<testkit::ScopedEnv>("programdata", "C:\\programdata"));
    env_.push_back(std::make_unique<testkit::ScopedEnv>("ZIVRA_SESSION_USER", ""));
    env_.push_back(std::make_unique<testkit::ScopedEnv>("UPGRADER_TEST_INSTALLER_RECORD", machine_->sub("installer.txt")));
    ASSERT_TRUE(installProgram(UPGRADER_PROGRAM, svc_ + "/upgrader"));
    ASSERT_TRUE(installProgram(UPGRADER_TEST_SESSION, svc_ + "/zivra_session"));
    // The service gets the test cloud's address together with the cloud's own CA file, as SSL is
    // switched on.
    ASSERT_TRUE(testkit::writeFile(svc_ + "/Config.ini", "[NETWORK]\r\nStorageServerURL=" + cloud().storageServerUrl() +
                                                             "\r\nCAPath=" + cloud().caPath() + "\r\nUseSSL=1\r\n"));
    ASSERT_TRUE(testkit::writeFile(svc_ + "/UpdateService.ini",
                                   "[UpdateService]\r\nAppName=\r\nPublisherCertificate=publisher.pem\r\n"));
    ASSERT_TRUE(testkit::writeFile(svc_ + "/publisher.pem", publisher_.certificatePem()));
    ASSERT_TRUE(testkit::writeFile(svc_ + "/log4cpp.conf", testkit::readFile(LOG4CPP_CONF)));
    setMainVersion(L"2.4.0.0");
    // The user's own settings file, found by the recorded id as after the sign-in window.
    const int64_t id = userContext()->getUserInfoMgr()->getUserId();
    ASSERT_GT(id, 0);
    ASSERT_EQ(0, Vessa::writeRegistryValue(Vessa::kSettingKey, L"UserID", std::to_wstring(id)));
    // The id appears twice in the path: for id 7 the folder is local/Zivra/UserData/7/7.
    std::filesystem::create_directories(drivePath("local/Zivra/UserData/" + std::to_string(id) + "/" + std::to_string(id)));
}

void UpdateServiceTest::TearDown() {
    if (installed_) {
        testkit::runProgram(svc_ + "/upgrader", {"stop"});
        // The service manager's record goes once the process has ended.
        testkit::pollUntil([&] { return testkit::runProgram(svc_ + "/upgrader", {"uninstall"}).exitCode == 0; },
                           30000);
    }
    // The variables last until the stop and uninstall runs are over, and go before the base takes
    // down its own setup.
    env_.clear();
    SignedInWindowTest::TearDown();
}

void UpdateServiceTest::setMainVersion(const std::wstring& version) {
    HKEY key = nullptr;
    ASSERT_EQ(0, RegCreateKeyExW(HKEY_LOCAL_MACHINE, Vessa::kSettingKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                                 nullptr));
    RegSetValueExW(key, L"MainVersion", 0, REG_SZ, reinterpret_cast<const BYTE*>(version.c_str()),
                   static_cast<DWORD>((version.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

bool UpdateServiceTest::offerUpdate(const std::string& version, int updateType) {
    // The signer is issued by publisher_, so the signature leads back to publisher.pem. It covers
    // the bytes of setup.exe and travels beside them in the package.
    const upgradertest::Signer signer = upgradertest::Signer::issuedBy(publisher_, "Zivra Installer");
    const std::string installer = testkit::readFile(UPGRADER_TEST_INSTALLER);
    const std::string zip = machine_->sub("package.zip");
    if (!upgradertest::writeZip(zip, {{"setup.exe", installer}, {"setup.exe.p7s", signer.sign(installer)}}))
        return false;
    return cloud().setClientUpdate("[VERSION]\r\nVersion=" + version + "\r\nUpdateType=" +
                                       std::to_string(updateType) + "\r\nUpdateMsg_EN=new|things\r\nUpdateMsg_CN=|x\r\n",
                                   testkit::readFile(zip));
}

int UpdateServiceTest::publishedPort() const {
    const std::wstring text = registryText(HKEY_LOCAL_MACHINE, L"UpdatePort");
    return text.empty() ? 0 : std::stoi(text);
}

bool UpdateServiceTest::startService() {
    const std::string program = svc_ + "/upgrader";
    if (testkit::runProgram(program, {"install"}).lines != std::vector<std::string>{"ok"}) return false;
    // Set before the start is tried, so that a service that installs but does not start is still
    // uninstalled.
    installed_ = true;
    if (testkit::runProgram(program, {"start"}).lines != std::vector<std::string>{"start ok"}) return false;
    return testkit::pollUntil(
        [&] {
            // A published port alone is not enough: each attempt opens a new connection and makes
            // a real call, and only an answer of 0 ends the wait.
            const int port = publishedPort();
            if (port == 0) return false;
            testkit::LoopbackThriftClient<KestroUpdateThriftService::KestroUpdateThriftServiceClient> probe(port, 5000);
            if (!probe.open()) return false;
            try {
                return probe->GetUpdateProcess() == 0;
            } catch (...) {
                return false;
            }
        },
        60000);
}

// Copies first and deletes afterwards; it needs a port already published, and publishedPort()
// gives 0 once the value is gone.
void UpdateServiceTest::movePortToUserKey() {
    const std::wstring port = registryText(HKEY_LOCAL_MACHINE, L"UpdatePort");
    ASSERT_FALSE(port.empty());
    ASSERT_EQ(0, Vessa::writeRegistryValue(Vessa::kSettingKey, L"UpdatePort", port));
    HKEY key = nullptr;
    ASSERT_EQ(0, RegOpenKeyExW(HKEY_LOCAL_MACHINE, Vessa::kSettingKey, 0, KEY_SET_VALUE, &key));
    RegDeleteValueW(key, L"UpdatePort");
    RegCloseKey(key);
}

std::string UpdateServiceTest::installerRecord() const { return testkit::readFile(machine_->sub("installer.txt")); }

std::string UpdateServiceTest::serviceLog() const {
    return testkit::readFile(drivePath("local/Zivra/UpdateService.log"));
}

}  // namespace shelltest
