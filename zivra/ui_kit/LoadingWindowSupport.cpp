/*
 * Centres a window on a rectangle and runs a job with its exceptions caught and logged.
 */
#include "zivra/ui_kit/LoadingWindowSupport.h"

#include <exception>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "platform/messages/Window.h"

namespace Vessa {

void centreOnRect(HWND window, const RECT& rect) {
    RECT own{};
    if (!GetWindowRect(window, &own)) return;
    const int width = own.right - own.left;
    const int height = own.bottom - own.top;
    // A window 300 wide over a rectangle from 100 to 900 lands at 100 + (800 - 300) / 2 = 350; a
    // window wider than the rectangle gets a negative offset and overhangs both sides.
    const int x = rect.left + ((rect.right - rect.left) - width) / 2;
    const int y = rect.top + ((rect.bottom - rect.top) - height) / 2;
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void runJobGuarded(const std::function<void()>& job, const char* function, const char* module) {
    // An empty job ends in the first handler too, as std::bad_function_call.
    try {
        job();
    } catch (const std::exception& e) {
        CLogAssist::WriteLog(function, __LINE__, module, loglevel::kError, -1, "the work failed: %s",
                             e.what());
    } catch (...) {
        CLogAssist::WriteLog(function, __LINE__, module, loglevel::kError, -1,
                             "the work failed with an unknown exception");
    }
}

}  // namespace Vessa
