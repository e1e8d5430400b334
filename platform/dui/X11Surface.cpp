// The x11 backend: one X window per window with a paint manager, showing the picture of each
// paint; a reader thread turns the window's X events into the window's messages. A child window's
// X window nests in the X window of its nearest ancestor that has one, so the server shows it
// inside that window and sends it the input over its own area.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/dui/Surface.h"
#include "platform/dui/Trace.h"
#include "platform/clock/Clock.h"
#include "platform/dui/X11Input.h"
#include "platform/messages/Cursor.h"
#include "platform/messages/Messages.h"
#include "platform/messages/Window.h"

namespace dui {

namespace {

// Shared by a surface and the process table, so the reader thread can finish an event while the
// surface is being destroyed. hwnd is set before the state enters the table and stays as it is;
// the last press belongs to the reader thread alone; viewable is written there and read by other
// threads, hence atomic.
struct WindowState {
    HWND hwnd = nullptr;
    std::atomic<bool> viewable{false};
    // For telling a second press from a double click.
    Time lastPress = 0;
    int lastButton = 0;
    int lastX = -100, lastY = -100;
};

// Xlib's default handler ends the process on a failed request. This one only traces it, so a
// request on a window that has just gone does no more harm than a line in the trace.
int ignoreErrors(Display*, XErrorEvent* error) {
    trace(L"x11: request failed with error " + std::to_wstring(static_cast<int>(error->error_code)));
    return 0;
}

// Maps both cases of a letter to the same key: XK_c is 'A' + 2, which is 'C', and so is XK_C. Left
// and right modifiers become one key. 0 means there is no counterpart, and handle then drops the
// event.
UINT virtualKeyOf(KeySym sym) {
    if (sym >= XK_a && sym <= XK_z) return static_cast<UINT>('A' + (sym - XK_a));
    if (sym >= XK_A && sym <= XK_Z) return static_cast<UINT>('A' + (sym - XK_A));
    if (sym >= XK_0 && sym <= XK_9) return static_cast<UINT>('0' + (sym - XK_0));
    if (sym >= XK_F1 && sym <= XK_F12) return static_cast<UINT>(VK_F1 + (sym - XK_F1));
    if (sym >= XK_KP_0 && sym <= XK_KP_9) return static_cast<UINT>(VK_NUMPAD0 + (sym - XK_KP_0));
    switch (sym) {
        case XK_BackSpace:
            return VK_BACK;
        case XK_Tab:
            return VK_TAB;
        case XK_Return:
        case XK_KP_Enter:
            return VK_RETURN;
        case XK_Shift_L:
        case XK_Shift_R:
            return VK_SHIFT;
        case XK_Control_L:
        case XK_Control_R:
            return VK_CONTROL;
        case XK_Alt_L:
        case XK_Alt_R:
            return VK_MENU;
        case XK_Caps_Lock:
            return VK_CAPITAL;
        case XK_Escape:
            return VK_ESCAPE;
        case XK_space:
            return VK_SPACE;
        case XK_Prior:
            return VK_PRIOR;
        case XK_Next:
            return VK_NEXT;
        case XK_End:
            return VK_END;
        case XK_Home:
            return VK_HOME;
        case XK_Left:
            return VK_LEFT;
        case XK_Up:
            return VK_UP;
        case XK_Right:
            return VK_RIGHT;
        case XK_Down:
            return VK_DOWN;
        case XK_Insert:
            return VK_INSERT;
        case XK_Delete:
            return VK_DELETE;
        case XK_semicolon:
            return VK_OEM_1;
        case XK_equal:
            return VK_OEM_PLUS;
        case XK_comma:
            return VK_OEM_COMMA;
        case XK_minus:
            return VK_OEM_MINUS;
        case XK_period:
            return VK_OEM_PERIOD;
        case XK_slash:
            return VK_OEM_2;
        case XK_grave:
            return VK_OEM_3;
        case XK_bracketleft:
            return VK_OEM_4;
        case XK_backslash:
            return VK_OEM_5;
        case XK_bracketright:
            return VK_OEM_6;
        case XK_apostrophe:
            return VK_OEM_7;
        default:
            return 0;
    }
}

// Button 2 and the other modifiers have no bit here. Left button with Shift gives 0x0001 | 0x0004
// = 0x0005.
WPARAM keyStateOf(unsigned int state) {
    WPARAM keys = 0;
    if (state & Button1Mask) keys |= 0x0001;  // MK_LBUTTON
    if (state & Button3Mask) keys |= 0x0002;  // MK_RBUTTON
    if (state & ShiftMask) keys |= 0x0004;    // MK_SHIFT
    if (state & ControlMask) keys |= 0x0008;  // MK_CONTROL
    return keys;
}

// The X pointer shape of a system cursor id (0: the X default, the parent's).
unsigned fontShapeOf(unsigned id) {
    switch (id) {
        case 32512: return XC_left_ptr;
        case 32513: return XC_xterm;
        case 32514: return XC_watch;
        case 32515: return XC_crosshair;
        case 32644: return XC_sb_h_double_arrow;
        case 32645: return XC_sb_v_double_arrow;
        case 32646: return XC_fleur;
        case 32648: return XC_X_cursor;
        case 32649: return XC_hand2;
        // The mark for no shape cannot be 0, because XC_X_cursor is itself 0 in the cursor font.
        default: return ~0u;
    }
}

// Holds two connections to the display: draw carries the requests of all surfaces under lock,
// while events delivers input to the reader thread, which can thus wait without holding up
// drawing. Where both mutexes are needed, lock is taken before tableLock_, as the X11Surface
// constructor does; taking them the other way round could deadlock.
class X11Process {
public:
    static X11Process* get() {
        // Opened once, on first use. A failure is kept too: later calls get null without another
        // try. A successful object is never deleted, since the detached reader thread goes on
        // using it.
        static X11Process* process = [] {
            auto* p = new X11Process();
            if (!p->open()) {
                delete p;
                return static_cast<X11Process*>(nullptr);
            }
            return p;
        }();
        return process;
    }

