/*
 * Chooses where window drawing goes and supplies the plain in-memory surface. The first use of the
 * backend kind reads the environment; later windows follow whatever setBackendKind stored last.
 * WindowSurface::create turns the kind into a surface, and present then keeps the latest canvas as
 * a picture.
 */
#include "platform/dui/Surface.h"

#include <atomic>
#include <cstdlib>
#include <string>

#include "platform/dui/Raster.h"
#include "platform/dui/Trace.h"

namespace dui {

namespace {

BackendKind fromEnvironment() {
    const char* asked = std::getenv("ZIVRA_DUI");
    const std::string name = asked ? asked : "";
    if (name == "headless") return BackendKind::Headless;
    if (name == "image") return BackendKind::Image;
    if (name == "x11") return BackendKind::X11;
    // An unknown name is traced and then treated as unset, so DISPLAY decides.
    if (!name.empty()) trace(L"ZIVRA_DUI=" + std::wstring(name.begin(), name.end()) + L" is not known");
    const char* display = std::getenv("DISPLAY");
    return display && *display ? BackendKind::X11 : BackendKind::Image;
}

std::atomic<int>& chosen() {
    // Initialised on first use, even when that is setBackendKind, whose store then replaces the
    // value.
    static std::atomic<int> kind{static_cast<int>(fromEnvironment())};
    return kind;
}

}  // namespace

BackendKind backendKind() { return static_cast<BackendKind>(chosen().load()); }
void setBackendKind(BackendKind kind) { chosen().store(static_cast<int>(kind)); }

std::unique_ptr<WindowSurface> WindowSurface::create(HWND window) {
    switch (backendKind()) {
        case BackendKind::Headless:
            return nullptr;
        case BackendKind::X11: {
            std::unique_ptr<WindowSurface> x11 = createX11Surface(window);
            if (x11) return x11;
            break;
        }
        case BackendKind::Image:
            break;
    }
    // The constructor is protected, so make_unique could not reach it.
    return std::unique_ptr<WindowSurface>(new WindowSurface(window));
}

WindowSurface::~WindowSurface() = default;

void WindowSurface::present(const Canvas& canvas) {
    picture_ = renderCanvas(canvas);
    ++presents_;
}

bool WindowSurface::grabScreen(Picture*) { return false; }

}  // namespace dui
