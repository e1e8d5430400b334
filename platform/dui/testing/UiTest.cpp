/*
 * Drives headless windows in tests through the messages a user's input would cause. An action
 * finds its control by name, posts mouse or key messages to the window that holds it, pumps the
 * queue and paints, so the effects can be checked when it returns. SetUp redirects drives and
 * registry to temporary folders and installs recorders for traces, notifications and modal
 * windows; TearDown removes those hooks again. A modal window is answered by a script queued for
 * its class through onModal, so the script has to be queued before the action that opens the
 * window.
 */
#include "platform/dui/testing/UiTest.h"

#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "platform/clock/Clock.h"
#include "platform/text/Text.h"
#include "tools/testkit/TestWindow.h"

#ifndef MK_RBUTTON
#define MK_RBUTTON 0x0002
#endif

namespace dui {
namespace test {

using namespace DuiLib;

namespace {

// Creates every missing folder along the path. The loop runs one step past the end so that the
// last part is made without a closing "/": "/a/b" makes "/a" and then "/a/b". The result of mkdir
// is ignored, since a folder that exists already is fine.
void makeFolders(const std::string& folder) {
    std::string partial;
    for (size_t i = 0; i <= folder.size(); ++i) {
        if ((i == folder.size() || folder[i] == '/') && !partial.empty()) ::mkdir(partial.c_str(), 0700);
        if (i < folder.size()) partial += folder[i];
    }
}

std::string describe(CControlUI* c) {
    if (c == nullptr) return "nothing";
    return zplat::wideToUtf8(c->GetClass()) + " \"" + zplat::wideToUtf8(c->GetName().str()) + "\"";
}

// Messages go through the windows' pre-message filters before they are dispatched, as in the
// program's message loop (a dialog's own Enter and Escape). Keys are not turned into characters
// here: type() sends those itself.
bool pumpUntil(const std::function<bool()>& done, int realMs) {
    // The filter gets each message first and returns true when a window has used it up.
    return testkit::pumpUntil(done, realMs, [](MSG& m) { return CPaintManagerUI::TranslateMessage(&m); });
}

// The control itself counts as within, and a null inner control is within nothing.
bool isWithin(CControlUI* inner, CControlUI* outer) {
    for (CControlUI* c = inner; c; c = c->GetParent())
        if (c == outer) return true;
    return false;
}

}  // namespace

// Folders and environment come first, then the resource path that points into them, then the
// hooks. The hooks capture this, so they must not outlive the fixture.
void UiTest::SetUp() {
    testkit::useTemporaryRuntimeFolder();
    drives_ = std::make_unique<testkit::TempDrives>("C");
    registry_ = std::make_unique<testkit::TempDir>();
    registryEnv_ = std::make_unique<testkit::ScopedEnv>("ZIVRA_REGISTRY_DIR", registry_->path());
    makeFolders(drives_->path('C', "zivra/skin"));
    makeFolders(drives_->path('C', "zivra/Language"));
    // The Windows name of the same folder that the two lines above create on drive C.
    CPaintManagerUI::SetResourcePath(installFolder().c_str());
    setBackendKind(BackendKind::Headless);
    setTextMetric(std::make_shared<FixedMetric>());
    clearPictureCache();
    setTraceSink([this](const std::wstring& line) { traced_.push_back(line); });
    setNotifyObserver([this](const TNotifyUI& msg) {
        // The sender is kept by name and not by pointer, so a record can still be read after its
        // control is gone.
        notifications_.push_back(Notification{
            msg.sType.str(), msg.pSender ? msg.pSender->GetName().str() : L"", msg.wParam, msg.lParam});
    });
    setModalHook([this](CWindowWnd& window, const std::wstring& className) {
        std::function<void(CWindowWnd&)> actions;
        {
            // The lock covers only taking the script out. Scripts can queue further ones through
            // onModal, which takes the same mutex; running them inside this block would lock it
            // twice on one thread.
            std::lock_guard<std::mutex> guard(modalLock_);
            auto it = modalScripts_.find(className);
            if (it == modalScripts_.end() || it->second.empty()) {
                unscripted_.push_back(className);
            } else {
                // One script serves one window, oldest first: two scripts for a class answer its
                // first and second window.
                actions = std::move(it->second.front());
                it->second.pop_front();
            }
        }
        if (!actions) {
            ADD_FAILURE() << "unscripted modal window of class \"" << zplat::wideToUtf8(className) << "\"";
            // Closed at once, so the test goes on (and fails) instead of waiting for a person.
            window.Close(IDCANCEL);
            return;
        }
        actions(window);
    });
}

// Closes what is left, takes the hooks out and then fails the test if a scripted window never
// appeared.
void UiTest::TearDown() {
    // Windows the test left open go before the recorders do.
    for (CPaintManagerUI* m : managersOfThisThread())
        if (IsWindow(m->GetPaintWindow())) DestroyWindow(m->GetPaintWindow());
    // Messages still queued are removed without being dispatched, so none of them reaches the next
    // test on this thread.
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
    // Undoes holdClock, whose speed would otherwise carry over into the next test.
    zplat::setClockSpeed(1);
    setModalHook(nullptr);
    setNotifyObserver(nullptr);
    setTraceSink(nullptr);
    CPaintManagerUI::SetResourcePath(L"");
    // An empty queue stays in the map after its last script has run, so the check is for leftover
    // scripts and not for leftover classes.
    std::lock_guard<std::mutex> guard(modalLock_);
    for (const auto& script : modalScripts_)
        EXPECT_TRUE(script.second.empty())
            << "a scripted modal window of class \"" << zplat::wideToUtf8(script.first) << "\" never came";
}

// The folder as the program sees it. installPath gives the same place as a path of the host, so
// both have to change together, along with the folders made in SetUp.
std::wstring UiTest::installFolder() const { return L"C:\\zivra\\"; }

std::string UiTest::installPath(const std::string& relative) const { return drivePath("zivra/" + relative); }

std::string UiTest::drivePath(const std::string& relative) const { return drives_->path('C', relative); }

// Missing parent folders are created first, so a test can name a new subfolder directly.
void UiTest::writeFile(const std::string& relative, const std::string& content) {
    const std::string path = installPath(relative);
    makeFolders(path.substr(0, path.rfind('/')));
    testkit::writeFile(path, content);
}

// Writes each key with itself as its text, so a test can look for the key in a control's text. A
// section A with the key ok gives "[A]", then "ok=ok", with Windows line ends.
void UiTest::writeLanguage(const std::string& file,
                           const std::map<std::string, std::vector<std::string>>& sections) {
    std::string text;
    for (const auto& section : sections) {
        text += "[" + section.first + "]\r\n";
        for (const std::string& key : section.second) text += key + "=" + key + "\r\n";
    }
    writeFile("Language/" + file, text);
}

// Takes the last visible window in the list of managers. With none visible it falls back to the
// last manager, and it is null only when the thread has none.
CPaintManagerUI* UiTest::topManager() const {
    const std::vector<CPaintManagerUI*> all = managersOfThisThread();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (IsWindowVisible((*it)->GetPaintWindow())) return *it;
    return all.empty() ? nullptr : all.back();
}

// Also searches from the end, so a name used in two windows means the one later in the list.
// Visibility plays no part here; reachable checks it afterwards.
CPaintManagerUI* UiTest::managerOf(const wchar_t* name) const {
    const std::vector<CPaintManagerUI*> all = managersOfThisThread();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if ((*it)->FindControl(name)) return *it;
    return nullptr;
}

CControlUI* UiTest::ctl(const wchar_t* name) const {
    CPaintManagerUI* m = managerOf(name);
    return m ? m->FindControl(name) : nullptr;
}

// In client coordinates, rounded by integer division: edges at 10 and 21 give 15.
POINT UiTest::centreOf(CControlUI* control) const {
    const RECT r = control->GetPos();
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Posted rather than sent, so the message passes the queue and the pre-message filters like real
// input. The pump then handles it before returning, including a modal window it opens.
void UiTest::send(CPaintManagerUI* manager, UINT message, WPARAM wParam, LPARAM lParam) {
    PostMessageW(manager->GetPaintWindow(), message, wParam, lParam);
    pump();
}

::testing::AssertionResult UiTest::reachable(const wchar_t* name, CPaintManagerUI** manager, POINT* centre) {
    pump();  // lay out what changed
    CPaintManagerUI* m = managerOf(name);
    if (m == nullptr)
        return ::testing::AssertionFailure() << "no control \"" << zplat::wideToUtf8(name) << "\"";
    CControlUI* c = m->FindControl(name);
    // Visibility is tested before the hit test, so a hidden control is reported as hidden and not
    // as covered.
    if (!c->IsVisible()) return ::testing::AssertionFailure() << describe(c) << " is hidden";
    const POINT pt = centreOf(c);
    // Asks the window what lies at the centre. That may be a child of the control, which is why
    // the check goes through isWithin instead of comparing pointers.
    CControlUI* hit = m->FindControl(pt);
    if (!isWithin(hit, c))
        return ::testing::AssertionFailure() << describe(c) << " is covered at its centre (" << pt.x << ","
                                             << pt.y << ") by " << describe(hit);
    *manager = m;
    *centre = pt;
    // The two out parameters are set only on this path; callers have to return on failure before
    // using them.
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult UiTest::click(const wchar_t* name, WPARAM keys) {
    CPaintManagerUI* m = nullptr;
    POINT pt{};
    ::testing::AssertionResult ok = reachable(name, &m, &pt);
    if (!ok) return ok;
    return clickAt(m, pt, keys);
}

::testing::AssertionResult UiTest::clickAt(CPaintManagerUI* manager, POINT client, WPARAM keys) {
    // Callers may pass topManager() directly, which is null when no window is open.
    if (manager == nullptr) return ::testing::AssertionFailure() << "no window";
    const LPARAM at = MAKELPARAM(client.x, client.y);
    // The move comes first, as with a real mouse, so the control is under the pointer before the
    // press. The release carries no MK_LBUTTON, because Win32 reports the buttons as they are
    // after the event.
    send(manager, WM_MOUSEMOVE, keys, at);
    send(manager, WM_LBUTTONDOWN, MK_LBUTTON | keys, at);
    send(manager, WM_LBUTTONUP, keys, at);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult UiTest::rightClick(const wchar_t* name) {
    CPaintManagerUI* m = nullptr;
    POINT pt{};
    ::testing::AssertionResult ok = reachable(name, &m, &pt);
    if (!ok) return ok;
    const LPARAM at = MAKELPARAM(pt.x, pt.y);
    send(m, WM_MOUSEMOVE, 0, at);
    // The press carries the button's flag and the release does not, as in clickAt.
    send(m, WM_RBUTTONDOWN, MK_RBUTTON, at);
    send(m, WM_RBUTTONUP, 0, at);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult UiTest::doubleClick(const wchar_t* name) {
    CPaintManagerUI* m = nullptr;
    POINT pt{};
    ::testing::AssertionResult ok = reachable(name, &m, &pt);
    if (!ok) return ok;
    const LPARAM at = MAKELPARAM(pt.x, pt.y);
    send(m, WM_MOUSEMOVE, 0, at);
    send(m, WM_LBUTTONDOWN, MK_LBUTTON, at);
    send(m, WM_LBUTTONUP, 0, at);
    // Windows delivers a double click as down, up, double click, up: the second press arrives as
    // this message in place of another WM_LBUTTONDOWN.
    send(m, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    send(m, WM_LBUTTONUP, 0, at);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult UiTest::hover(const wchar_t* name) {
    CPaintManagerUI* m = nullptr;
    POINT pt{};
    ::testing::AssertionResult ok = reachable(name, &m, &pt);
    if (!ok) return ok;
    send(m, WM_MOUSEMOVE, 0, MAKELPARAM(pt.x, pt.y));
    // Moves the clock on instead of sleeping, so timers the move has set within 450 ms come due at
    // once.
    advance(450);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult UiTest::wheel(const wchar_t* name, bool down, int notches) {
    CPaintManagerUI* m = nullptr;
    POINT pt{};
    ::testing::AssertionResult ok = reachable(name, &m, &pt);
    if (!ok) return ok;
    // Wheel messages carry screen coordinates, unlike the other mouse messages here, so the
    // window's position is added. The sum fits windows whose client area starts at the window's
    // own corner.
    RECT window{};
    GetWindowRect(m->GetPaintWindow(), &window);
    // One message per notch, and 120 is one notch in Win32; a negative amount turns the wheel
    // down. Zero notches send nothing and still succeed.
    for (int i = 0; i < notches; ++i)
        send(m, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(down ? -120 : 120)),
             MAKELPARAM(window.left + pt.x, window.top + pt.y));
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult UiTest::drag(const wchar_t* from, const wchar_t* to) {
    CPaintManagerUI* m = nullptr;
    POINT start{};
    ::testing::AssertionResult ok = reachable(from, &m, &start);
    if (!ok) return ok;
    // Looked up in the window of the start control only, so both ends have to be in the same
    // window.
    CControlUI* target = m->FindControl(to);
    if (target == nullptr)
        return ::testing::AssertionFailure() << "no control \"" << zplat::wideToUtf8(to) << "\"";
    // Only the start is checked for being reachable; the end is taken as the centre of the target,
    // covered or not.
    const POINT end = centreOf(target);
    send(m, WM_MOUSEMOVE, 0, MAKELPARAM(start.x, start.y));
    send(m, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(start.x, start.y));
    // Four moves with the button held, so the window sees a path and not a jump. From x 10 to 50
    // they go to 20, 30, 40 and 50. Multiplying before dividing makes the last step land exactly
    // on the end.
    for (int step = 1; step <= 4; ++step) {
        const int x = start.x + (end.x - start.x) * step / 4, y = start.y + (end.y - start.y) * step / 4;
        send(m, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, y));
    }
    send(m, WM_LBUTTONUP, 0, MAKELPARAM(end.x, end.y));
    return ::testing::AssertionSuccess();
}

// Types into the top window. With no window open nothing happens and nothing is reported.
void UiTest::type(const std::wstring& text) {
    CPaintManagerUI* m = topManager();
    if (m == nullptr) return;
    for (wchar_t c : text) {
        // Enter goes as a key press, since filters and controls handle it as a key. Everything
        // else is sent as a finished character, without key messages.
        if (c == L'\r') {
            send(m, WM_KEYDOWN, VK_RETURN, 1);
            // The low 1 is the repeat count. Shifting 3 by 30 sets bits 30 and 31, which mark the
            // key as having been down and now being released, as Win32 does for WM_KEYUP.
            send(m, WM_KEYUP, VK_RETURN, 1 | (LPARAM(3) << 30));
            continue;
        }
        send(m, WM_CHAR, c, 1);
    }
}

void UiTest::key(UINT vk, const std::vector<UINT>& modifiers) {
    CPaintManagerUI* m = topManager();
    if (m == nullptr) return;
    // Modifiers go down in the order given and up in reverse: control, shift, key, then shift up,
    // control up.
    for (UINT mod : modifiers) send(m, WM_KEYDOWN, mod, 1);
    send(m, WM_KEYDOWN, vk, 1);
    send(m, WM_KEYUP, vk, 1 | (LPARAM(3) << 30));
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
        send(m, WM_KEYUP, *it, 1 | (LPARAM(3) << 30));
}

::testing::AssertionResult UiTest::notify(const wchar_t* name, const wchar_t* type, WPARAM wParam,
                                          LPARAM lParam) {
    CPaintManagerUI* m = managerOf(name);
    if (m == nullptr)
        return ::testing::AssertionFailure() << "no control \"" << zplat::wideToUtf8(name) << "\"";
    // Raises the notification directly, without mouse or key messages. There is no reachable
    // check, so it also works for hidden or covered controls.
    m->SendNotify(m->FindControl(name), type, wParam, lParam);
    pump();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult UiTest::dropFiles(const wchar_t* name, const std::vector<std::wstring>& paths, DWORD keys,
                                             DWORD* effect) {
    CPaintManagerUI* m = nullptr;
    POINT pt{};
    ::testing::AssertionResult ok = reachable(name, &m, &pt);
    if (!ok) return ok;
    const DWORD taken = injectDrop(m->GetPaintWindow(), pt, paths, keys);
    // What the target accepted is passed back only when asked for. A refused drop still returns
    // success, so a test that cares has to look at effect.
    if (effect) *effect = taken;
    pump();
    return ::testing::AssertionSuccess();
}

void UiTest::pump() {
    // The condition is never true, so the zero time limit ends the call. Painting comes
    // afterwards, when the messages have changed what they will.
    pumpUntil([] { return false; }, 0);
    CPaintManagerUI::PaintPendingWindows();
}

// Moves the clock by ms without waiting that long; only the short rounds below take real time.
void UiTest::advance(int ms) {
    zplat::clockAdvance(zplat::ClockDuration(ms));
    // Timers that came due are queued when the queue is read; a few rounds take the ones they set.
    for (int round = 0; round < 3; ++round) {
        pumpUntil([] { return false; }, 5);
        CPaintManagerUI::PaintPendingWindows();
    }
}

// Slows the clock almost to a stop: one real second counts as one microsecond. Time then passes
// practically only through advance, until TearDown sets the speed back to 1.
void UiTest::holdClock() { zplat::setClockSpeed(0.000001); }

::testing::AssertionResult UiTest::waitFor(const std::function<bool()>& condition, int realMs) {
    // Pending windows are painted before each test of the condition, so it sees the current
    // layout. The limit is in real milliseconds and does not depend on the clock's speed.
    const bool held = pumpUntil(
        [&] {
            CPaintManagerUI::PaintPendingWindows();
            return condition();
        },
        realMs);
    if (held) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the condition did not hold within " << realMs << " ms";
}

::testing::AssertionResult UiTest::waitTyping(const std::function<bool()>& condition, int realMs) {
    const bool held = testkit::pumpUntil(
        [&] {
            CPaintManagerUI::PaintPendingWindows();
            return condition();
        },
        realMs,
        [](MSG& m) {
            // The filters come first, as in pumpUntil above. Keys they leave are then turned into
            // characters by ::TranslateMessage, which pump never does, so posted key messages
            // yield WM_CHAR only while waiting here.
            if (CPaintManagerUI::TranslateMessage(&m)) return true;
            ::TranslateMessage(&m);
            // False leaves the key message itself to be dispatched as usual.
            return false;
        });
    if (held) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the condition did not hold within " << realMs << " ms";
}

// The types in the order they came, repeats included. An empty name selects notifications without
// a sender or from unnamed controls.
std::vector<std::wstring> UiTest::notificationsOf(const wchar_t* sender) const {
    std::vector<std::wstring> types;
    for (const Notification& n : notifications_)
        if (n.sender == sender) types.push_back(n.type);
    return types;
}

Picture UiTest::snapshot() const {
    CPaintManagerUI* m = topManager();
    if (m == nullptr) return Picture();
    // Painted now, even if nothing is pending, so the picture shows the state at the time of the
    // call.
    m->Paint();
    return renderCanvas(m->GetCanvas());
}

uint32_t UiTest::pixel(int x, int y) const {
    // Every call paints and renders the whole window; a test of many pixels does better with one
    // snapshot.
    const Picture p = snapshot();
    // A point outside the picture gives 0, and so does any point when no window is open, because
    // that picture is empty.
    if (x < 0 || y < 0 || x >= p.width || y >= p.height) return 0;
    return p.straightAt(x, y);
}

namespace {

// The row of the menu that holds id: the row itself, or the row whose submenu holds it.
CMenuElementUI* rowTowards(CMenuWnd& menu, int id, bool* direct) {
    CMenuUI* box = menu.GetMenuUI();
    if (box == nullptr) return nullptr;
    std::vector<CMenuElementUI*> stack;
    for (int i = 0; i < box->GetCount(); ++i) {
        // Items of the box that are no menu rows give null here and are skipped.
        auto* row = static_cast<CMenuElementUI*>(box->GetItemAt(i)->GetInterface(L"MenuElement"));
        if (row == nullptr) continue;
        if (row->GetId() == id) {
            *direct = true;
            return row;
        }
        // Searches everything below this row with a stack instead of recursion, since submenus can
        // hold further submenus.
        stack.assign(1, row);
        while (!stack.empty()) {
            CMenuElementUI* at = stack.back();
            stack.pop_back();
            for (int k = 0; k < at->GetSubMenuCount(); ++k) {
                if (at->GetSubMenuItem(k)->GetId() == id) {
                    *direct = false;
                    // Returns the row of the open menu and not the one found, because the row
                    // found is in a submenu that is not on screen yet.
                    return row;
                }
                stack.push_back(at->GetSubMenuItem(k));
            }
        }
    }
    return nullptr;
}

}  // namespace

void UiTest::MenuScript::choose(int id) {
    // The pointer is copied so that the script does not refer to this MenuScript, which may be
    // gone when the menu opens.
    UiTest* test = test_;
    test->onModal(L"DuiMenuWnd", [test, id](CWindowWnd& window) {
        auto* menu = dynamic_cast<CMenuWnd*>(&window);
        bool direct = false;
        CMenuElementUI* row = menu ? rowTowards(*menu, id, &direct) : nullptr;
        // The menu is closed after a failure, so the test goes on instead of hanging in the modal
        // window.
        if (row == nullptr || !row->IsVisible()) {
            ADD_FAILURE() << "menu row " << id << (row ? " is hidden" : " is not in the menu");
            window.Close(0);
            return;
        }
        // A row in a submenu: the next menu (the submenu) chooses on.
        if (!direct) test->menu().choose(id);
        // By now the script for a submenu is queued, which has to happen before the click that
        // opens it. Each level repeats this until the row is found directly.
        test->pump();  // laid out at its size
        const RECT r = row->GetPos();
        test->clickAt(&menu->Manager(), POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    });
}

void UiTest::MenuScript::dismiss() {
    UiTest* test = test_;
    test->onModal(L"DuiMenuWnd", [test](CWindowWnd& window) {
        // Escape goes to the menu's own window, so dismissing takes the same way as a key press.
        test->send(&dynamic_cast<CMenuWnd&>(window).Manager(), WM_KEYDOWN, VK_ESCAPE, 1);
    });
}

void UiTest::MenuScript::inspect(std::function<void(CMenuWnd&)> actions) {
    test_->onModal(L"DuiMenuWnd", [actions](CWindowWnd& window) {
        if (auto* menu = dynamic_cast<CMenuWnd*>(&window)) actions(*menu);
        // The actions may have closed the menu already, so it is closed only if its window still
        // exists.
        if (IsWindow(window.GetHWND())) window.Close(0);
    });
}

// False when the click could not be delivered; nothing is pumped then.
bool UiTest::tray(TrayClick kind) {
    if (!injectTrayClick(kind)) return false;
    pump();
    return true;
}

void UiTest::answerMessageBox(int id) {
    onModal(dui::messageBoxClassName(), [this, id](CWindowWnd& window) {
        auto& box = dynamic_cast<CMessageBoxWnd&>(window);
        // Recorded before the button is looked for, so the text is kept even when the answer
        // fails.
        messageBoxTexts_.push_back(box.GetText());
        static const std::pair<int, const wchar_t*> names[] = {
            {IDOK, L"mb_ok"},         {IDCANCEL, L"mb_cancel"}, {IDYES, L"mb_yes"},       {IDNO, L"mb_no"},
            {IDABORT, L"mb_abort"},   {IDRETRY, L"mb_retry"},   {IDIGNORE, L"mb_ignore"},
        };
        // Stays null for an id outside the table, which ends in the same failure as a button this
        // box does not show.
        const wchar_t* name = nullptr;
        for (const auto& n : names)
            if (n.first == id) name = n.second;
        // Gives the box its layout; the click below needs the button's position.
        pump();
        CControlUI* button = name ? box.Manager().FindControl(name) : nullptr;
        if (button == nullptr) {
            ADD_FAILURE() << "the message box has no button for answer " << id;
            box.Close(IDCANCEL);
            return;
        }
        const RECT r = button->GetPos();
        clickAt(&box.Manager(), POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    });
}

void UiTest::answerFileDialog(std::vector<std::wstring> names, int filterIndex) {
    // names is captured by copy, since the script runs only when the dialog opens, long after this
    // call has returned.
    onModal(zplat::fileDialogClassName(), [this, names, filterIndex](CWindowWnd& window) {
        auto& dialog = dynamic_cast<zplat::FileDialogWnd&>(window);
        fileDialogRequests_.push_back(dialog.Request());
        pump();
        // A negative index leaves the filter the dialog opened with.
        if (filterIndex >= 0) dialog.SetFilterIndex(filterIndex);
        // When the choice does not close the dialog, the test fails with the names and the folder
        // shown, and the dialog is cancelled so that the program goes on.
        if (!dialog.Choose(names)) {
            std::string joined;
            for (const std::wstring& n : names) joined += " \"" + zplat::wideToUtf8(n) + "\"";
            ADD_FAILURE() << "the file dialog did not close with" << joined << " (shown folder \""
                          << zplat::wideToUtf8(dialog.Folder()) << "\")";
            dialog.Close(IDCANCEL);
        }
    });
}

void UiTest::cancelFileDialog() {
    onModal(zplat::fileDialogClassName(), [this](CWindowWnd& window) {
        // The request is recorded here too, so a test can check what was asked for even when it
        // cancels.
        fileDialogRequests_.push_back(dynamic_cast<zplat::FileDialogWnd&>(window).Request());
        window.Close(IDCANCEL);
    });
}

// Adds to the end of the queue for the class, under the lock the modal hook takes. A script no
// window has used by TearDown fails the test.
void UiTest::onModal(const std::wstring& className, std::function<void(CWindowWnd& window)> actions) {
    std::lock_guard<std::mutex> guard(modalLock_);
    modalScripts_[className].push_back(std::move(actions));
}

}  // namespace test
}  // namespace dui