    Display* draw = nullptr;
    Display* events = nullptr;
    Visual* visual = nullptr;
    int depth = 0;
    Window root = 0;
    GC gc = nullptr;
    bool canPut = false;
    // Guards draw and shapes_; table_ has tableLock_ for itself, so the reader can look up a
    // window while another thread draws.
    std::mutex lock;  // the drawing connection and the table

    void add(Window w, const std::shared_ptr<WindowState>& state) {
        std::lock_guard<std::mutex> guard(tableLock_);
        table_[w] = state;
    }
    void remove(Window w) {
        std::lock_guard<std::mutex> guard(tableLock_);
        table_.erase(w);
    }
    // The X window of a window, 0 for none.
    Window windowOf(HWND hwnd) {
        std::lock_guard<std::mutex> guard(tableLock_);
        for (const auto& entry : table_)
            if (entry.second->hwnd == hwnd) return entry.first;
        return 0;
    }
    // Gives the calling thread's X windows the pointer shape of its cursor, as the system shows a
    // thread's cursor over that thread's windows.
    static void showThreadCursor(HCURSOR cursor) {
        if (X11Process* x = get()) x->defineForThread(GetCurrentThreadId(), cursor);
    }
    // The shape of the cursor on one window (a new window of a thread that has chosen one).
    void define(Window w, HCURSOR cursor) {
        // Takes lock itself, and std::mutex is not recursive, so the caller must not hold it. The
        // X11Surface constructor calls this after its locked block has ended.
        std::lock_guard<std::mutex> guard(lock);
        XDefineCursor(draw, w, shapeLocked(cursor));
        XFlush(draw);
    }
    void selectInput(Window w) {
        // Selected on the events connection, because the server sends events to the connection
        // that asked for them, not to the one that created the window.
        XSelectInput(events, w,
                     ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                         LeaveWindowMask | KeyPressMask | KeyReleaseMask | StructureNotifyMask);
        XSync(events, False);
    }

private:
    void defineForThread(DWORD thread, HCURSOR cursor) {
        // The windows are gathered under tableLock_ and drawn on under lock afterwards, never with
        // the first still held. A window destroyed in between makes its request fail, which ends
        // in ignoreErrors.
        std::vector<Window> windows;
        {
            std::lock_guard<std::mutex> guard(tableLock_);
            for (const auto& entry : table_)
                if (GetWindowThreadProcessId(entry.second->hwnd, nullptr) == thread) windows.push_back(entry.first);
        }
        if (windows.empty()) return;
        std::lock_guard<std::mutex> guard(lock);
        const ::Cursor shape = shapeLocked(cursor);
        for (Window w : windows) XDefineCursor(draw, w, shape);
        XFlush(draw);
    }
    // Font cursors are made once each and kept for the process.
    ::Cursor shapeLocked(HCURSOR cursor) {
        const unsigned shape = fontShapeOf(zplat::cursorId(cursor));
        // None takes the window's own cursor away, and the pointer then looks as it does over the
        // parent window.
        if (shape == ~0u) return None;
        auto it = shapes_.find(shape);
        if (it == shapes_.end()) it = shapes_.emplace(shape, XCreateFontCursor(draw, shape)).first;
        return it->second;
    }

