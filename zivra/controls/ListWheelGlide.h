#pragma once
// The inertial wheel scrolling of the program's lists (the list and the tile list alike). A notch
// gives the list a speed (positive towards the top): 8 from rest or on top of what is left of a
// glide the same way, 12 against a glide the other way, within -100..100. Timer 0 of the list then
// moves the content every 50 ms by the speed times the square of the share of steps left, cut
// toward zero; the glide stops when its steps run out, when a step's move is cut to nothing and
// when the list has reached its top or its end.
#include "platform/dui/Dui.h"

namespace Vessa {

class ListWheelGlide {
public:
    // The list's timer of the glide and its period.
    static constexpr UINT kTimer = 0;
    static constexpr UINT kStepMs = 50;
    static constexpr int kMaxSpeed = 100;

    // A wheel event of the list (wParam's low word: 0 up, 1 down, any other leaves the speed): the
    // new speed and its steps (five per whole root of the speed), and timer 0 started again.
    void wheel(DuiLib::CContainerUI& list, WPARAM wParam);
    // Timer 0 of the list: one step of the glide.
    void step(DuiLib::CContainerUI& list);

    int speed() const { return speed_; }
    unsigned steps() const { return steps_; }
    unsigned stepsLeft() const { return stepsLeft_; }

private:
    // The speed times (left / steps) squared, cut toward zero; 0 without steps.
    int shareOfSpeed(unsigned left) const;
    void stop(DuiLib::CContainerUI& list);

    int speed_ = 0;
    unsigned steps_ = 0;
    unsigned stepsLeft_ = 0;
};

}  // namespace Vessa
