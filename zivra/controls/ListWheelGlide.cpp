/*
 * Turns wheel notches into a scroll that slows down. A notch sets speed and steps and arms the
 * list's timer; each tick takes one step until stop clears all three fields and kills the timer. A
 * new notch first reads what is left of the old glide, so that has to happen before the fields are
 * overwritten.
 */
#include "zivra/controls/ListWheelGlide.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace Vessa {

using namespace DuiLib;

namespace {

// The whole square root of n.
unsigned wholeRoot(unsigned n) {
    unsigned root = 0;
    while ((root + 1) * (root + 1) <= n) ++root;
    return root;
}

}  // namespace

int ListWheelGlide::shareOfSpeed(unsigned left) const {
    if (steps_ == 0) return 0;
    // In whole numbers, so that a share that is a whole number is never cut below it.
    const int64_t numerator = static_cast<int64_t>(left) * left * speed_;
    const int64_t denominator = static_cast<int64_t>(steps_) * steps_;
    return static_cast<int>(numerator / denominator);
}

void ListWheelGlide::wheel(CContainerUI& list, WPARAM wParam) {
    const int residual = shareOfSpeed(stepsLeft_);
    switch (LOWORD(wParam)) {
        case 0:
            speed_ = residual + (speed_ < 0 ? 12 : 8);
            break;
        case 1:
            speed_ = residual - (speed_ > 0 ? 12 : 8);
            break;
        default:
            break;
    }
    speed_ = std::max(-kMaxSpeed, std::min(speed_, kMaxSpeed));
    // Speed 8 gives 10 steps, moving 6, 5, 3, 2, 2 and 1; the seventh is cut to 0 and ends the
    // glide. Speed 0 gives no steps, so the first tick stops.
    steps_ = stepsLeft_ = 5 * wholeRoot(static_cast<unsigned>(std::abs(speed_)));
    if (list.GetManager()) list.GetManager()->SetTimer(&list, kTimer, kStepMs);
}

void ListWheelGlide::step(CContainerUI& list) {
    if (stepsLeft_ == 0) {
        stop(list);
        return;
    }
    --stepsLeft_;
    const int move = shareOfSpeed(stepsLeft_);
    const SIZE pos = list.GetScrollPos();
    if ((move > 0 && pos.cy != 0) || (move < 0 && pos.cy != list.GetScrollRange().cy)) {
        list.SetScrollPos(SIZE{pos.cx, pos.cy - move});
        return;
    }
    stop(list);
}

void ListWheelGlide::stop(CContainerUI& list) {
    if (list.GetManager()) list.GetManager()->KillTimer(&list, kTimer);
    speed_ = 0;
    steps_ = 0;
    stepsLeft_ = 0;
}

}  // namespace Vessa