    bool open() {
        // Must come before other Xlib calls, as several threads use the connections.
        XInitThreads();
        draw = XOpenDisplay(nullptr);
        if (!draw) {
            trace(L"x11: the display cannot be opened; drawing into images instead");
            return false;
        }
        events = XOpenDisplay(nullptr);
        if (!events) {
            XCloseDisplay(draw);
            trace(L"x11: the display cannot be opened; drawing into images instead");
            return false;
        }
        // The handler holds for the whole process, not for one connection.
        XSetErrorHandler(ignoreErrors);
        const int screen = DefaultScreen(draw);
        visual = DefaultVisual(draw, screen);
        depth = DefaultDepth(draw, screen);
        root = RootWindow(draw, screen);
        gc = DefaultGC(draw, screen);
        // Pictures are sent as they lie in memory, as 32-bit values with red in bits 16 to 23,
        // green in 8 to 15 and blue in 0 to 7, low byte first. On a screen of another layout
        // present sends nothing, but the windows still exist and take input.
        canPut = (depth == 24 || depth == 32) && visual->red_mask == 0xFF0000 &&
                 visual->green_mask == 0xFF00 && visual->blue_mask == 0xFF &&
                 ImageByteOrder(draw) == LSBFirst;
        if (!canPut) trace(L"x11: the screen is not 24-bit true colour; windows stay blank");
        // Started only when both connections are open, so the failure paths above can let get
        // delete the object.
        std::thread([this] { readEvents(); }).detach();
        zplat::setCursorListener(&X11Process::showThreadCursor);
        return true;
    }

    void readEvents() {
        pollfd fd{ConnectionNumber(events), POLLIN, 0};
        for (;;) {
            // The queue is emptied before waiting, because poll sees only the socket and not
            // events Xlib has already read. The XSync in selectInput, made on another thread, can
            // read such events too; the timeout of one second makes sure they are looked at again.
            while (XPending(events) > 0) {
                XEvent event;
                XNextEvent(events, &event);
                handle(event);
            }
            fd.revents = 0;
            if (::poll(&fd, 1, 1000) < 0 && errno != EINTR) return;
            // A broken connection ends the thread, and the windows get no more X events.
            if (fd.revents & (POLLERR | POLLHUP)) return;
        }
    }

