// The second program of the settings stress: it opens the settings window, checks that it shows
// what the previous cycle stored, sets random values, stores them with OK and closes, again and
// again until it is killed. Every cycle tells the test on its standard output what the window
// showed when it stored ("begin" with the values, "done" once the store returned), so that the test
// can judge the user's Config.ini after each kill -9.
//
// The user's data live in the folder that ZIVRA_SETTINGS_CYCLER_DATA names (drive S: here), so
// that they outlive each run; ZIVRA_SETTINGS_CYCLER_SEED seeds the values.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <random>
#include <sstream>

#include "common/foundation/Utility.h"
#include "platform/messages/Window.h"
#include "tools/testkit/TempDir.h"
#include "zivra/shell/SettingFrame.h"
#include "zivra/shell/tests/SettingsSnapshot.h"
#include "zivra/testkit/ProgramWindowTest.h"
#include "zivra/ui_kit/RegistryAccess.h"
#include "zivra/ui_kit/UserConfig.h"

namespace {

using namespace DuiLib;

class SettingsCycler : public zivratest::ProgramWindowTest {};

TEST_F(SettingsCycler, StoresUntilKilled) {
    const char* shared = std::getenv("ZIVRA_SETTINGS_CYCLER_DATA");
    if (shared == nullptr) GTEST_SKIP() << "run by the settings stress only";
    const char* seedText = std::getenv("ZIVRA_SETTINGS_CYCLER_SEED");
    const char* map = std::getenv("ZIVRA_DRIVES");
    testkit::ScopedEnv drives("ZIVRA_DRIVES", std::string(map != nullptr ? map : "") + ";S=" + shared);
    testkit::ScopedEnv local("ZIVRA_LOCALAPPDATA", "S:\\local");
    ASSERT_EQ(
        0, Vessa::writeRegistryValue(Vessa::kSettingKey, L"UserID", std::wstring(settingsstress::kUserId)));
    const std::wstring configFile = Vessa::getUserConfigPath();
    createDirectories(configFile.substr(0, configFile.rfind(L'\\')));
    for (int i = 0; i < settingsstress::kFolders; ++i) createDirectories(settingsstress::folder(i));

    const settingsstress::Lookup lookup = [this](const wchar_t* name) { return ctl(name); };
    std::mt19937 random(seedText != nullptr ? static_cast<unsigned>(std::atoi(seedText)) : 1u);
    settingsstress::Snapshot previous;
    bool havePrevious = false;
    for (;;) {
        auto* frame = new Vessa::CSettingFrame(nullptr, static_cast<int>(random() % 2));
        frame->Create(nullptr, L"DUI_SETTING", 0x80B, 0x100);
        frame->ShowWindow(true);
        pump();
        // What this run stored last must show; the first cycle of a run has the test's check only.
        const settingsstress::Snapshot shown = settingsstress::snapshot(lookup);
        if (havePrevious && !(shown == previous)) {
            std::cout << "cycle: mismatch " << settingsstress::serialize(previous) << " | "
                      << settingsstress::serialize(shown) << std::endl;
            FAIL();
        }
        settingsstress::change(lookup, random);
        previous = settingsstress::snapshot(lookup);
        havePrevious = true;
        std::cout << "cycle: begin " << settingsstress::serialize(settingsstress::stored(previous))
                  << std::endl;
        CControlUI* ok = ctl(L"settingFrame_btnOk");
        ok->GetManager()->SendNotify(ok, DUI_MSGTYPE_CLICK);
        std::cout << "cycle: done" << std::endl;
        EXPECT_TRUE(unscriptedModals().empty()) << "the store asked something";
        DestroyWindow(frame->GetHWND());
        pump();
        delete frame;
    }
}

}  // namespace
