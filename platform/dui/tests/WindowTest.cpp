// Windows of the UI library: creation from skins, notifications and maps, input routing, focus,
// control timers, modal loops, WM_QUIT, removal during a dispatch and the end of a window.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock/Clock.h"
#include "platform/dui/Desktop.h"
#include "platform/dui/MessageLoopEnd.h"
#include "platform/dui/tests/DuiTestSupport.h"

namespace {

using namespace DuiLib;
using duitest::at;
using duitest::EventLog;
using duitest::pump;
using duitest::TestFrame;

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        testkit::useTemporaryRuntimeFolder();
        // The sink holds a pointer to this fixture, so TearDown has to take it out again before
        // the fixture goes.
        dui::setTraceSink([this](const std::wstring& line) { traced.push_back(line); });
    }
    void TearDown() override {
        dui::setTraceSink(nullptr);
        // The clock is shared by the whole process, and some tests here run it at 1000 times its
        // speed.
        zplat::setClockSpeed(1.0);
        MSG m;
        // Messages outlive the test that posted them. A WM_QUIT left in the thread's queue would
        // end the next test's message loop at once.
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    // Collects the library's trace lines in the order they came.
    std::vector<std::wstring> traced;
};

// b1, l1 (no keyboard) and b2 stacked 40 px high; "cover" floats over the left of b2.
const wchar_t* kButtons =
    L"<Window size=\"400,300\"><VerticalLayout name=\"root\">"
    L"<Recorder name=\"b1\" height=\"40\"/><Recorder name=\"l1\" height=\"40\" tooltip=\"hi\" "
    L"keyboard=\"false\"/>"
    L"<Recorder name=\"b2\" height=\"40\"/>"
    L"<Recorder name=\"cover\" float=\"true\" pos=\"0,80,100,120\"/>"
    L"</VerticalLayout></Window>";

// A popup without a border has a client area as large as the window, so client points match the
// skin's coordinates.
HWND create(TestFrame& frame, HWND owner = nullptr) { return frame.Create(owner, L"test", WS_POPUP, 0); }

// SendMessageW returns after the window has handled the message, so a test can check the outcome
// straight after the call.
void click(HWND h, int x, int y) {
    SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, at(x, y));
    SendMessageW(h, WM_LBUTTONUP, 0, at(x, y));
}

// A frame with a map of its own on top of the base's ("click" to OnClick).
class MapFrame : public TestFrame {
public:
    using TestFrame::TestFrame;
    // Filled by this class's own handlers, whereas clicks holds what reached the base's click
    // handler. The two together show which map took a notification.
    std::vector<std::wstring> seen;
    void OnSpecial(TNotifyUI& msg) { seen.push_back(L"special " + msg.sType.str()); }
    void OnAnySelect(TNotifyUI& msg) { seen.push_back(L"select " + msg.pSender->GetName().str()); }
    void OnNamedFocus(TNotifyUI& msg) { seen.push_back(L"focus " + msg.pSender->GetName().str()); }
    DUI_DECLARE_MESSAGE_MAP()
};

// What none of these entries takes goes on to the map of WindowImplBase. That is how a click of b2
// still gets to OnClick, while the named first entry keeps b1's.
DUI_BEGIN_MESSAGE_MAP(MapFrame, WindowImplBase)
DUI_ON_MSGTYPE_CTRNAME(DUI_MSGTYPE_CLICK, _T("b1"), MapFrame::OnSpecial)
DUI_ON_MSGTYPE(DUI_MSGTYPE_SELECTCHANGED, MapFrame::OnAnySelect)
DUI_ON_MSGTYPE_CTRNAME(DUI_MSGTYPE_SETFOCUS, _T("b2"), MapFrame::OnNamedFocus)
DUI_END_MESSAGE_MAP()