    void handle(XEvent& event) {
        std::shared_ptr<WindowState> state;
        {
            std::lock_guard<std::mutex> guard(tableLock_);
            auto it = table_.find(event.xany.window);
            // Events still on their way for a window whose surface is gone find no entry and are
            // dropped.
            if (it == table_.end()) return;
            state = it->second;
        }
        HWND hwnd = state->hwnd;
        switch (event.type) {
            case Expose:
                // The server sends exposures in a series and counts down the rest; only the last
                // one, with count 0, asks for a paint, so uncovering three rectangles costs one.
                if (event.xexpose.count == 0) PostMessageW(hwnd, WM_PAINT, 0, 0);
                break;
            case MapNotify:
                state->viewable = true;
                // The server keeps no picture for an unmapped window, so the content has to be
                // painted once it is mapped.
                PostMessageW(hwnd, WM_PAINT, 0, 0);
                break;
            case UnmapNotify:
                state->viewable = false;
                break;
            case MotionNotify:
                // The coordinates are relative to the window and may be negative while a press
                // holds the pointer. MAKELPARAM keeps 16 bits of each, so x = -3 travels as 0xFFFD
                // and has to be read back as a signed short.
                PostMessageW(hwnd, WM_MOUSEMOVE, keyStateOf(event.xmotion.state),
                             MAKELPARAM(event.xmotion.x, event.xmotion.y));
                break;
            case LeaveNotify:
                // While a press holds the pointer for the window (the server's grab, as the
                // system's capture), the pointer leaving it is told only when the release ends
                // the grab (a leave of mode NotifyUngrab then follows).
                if (event.xcrossing.mode == NotifyNormal && (event.xcrossing.state & (Button1Mask | Button3Mask)))
                    break;
                PostMessageW(hwnd, WM_MOUSELEAVE, 0, 0);
                break;
            case ButtonPress:
            case ButtonRelease: {
                const XButtonEvent& b = event.xbutton;
                const bool down = event.type == ButtonPress;
                const LPARAM at = MAKELPARAM(b.x, b.y);
                if (b.button == 4 || b.button == 5) {
                    if (down) {
                        // Each notch of the wheel is a press and a release; only the press counts.
                        // -120 goes into the high word as 0xFF88, and the position is in screen
                        // coordinates, as WM_MOUSEWHEEL has it.
                        const short delta = b.button == 4 ? 120 : -120;
                        PostMessageW(hwnd, WM_MOUSEWHEEL,
                                     MAKEWPARAM(keyStateOf(b.state), static_cast<WORD>(delta)),
                                     MAKELPARAM(b.x_root, b.y_root));
                    }
                    break;
                }
                if (b.button != 1 && b.button != 3) break;
                const bool left = b.button == 1;
                if (down) {
                    // A second press soon after the first, near it, is the double click (it takes
                    // the place of the second button-down, as the system's double clicks do).
                    const bool twice = state->lastButton == static_cast<int>(b.button) &&
                                       b.time - state->lastPress < 500 && std::abs(b.x - state->lastX) <= 4 &&
                                       std::abs(b.y - state->lastY) <= 4;
                    // Forgetting the button after a double click keeps a third press from making
                    // another one. Presses at 1000 ms (50, 60), 1300 ms (52, 61) and 1500 ms give
                    // down, double click, down; a fourth soon after, near the third, is a double
                    // click again.
                    state->lastButton = twice ? 0 : static_cast<int>(b.button);
                    state->lastPress = b.time;
                    state->lastX = b.x;
                    state->lastY = b.y;
                    const UINT message = left ? (twice ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN)
                                              : (twice ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN);
                    // X reports the buttons as they were just before the event. A press therefore
                    // adds its own bit and a release takes it away: a lone left click sends 0x0001
                    // with the down message and 0 with the up.
                    PostMessageW(hwnd, message, keyStateOf(b.state) | (left ? 0x0001 : 0x0002), at);
                } else {
                    PostMessageW(hwnd, left ? WM_LBUTTONUP : WM_RBUTTONUP,
                                 keyStateOf(b.state) & ~WPARAM(left ? 1 : 2), at);
                }
                break;
            }
            case KeyPress:
            case KeyRelease: {
                // Index 0 is the key without Shift, so Shift+1 arrives as '1'; the Shift key sends
                // messages of its own.
                const KeySym sym = XLookupKeysym(&event.xkey, 0);
                const UINT vk = virtualKeyOf(sym);
                if (vk == 0) break;
                // A key pressed while Alt is held is a system key, as the system sends it: its
                // messages are WM_SYSKEYDOWN and WM_SYSKEYUP with the context bit 29, so Alt+F4
                // asks the window to close.
                const bool alt = (event.xkey.state & Mod1Mask) != 0;
                // Packed as the system's key messages are: repeat count 1, the X keycode in bits
                // 16 to 23, bit 29 for Alt, bits 30 and 31 on release. Keycode 38 gives 0x00260001
                // when pressed, 0x20260001 with Alt, and 0xC0260001 when released without Alt.
                const LPARAM info = 1 | (static_cast<LPARAM>(event.xkey.keycode & 0xFF) << 16) |
                                    (alt ? (LPARAM(1) << 29) : 0) |
                                    (event.type == KeyRelease ? (LPARAM(3) << 30) : 0);
                const UINT message = event.type == KeyPress ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN)
                                                            : (alt ? WM_SYSKEYUP : WM_KEYUP);
                PostMessageW(hwnd, message, vk, info);
                break;
            }
            default:
                break;
        }
    }

