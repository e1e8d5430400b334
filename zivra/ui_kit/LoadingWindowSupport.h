#pragma once
// What the two busy windows share: their skin and window class, placing a window over a rectangle,
// and running work on a worker so that nothing it throws leaves the thread.
#include <functional>

#include "platform/messages/WindowTypes.h"

namespace Vessa {

constexpr const wchar_t* kLoadingSkin = L"CommonLoadingFrame.xml";
constexpr const wchar_t* kLoadingWindowClass = L"CommonLoadingFrame";

// Moves the window (keeping its size) so that its centre is the rectangle's.
void centreOnRect(HWND window, const RECT& rect);
// Runs the work; what it throws is logged under the function and module names and goes no further.
void runJobGuarded(const std::function<void()>& job, const char* function, const char* module);

}  // namespace Vessa