TEST_F(WindowTest, AFrameIsAWindowOfItsThreadWithItsSkinLaidOut) {
    // The log is declared before the frame, so it outlives the controls that write to it.
    EventLog log;
    TestFrame frame(kButtons, &log);
    bool initRan = false;
    // The flag turns true just when the callback ran and b1 could already be found.
    frame.onInit = [&](TestFrame& f) { initRan = f.find(L"b1") != nullptr; };
    const HWND h = create(frame);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(initRan) << "InitWindow runs with the tree attached";
    DWORD pid = 0;
    EXPECT_EQ(GetWindowThreadProcessId(h, &pid), GetCurrentThreadId());
    RECT client;
    GetClientRect(h, &client);
    EXPECT_EQ(client.right, 400) << "the skin's size";
    pump();
    // Two rows of 40 pixels come before b2, which puts its top at 80.
    EXPECT_EQ(frame.find(L"b2")->GetPos().top, 80);
    EXPECT_EQ(frame.find(L"b2")->GetPos().right, 400);
    // The headless canvas holds what was drawn: here the buttons' texts are empty, so nothing.
    frame.find(L"b1")->SetText(L"AAbb");
    pump();
    // The list reflects the last painting, so it is read after the pump that drew the new text.
    const auto& items = frame.manager().GetCanvas().items();
    auto text =
        std::find_if(items.begin(), items.end(), [](const dui::DrawItem& i) { return i.text == L"AAbb"; });
    // This has to be an ASSERT, because the iterator is dereferenced in the next lines.
    ASSERT_NE(text, items.end());
    EXPECT_EQ(text->rect.left, 187);  // centred: (400 - 26) / 2
    EXPECT_EQ(text->rect.top, 12);    // (40 - 16) / 2
    // DestroyWindow sends its messages directly, so both lifecycle entries are there when it
    // returns, without a pump.
    DestroyWindow(h);
    EXPECT_EQ(frame.lifecycle, (std::vector<std::string>{"destroy", "final"})) << "OnFinalMessage comes last";
    EXPECT_EQ(frame.GetHWND(), nullptr);
}

TEST_F(WindowTest, ASkinThatCannotBeBuiltFailsTheCreation) {
    // The skins fail for different reasons: the first has a missing end tag, the second names a
    // file that does not exist, and the third uses a font number the skin does not define.
    struct Case {
        const char* what;
        const wchar_t* skin;
    } cases[] = {
        {"broken xml", L"<Window><VerticalLayout></Window>"},
        {"missing file", L"no-such-skin.xml"},
        {"unknown font", L"<Window><Label font=\"7\"/></Window>"},
    };
    for (const Case& c : cases) {
        TestFrame frame(c.skin);
        bool final = false;
        frame.finalSeen = &final;
        // Clearing here makes the count below belong to this case alone.
        traced.clear();
        EXPECT_EQ(create(frame), nullptr) << c.what;
        EXPECT_TRUE(final) << c.what << ": the object still hears the end of its window";
        // The last line is read next, and back() on an empty vector is undefined, so a shortage
        // has to stop the test.
        ASSERT_GE(traced.size(), 2u) << c.what;
        EXPECT_NE(traced.back().find(L"DuiTestFrame"), std::wstring::npos) << c.what;
    }
}

// A frame whose skin folder is a whole path, as a plug-in's in a host process is.
class FolderFrame : public TestFrame {
public:
    // The base is constructed before folder_ is set, so GetSkinFolder gives the right answer just
    // after construction has ended.
    FolderFrame(std::wstring folder, std::wstring skin)
        : TestFrame(std::move(skin)), folder_(std::move(folder)) {}

protected:
    CDuiString GetSkinFolder() override { return folder_.c_str(); }

private:
    std::wstring folder_;
};

