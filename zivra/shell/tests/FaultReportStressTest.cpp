// Acceptance: collections one after the other while the fault-report service fails 30 % of the
// uploads. Every zip arrives once and leaves the upload folder; none is lost (a zip whose three
// attempts all failed goes with the next collection, and one more collection after the faults
// ends flushes the last). 20 collections at full size, 5 in the default run.
#include <gtest/gtest.h>
#include <json/json.h>

#include <set>

#include "platform/clock/Clock.h"
#include "tools/testkit/StressSize.h"
#include "zivra/shell/FaultReportMgr.h"
#include "zivra/shell/NotifyIconMgr.h"
#include "zivra/shell/tests/TrayFixture.h"

namespace {

class FaultReportStressTest : public zivratest::TrayTest {};

TEST_F(FaultReportStressTest, EveryZipIsSentOnceWhileTheServiceFailsOften) {
    const int collections = testkit::stressSize(20, 5);
    createFrame();
    zplat::setClockSpeed(400);
    Json::Value faults(Json::objectValue);
    faults["seed"] = 65;
    faults["rate"] = 0.3;
    faults["kinds"].append("500");
    faults["routes"].append("/fault/report");
    ASSERT_TRUE(cloud().faults(faults));
    Vessa::NotifyIconMgr* tray = frame()->notifyIconMgr;
    Vessa::FaultReportMgr* reports =
        Vessa::FaultReportMgr::getInstance(tray->userContext, tray, tray->paintManager);
    for (int i = 0; i < collections; ++i) {
        ASSERT_TRUE(testkit::writeFile(dataPath("ZivraUI.log"), "collection " + std::to_string(i)));
        EXPECT_EQ(0, reports->collectLogs()) << i;
    }
    // The faulted rounds end; what still waits goes with one more collection.
    ASSERT_TRUE(waitFor([&] { return cloud().faultState()["requests"].asInt() >= collections; }, 300000));
    const Json::Value state = cloud().faultState();
    ASSERT_TRUE(cloud().clearFaults());
    EXPECT_EQ(0, reports->collectLogs());
    const size_t expected = static_cast<size_t>(collections) + 1;
    ASSERT_TRUE(waitFor([&] { return receivedReports().size() >= expected && namesIn(uploadPath()).empty(); },
                        300000))
        << receivedReports().size() << " of " << expected;
    const Json::Value received = receivedReports();
    std::set<std::string> names;
    for (const Json::Value& report : received) {
        EXPECT_TRUE(report["authorised"].asBool());
        names.insert(report["fileName"].asString());
    }
    EXPECT_EQ(expected, received.size()) << "sent once each";
    EXPECT_EQ(expected, names.size()) << "every zip its own";
    EXPECT_TRUE(namesIn(drivePath("local/Zivra_LogsAndZip/Zivra_Log")).empty());
    std::printf("collections %d, uploads tried %d, failed %d\n", collections, state["requests"].asInt(),
                state["injected"]["500"].asInt());
}

}  // namespace
