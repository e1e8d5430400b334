/*
 * Answers the Windows calls for screen size, task bar, work area and monitor from one
 * DesktopLayout. Each call that needs the layout takes a copy from dui::desktop(), which gives the
 * scripted layout if one is set and the process's own desktop otherwise, and derives its numbers
 * from that copy. The values of one call therefore agree with each other even if another thread
 * changes the script meanwhile, but two calls in a row may see different desktops.
 */
#include "platform/dui/Desktop.h"

#include <X11/Xlib.h>

#include <cstdint>
#include <mutex>
#include <optional>

#include "platform/dui/Surface.h"
#include "platform/messages/Window.h"

namespace dui {
namespace {

std::mutex& desktopLock() {
    static std::mutex lock;
    return lock;
}

// Empty while no script is set. Callers hold desktopLock as long as they touch it.
std::optional<DesktopLayout>& scripted() {
    static std::optional<DesktopLayout> layout;
    return layout;
}

// The process's own desktop, read once: the X screen's size under x11, else the default screen.
DesktopLayout ownDesktop() {
    static const DesktopLayout own = [] {
        DesktopLayout layout;
        if (backendKind() != BackendKind::X11) return layout;
        Display* display = XOpenDisplay(nullptr);
        // A failed connection settles the default size for the rest of the process, because the
        // static result is not computed again.
        if (display == nullptr) return layout;
        layout.screenWidth = DisplayWidth(display, DefaultScreen(display));
        layout.screenHeight = DisplayHeight(display, DefaultScreen(display));
        XCloseDisplay(display);
        return layout;
    }();
    return own;
}

RECT screenRect(const DesktopLayout& d) { return RECT{0, 0, d.screenWidth, d.screenHeight}; }

// The bar fills its edge from end to end, and hiding does not change the answer. With 1920 x 1080
// and a bottom bar of 40 pixels, top becomes 1080 - 40, giving {0, 1040, 1920, 1080}. An unknown
// edge counts as the bottom, here and in workArea.
RECT taskBarRect(const DesktopLayout& d) {
    RECT r = screenRect(d);
    switch (d.taskBarEdge) {
        case ABE_LEFT:
            r.right = d.taskBarThickness;
            break;
        case ABE_TOP:
            r.bottom = d.taskBarThickness;
            break;
        case ABE_RIGHT:
            r.left = d.screenWidth - d.taskBarThickness;
            break;
        default:
            r.top = d.screenHeight - d.taskBarThickness;
            break;
    }
    return r;
}

// What taskBarRect leaves over: the same bottom bar gives {0, 0, 1920, 1040}.
RECT workArea(const DesktopLayout& d) {
    RECT r = screenRect(d);
    if (!d.hasTaskBar || d.taskBarAutoHide) return r;
    switch (d.taskBarEdge) {
        case ABE_LEFT:
            r.left = d.taskBarThickness;
            break;
        case ABE_TOP:
            r.top = d.taskBarThickness;
            break;
        case ABE_RIGHT:
            r.right = d.screenWidth - d.taskBarThickness;
            break;
        default:
            r.bottom = d.screenHeight - d.taskBarThickness;
            break;
    }
    return r;
}

// The one monitor's handle: any non-null value that names it.
HMONITOR theMonitor() { return reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(0x10001)); }

}  // namespace

void setDesktop(const DesktopLayout& layout) {
    std::lock_guard<std::mutex> guard(desktopLock());
    scripted() = layout;
}

void resetDesktop() {
    std::lock_guard<std::mutex> guard(desktopLock());
    scripted().reset();
}

DesktopLayout desktop() {
    {
        std::lock_guard<std::mutex> guard(desktopLock());
        // Copied under the lock, which is released before ownDesktop may have to connect to the X
        // server.
        if (scripted()) return *scripted();
    }
    return ownDesktop();
}

}  // namespace dui

int GetSystemMetrics(int index) {
    const dui::DesktopLayout d = dui::desktop();
    const RECT work = dui::workArea(d);
    switch (index) {
        case SM_CXSCREEN:
        case SM_CXVIRTUALSCREEN:
            return d.screenWidth;
        case SM_CYSCREEN:
        case SM_CYVIRTUALSCREEN:
            return d.screenHeight;
        // The full-screen sizes follow the work area, so a visible bar reduces them while
        // SM_CXSCREEN and SM_CYSCREEN stay the same.
        case SM_CXFULLSCREEN:
            return work.right - work.left;
        case SM_CYFULLSCREEN:
            return work.bottom - work.top;
        case SM_CMONITORS:
            return 1;
        default:
            return 0;
    }
}

UINT_PTR SHAppBarMessage(DWORD message, PAPPBARDATA data) {
    const dui::DesktopLayout d = dui::desktop();
    switch (message) {
        case ABM_GETSTATE:
            // The bar is always on top, which the state no longer reports.
            return d.hasTaskBar && d.taskBarAutoHide ? ABS_AUTOHIDE : 0;
        case ABM_GETTASKBARPOS:
            if (!d.hasTaskBar || data == nullptr) return FALSE;
            data->uEdge = d.taskBarEdge;
            data->rc = dui::taskBarRect(d);
            return TRUE;
        default:
            return 0;
    }
}

BOOL SystemParametersInfoW(UINT action, UINT, LPVOID parameter, UINT) {
    if (action != SPI_GETWORKAREA || parameter == nullptr) return FALSE;
    *static_cast<RECT*>(parameter) = dui::workArea(dui::desktop());
    return TRUE;
}

int GetDeviceCaps(HDC, int index) {
    const dui::DesktopLayout d = dui::desktop();
    if (index == HORZRES) return d.screenWidth;
    if (index == VERTRES) return d.screenHeight;
    return 0;
}

HMONITOR MonitorFromWindow(HWND window, DWORD flags) {
    if (flags == MONITOR_DEFAULTTONULL && !IsWindow(window)) return nullptr;
    return dui::theMonitor();
}

BOOL GetMonitorInfoW(HMONITOR monitor, LPMONITORINFO info) {
    // The caller has to fill in cbSize beforehand; a refused call leaves the structure untouched.
    if (monitor != dui::theMonitor() || info == nullptr || info->cbSize < sizeof(MONITORINFO)) return FALSE;
    const dui::DesktopLayout d = dui::desktop();
    info->rcMonitor = dui::screenRect(d);
    info->rcWork = dui::workArea(d);
    info->dwFlags = MONITORINFOF_PRIMARY;
    return TRUE;
}