TEST_F(WindowTest, ASkinFolderGivenWholeStandsWithoutTheResourcePath) {
    duitest::SkinFolder files;
    // The file written under this relative name is the one opened below as
    // C:\app\plug\skin\en\page.xml.
    files.write("plug/skin/en/page.xml", "<Window size=\"120,80\"><Button name=\"b\"/></Window>");
    // The resource path points somewhere without the skin on purpose. If it were put in front of
    // the whole folder, the page would not be found and the creation would fail.
    CPaintManagerUI::SetResourcePath(L"C:\\elsewhere\\");
    FolderFrame frame(L"C:\\app\\plug\\skin\\en\\", L"page.xml");
    const HWND h = create(frame);
    ASSERT_NE(h, nullptr);
    EXPECT_NE(frame.find(L"b"), nullptr);
    EXPECT_EQ(frame.manager().GetSkinFilePath(L"..\\Image\\ok.png").str(),
              L"C:\\app\\plug\\skin\\Image\\ok.png");
    DestroyWindow(h);
    // A folder below the resource path, as the program's windows have it.
    CPaintManagerUI::SetResourcePath(L"C:\\app\\");
    // Now the folder is relative and is joined to the resource path, which leads to the same page
    // as before.
    FolderFrame below(L"plug\\skin\\en\\", L"page.xml");
    const HWND h2 = create(below);
    ASSERT_NE(h2, nullptr);
    EXPECT_EQ(below.manager().GetSkinFilePath(L"page.xml").str(), L"C:\\app\\plug\\skin\\en\\page.xml");
    DestroyWindow(h2);
}

TEST_F(WindowTest, MessageMapFirstMatchingEntryWinsAndEmptyNameTakesAnySender) {
    MapFrame frame(kButtons, nullptr);
    ASSERT_NE(create(frame), nullptr);
    CPaintManagerUI& pm = frame.manager();
    CControlUI* b1 = frame.find(L"b1");
    CControlUI* b2 = frame.find(L"b2");
    // The order matters, as both result lists are compared in sequence. Of the eight
    // notifications, b2's click goes to the base, three go to the entries of MapFrame, and four
    // match nothing: b1's setfocus, link, the capital-letter Click and itemselect.
    struct Case {
        CControlUI* sender;
        const wchar_t* type;
    } cases[] = {
        {b1, L"click"},    {b2, L"click"}, {b1, L"selectchanged"}, {b2, L"setfocus"},
        {b1, L"setfocus"}, {b1, L"link"},  {b1, L"Click"},         {b2, L"itemselect"},
    };
    // Sending directly, without mouse or keyboard, gives each case exactly the sender and type it
    // names.
    for (const Case& c : cases) pm.SendNotify(c.sender, c.type);
    EXPECT_EQ(frame.clicks, (std::vector<std::wstring>{L"b2"})) << "b1's click was taken by its named entry";
    EXPECT_EQ(frame.seen, (std::vector<std::wstring>{L"special click", L"select b1", L"focus b2"}))
        << "types compare exactly; entries with a name take only that sender; the rest is dropped";
    b2->SetEnabled(false);
    // The same call reached clicks a moment ago, so an unchanged count of 1 comes from the
    // disabled state.
    pm.SendNotify(b2, L"click");
    EXPECT_EQ(frame.clicks.size(), 1u) << "a disabled control sends nothing";
    DestroyWindow(frame.GetHWND());
}

TEST_F(WindowTest, TheMouseGoesToTheInnermostTopControlAndIsHeldWhilePressed) {
    EventLog log;
    TestFrame frame(kButtons, &log);
    std::vector<std::wstring> focusChanges;
    // Just the focus notifications are kept, each with its sender, so that their order can be
    // checked at the end.
    frame.onNotify = [&](TestFrame&, TNotifyUI& msg) {
        if (msg.sType == L"setfocus" || msg.sType == L"killfocus")
            focusChanges.push_back(msg.sType.str() + L" " + msg.pSender->GetName().str());
    };
    const HWND h = create(frame);
    ASSERT_NE(h, nullptr);
    pump();

    click(h, 10, 10);
    EXPECT_EQ(frame.clicks, (std::vector<std::wstring>{L"b1"}));
    EXPECT_EQ(frame.manager().GetFocus(), frame.find(L"b1")) << "a button down focuses a keyboard control";

    // Pressed inside, let go outside: no click.
    SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, at(10, 10));
    // The point at y 250 lies below all the rows, which end at 120. The press stays with b1, and
    // letting go out there must not count as a click.
    SendMessageW(h, WM_MOUSEMOVE, MK_LBUTTON, at(10, 250));
    SendMessageW(h, WM_LBUTTONUP, 0, at(10, 250));
    EXPECT_EQ(frame.clicks.size(), 1u);

    click(h, 10, 90);  // the floating cover lies over b2 there
    click(h, 10, 50);  // l1 takes no keyboard: the focus stays
    EXPECT_EQ(frame.clicks, (std::vector<std::wstring>{L"b1", L"cover", L"l1"}));
    // The click on cover gave it the focus, and the later click on l1 did not take it away.
    EXPECT_EQ(frame.manager().GetFocus(), frame.find(L"cover"));

    // Keys go to the focus.
    SendMessageW(h, WM_KEYDOWN, VK_SPACE, 0);
    // The click before this one came from l1, so finding cover last shows that the space key
    // produced a new click.
    EXPECT_EQ(frame.clicks.back(), L"cover");

    focusChanges.clear();
    // The cover ends at x 100, so this point in the same row hits b2. The old control has to lose
    // the focus before the new one gets it.
    click(h, 300, 90);
    EXPECT_EQ(focusChanges, (std::vector<std::wstring>{L"killfocus cover", L"setfocus b2"}));
    const auto& events = log.events;
    // The log holds pairs of name and plain int, so the event constant is cast for the types to
    // match.
    const auto killed = std::find(events.begin(), events.end(),
                                  std::make_pair(std::wstring(L"cover"), int(UIEVENT_KILLFOCUS)));
    EXPECT_NE(killed, events.end()) << "event 21 reached the old focus";
    DestroyWindow(h);
}

