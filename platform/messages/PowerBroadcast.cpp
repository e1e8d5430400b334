#include "platform/messages/PowerBroadcast.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/hostinfo/SystemInfo.h"
#include "platform/messages/Messages.h"
#include "platform/messages/Window.h"
#include "platform/messages/WindowTable.h"

namespace zplat {
namespace messages {

namespace {

// How often the watcher looks by itself: the kernel tells no one of power changes here.
constexpr auto kLookEvery = std::chrono::seconds(2);

struct PowerWatch {
    std::mutex lock;
    std::condition_variable wake;
    bool started = false;
    bool signalled = false;
    // Checks asked for and checks done, so that a signal waits for its own look.
    uint64_t asked = 0;
    uint64_t done = 0;
    std::condition_variable looked;
};

// Never destroyed: the watcher may still run while the process exits.
PowerWatch& watch() {
    static PowerWatch* state = new PowerWatch();
    return *state;
}

bool sameSource(const SYSTEM_POWER_STATUS& a, const SYSTEM_POWER_STATUS& b) {
    return a.ACLineStatus == b.ACLineStatus && a.BatteryFlag == b.BatteryFlag;
}

void broadcast() {
    for (const std::shared_ptr<Window>& window : WindowTable::instance().topLevelWindows())
        PostMessageW(window->handle, WM_POWERBROADCAST, PBT_APMPOWERSTATUSCHANGE, 0);
}

void run() {
    PowerWatch& state = watch();
    SYSTEM_POWER_STATUS last{};
    bool known = GetSystemPowerStatus(&last) != FALSE;
    std::unique_lock<std::mutex> hold(state.lock);
    for (;;) {
        state.wake.wait_for(hold, kLookEvery, [&] { return state.signalled; });
        state.signalled = false;
        const uint64_t serving = state.asked;
        hold.unlock();
        SYSTEM_POWER_STATUS now{};
        if (GetSystemPowerStatus(&now)) {
            if (known && !sameSource(now, last)) broadcast();
            last = now;
            known = true;
        }
        hold.lock();
        state.done = serving;
        state.looked.notify_all();
    }
}

}  // namespace

void startPowerWatch() {
    PowerWatch& state = watch();
    std::lock_guard<std::mutex> hold(state.lock);
    if (state.started) return;
    state.started = true;
    std::thread(run).detach();
}

}  // namespace messages

void signalPowerChange() {
    messages::PowerWatch& state = messages::watch();
    std::unique_lock<std::mutex> hold(state.lock);
    if (!state.started) return;
    const uint64_t mine = ++state.asked;
    state.signalled = true;
    state.wake.notify_all();
    state.looked.wait(hold, [&] { return state.done >= mine; });
}

}  // namespace zplat
