/*
 * Lays out a complete installation under a temporary root, starts the built program in it and
 * looks at what it leaves behind. The constructor sets the environment, which the test process and
 * the programs it starts share; SetUp() then fills the install folder and records alice's sign-in.
 * Test and program meet through the setting key and Config.ini: the program's window is found by
 * the "hWnd" value stored there, which waitForMainWindow() polls and TearDown() uses to end a
 * program still running.
 */
#include "zivra/shell/tests/ProgramFixture.h"

#include <dirent.h>
#include <signal.h>

#include <filesystem>

#include "platform/messages/Window.h"
#include "platform/registry/Registry.h"
#include "tools/testkit/session/SessionTestSupport.h"
#include "zivra/shell/ProgramEntry.h"
#include "common/foundation/Utility.h"
#include "zivra/ui_kit/RegistryAccess.h"
#include "zivra/ui_kit/UserConfig.h"

namespace shelltest {

namespace {
// One for the whole test program: the test's own window connection stays with the runtime folder
// it first used, so the programs of every test must share it to be reachable.
const std::string& sharedRuntimeFolder() {
    static testkit::TempDir folder;
    return folder.path();
}
}  // namespace

ProgramFixture::ProgramFixture() {
    const std::pair<const char*, std::string> variables[] = {
        {"ZIVRA_DRIVES", "C=" + root_.path()},
        {"ZIVRA_LOCALAPPDATA", root_.sub("local")},
        {"ZIVRA_REGISTRY_DIR", root_.sub("registry")},
        {"ZIVRA_RUNTIME_DIR", sharedRuntimeFolder()},
        {"ZIVRA_TASKS_DIR", root_.sub("tasks")},
        {"ZIVRA_INSTALL_DIR", root_.sub("install")},
        {"ZIVRA_SCHTASKS", ZIVRA_SCHTASKS_TOOL},
        {"DISPLAY", ""},
        {"LANG", "en_US.UTF-8"},
    };
    // env_ is declared after root_ and so is destroyed before it: the variables go while the
    // folders they name still exist.
    for (const auto& v : variables) env_.emplace_back(new testkit::ScopedEnv(v.first, v.second));
}

void ProgramFixture::SetUp() {
    // The registry folder differs from test to test, so the registry is reopened before SetUp()
    // writes its first setting.
    zplat::reopenRegistry();
    ASSERT_TRUE(sessiontest::SharedCloud::get().started);
    // The cloud is shared between tests, so it is reset for each one.
    ASSERT_TRUE(sessiontest::SharedCloud::get().cloud.reset());
    ASSERT_TRUE(sessiontest::prepareClientFolders(root_.sub("install"), root_.sub("local")));
    std::filesystem::permissions(sharedRuntimeFolder(), std::filesystem::perms::owner_all);
    namespace fs = std::filesystem;
    const fs::path source = fs::path(ZIVRA_SOURCE_TREE) / "zivra";
    // A recursive copy creates "skin" itself but not its parents, so the install folder has to be
    // there already.
    fs::copy(source / "skin", root_.sub("install/skin"), fs::copy_options::recursive);
    fs::copy(source / "Language", root_.sub("install/Language"), fs::copy_options::recursive);
    fs::copy_file(std::string(ZIVRA_SOURCE_TREE) + "/common/foundation/log4cpp.conf", root_.sub("install/log4cpp.conf"));
    // builtProgram() is virtual: called here and not in the constructor, it reaches the override
    // of a derived fixture such as one that installs another program.
    fs::copy_file(builtProgram(), program());
    // ZIVRA_DRIVES maps C: to the root, so this path is the root's "install" folder.
    setSetting(L"AppPath", L"C:\\install\\");
    rememberSignIn();
}

void ProgramFixture::rememberSignIn(int rememberPassword, int isLogOut) const {
    // The user's Config.ini is found by the recorded id, as the program finds it.
    const std::string id = std::to_string(sessiontest::kAlice);
    std::filesystem::create_directories(root_.sub("local/Zivra/UserData/" + id + "/" + id));
    // This has to come before the setUserInfoConfig() calls, which find their file through this
    // id.
    setSetting(L"UserID", std::to_wstring(sessiontest::kAlice));
    Vessa::setUserInfoConfig(L"UserName", std::wstring(L"alice"));
    Vessa::setUserInfoConfig(L"PassWord", protectPassword(L"alice-pass"));
    Vessa::setUserInfoConfig(L"RemPassWord", static_cast<int64_t>(rememberPassword));
    Vessa::setUserInfoConfig(L"IsLogOut", static_cast<int64_t>(isLogOut));
}

std::wstring ProgramFixture::storedPassword() { return Vessa::getUserInfoConfig<std::wstring>(L"PassWord", L""); }

// -1 tells a missing value from a stored 0.
int64_t ProgramFixture::isLogOut() { return Vessa::getUserInfoConfig<int64_t>(L"IsLogOut", -1); }

void ProgramFixture::setIsLogOut(int value) { Vessa::setUserInfoConfig(L"IsLogOut", static_cast<int64_t>(value)); }

void ProgramFixture::TearDown() {
    // A program left running ends with its test.
    HWND window = storedWindow();
    // A test may have stored a window of its own under "hWnd"; without this check the kill would
    // hit the test process itself.
    if (window != nullptr && programentry::isRunningProgramWindow(window)) {
        const int pid = processOf(window);
        // A pid of 0 would make kill() signal the whole process group of the test.
        if (pid > 0) kill(pid, SIGKILL);
    }
}

testkit::ProgramRun ProgramFixture::run(const std::vector<std::string>& arguments) const {
    return testkit::runProgram(program(), arguments, {}, true);
}

std::unique_ptr<testkit::ChildProcess> ProgramFixture::start(const std::vector<std::string>& arguments) const {
    return std::unique_ptr<testkit::ChildProcess>(new testkit::ChildProcess(program(), arguments));
}

HWND ProgramFixture::storedWindow() const {
    DWORD value = 0;
    if (Vessa::readRegistryDword(HKEY_CURRENT_USER, Vessa::kSettingKey, L"hWnd", value) != 0) return nullptr;
    // The stored 32 bits are widened without a sign, and a stored 0 becomes null.
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(value));
}