TEST_F(WindowTest, HoverChangesLeaveTheOldEnterTheNewAndRestShowsTheTooltip) {
    EventLog log;
    TestFrame frame(kButtons, &log);
    const HWND h = create(frame);
    ASSERT_NE(h, nullptr);
    pump();
    // Picks out the hover events and skips the rest. The log is captured by reference, so each
    // call sees what has been added since the last.
    auto hoverEvents = [&log] {
        std::vector<std::pair<std::wstring, int>> out;
        for (const auto& e : log.events)
            if (e.second == UIEVENT_MOUSEENTER || e.second == UIEVENT_MOUSELEAVE ||
                e.second == UIEVENT_MOUSEHOVER)
                out.push_back(e);
        return out;
    };
    SendMessageW(h, WM_MOUSEMOVE, 0, at(10, 10));
    // This move stays inside b1 and must add no event. The next one, at y 50, crosses into l1 and
    // gives the leave of b1 before the enter of l1.
    SendMessageW(h, WM_MOUSEMOVE, 0, at(12, 12));
    SendMessageW(h, WM_MOUSEMOVE, 0, at(10, 50));
    EXPECT_EQ(hoverEvents(),
              (std::vector<std::pair<std::wstring, int>>{
                  {L"b1", UIEVENT_MOUSEENTER}, {L"b1", UIEVENT_MOUSELEAVE}, {L"l1", UIEVENT_MOUSEENTER}}));
    EXPECT_TRUE(frame.manager().GetToolTipShown().IsEmpty());
    // Moving the clock stands in for resting the pointer, so the test does not really wait half a
    // second.
    zplat::clockAdvance(std::chrono::milliseconds(500));
    pump();
    EXPECT_EQ(hoverEvents().back(), std::make_pair(std::wstring(L"l1"), int(UIEVENT_MOUSEHOVER)));
    EXPECT_EQ(frame.manager().GetToolTipShown(), L"hi");
    // The tooltip is shown in the manager's tooltip window: hiding that window hides it.
    const HWND tip = frame.manager().GetTooltipWindow();
    ASSERT_NE(tip, nullptr);
    std::wstring shown;
    EXPECT_TRUE(dui::tooltipShown(tip, &shown, nullptr));
    EXPECT_EQ(shown, L"hi");
    // The window and id fields stay zero, and the deactivation still has to hide the tip. The
    // manager's answer must follow the tooltip window and not a copy of its own.
    TOOLINFOW info{};
    info.cbSize = sizeof info;
    SendMessageW(tip, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&info));
    EXPECT_TRUE(frame.manager().GetToolTipShown().IsEmpty());
    // Going to b1, which has no tooltip text, must not bring the old one back.
    SendMessageW(h, WM_MOUSEMOVE, 0, at(10, 10));
    EXPECT_TRUE(frame.manager().GetToolTipShown().IsEmpty());
    DestroyWindow(h);
    // The handle was saved earlier, because the manager cannot be asked for it once the window has
    // gone.
    EXPECT_FALSE(IsWindow(tip)) << "the tooltip window goes with its window";
}

