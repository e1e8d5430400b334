// The registry of per-type listeners: ownership taken, replaced listeners released.
#include <gtest/gtest.h>

#include "common/transfer/ITransmit.h"
#include "common/transfer/ITransmitNotify.h"
#include "common/transfer/TransmitNotifyRegistry.h"

namespace {

// Keeps the caller's counter equal to the number of listeners alive. The counter is held by
// reference and must outlive them all.
class CountedNotify : public ITransmitNotify {
public:
    explicit CountedNotify(int& alive) : alive_(alive) { ++alive_; }
    ~CountedNotify() override { --alive_; }

private:
    int& alive_;
};

TEST(TransmitNotifyRegistryTest, TakesOwnershipAndReleasesWhatItReplaces) {
    int alive = 0;
    {
        // The inner scope destroys the registry and the held pointer before the final check that
        // nothing is left alive.
        TransmitNotifyRegistry registry;
        EXPECT_FALSE(registry.getNotify(16));
        auto* first = new CountedNotify(alive);
        EXPECT_EQ(0, registry.setNotify(16, first));
        EXPECT_EQ(registry.getNotify(16).get(), first);
        // The count reaches 2 when the new listener is constructed and falls back to 1 once the
        // registry drops the old one. The pointer first must not be used after this.
        EXPECT_EQ(0, registry.setNotify(16, new CountedNotify(alive)));
        EXPECT_EQ(alive, 1) << "the replaced listener is released";
        EXPECT_EQ(0, registry.setNotify(64, new CountedNotify(alive)));
        // Setting null empties slot 16 and leaves slot 64 alone, so the count goes from 2 to 1.
        EXPECT_EQ(0, registry.setNotify(16, nullptr));
        EXPECT_FALSE(registry.getNotify(16));
        EXPECT_EQ(alive, 1);
        // A holder keeps a listener alive past its replacement.
        auto held = registry.getNotify(64);
        // The registry gives up its share here, and held alone keeps the listener alive.
        registry.setNotify(64, nullptr);
        EXPECT_EQ(alive, 1);
    }
    EXPECT_EQ(alive, 0);
}

TEST(ITransmitNotifyTest, ADefaultListenerAnswersZeroAndIgnoresProgress) {
    ITransmitNotify listener;
    FILE_DIR_INFO local, remote;
    // The null transmitter shows that the default answer does not depend on one.
    EXPECT_EQ(0, listener.notify(nullptr, local, remote));
    EXPECT_EQ(0, listener.batchPreuploadNotify(nullptr, {}, {}, {}));
    listener.notifyProgress(nullptr, 1, 2, 3);
}

class PlainTransmit : public ITransmit {
public:
    using ITransmit::ITransmit;
    void transmit() override {}
    void finish() override {}
};

TEST(ITransmitTest, StartsCreatedKeepsListenersInOrderAndCopiesWhole) {
    PlainTransmit transmit(nullptr);
    EXPECT_EQ(transmit.getStatus(), TRANSMIT_CREATED);
    EXPECT_EQ(transmit.getTransTask(), nullptr);
    auto a = std::make_shared<ITransmitNotify>();
    auto b = std::make_shared<ITransmitNotify>();
    transmit.addNotify(a);
    transmit.addNotify(b);
    // Adding the same listener again is not merged, hence the count of 3.
    transmit.addNotify(a);
    ASSERT_EQ(transmit.getNotifies().size(), 3u);
    EXPECT_EQ(transmit.getNotifies().front(), a);
    transmit.setStatus(TRANSMIT_TRANSMITTING);
    // Copied after the status change, so a copy that started afresh as created would be noticed.
    PlainTransmit copy(transmit);
    EXPECT_EQ(copy.getStatus(), TRANSMIT_TRANSMITTING);
    EXPECT_EQ(copy.getNotifies().size(), 3u);
}

}  // namespace
