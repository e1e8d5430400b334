// zivra_screenshot [--drawn] [--click x,y] <file.png>: saves the whole screen of DISPLAY as a PNG,
// for the run command under a virtual display; with --drawn it first waits (at most a minute)
// until a window has drawn anything on the black screen, with --click it clicks the left button
// there through XTest, as a user would. Exit code 0 when the file was written.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <cairo.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

// Whether anything but the empty screen's black shows.
bool somethingDrawn(Display* display, Window root, int width, int height) {
    XImage* image = XGetImage(display, root, 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    bool drawn = false;
    for (int y = 0; y < height && !drawn; y += 4)
        for (int x = 0; x < width && !drawn; x += 4) drawn = (XGetPixel(image, x, y) & 0xFFFFFFu) != 0;
    XDestroyImage(image);
    return drawn;
}

}  // namespace

int main(int argc, char** argv) {
    int x = -1, y = -1;
    int next = 1;
    bool waitDrawn = false;
    if (argc > next && std::string(argv[next]) == "--drawn") {
        waitDrawn = true;
        ++next;
    }
    if (argc == next + 3 && std::string(argv[next]) == "--click" &&
        std::sscanf(argv[next + 1], "%d,%d", &x, &y) == 2)
        next += 2;
    if (argc != next + 1) {
        std::fprintf(stderr, "usage: zivra_screenshot [--drawn] [--click x,y] <file.png>\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    const Window root = DefaultRootWindow(display);
    if (waitDrawn) {
        XWindowAttributes screen;
        XGetWindowAttributes(display, root, &screen);
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!somethingDrawn(display, root, screen.width, screen.height) &&
               std::chrono::steady_clock::now() < end)
            usleep(100 * 1000);
    }
    if (x >= 0) {
        XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XSync(display, False);
        // The program draws what the click changed.
        usleep(800 * 1000);
    }
    XWindowAttributes attributes;
    XGetWindowAttributes(display, root, &attributes);
    XImage* image = XGetImage(display, root, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        XCloseDisplay(display);
        return 1;
    }
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, attributes.width, attributes.height);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < attributes.height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
        for (int x = 0; x < attributes.width; ++x)
            row[x] = static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFFu;
    }
    cairo_surface_mark_dirty(surface);
    const bool written = cairo_surface_write_to_png(surface, argv[next]) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    XDestroyImage(image);
    XCloseDisplay(display);
    return written ? 0 : 1;
}