TEST_F(WindowTest, TheWheelClimbsToTheParentsAndTheContextMenuNotifies) {
    EventLog log;
    TestFrame frame(
        L"<Window size=\"200,200\"><RecorderBox name=\"box\"><Recorder name=\"plain\" height=\"50\"/>"
        L"<Recorder name=\"withMenu\" height=\"50\" menu=\"true\"/></RecorderBox></Window>",
        &log);
    std::vector<std::wstring> menus;
    // Gathers the senders of menu notifications, so a control that sends none simply does not
    // appear.
    frame.onNotify = [&](TestFrame&, TNotifyUI& msg) {
        if (msg.sType == L"menu") menus.push_back(msg.pSender->GetName().str());
    };
    const HWND h = create(frame);
    ASSERT_NE(h, nullptr);
    pump();
    // Down is a negative delta: low word 1; the point comes in screen coordinates.
    SendMessageW(h, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), at(10, 10));
    SendMessageW(h, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), at(10, 10));
    // The log puts the wheel's wParam in timerIds too, the same list the timer test reads. It has
    // to be an ASSERT, since both entries are indexed next.
    ASSERT_EQ(log.timerIds.size(), 2u) << "both reached the box above the control";
    EXPECT_EQ(LOWORD(log.timerIds[0]), 1);
    EXPECT_EQ(LOWORD(log.timerIds[1]), 0);
    SendMessageW(h, WM_RBUTTONDOWN, MK_RBUTTON, at(10, 70));
    SendMessageW(h, WM_RBUTTONUP, 0, at(10, 70));
    // The rows are 50 pixels high, so y 70 is in withMenu and y 10 in plain. The one on plain
    // notifies nobody, and its event goes up to the box.
    SendMessageW(h, WM_RBUTTONUP, 0, at(10, 10));
    EXPECT_EQ(menus, std::vector<std::wstring>{L"withMenu"})
        << "only a control with its menu on asks for one";
    const auto& events = log.events;
    EXPECT_NE(std::find(events.begin(), events.end(),
                        std::make_pair(std::wstring(L"box"), int(UIEVENT_CONTEXTMENU))),
              events.end())
        << "a context menu nobody uses climbs too";
    DestroyWindow(h);
}

TEST_F(WindowTest, ControlTimersReachDoEventAsEvent25UntilKilled) {
    EventLog log;
    TestFrame frame(kButtons, &log);
    const HWND h = create(frame);
    ASSERT_NE(h, nullptr);
    CControlUI* b1 = frame.find(L"b1");
    // Two timers on one control are told apart by their ids, 7 and 8, and are killed one at a
    // time.
    ASSERT_TRUE(frame.manager().SetTimer(b1, 7, 100));
    ASSERT_TRUE(frame.manager().SetTimer(b1, 8, 1000));
    // At 150 timer 7 has come due once, at 100, and is not due again before 200. Timer 8 waits
    // until 1000.
    zplat::clockAdvance(std::chrono::milliseconds(150));
    pump();
    EXPECT_EQ(log.timerIds, std::vector<WPARAM>{7});
    EXPECT_TRUE(frame.manager().KillTimer(b1, 7));
    // The clock now stands at 1150. Timer 8 has come due, and 7 adds nothing because it was
    // killed.
    zplat::clockAdvance(std::chrono::milliseconds(1000));
    pump();
    EXPECT_EQ(log.timerIds, (std::vector<WPARAM>{7, 8}));
    // A removed control's timers stop with it.
    auto* root = static_cast<CContainerUI*>(frame.manager().GetRoot()->GetInterface(L"Container"));
    // Timer 8 is still running here. The removal has to end it as well, or its next event would go
    // to a control that no longer exists.
    root->Remove(b1);
    zplat::clockAdvance(std::chrono::milliseconds(2000));
    pump();
    EXPECT_EQ(log.timerIds.size(), 2u);
    DestroyWindow(h);
}

