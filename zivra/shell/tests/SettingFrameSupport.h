#pragma once
// What the settings window's tests share: alice signed in to the session tests' cloud with her
// Config.ini in place, drives D: (fixed) and E: (removable) beside C:, the program-data folder on
// D:, the task tool with a tasks folder of the test's own, and the window opened as the tray opens
// it (modeless here, so that the test drives it between its steps).
#include <memory>
#include <string>
#include <vector>

#include "tools/testkit/TempDir.h"
#include "zivra/shell/SettingFrame.h"
#include "zivra/testkit/SignedInWindowTest.h"

namespace settingstest {

class SettingsTest : public zivratest::SignedInWindowTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Opens the window on the tab (1 the advanced tab), shown and pumped.
    Vessa::CSettingFrame& open(int tab = 0);
    Vessa::CSettingFrame& frame() { return *frame_; }
    bool windowOpen() const;
    // Closes and deletes the window (when open).
    void closeWindow();

    // The Linux path below drive D: or E:.
    std::string onDrive(char letter, const std::string& relative) const;
    // The bytes of D:\programdata\Type.ini ("<missing>" when there is none).
    std::string typeIni() const;
    // A start task planted in the tasks folder, and whether one is there.
    void plantTask(const std::string& name);
    bool taskExists(const std::string& name) const;

    // Answers the next confirm boxes in order (true: OK or restart, false: cancel) and records
    // the message texts they showed.
    void answerNotices(const std::vector<bool>& answers);
    // The MSGDESC texts of the keys, as the boxes show them.
    std::vector<std::wstring> texts(const std::vector<std::wstring>& keys) const;
    const std::vector<std::wstring>& noticeTexts() const { return noticeTexts_; }

    // ---- stores ----
    static std::wstring setting(HKEY hive, const std::wstring& key, const std::wstring& name);
    static void setSetting(HKEY hive, const std::wstring& key, const std::wstring& name,
                           const std::wstring& value);
    static std::wstring config(const std::wstring& section, const std::wstring& key);
    static void setConfig(const std::wstring& section, const std::wstring& key, const std::wstring& value);

    // ---- controls ----
    bool ticked(const wchar_t* name) const;
    void setTicked(const wchar_t* name, bool on);
    std::wstring textOf(const wchar_t* name) const;
    void setText(const wchar_t* name, const std::wstring& text);
    bool enabled(const wchar_t* name) const;

private:
    Vessa::CSettingFrame* frame_ = nullptr;
    bool opened_ = false;
    std::unique_ptr<testkit::TempDir> drives_;
    std::vector<std::unique_ptr<testkit::ScopedEnv>> env_;
    std::vector<std::wstring> noticeTexts_;
};

}  // namespace settingstest
