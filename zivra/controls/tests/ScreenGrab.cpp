/*
 * Copies a rectangle of the X root window into a picture, over a display connection that is opened
 * and closed within the one call.
 */
#include "zivra/controls/tests/ScreenGrab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace rowtest {

bool grabScreenArea(const RECT& r, dui::Picture* out) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    XSync(display, False);
    XImage* image = XGetImage(display, DefaultRootWindow(display), r.left, r.top, static_cast<unsigned>(r.right - r.left),
                              static_cast<unsigned>(r.bottom - r.top), AllPlanes, ZPixmap);
    if (image != nullptr) {
        out->width = r.right - r.left;
        out->height = r.bottom - r.top;
        out->pixels.assign(static_cast<size_t>(out->width) * out->height, 0);
        // Only the low 24 bits of a pixel are kept and the alpha is set to 0xFF, so 0x00123456
        // becomes 0xFF123456.
        for (int y = 0; y < out->height; ++y)
            for (int x = 0; x < out->width; ++x)
                out->pixels[static_cast<size_t>(y) * out->width + x] =
                    0xFF000000u | (static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFFu);
        XDestroyImage(image);
    }
    // The image is freed by now; its pointer is only compared with null.
    XCloseDisplay(display);
    return image != nullptr;
}

}  // namespace rowtest
