#pragma once
// Input made on the X server itself through XTest (tests under Xvfb): the events come back to
// the windows the way a person's would, through the server's hit testing and our event reader.
// Each call uses a connection of its own to the display in DISPLAY and waits until the server
// has taken the request.
#include "platform/Export.h"

namespace dui {
namespace x11input {

// True when the display can be opened and has the XTest extension.
ZPLAT_API bool available();
ZPLAT_API bool moveTo(int screenX, int screenY);
// button 1 left, 3 right, 4 and 5 the wheel.
ZPLAT_API bool button(int number, bool down);
ZPLAT_API bool click(int screenX, int screenY, int number = 1);
// An X key symbol (XK_a, XK_Return, ...).
ZPLAT_API bool key(unsigned long keysym, bool down);

}  // namespace x11input
}  // namespace dui
