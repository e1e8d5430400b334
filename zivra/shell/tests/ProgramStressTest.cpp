// Start and stop again and again, some runs killed outright: each next start works, and never do
// two instances run on one user's data.
#include <signal.h>

#include <random>

#include "platform/messages/Window.h"
#include "tools/testkit/StressSize.h"
#include "zivra/shell/ProgramEntry.h"
#include "zivra/shell/tests/ProgramFixture.h"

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

}  // namespace
}  // namespace shelltest
