// The settings window on a real X server (Xvfb, 1024 x 768), in both languages with real glyphs:
// the three tabs chosen by XTest clicks, an upload speed typed, the download folder chosen through
// the local chooser, and OK. Screenshots go to ZIVRA_TEST_ARTEFACTS (else the working folder) as
// settings_<language>_<tab>.png.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/com/Com.h"
#include "platform/dui/X11Input.h"
#include "zivra/shell/tests/SettingFrameSupport.h"
#include "zivra/testkit/X11WindowTest.h"
#include "zivra/ui_kit/UserConfig.h"

namespace {

using namespace DuiLib;

// Drives the settings window with real pointer and key events, once for each language in the
// suite's parameter list. The class adds nothing of its own: it joins the X11 window fixture to
// the settings fixture. One window passes through all the steps, so each step builds on the state
// the last one left. After each click the test waits for a visible effect before it goes on,
// because X input reaches the window only through the server and the message loop.
class SettingFrameX11Test : public zivratest::X11WindowTest<settingstest::SettingsTest> {};

TEST_P(SettingFrameX11Test, TabsByClicksASpeedTypedAndTheFolderChosen) {
    std::filesystem::create_directories(onDrive('D', "Downloads"));
    ASSERT_EQ(S_OK, CoInitialize(nullptr));
    Vessa::CSettingFrame& window = open();
    MoveWindow(window.GetHWND(), 100, 100, 620, 460, TRUE);
    CPaintManagerUI* manager = managerOf(L"Setting_tab");
    ASSERT_NE(nullptr, manager);
    ASSERT_TRUE(viewable(manager));
    screenshot("settings", manager, "account");
    auto* tab = static_cast<CTabLayoutUI*>(ctl(L"Setting_tab"));

    xclick(L"leftRegion_transfer_Setting");
    ASSERT_TRUE(waitTyping([&] { return tab->GetCurSel() == 1; }));
    xclick(L"settingFrame_transfer_UploadPlace");
    ASSERT_TRUE(waitTyping([&] { return ctl(L"settingFrame_transfer_edtUploadSpeed")->IsEnabled(); }));
    xclick(L"settingFrame_transfer_edtUploadSpeed");
    ASSERT_TRUE(waitTyping([&] { return ctl(L"settingFrame_transfer_edtUploadSpeed")->IsFocused(); }));
    // End puts the caret behind the last character, so the two BackSpaces can clear a text of up
    // to two characters. A longer starting text would leave its first digits before 256, and the
    // wait below would fail.
    ASSERT_TRUE(dui::x11input::key(XK_End, true));
    ASSERT_TRUE(dui::x11input::key(XK_End, false));
    for (unsigned long sym : {XK_BackSpace, XK_BackSpace, XK_2, XK_5, XK_6}) {
        ASSERT_TRUE(dui::x11input::key(sym, true));
        ASSERT_TRUE(dui::x11input::key(sym, false));
    }
    ASSERT_TRUE(
        waitTyping([&] { return ctl(L"settingFrame_transfer_edtUploadSpeed")->GetText() == L"256"; }));
    xclick(L"settingFrame_transfer_Option_Autodir");
    ASSERT_TRUE(waitTyping([&] { return ctl(L"settingFrame_transfer_btnSelDir")->IsEnabled(); }));
    // The answer has to be ready before the click, since the click itself opens the chooser.
    answerFileDialog({L"D:\\Downloads"});
    xclick(L"settingFrame_transfer_btnSelDir");
    ASSERT_TRUE(
        waitTyping([&] { return ctl(L"settingFrame_transfer_edtAutodir")->GetText() == L"D:\\Downloads"; }));
    screenshot("settings", manager, "transfer");
    xclick(L"settingFrame_btnOk");
    // OK turning disabled is the sign that the click was handled; the config is read only after
    // that.
    ASSERT_TRUE(waitTyping([&] { return !ctl(L"settingFrame_btnOk")->IsEnabled(); }));
    // The typed number is stored multiplied by 1024: 256 * 1024 = 262144.
    EXPECT_EQ(L"262144", config(L"NETWORK", L"MaxUploadSpeed"));
    EXPECT_EQ(L"D:\\Downloads", config(L"SETTINGS", L"DownloadPath"));

    xclick(L"leftRegion_advanced_Setting");
    ASSERT_TRUE(waitTyping([&] { return tab->GetCurSel() == 2; }));
    xclick(L"settingFrame_advanced_AutoBackup");
    // The hour box becomes enabled only through the backup option, so this shows that the click
    // took effect before the screenshot.
    ASSERT_TRUE(waitTyping([&] { return ctl(L"modifiedBackupTimeHour")->IsEnabled(); }));
    screenshot("settings", manager, "advanced");
    EXPECT_TRUE(unscriptedModals().empty());
    closeWindow();
    CoUninitialize();
}

INSTANTIATE_TEST_SUITE_P(Languages, SettingFrameX11Test,
                         ::testing::Values(zivratest::kChinese, zivratest::kEnglish),
                         zivratest::languageName);

}  // namespace
