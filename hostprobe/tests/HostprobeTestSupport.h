#pragma once
// What the host-information tests share: the scripted host (adapters, power), the session fixture
// with a recording window, and waits on the watch thread.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/testkit/TempDir.h"
#include "tools/testkit/session/RecordingWindow.h"
#include "tools/testkit/session/SessionTestSupport.h"

namespace hostprobetest {

struct Adapter {
    std::string name;
    int type = 6;
    int status = 5;
};

// The file of ZIVRA_HOST_SCRIPT, written whole and put in place by a rename, so that a reader
// never sees half of it.
class HostScript {
public:
    HostScript();
    // No adapters at all gives an empty adapter section; power and version sections are added as given.
    void write(const std::vector<Adapter>& adapters, const std::string& moreSections = std::string());

private:
    testkit::TempDir dir_;
    testkit::ScopedEnv env_;
};

// The [power] section of a status.
std::string powerSection(int acLineStatus, int batteryLifePercent = 255, int batteryFlag = 128);

// Waits (real time) until the condition holds; its last value.
bool waitFor(const std::function<bool()>& condition,
             std::chrono::milliseconds deadline = std::chrono::seconds(20));

// Waits until a watch has asked for the next address change. With advanceClock the wait clock is
// moved on in small steps meanwhile, so that the watch's first sleep passes at once.
bool waitForRequest(bool advanceClock, std::chrono::milliseconds deadline = std::chrono::seconds(20));

// A change of the scripted host as the system would signal it: ends the watch's request and
// waits until the watch has judged it and asked again.
bool signalAndWait();

// The number a test posts last so that everything posted before it has arrived once it has.
constexpr int kSentinel = 9999;

// A signed-in session of the test cloud with a window on its own thread that gets its
// notifications.
class HostprobeTest : public sessiontest::SessionTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The numbers the window got, without the sentinels.
    std::vector<int> numbers();
    int count(int number);
    // Posts a sentinel and waits for it: every notification posted before has arrived then.
    bool settle();
    // Waits until the window has this many of the number.
    bool waitForCount(int number, int expected);
    // The library's log so far.
    std::string logText();

    std::unique_ptr<sessiontest::RecordingWindow> window_;
    std::unique_ptr<HostScript> script_;
};

}  // namespace hostprobetest