TEST_F(WindowTest, AControlRemovedDuringADispatchIsDeletedAfterTheOutermostOne) {
    EventLog log;
    TestFrame frame(kButtons, &log);
    bool removedWhileRunning = false;
    std::wstring nameAfterRemove;
    // A start value other than 0 shows that the handler really ran and found nothing deleted yet.
    size_t destroyedInside = 99;
    frame.onClick = [&](TestFrame& f, TNotifyUI& msg) {
        auto* root = static_cast<CContainerUI*>(f.manager().GetRoot()->GetInterface(L"Container"));
        // The handler removes the very control whose click is being handled. The code that called
        // it still uses that control, so the deletion has to wait until the outermost dispatch has
        // ended.
        removedWhileRunning = root->Remove(msg.pSender);
        nameAfterRemove = msg.pSender->GetName().str();  // still there to look at
        destroyedInside = log.destroyed.size();
    };
    const HWND h = create(frame);
    ASSERT_NE(h, nullptr);
    pump();
    click(h, 10, 10);
    EXPECT_TRUE(removedWhileRunning);
    EXPECT_EQ(nameAfterRemove, L"b1");
    EXPECT_EQ(destroyedInside, 0u);
    // The click has returned by now, so the dispatch is over and the put-off deletion is done, for
    // b1 alone.
    EXPECT_EQ(log.destroyed, std::vector<std::wstring>{L"b1"});
    EXPECT_EQ(frame.find(L"b1"), nullptr);
    // Outside any dispatch a removal deletes at once.
    auto* root = static_cast<CContainerUI*>(frame.manager().GetRoot()->GetInterface(L"Container"));
    // No dispatch is running, so the pointer found here is already invalid when Remove returns.
    root->Remove(frame.find(L"b2"));
    EXPECT_EQ(log.destroyed.back(), L"b2");
    DestroyWindow(h);
}

TEST_F(WindowTest, CloseFromATimerEndsTheModalLoopWithItsCode) {
    // At this speed a 100 ms timer comes due after about a tenth of a millisecond of real time.
    zplat::setClockSpeed(1000);
    struct Case {
        const char* what;
        bool closeInInit;
        UINT expected;
    } cases[] = {{"Close(7) from a timer", false, 7},
                 {"Close(5) in InitWindow ends the coming run", true, 5}};
    for (const Case& c : cases) {
        TestFrame frame(kButtons);
        frame.onInit = [&](TestFrame& f) {
            // InitWindow runs during the creation, before ShowModal is called. The code 5 has to
            // be kept until then and end the run that has not yet begun.
            if (c.closeInInit)
                f.Close(5);
            else
                ::SetTimer(f.GetHWND(), 1, 100, nullptr);
        };
        // Returning true marks the message as handled, and false lets the others take their usual
        // way. The timer is killed first so that it cannot fire again during the close.
        frame.onMessage = [](TestFrame& f, UINT m, WPARAM w, LPARAM) {
            if (m == WM_TIMER && w == 1) {
                ::KillTimer(f.GetHWND(), 1);
                f.Close(7);
                return true;
            }
            return false;
        };
        ASSERT_NE(create(frame), nullptr);
        EXPECT_EQ(frame.ShowModal(), c.expected) << c.what;
        // The window is gone by the time ShowModal returns, so nothing has to be destroyed here.
        EXPECT_EQ(frame.GetHWND(), nullptr) << c.what;
        EXPECT_EQ(frame.lifecycle.back(), "final") << c.what;
    }
}