    std::mutex tableLock_;
    std::map<Window, std::shared_ptr<WindowState>> table_;
    std::map<unsigned, ::Cursor> shapes_;  // under lock
};

// The X side of one window. The window table decides place and visibility; placed_ and mapped_
// remember what was last asked of the server, so syncLocked sends only the differences. The X
// window is created unmapped and appears with the first sync or present that finds the window
// visible.
class X11Surface : public WindowSurface {
public:
    X11Surface(HWND window, X11Process* x)
        : WindowSurface(window), x_(x), state_(std::make_shared<WindowState>()) {
        state_->hwnd = window;
        Window parent = x_->root;
        // Before placement, which subtracts the host's origin. The host is looked for only here,
        // so an ancestor must already have its surface for this window to nest in it.
        findHost(&parent);
        const RECT r = placement();
        placed_ = r;
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;  // placed where the window table says, by us alone
        attributes.background_pixel = 0;
        {
            std::lock_guard<std::mutex> guard(x_->lock);
            window_x_ = XCreateWindow(x_->draw, parent, r.left, r.top, sideOf(r.right - r.left),
                                      sideOf(r.bottom - r.top), 0, CopyFromParent, InputOutput, CopyFromParent,
                                      CWOverrideRedirect | CWBackPixel, &attributes);
            // The window must exist on the server before the events connection names it in
            // selectInput, since the two connections are not ordered against each other. The table
            // entry comes before the selection so that the first event already finds its state.
            XSync(x_->draw, False);
            x_->add(window_x_, state_);
            x_->selectInput(window_x_);
        }
        // A window of a thread that has chosen a cursor shows it from the start.
        if (GetCursor() != nullptr && GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId())
            x_->define(window_x_, GetCursor());
    }

    ~X11Surface() override {
        // Out of the table first, so the reader starts no new event for this window. X destroys
        // nested X windows together with their parent; a later request on one of those fails and
        // goes to ignoreErrors.
        x_->remove(window_x_);
        std::lock_guard<std::mutex> guard(x_->lock);
        XDestroyWindow(x_->draw, window_x_);
        XFlush(x_->draw);
    }

    void sync() override {
        std::lock_guard<std::mutex> guard(x_->lock);
        syncLocked();
        XFlush(x_->draw);
    }

    void present(const Canvas& canvas) override {
        WindowSurface::present(canvas);
        std::lock_guard<std::mutex> guard(x_->lock);
        // Moving and mapping go ahead of the picture on the same connection, so the server has the
        // window in place when the pixels arrive.
        syncLocked();
        if (mapped_ && x_->canPut && picture_.width > 0 && picture_.height > 0) {
            // The image borrows the pixels without a copy; a row takes width * 4 bytes, so 100
            // pixels are 400.
            XImage* image = XCreateImage(x_->draw, x_->visual, static_cast<unsigned>(x_->depth), ZPixmap, 0,
                                         reinterpret_cast<char*>(picture_.pixels.data()),
                                         static_cast<unsigned>(picture_.width),
                                         static_cast<unsigned>(picture_.height), 32, picture_.width * 4);
            // A server may store depth 24 in another number of bits per pixel; the rows would not
            // fit then, and nothing is sent.
            if (image && image->bits_per_pixel == 32)
                XPutImage(x_->draw, window_x_, x_->gc, image, 0, 0, 0, 0,
                          static_cast<unsigned>(picture_.width), static_cast<unsigned>(picture_.height));
            // XDestroyImage frees the data along with the structure, so the borrowed pointer is
            // taken out first.
            if (image) {
                image->data = nullptr;  // the picture's own pixels
                XDestroyImage(image);
            }
        }
        XFlush(x_->draw);
    }

