/*
 * Prepares a signed-in user, a private drive map and a private tasks folder for each settings
 * test, and drives the settings window through its controls. SetUp points environment variables at
 * temporary folders, and TearDown undoes this in reverse once the window is gone. One window
 * exists at a time: opening another closes the first, so a reopened window loads its values from
 * the stores again. The helpers read and write the registry, Config.ini and the task folder
 * directly, so a test can compare what the window shows with what is stored.
 */
#include "zivra/shell/tests/SettingFrameSupport.h"

#include <cstdlib>
#include <filesystem>

#include "common/foundation/Utility.h"
#include "common/session/UserContext.h"
#include "common/session/UserInfoMgr.h"
#include "metastore/ProxyMgr.h"
#include "platform/messages/Window.h"
#include "platform/registry/Registry.h"
#include "platform/text/Text.h"
#include "tools/testkit/ProgramRun.h"
#include "zivra/testkit/fakes/ShellFakes.h"
#include "zivra/ui_kit/RegistryAccess.h"
#include "zivra/ui_kit/UserConfig.h"

namespace settingstest {

using namespace DuiLib;

void SettingsTest::SetUp() {
    SignedInWindowTest::SetUp();
    // A fatal failure in the base SetUp returns from that function alone, so it has to be checked
    // before the session is used.
    if (HasFatalFailure()) return;
    // As the sign-in window does: the user's Config.ini is found by the recorded id.
    const int64_t id = userContext()->getUserInfoMgr()->getUserId();
    ASSERT_NE(0, id);
    ASSERT_EQ(0, Vessa::writeRegistryValue(Vessa::kSettingKey, L"UserID", std::to_wstring(id)));
    const std::wstring configFile = Vessa::getUserConfigPath();
    ASSERT_FALSE(configFile.empty());
    // Just the folder is made, by cutting the path at its last backslash: "C:\a\Config.ini" gives
    // "C:\a". Until a value is written, reads give their defaults.
    createDirectories(configFile.substr(0, configFile.rfind(L'\\')));

    drives_ = std::make_unique<testkit::TempDir>();
    std::filesystem::create_directories(drives_->sub("d/programdata"));
    std::filesystem::create_directories(drives_->sub("e"));
    const char* map = std::getenv("ZIVRA_DRIVES");
    // The map that is already set comes first and D: and E: are appended, so the drives the base
    // fixture needs stay reachable.
    const std::string drives = std::string(map != nullptr ? map : "") + ";D=" + drives_->sub("d") +
                               ":fixed;E=" + drives_->sub("e") + ":removable";
    env_.push_back(std::make_unique<testkit::ScopedEnv>("ZIVRA_DRIVES", drives));
    env_.push_back(std::make_unique<testkit::ScopedEnv>("programdata", "D:\\programdata"));
    std::filesystem::create_directories(drives_->sub("tasks"));
    env_.push_back(std::make_unique<testkit::ScopedEnv>("ZIVRA_TASKS_DIR", drives_->sub("tasks")));
    env_.push_back(std::make_unique<testkit::ScopedEnv>("ZIVRA_SCHTASKS", ZIVRA_SCHTASKS_TOOL));
    zivratest::clearRecordedCalls();
}

void SettingsTest::TearDown() {
    closeWindow();
    // The window's user information came through the data facade: it ends as the program ends it,
    // before the session goes.
    if (opened_) delete ProxyMgr::getInstance(userContext());
    // The variables are restored before the folders they name are removed, and both go before the
    // base fixture ends the session. opened_ is not reset by closeWindow, so the step above runs
    // even if the window has closed itself.
    env_.clear();
    drives_.reset();
    SignedInWindowTest::TearDown();
}

// Deletes the previous frame first, so a reference returned by an earlier call must not be used
// after this one.
Vessa::CSettingFrame& SettingsTest::open(int tab) {
    closeWindow();
    opened_ = true;
    frame_ = new Vessa::CSettingFrame(userContext(), tab);
    frame_->Create(nullptr, L"DUI_SETTING", 0x80B, 0x100);
    frame_->ShowWindow(true);
    pump();
    return *frame_;
}

bool SettingsTest::windowOpen() const { return frame_ != nullptr && IsWindow(frame_->GetHWND()); }

// The window may have closed itself while frame_ still points to its object, so the handle is
// tested before it is destroyed. Pumping comes before the delete, so that messages still queued
// find the object alive.
void SettingsTest::closeWindow() {
    if (frame_ == nullptr) return;
    if (IsWindow(frame_->GetHWND())) DestroyWindow(frame_->GetHWND());
    pump();
    delete frame_;
    frame_ = nullptr;
}

std::string SettingsTest::onDrive(char letter, const std::string& relative) const {
    return drives_->sub(std::string(1, static_cast<char>(std::tolower(letter))) + "/" + relative);
}

std::string SettingsTest::typeIni() const {
    const std::string path = onDrive('D', "programdata/Type.ini");
    return std::filesystem::exists(path) ? testkit::readFile(path) : "<missing>";
}

// The definition is written through the host path of D: and handed to the tool as D:\task.xml, so
// the drive map must be set already. A later call overwrites the same definition file; the planted
// task is its own file in the tasks folder.
void SettingsTest::plantTask(const std::string& name) {
    const std::string definition = drives_->sub("d/task.xml");
    ASSERT_TRUE(
        testkit::writeFile(definition,
                           "<Task><Principals><Principal><UserId>me</UserId></Principal></Principals>"
                           "<Actions><Exec><Command>C:\\zivra\\zivra.exe</Command></Exec></Actions></Task>"));
    const testkit::ProgramRun created =
        testkit::runProgram(ZIVRA_SCHTASKS_TOOL, {"/create", "/TN", name, "/XML", "D:\\task.xml"}, {}, true);
    ASSERT_EQ(0, created.exitCode) << (created.lines.empty() ? "" : created.lines[0]);
    ASSERT_TRUE(taskExists(name));
}

bool SettingsTest::taskExists(const std::string& name) const {
    return std::filesystem::exists(drives_->sub("tasks/" + name + ".xml"));
}

void SettingsTest::answerNotices(const std::vector<bool>& answers) {
    for (bool yes : answers) {
        onModal(L"VessaNoticeMsgFrame", [this, yes](CWindowWnd& notice) {
            pump();
            if (CControlUI* text = ctl(L"text_noticemsg")) noticeTexts_.push_back(text->GetText().GetData());
            const wchar_t* button = L"btn_cancel";
            if (yes) {
                CControlUI* restart = ctl(L"btn_restart");
                // A restart question is confirmed by its own button, so that one is taken when it
                // is visible and btn_ok otherwise.
                button = restart != nullptr && restart->IsVisible() ? L"btn_restart" : L"btn_ok";
            }
            // If the button cannot be clicked, the box is closed anyway; left open, the modal
            // would keep the test waiting.
            if (!click(button)) notice.Close(1);
        });
    }
}

std::vector<std::wstring> SettingsTest::texts(const std::vector<std::wstring>& keys) const {
    std::vector<std::wstring> shown;
    for (const std::wstring& key : keys) shown.push_back(messageText(L"MSGDESC", key));
    return shown;
}

std::wstring SettingsTest::setting(HKEY hive, const std::wstring& key, const std::wstring& name) {
    std::wstring text;
    return Vessa::readRegistryString(hive, key, name, text) == 0 ? text : L"<missing>";
}

void SettingsTest::setSetting(HKEY hive, const std::wstring& key, const std::wstring& name,
                              const std::wstring& value) {
    HKEY opened = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(hive, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                             KEY_SET_VALUE, nullptr, &opened, nullptr));
    // The size counts the terminating zero, as REG_SZ data needs: "0" is passed as two wchar_t.
    RegSetValueExW(opened, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(opened);
}

std::wstring SettingsTest::config(const std::wstring& section, const std::wstring& key) {
    return Vessa::getUserConfigValue<std::wstring>(section, key, L"<missing>");
}

void SettingsTest::setConfig(const std::wstring& section, const std::wstring& key,
                             const std::wstring& value) {
    Vessa::setUserConfigValue(section, key, value);
}

// A name without a control also gives false, so a check for "not ticked" does not prove that the
// box exists.
bool SettingsTest::ticked(const wchar_t* name) const {
    auto* box = static_cast<COptionUI*>(ctl(name));
    return box != nullptr && box->IsSelected();
}

// Goes through a click, so the window's handlers run as they do for a user, and does nothing when
// the box already has the wanted state. The last check catches a handler that set the box back.
void SettingsTest::setTicked(const wchar_t* name, bool on) {
    auto* box = static_cast<CCheckBoxUI*>(ctl(name));
    ASSERT_NE(box, nullptr) << "no control " << zplat::wideToUtf8(name);
    if (box->GetCheck() != on) {
        ASSERT_TRUE(click(name));
    }
    ASSERT_EQ(on, box->GetCheck());
}

std::wstring SettingsTest::textOf(const wchar_t* name) const {
    CControlUI* control = ctl(name);
    return control != nullptr ? std::wstring(control->GetText().GetData()) : L"<none>";
}

void SettingsTest::setText(const wchar_t* name, const std::wstring& text) {
    CControlUI* control = ctl(name);
    ASSERT_NE(control, nullptr);
    control->SetText(text.c_str());
    // As typing does: the window hears of the change.
    control->GetManager()->SendNotify(control, DUI_MSGTYPE_TEXTCHANGED);
}

bool SettingsTest::enabled(const wchar_t* name) const {
    CControlUI* control = ctl(name);
    return control != nullptr && control->IsEnabled();
}

}  // namespace settingstest