HWND ProgramFixture::waitForMainWindow() const {
    HWND found = nullptr;
    testkit::pollUntil(
        [&] {
            // The value is read again on each round, since a starting program may replace a handle
            // left by an earlier one. The login window records itself too, so it can be the one
            // found.
            found = storedWindow();
            return found != nullptr && programentry::isRunningProgramWindow(found);
        },
        60000);
    // After a timeout found can still hold a stale handle, so it is checked once more.
    return found != nullptr && programentry::isRunningProgramWindow(found) ? found : nullptr;
}

int ProgramFixture::processOf(HWND window) {
    DWORD pid = 0;
    if (window == nullptr || GetWindowThreadProcessId(window, &pid) == 0) return 0;
    return static_cast<int>(pid);
}

std::vector<std::string> ProgramFixture::dataFiles(const std::string& suffix) const {
    std::vector<std::string> files;
    std::error_code error;
    // With the error code, a data folder that does not exist gives an empty list instead of an
    // exception. Subfolders are not searched.
    for (const auto& entry : std::filesystem::directory_iterator(dataFolder(), error)) {
        const std::string name = entry.path().filename().string();
        // The name must be longer than the suffix: "a.dmp" is compared from position 1, while a
        // file called just ".dmp" is left out.
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            files.push_back(entry.path().string());
    }
    return files;
}

void ProgramFixture::setSetting(const std::wstring& name, const std::wstring& value) {
    HKEY key = nullptr;
    ASSERT_EQ(0, RegCreateKeyExW(HKEY_CURRENT_USER, Vessa::kSettingKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                 nullptr));
    // The size is in bytes and includes the closing null: "C:\install\" has 11 characters, so 12
    // times sizeof(wchar_t).
    RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

std::wstring ProgramFixture::setting(const std::wstring& name) {
    std::wstring text;
    Vessa::readRegistryString(HKEY_CURRENT_USER, Vessa::kSettingKey, name, text);
    return text;
}

void ProgramFixture::removeSetting(const std::wstring& name) {
    HKEY key = nullptr;
    // Without the key there is nothing to remove, so tests can call this whether or not the value
    // was ever set.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, Vessa::kSettingKey, 0, KEY_ALL_ACCESS, &key) != 0) return;
    RegDeleteValueW(key, name.c_str());
    RegCloseKey(key);
}

}  // namespace shelltest