    // False before the size is known leaves *out untouched; if reading the screen fails later,
    // *out already holds a black picture of the window's size. A window wholly off the screen is a
    // success with a black picture.
    bool grabScreen(Picture* out) override {
        if (out == nullptr || !state_->viewable) return false;
        std::lock_guard<std::mutex> guard(x_->lock);
        // Waits until the server has carried out earlier drawing. The state is then asked of the
        // server itself, because viewable follows only when the reader has seen the event.
        XSync(x_->draw, False);
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(x_->draw, window_x_, &attributes) || attributes.map_state != IsViewable)
            return false;
        // Read from the root window, so that windows above this one show as on the screen; the
        // window's parts beyond the screen stay black.
        const Window root = DefaultRootWindow(x_->draw);
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(x_->draw, window_x_, root, 0, 0, &x, &y, &child);
        const int screenWidth = DisplayWidth(x_->draw, DefaultScreen(x_->draw));
        const int screenHeight = DisplayHeight(x_->draw, DefaultScreen(x_->draw));
        // XGetImage fails for an area beyond the root, so the window is cut to the screen. At x =
        // -10 with width 100 the columns 0 to 89 are read, and screen column 0 lands in picture
        // column 0 - (-10) = 10.
        const int left = std::max(x, 0), top = std::max(y, 0);
        const int right = std::min(x + attributes.width, screenWidth);
        const int bottom = std::min(y + attributes.height, screenHeight);
        out->width = attributes.width;
        out->height = attributes.height;
        out->pixels.assign(static_cast<size_t>(out->width) * out->height, 0xFF000000u);
        if (right <= left || bottom <= top) return true;
        XImage* image = XGetImage(x_->draw, root, left, top, static_cast<unsigned>(right - left),
                                  static_cast<unsigned>(bottom - top), AllPlanes, ZPixmap);
        if (!image) return false;
        for (int row = top; row < bottom; ++row)
            for (int column = left; column < right; ++column)
                out->pixels[static_cast<size_t>(row - y) * out->width + (column - x)] =
                    0xFF000000u | (static_cast<uint32_t>(XGetPixel(image, column - left, row - top)) & 0xFFFFFFu);
        XDestroyImage(image);
        return true;
    }

    bool isViewable() const override { return state_->viewable; }

private:
    // X refuses a width or height of 0, so an empty or inverted side becomes 1.
    static unsigned sideOf(LONG v) { return v > 0 ? static_cast<unsigned>(v) : 1u; }

    // A child window goes into the X window of its nearest ancestor that has one (through plain
    // windows between them, which have none); a top-level window, or a child with no such
    // ancestor, into the root.
    void findHost(Window* parent) {
        // The loop goes up only while the current window has WS_CHILD. It ends without a host at
        // the first top-level window that has none of its own X window, which leaves parent at the
        // root.
        for (HWND w = window_; (static_cast<DWORD>(GetWindowLongW(w, GWL_STYLE)) & WS_CHILD) != 0;) {
            w = GetParent(w);
            if (w == nullptr) return;
            if (const Window host = x_->windowOf(w)) {
                host_ = w;
                *parent = host;
                return;
            }
        }
    }

    // The window's rectangle in its X parent's coordinates (the one placed last while the window
    // table has none).
    RECT placement() const {
        RECT r{};
        // During construction placed_ is still all zero, so a window without a rectangle starts as
        // 1 x 1 at the origin.
        if (!GetWindowRect(window_, &r)) return placed_;
        RECT host{};
        if (host_ != nullptr && GetWindowRect(host_, &host)) {
            // Screen coordinates become the host's: left 130 in a host at 100 is 30. A child
            // therefore needs no move when it travels along with its host.
            r.left -= host.left;
            r.right -= host.left;
            r.top -= host.top;
            r.bottom -= host.top;
        }
        return r;
    }

