#pragma once
// Where a window's drawing goes. ZIVRA_DUI picks the backend once per process: "headless" (the
// display list only), "image" (the list drawn into a picture after every paint) or "x11" (that
// picture shown in a real X window whose input becomes the window's messages). Without it the
// backend is x11 when DISPLAY is set, else image; x11 that cannot reach its display falls back to
// image (traced).
#include <memory>

#include "platform/Export.h"
#include "platform/dui/Canvas.h"
#include "platform/dui/Picture.h"
#include "platform/messages/WindowTypes.h"

namespace dui {

enum class BackendKind { Headless, Image, X11 };

ZPLAT_API BackendKind backendKind();
// Replaces the choice for windows whose paint manager is initialised from now on (tests).
ZPLAT_API void setBackendKind(BackendKind kind);

class ZPLAT_API WindowSurface {
public:
    // The surface of a window for the process's backend; null for headless.
    static std::unique_ptr<WindowSurface> create(HWND window);
    virtual ~WindowSurface();

    // Draws the canvas (after each paint of the window).
    virtual void present(const Canvas& canvas);
    // The window's visibility, place or size changed.
    virtual void sync() {}
    // The picture last presented.
    const Picture& picture() const { return picture_; }
    HWND window() const { return window_; }
    // What the screen shows in the window's place, windows above it included (x11: XGetImage of
    // the root window, alpha set opaque, parts beyond the screen black); false where there is no
    // screen or the window is not viewable.
    virtual bool grabScreen(Picture* out);
    // True once the window can be seen on the screen (x11, mapped).
    virtual bool isViewable() const { return false; }
    int presentCount() const { return presents_; }

protected:
    explicit WindowSurface(HWND window) : window_(window) {}
    HWND window_;
    Picture picture_;
    int presents_ = 0;
};

// The x11 surface (null when the display cannot be opened).
std::unique_ptr<WindowSurface> createX11Surface(HWND window);

}  // namespace dui