TEST_F(WindowTest, QuitThreeModalLevelsDeepEndsEveryLoop) {
    zplat::setClockSpeed(1000);
    // Gets a name each time a ShowModal call returns, so it records the order in which the nested
    // loops end.
    std::vector<std::string> ended;
    TestFrame a(kButtons), b(kButtons), c(kButtons);
    bool ownerDisabledInC = false;
    // Builds a handler that opens the next frame on timer 1 and stays in its modal loop. It pushes
    // the name after that loop has ended. The frame and the list are held by pointer and must
    // outlive the handler.
    auto openNext = [](TestFrame* next, const char* name, std::vector<std::string>* ended) {
        return [next, name, ended](TestFrame& f, UINT m, WPARAM w, LPARAM) {
            if (m != WM_TIMER || w != 1) return false;
            ::KillTimer(f.GetHWND(), 1);
            // If the creation fails, the handler leaves without adding a name, and the comparison
            // with c, b, a shows it.
            if (next->Create(f.GetHWND(), L"next", WS_POPUP, 0) == nullptr) return true;
            next->ShowModal();
            ended->push_back(name);
            return true;
        };
    };
    a.onInit = b.onInit = [](TestFrame& f) { ::SetTimer(f.GetHWND(), 1, 50, nullptr); };
    a.onMessage = openNext(&b, "b", &ended);
    b.onMessage = openNext(&c, "c", &ended);
    // The third frame uses timer 2, as its handler posts the quit and opens nothing further.
    c.onInit = [](TestFrame& f) { ::SetTimer(f.GetHWND(), 2, 50, nullptr); };
    c.onMessage = [&](TestFrame& f, UINT m, WPARAM w, LPARAM) {
        if (m != WM_TIMER || w != 2) return false;
        ::KillTimer(f.GetHWND(), 2);
        // Frame b owns c and is checked while c's loop runs, because it is enabled again
        // afterwards.
        ownerDisabledInC = !IsWindowEnabled(b.GetHWND());
        // The quit is taken from the queue by the innermost loop. Each loop that ends on it has to
        // post it again, or the loop outside would go on waiting.
        PostQuitMessage(3);
        return true;
    };
    ASSERT_NE(create(a), nullptr);
    a.ShowModal();
    ended.push_back("a");
    EXPECT_EQ(ended, (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_TRUE(ownerDisabledInC) << "a modal window disables its owner";
    EXPECT_TRUE(IsWindowEnabled(b.GetHWND())) << "and enables it again";
    MSG m;
    // All three loops have returned, yet the quit is still in the queue with its code of 3. Taking
    // it out here also keeps it from the code that follows.
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT)) << "the quit waits for the loop outside";
    EXPECT_EQ(m.wParam, 3u);
    // The quit ended the loops but left the windows standing. They are destroyed from the inside
    // out, because an owner takes the windows it owns with it.
    for (TestFrame* f : {&c, &b, &a}) DestroyWindow(f->GetHWND());
}

