// A local server of the system under a flood from another user: one process of another uid
// connects and closes at once, 10 000 times (1 000 in the reduced run), from four threads, while
// the server's own user makes one call after another. The owner must be served all along; the
// time of its slowest call is the figure of the run (its goal, at most 100 ms, is held by
// bench/PeerFloodBench).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/sockets/tests/OwnerUnderFlood.h"
#include "platform/sockets/tests/WhoAmIServer.h"
#include "tools/testkit/Deadline.h"
#include "tools/testkit/StressSize.h"

namespace {

TEST(PeerFloodStressTest, TheOwnerIsServedWhileAnotherUserFloodsTheServer) {
    if (geteuid() != 0) GTEST_SKIP() << "sockets of another user can only be made by root";
    const int connections = testkit::stressSize(10000, 1000);
    // The product's servers run two pool threads.
    sockets_test::WhoAmIServer server("127.0.0.1", true, 2);
    ASSERT_EQ(sockets_test::callOnce("127.0.0.1", server.port()).served, geteuid());

    // Served while the flood runs: answered within 10 s (the flood held the owner's calls for tens
    // of seconds when each connection cost the accepting thread three full reads of the kernel's
    // tables).
    const sockets_test::FloodRun run = sockets_test::ownerCallsUnderFlood(server, connections, 10000);

    EXPECT_EQ(run.wrong, 0) << "every call of the owner is served as the owner's, in time";
    ASSERT_FALSE(run.delaysMs.empty()) << "the owner made no call while the flood ran";
    EXPECT_EQ(run.made, connections) << "every connection of the flood was taken";
    EXPECT_TRUE(testkit::waitUntil([&] { return server.refused() == static_cast<uint64_t>(run.made); }))
        << server.refused() << " of " << run.made << " refused";
    EXPECT_EQ(server.served().callsOf(sockets_test::kFloodUid), 0);
    // Reports are bounded per uid and kind of refusal: about one a second each, not one a connection.
    EXPECT_LE(server.reports(), 4 * (static_cast<int>(run.floodMs / 1000) + 2));

    std::printf(
        "flood of %d connections of uid %u in %.0f ms: %zu owner calls, slowest %.1f ms, median %.2f ms "
        "(goal: at most 100 ms)\n",
        connections, sockets_test::kFloodUid, run.floodMs, run.delaysMs.size(), run.slowestMs(),
        run.medianMs());
    RecordProperty("owner_call_slowest_ms", std::to_string(run.slowestMs()));
    RecordProperty("owner_calls", static_cast<int>(run.delaysMs.size()));
}

}  // namespace
