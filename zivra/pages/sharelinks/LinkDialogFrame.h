#pragma once
// What the two link dialogs' windows share: their caption dragging and the result codes of the
// server that say a link is no longer there.
#include "platform/dui/Dui.h"

namespace Vessa {

// HTCAPTION for a point inside the skin's caption area over a control that is not a button, an
// option or a text (by class, without regard to case), so the window drags there; HTCLIENT for
// every other point, also one over no control. lParam holds the point in screen coordinates.
LRESULT linkDialogHitTest(HWND window, DuiLib::CPaintManagerUI& manager, LPARAM lParam);

// Whether a result of reading a link says it has gone or expired: the plain not-found code and
// the server's own codes for a missing or expired link.
bool isLinkGone(int result);

// The system command that a double click on the caption sends to maximise the window.
constexpr WPARAM kCaptionMaximise = 0xF032;

}  // namespace Vessa
