#include <gtest/gtest.h>

#include <chrono>

#include "cloudwire/client/RatePacer.h"

namespace {

using Clock = RatePacer::Clock;
using std::chrono::milliseconds;

milliseconds ms(Clock::duration d) { return std::chrono::duration_cast<milliseconds>(d); }

TEST(RatePacerTest, WithoutARateNothingWaits) {
    RatePacer pacer;
    const Clock::time_point t0 = Clock::now();
    pacer.begin(t0);
    EXPECT_EQ(pacer.account(1 << 30, t0), Clock::duration::zero());
    pacer.setRate(-5);
    EXPECT_EQ(pacer.rate(), 0);
    EXPECT_EQ(pacer.account(2 << 30, t0), Clock::duration::zero());
}

// At 1000 bytes a second, each byte is due a millisecond after the one before, from the start.
TEST(RatePacerTest, BytesWaitUntilTheRateAllowsThem) {
    RatePacer pacer;
    pacer.setRate(1000);
    const Clock::time_point t0 = Clock::now();
    pacer.begin(t0);
    EXPECT_EQ(ms(pacer.account(500, t0)), milliseconds(500));
    EXPECT_EQ(ms(pacer.account(500, t0 + milliseconds(500))), milliseconds(0));
    EXPECT_EQ(ms(pacer.account(1500, t0 + milliseconds(600))), milliseconds(900));
    EXPECT_EQ(ms(pacer.account(1500, t0 + milliseconds(1500))), milliseconds(0));
}

// A transfer far behind makes up a quarter of a second, not the whole of its delay.
TEST(RatePacerTest, ATransferBehindMakesUpOnlyALittle) {
    RatePacer pacer;
    pacer.setRate(1000);
    const Clock::time_point t0 = Clock::now();
    pacer.begin(t0);
    const Clock::time_point late = t0 + std::chrono::seconds(10);
    EXPECT_EQ(ms(pacer.account(1000, late)), milliseconds(0));
    // The next 1000 bytes are due a second after the point 250 ms before now.
    EXPECT_EQ(ms(pacer.account(2000, late)), milliseconds(750));
}

// A rate set while the transfer runs counts from then on, for the bytes from then on; a copy
// keeps the rate; a transfer that starts over on the handle counts from where it starts.
TEST(RatePacerTest, ANewRateCountsFromItsChange) {
    RatePacer pacer;
    pacer.setRate(1000);
    const Clock::time_point t0 = Clock::now();
    pacer.begin(t0);
    EXPECT_EQ(ms(pacer.account(1000, t0)), milliseconds(1000));
    pacer.setRate(4000);
    const Clock::time_point t1 = t0 + milliseconds(1000);
    EXPECT_EQ(ms(pacer.account(1000, t1)), milliseconds(0));
    EXPECT_EQ(ms(pacer.account(3000, t1)), milliseconds(500));
    RatePacer copy(pacer);
    EXPECT_EQ(copy.rate(), 4000);
    const Clock::time_point again = t1 + milliseconds(500);
    EXPECT_EQ(ms(pacer.account(400, again)), milliseconds(0));
    EXPECT_EQ(ms(pacer.account(800, again)), milliseconds(100));
}

TEST(RatePacerTest, PacingTakesAtLeastTheRatesTime) {
    RatePacer pacer;
    pacer.setRate(1000000);
    const Clock::time_point t0 = Clock::now();
    pacer.begin(t0);
    for (int64_t total = 0; total <= 200000; total += 16384) pacer.pace(total);
    EXPECT_GE(Clock::now() - t0, milliseconds(180));
}

}  // namespace
