// Start and stop again and again, some runs killed outright: each next start works, and never do
// two instances run on one user's data.
#include <signal.h>

#include <random>

#include "platform/messages/Window.h"
#include "tools/testkit/StressSize.h"
#include "zivra/shell/ProgramEntry.h"
#include "zivra/shell/tests/ProgramFixture.h"
#include "zivra/ui_kit/UserConfig.h"

namespace shelltest {
namespace {

class ProgramStressTest : public ProgramFixture {};

TEST_F(ProgramStressTest, StartStopCyclesWithKillsLeaveOneInstanceEachTime) {
    const int cycles = testkit::stressSize(50, 5);
    std::mt19937 random(60);
    int killed = 0;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        auto instance = start({});
        HWND window = waitForMainWindow();
        ASSERT_NE(nullptr, window) << "cycle " << cycle;
        // Started once the instance holds the event: otherwise the rival may be the instance.
        auto rival = start({"start"});
        EXPECT_NE(-2, rival->wait(60000)) << "cycle " << cycle << ": the rival start ended";
        EXPECT_EQ(-2, instance->wait(0)) << "cycle " << cycle << ": the instance still runs";
        if (random() % 3 == 0) {
            instance->kill9();
            ++killed;
        } else {
            EXPECT_EQ(0, run({"stop"}).exitCode) << "cycle " << cycle;
            EXPECT_EQ(0, instance->wait(60000)) << "cycle " << cycle;
        }
        EXPECT_FALSE(IsWindow(window)) << "cycle " << cycle;
    }
    std::printf("cycles %d, killed %d\n", cycles, killed);
}

// Restarts for a settings change (IsLogOut 2) and for a language change (IsLogOut 3, the other
// language each time) without "remember password": each restart signs in silently, and none
// leaves the password stored once it signed in, nor after the last run's normal end.
TEST_F(ProgramStressTest, RestartsSignInSilentlyAndLeaveNoUnrememberedPassword) {
    const int restarts = testkit::stressSize(100, 4);
    rememberSignIn(0, 2);
    auto first = start({});
    HWND window = waitForMainWindow();
    ASSERT_NE(nullptr, window);
    int language = 2057;
    for (int restart = 0; restart < restarts; ++restart) {
        const bool languageChange = restart % 2 == 1;
        if (languageChange) {
            language = language == 2057 ? 2052 : 2057;
            Vessa::setUserConfigValue(L"SETTINGS", L"Language", language);
        }
        setIsLogOut(languageChange ? 3 : 2);
        ASSERT_EQ(0, run({"stop"}).exitCode) << "restart " << restart;
        HWND next = nullptr;
        ASSERT_TRUE(testkit::pollUntil(
            [&] {
                next = storedWindow();
                return next != window && programentry::isRunningProgramWindow(next) && IsWindowVisible(next);
            },
            120000))
            << "restart " << restart << " shows no signed-in main window";
        EXPECT_FALSE(IsWindow(window)) << "restart " << restart << ": the old instance still runs";
        window = next;
        EXPECT_EQ(0, isLogOut()) << "restart " << restart;
        EXPECT_EQ(L"", storedPassword()) << "restart " << restart;
        EXPECT_EQ(language, Vessa::getUserConfigValue<int>(L"SETTINGS", L"Language", -1)) << "restart " << restart;
    }
    setIsLogOut(0);
    const int last = processOf(window);
    ASSERT_EQ(0, run({"stop"}).exitCode);
    EXPECT_TRUE(testkit::pollUntil([&] { return kill(last, 0) != 0; }, 60000)) << "the last instance still runs";
    EXPECT_EQ(2, run({"stop"}).exitCode) << "no restart after a normal end";
    EXPECT_EQ(L"", storedPassword());
    std::printf("restarts %d\n", restarts);
}

}  // namespace
}  // namespace shelltest
