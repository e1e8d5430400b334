#pragma once
// The mouse cursor: the system's cursors by their ids (LoadCursorW with no instance) and the
// cursor of the calling thread's windows (SetCursor, GetCursor). The choice is kept per thread,
// as Windows keeps it with the thread's input state; a change of it is told to the listener a
// window backend sets (the X11 backend gives the thread's X windows that pointer shape).
#include <cstdint>

#include "platform/Export.h"
#include "platform/messages/WindowTypes.h"

#ifndef MAKEINTRESOURCEW
#define MAKEINTRESOURCEW(i) (reinterpret_cast<LPWSTR>(static_cast<uintptr_t>(static_cast<WORD>(i))))
#endif
#ifndef IDC_ARROW
#define IDC_ARROW MAKEINTRESOURCEW(32512)
#define IDC_IBEAM MAKEINTRESOURCEW(32513)
#define IDC_WAIT MAKEINTRESOURCEW(32514)
#define IDC_CROSS MAKEINTRESOURCEW(32515)
#define IDC_SIZEWE MAKEINTRESOURCEW(32644)
#define IDC_SIZENS MAKEINTRESOURCEW(32645)
#define IDC_SIZEALL MAKEINTRESOURCEW(32646)
#define IDC_NO MAKEINTRESOURCEW(32648)
#define IDC_HAND MAKEINTRESOURCEW(32649)
#endif

// A system cursor (instance null, name one of the IDC_ ids); null with 1813 (resource not found)
// for another name or an instance of a program (cursor resources are not offered).
ZPLAT_API HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
// Makes the cursor the thread's; returns the one before (null for none).
ZPLAT_API HCURSOR SetCursor(HCURSOR cursor);
ZPLAT_API HCURSOR GetCursor();

namespace zplat {
// The id a system cursor was loaded by (32512 ...), 0 for none.
ZPLAT_API unsigned cursorId(HCURSOR cursor);
// Called on the thread whose cursor changed (SetCursor with another cursor than the thread's),
// with the new one (null for none). One listener a process; null removes it.
using CursorListener = void (*)(HCURSOR cursor);
ZPLAT_API void setCursorListener(CursorListener listener);
}  // namespace zplat