// A window centres on its owner, or without one on the desktop's work area, and stays wholly in
// the work area (a small X screen, a task bar, an owner near an edge).
TEST_F(WindowTest, CentringKeepsTheWindowInTheWorkArea) {
    // The centre is taken within the work area. On the small screen that is (1024 - 400) / 2 = 312
    // and (768 - 300) / 2 = 234. A bar of 40 at the bottom gives (1040 - 300) / 2 = 370 for the
    // top, and a bar of 50 on the left gives 50 + (974 - 400) / 2 = 337.
    struct Case {
        const char* name;
        int screenWidth, screenHeight;
        UINT barEdge;
        int barThickness;  // 0: no task bar
        bool owned;
        RECT owner;
        // Near an edge the centred place is pulled back: 1024 - 400 = 624 and 768 - 300 = 468, or
        // 708 - 300 = 408 above a bar of 60. When the window is larger than the screen the top
        // left corner wins, so the result is 0 and not (300 - 400) / 2 = -50.
        POINT expected;  // the 400 x 300 window's top left
    } cases[] = {
        {"small screen", 1024, 768, ABE_BOTTOM, 0, false, {}, {312, 234}},
        {"bar at the bottom", 1920, 1080, ABE_BOTTOM, 40, false, {}, {760, 370}},
        {"bar on the left", 1024, 768, ABE_LEFT, 50, false, {}, {337, 234}},
        {"on the owner", 1024, 768, ABE_BOTTOM, 0, true, {100, 100, 500, 400}, {100, 100}},
        {"owner near the corner", 1024, 768, ABE_BOTTOM, 0, true, {900, 600, 1300, 900}, {624, 468}},
        {"owner under the bar", 1024, 768, ABE_BOTTOM, 60, true, {300, 500, 700, 800}, {300, 408}},
        {"screen smaller than the window", 300, 200, ABE_BOTTOM, 0, false, {}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dui::DesktopLayout desktop;
        desktop.screenWidth = c.screenWidth;
        desktop.screenHeight = c.screenHeight;
        desktop.hasTaskBar = c.barThickness > 0;
        desktop.taskBarEdge = c.barEdge;
        desktop.taskBarThickness = c.barThickness;
        // The desktop is set before any window of the case is created, so that each one sees this
        // work area from the start.
        dui::setDesktop(desktop);
        EventLog ownerLog, log;
        TestFrame owner(kButtons, &ownerLog);
        TestFrame frame(kButtons, &log);
        // Without an owner this stays null, which makes CenterWindow use the work area alone.
        HWND ownerWindow = nullptr;
        if (c.owned) {
            ownerWindow = create(owner);
            ASSERT_NE(ownerWindow, nullptr);
            // MoveWindow wants a width and a height, so they are worked out from the edges. Each
            // owner is 400 by 300, the same size as the frame, so centring on it gives the owner's
            // own corner before any pulling back.
            MoveWindow(ownerWindow, c.owner.left, c.owner.top, c.owner.right - c.owner.left,
                       c.owner.bottom - c.owner.top, FALSE);
        }
        ASSERT_NE(create(frame, ownerWindow), nullptr);
        frame.CenterWindow();
        RECT placed{};
        GetWindowRect(frame.GetHWND(), &placed);
        EXPECT_EQ(placed.left, c.expected.x);
        EXPECT_EQ(placed.top, c.expected.y);
        // Keeping the window in the work area may move it but must not shrink it, even on the
        // screen of 300 by 200.
        EXPECT_EQ(placed.right - placed.left, 400);
        // The owned window goes first, since destroying the owner would take it along.
        DestroyWindow(frame.GetHWND());
        if (ownerWindow) DestroyWindow(ownerWindow);
        dui::resetDesktop();
    }
}

TEST_F(WindowTest, AModelessWindowMayDeleteItselfAtItsEnd) {
    EventLog log;
    // The frame must come from new, because it deletes itself once its window has ended. The
    // pointer is not used after the pump, and the handle for the last check is kept apart.
    auto* frame = new TestFrame(kButtons, &log);
    frame->deleteAtEnd = true;
    const HWND h = create(*frame);
    ASSERT_NE(h, nullptr);
    frame->Close();
    pump();
    EXPECT_FALSE(IsWindow(h));
    // The skin has four recorders, b1, l1, b2 and cover. All of them being destroyed shows that
    // the control tree went with the frame, and the log outlives both.
    EXPECT_EQ(log.destroyed.size(), 4u);
}

// The program's exit code comes from the quit that ended its loop, also one posted inside a
// modal window and handed on to the loop outside.
TEST(MessageLoopEndTest, TheLoopKeepsTheCodeOfTheQuitThatEndedIt) {
    // The 0 comes after the 1 on purpose: a code left over from the previous round would show
    // there.
    for (int code : {1, 0, 42}) {
        TestFrame modal(kButtons);
        modal.onInit = [](TestFrame& f) { ::SetTimer(f.GetHWND(), 1, 10, nullptr); };
        modal.onMessage = [code](TestFrame& f, UINT m, WPARAM w, LPARAM) {
            if (m != WM_TIMER || w != 1) return false;
            ::KillTimer(f.GetHWND(), 1);
            PostQuitMessage(code);
            return true;
        };
        ASSERT_NE(create(modal), nullptr);
        // The quit ends this modal loop and is posted again for the loop outside.
        modal.ShowModal();
        // The quit is already waiting, so the loop ends at once and keeps its code. Had the modal
        // loop swallowed it, this call would not return.
        CPaintManagerUI::MessageLoop();
        EXPECT_EQ(code, dui::lastMessageLoopQuitCode());
        // The quit ended the loops without closing the window, so it is destroyed here before the
        // frame goes out of scope.
        DestroyWindow(modal.GetHWND());
    }
}

}  // namespace
