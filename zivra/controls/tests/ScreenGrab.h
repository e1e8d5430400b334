#pragma once
// What the X screen shows in a rectangle, every window on it included.
#include "platform/dui/Dui.h"

namespace rowtest {

// Reads the rectangle (screen points) from the root window of DISPLAY: a window's own picture
// leaves the parts other windows cover undefined. False when the display or the image fails.
bool grabScreenArea(const RECT& area, dui::Picture* out);

}  // namespace rowtest
