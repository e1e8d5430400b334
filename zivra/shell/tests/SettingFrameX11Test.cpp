// The settings window on a real X server (Xvfb, 1024 x 768), in both languages with real glyphs:
// the three tabs chosen by XTest clicks, an upload speed typed, the download folder chosen through
// the local chooser, and OK. Screenshots go to ZIVRA_TEST_ARTEFACTS (else the working folder) as
// settings_<language>_<tab>.png.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/com/Com.h"
#include "platform/dui/TextMetric.h"
#include "platform/dui/X11Input.h"
#include "platform/dui/testing/XvfbDisplay.h"
#include "zivra/shell/tests/SettingFrameSupport.h"
#include "zivra/ui_kit/UserConfig.h"

namespace {

using namespace DuiLib;

class SettingFrameX11Test : public settingstest::SettingsTest, public ::testing::WithParamInterface<int> {
protected:
    static void SetUpTestSuite() {
        if (dui::test::XvfbDisplay::installed()) xvfb = new dui::test::XvfbDisplay();
    }
    int uiLanguage() const override { return GetParam(); }

    void SetUp() override {
        SettingsTest::SetUp();
        if (HasFatalFailure()) return;
        if (!dui::test::XvfbDisplay::installed()) GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_TRUE(xvfb && xvfb->running()) << "Xvfb did not start";
        ASSERT_TRUE(dui::x11input::available());
        dui::setBackendKind(dui::BackendKind::X11);
        dui::setTextMetric(std::make_shared<dui::PangoMetric>());
    }
    void TearDown() override {
        SettingsTest::TearDown();
        dui::setBackendKind(dui::BackendKind::Headless);
    }
    ::testing::AssertionResult viewable(CPaintManagerUI* manager) {
        dui::WindowSurface* surface = manager->GetSurface();
        if (surface == nullptr) return ::testing::AssertionFailure() << "no surface";
        return waitFor([&] { return surface->isViewable() && surface->presentCount() > 0; }, 30000);
    }
    void xclick(const wchar_t* name) {
        CControlUI* control = ctl(name);
        ASSERT_NE(nullptr, control);
        RECT pos = control->GetPos();
        POINT p{(pos.left + pos.right) / 2, (pos.top + pos.bottom) / 2};
        ClientToScreen(control->GetManager()->GetPaintWindow(), &p);
        ASSERT_TRUE(dui::x11input::click(p.x, p.y));
    }
    void screenshot(CPaintManagerUI* manager, const std::string& name) {
        manager->Invalidate();
        pump();
        dui::Picture screen;
        ASSERT_TRUE(manager->GetSurface()->grabScreen(&screen));
        const std::string path = zivratest::artefactPath(
            "settings_" + std::string(isChinese() ? "chinese" : "english") + "_" + name + ".png");
        EXPECT_TRUE(dui::writePngFile(screen, path)) << path;
    }

    static dui::test::XvfbDisplay* xvfb;
};

dui::test::XvfbDisplay* SettingFrameX11Test::xvfb = nullptr;

TEST_P(SettingFrameX11Test, TabsByClicksASpeedTypedAndTheFolderChosen) {
    std::filesystem::create_directories(onDrive('D', "Downloads"));
    ASSERT_EQ(S_OK, CoInitialize(nullptr));
    Vessa::CSettingFrame& window = open();
    MoveWindow(window.GetHWND(), 100, 100, 620, 460, TRUE);
    CPaintManagerUI* manager = managerOf(L"Setting_tab");
    ASSERT_NE(nullptr, manager);
    ASSERT_TRUE(viewable(manager));
    screenshot(manager, "account");
    auto* tab = static_cast<CTabLayoutUI*>(ctl(L"Setting_tab"));

    xclick(L"leftRegion_transfer_Setting");
    ASSERT_TRUE(waitTyping([&] { return tab->GetCurSel() == 1; }));
    xclick(L"settingFrame_transfer_UploadPlace");
    ASSERT_TRUE(waitTyping([&] { return ctl(L"settingFrame_transfer_edtUploadSpeed")->IsEnabled(); }));
    xclick(L"settingFrame_transfer_edtUploadSpeed");
    ASSERT_TRUE(waitTyping([&] { return ctl(L"settingFrame_transfer_edtUploadSpeed")->IsFocused(); }));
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
    answerFileDialog({L"D:\\Downloads"});
    xclick(L"settingFrame_transfer_btnSelDir");
    ASSERT_TRUE(
        waitTyping([&] { return ctl(L"settingFrame_transfer_edtAutodir")->GetText() == L"D:\\Downloads"; }));
    screenshot(manager, "transfer");
    xclick(L"settingFrame_btnOk");
    ASSERT_TRUE(waitTyping([&] { return !ctl(L"settingFrame_btnOk")->IsEnabled(); }));
    EXPECT_EQ(L"262144", config(L"NETWORK", L"MaxUploadSpeed"));
    EXPECT_EQ(L"D:\\Downloads", config(L"SETTINGS", L"DownloadPath"));

    xclick(L"leftRegion_advanced_Setting");
    ASSERT_TRUE(waitTyping([&] { return tab->GetCurSel() == 2; }));
    xclick(L"settingFrame_advanced_AutoBackup");
    ASSERT_TRUE(waitTyping([&] { return ctl(L"modifiedBackupTimeHour")->IsEnabled(); }));
    screenshot(manager, "advanced");
    EXPECT_TRUE(unscriptedModals().empty());
    closeWindow();
    CoUninitialize();
}

INSTANTIATE_TEST_SUITE_P(Languages, SettingFrameX11Test,
                         ::testing::Values(zivratest::kChinese, zivratest::kEnglish),
                         zivratest::languageName);

}  // namespace