    // The caller holds x_->lock and flushes afterwards. Moving comes before mapping, so a window
    // shown again appears at its new place at once.
    void syncLocked() {
        const bool visible = IsWindowVisible(window_) != FALSE;
        const RECT r = placement();
        if (r.left != placed_.left || r.top != placed_.top || r.right != placed_.right || r.bottom != placed_.bottom) {
            placed_ = r;
            XMoveResizeWindow(x_->draw, window_x_, r.left, r.top, sideOf(r.right - r.left),
                              sideOf(r.bottom - r.top));
        }
        if (visible && !mapped_) {
            XMapRaised(x_->draw, window_x_);
            mapped_ = true;
        } else if (!visible && mapped_) {
            XUnmapWindow(x_->draw, window_x_);
            mapped_ = false;
        }
    }

    X11Process* x_;
    std::shared_ptr<WindowState> state_;
    Window window_x_ = 0;
    HWND host_ = nullptr;  // the ancestor whose X window holds this one
    RECT placed_{};
    bool mapped_ = false;
};

// ---- XTest ----

std::mutex inputLock;
// One connection is opened on first use and kept for the process, apart from those of X11Process,
// so input can be made without a surface. A missing display or XTest extension is remembered as
// null. Callers hold inputLock.
Display* inputDisplay() {
    static Display* display = [] {
        XInitThreads();
        Display* d = XOpenDisplay(nullptr);
        int event = 0, error = 0, major = 0, minor = 0;
        if (d && !XTestQueryExtension(d, &event, &error, &major, &minor)) {
            XCloseDisplay(d);
            d = nullptr;
        }
        return d;
    }();
    return display;
}

bool finish(Display* d) {
    // Waits until the server has processed the request, so a call's effect is in place before the
    // next one; the messages to the windows still come later, through the reader thread.
    XSync(d, False);
    return true;
}

}  // namespace

// Null when the display could not be opened, so the caller has to be ready for a window without an
// X surface.
std::unique_ptr<WindowSurface> createX11Surface(HWND window) {
    X11Process* x = X11Process::get();
    if (!x) return nullptr;
    return std::unique_ptr<WindowSurface>(new X11Surface(window, x));
}

namespace x11input {

bool available() {
    std::lock_guard<std::mutex> guard(inputLock);
    return inputDisplay() != nullptr;
}

bool moveTo(int screenX, int screenY) {
    std::lock_guard<std::mutex> guard(inputLock);
    Display* d = inputDisplay();
    if (!d) return false;
    // Screen -1 stands for the one the pointer is on.
    XTestFakeMotionEvent(d, -1, screenX, screenY, CurrentTime);
    return finish(d);
}

bool button(int number, bool down) {
    std::lock_guard<std::mutex> guard(inputLock);
    Display* d = inputDisplay();
    if (!d) return false;
    XTestFakeButtonEvent(d, static_cast<unsigned>(number), down ? True : False, CurrentTime);
    return finish(d);
}

bool click(int screenX, int screenY, int number) {
    // Takes no lock itself, as each part locks inputLock and the mutex is not recursive; input
    // from another thread can therefore come in between. The first part that fails stops the rest.
    return moveTo(screenX, screenY) && button(number, true) && button(number, false);
}

bool key(unsigned long keysym, bool down) {
    std::lock_guard<std::mutex> guard(inputLock);
    Display* d = inputDisplay();
    if (!d) return false;
    const KeyCode code = XKeysymToKeycode(d, keysym);
    // The keyboard layout has no key for this symbol. The code names a key without its modifiers,
    // so XK_A presses the same key as XK_a, and a capital needs Shift pressed by a call of its
    // own.
    if (code == 0) return false;
    XTestFakeKeyEvent(d, code, down ? True : False, CurrentTime);
    return finish(d);
}

}  // namespace x11input

}  // namespace dui
