// The simple controls with their input: notifications and states that input sequences give
// (CheckBox, Option groups, Edit typing, focus), container scrolling, progress, date and browser.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dui/tests/DuiTestSupport.h"

namespace {

using namespace DuiLib;
using duitest::at;
using duitest::pump;
using duitest::TestFrame;

// Each test opens one skin, sends input through the helpers and compares what take() returns with
// the expected notifications. SendMessageW returns only after the window procedure has handled the
// message, so the results can be checked right after a helper.
class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        testkit::useTemporaryRuntimeFolder();
        dui::setBackendKind(dui::BackendKind::Headless);
        dui::setTextMetric(std::make_shared<dui::FixedMetric>());
        dui::setTraceSink([](const std::wstring&) {});
    }
    void TearDown() override {
        // frame stays null in a test that never calls open. Close and the pump run here because
        // the notification handler writes to seen, and the fixture's members are destroyed only
        // after TearDown.
        if (frame) {
            frame->Close();
            pump();
        }
        dui::setTraceSink(nullptr);
    }
    // Builds the frame and records every notification as "sender:type".
    void open(const std::wstring& skin) {
        frame = std::make_unique<TestFrame>(skin);
        // The handler is set before Create, so notifications sent during creation pass through it
        // too. It captures this, so the frame must not outlive the fixture. A message without a
        // sender is recorded with an empty name, as ":type".
        frame->onNotify = [this](TestFrame&, TNotifyUI& msg) {
            seen.push_back((msg.pSender ? msg.pSender->GetName().str() : std::wstring()) + L":" +
                           msg.sType.str());
        };
        // A failed ASSERT returns from open only: the test is marked as failed, but its body
        // carries on after the call.
        ASSERT_TRUE(frame->Create(nullptr, L"controls", WS_POPUP, 0));
        frame->ShowWindow(true);
        pump();
        // Drops what creating and showing the window sent, so a test starts with an empty record.
        seen.clear();
    }
    HWND hwnd() { return frame->GetHWND(); }
    // A missing name is reported with the name in the message, but null is still returned. The
    // name must therefore exist in the opened skin before the result is used.
    CControlUI* ctl(const wchar_t* name) {
        CControlUI* c = frame->find(name);
        EXPECT_NE(c, nullptr) << zplat::wideToUtf8(name);
        return c;
    }
    // Presses and releases at the centre of the control's current rectangle, which is read on each
    // call and so follows any scrolling. Button messages carry client coordinates, so GetPos
    // values go in unchanged.
    void click(const wchar_t* name) {
        const RECT r = ctl(name)->GetPos();
        const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
        SendMessageW(hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, at(x, y));
        SendMessageW(hwnd(), WM_LBUTTONUP, 0, at(x, y));
    }
    // Characters go to the frame's window, not to a native edit, so the target must have been
    // given the focus first, usually by click. A '\r' becomes a Return key press; everything else,
    // including '\b', is sent as WM_CHAR.
    void type(const std::wstring& text) {
        for (wchar_t c : text) {
            if (c == L'\r') {
                SendMessageW(hwnd(), WM_KEYDOWN, VK_RETURN, 0);
                continue;
            }
            SendMessageW(hwnd(), WM_CHAR, c, 0);
        }
    }
    // Unlike button messages, WM_MOUSEWHEEL carries screen coordinates, so the window's origin is
    // added to the control's centre. The delta is a signed value in the high word: one notch down
    // is -120, which the WORD cast stores as 0xFF88.
    void wheel(const wchar_t* name, bool down) {
        const RECT r = ctl(name)->GetPos();
        RECT w{};
        GetWindowRect(hwnd(), &w);
        SendMessageW(hwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(down ? -120 : 120)),
                     at(w.left + (r.left + r.right) / 2, w.top + (r.top + r.bottom) / 2));
    }
    // Swapping empties seen, so each call returns only what arrived since the previous one.
    std::vector<std::wstring> take() {
        std::vector<std::wstring> out;
        out.swap(seen);
        return out;
    }

    std::unique_ptr<TestFrame> frame;
    std::vector<std::wstring> seen;
};

const wchar_t* kChoices =
    L"<Window size=\"300,300\"><VerticalLayout>"
    L"<CheckBox name=\"cb\" height=\"30\"/>"
    L"<Option name=\"a\" group=\"g\" height=\"30\"/><Option name=\"b\" group=\"g\" selected=\"true\" "
    L"height=\"30\"/>"
    L"<Option name=\"free\" height=\"30\"/>"
    L"<CheckBox name=\"off\" enabled=\"false\" height=\"30\"/>"
    L"</VerticalLayout></Window>";

TEST_F(ControlsTest, ClicksOnChoicesGiveClickThenSelectChanged) {
    open(kChoices);
    // The rows run in order on the same controls, so each one starts from the state the row before
    // it left. The four flags are the states expected after the click. In the third row cb loses
    // the focus because the first two clicks left it there.
    struct Step {
        const wchar_t* click;
        std::vector<std::wstring> notifications;
        bool cb, a, b, free;
    } steps[] = {
        // "click" while unchecked, then "selectchanged"; the focus moves with the press.
        {L"cb", {L"cb:setfocus", L"cb:click", L"cb:selectchanged"}, true, false, true, false},
        {L"cb", {L"cb:click", L"cb:selectchanged"}, false, false, true, false},
        // A grouped option selects itself; the other switches off without a word.
        {L"a", {L"cb:killfocus", L"a:setfocus", L"a:click", L"a:selectchanged"}, false, true, false, false},
        {L"a", {L"a:click"}, false, true, false, false},
        {L"b", {L"a:killfocus", L"b:setfocus", L"b:click", L"b:selectchanged"}, false, false, true, false},
        // Without a group an option toggles like a check box.
        {L"free",
         {L"b:killfocus", L"free:setfocus", L"free:click", L"free:selectchanged"},
         false,
         false,
         true,
         true},
        {L"free", {L"free:click", L"free:selectchanged"}, false, false, true, false},
        // A disabled control says nothing.
        {L"off", {}, false, false, true, false},
    };
    for (const Step& step : steps) {
        click(step.click);
        EXPECT_EQ(take(), step.notifications) << zplat::wideToUtf8(step.click);
        // All four states are checked after each click, so a click that also changes another
        // control is caught.
        EXPECT_EQ(static_cast<CCheckBoxUI*>(ctl(L"cb"))->GetCheck(), step.cb);
        EXPECT_EQ(static_cast<COptionUI*>(ctl(L"a"))->IsSelected(), step.a);
        EXPECT_EQ(static_cast<COptionUI*>(ctl(L"b"))->IsSelected(), step.b);
        EXPECT_EQ(static_cast<COptionUI*>(ctl(L"free"))->IsSelected(), step.free);
    }
}

TEST_F(ControlsTest, SelectedFromTheProgram) {
    open(kChoices);
    auto* a = static_cast<COptionUI*>(ctl(L"a"));
    auto* b = static_cast<COptionUI*>(ctl(L"b"));
    // on and notify are the arguments of Selected; a and b are the states expected afterwards. The
    // skin starts with b selected, so the first row also switches b off, silently. The last row
    // shows that the program can leave a group with nothing selected, while a click on a selected
    // option keeps it selected.
    struct Step {
        COptionUI* option;
        bool on, notify;
        std::vector<std::wstring> notifications;
        bool a, b;
    } steps[] = {
        {a, true, false, {}, true, false},
        {a, true, true, {}, true, false},  // no change, no word
        {b, true, true, {L"b:selectchanged"}, false, true},
        {b, false, true, {L"b:selectchanged"}, false, false},
    };
    for (const Step& s : steps) {
        s.option->Selected(s.on, s.notify);
        EXPECT_EQ(take(), s.notifications);
        EXPECT_EQ(a->IsSelected(), s.a);
        EXPECT_EQ(b->IsSelected(), s.b);
    }
    // Activate as the program calls it: "click" first, then the change.
    static_cast<CCheckBoxUI*>(ctl(L"cb"))->Activate();
    // No setfocus appears here, unlike after a mouse click, because Activate does not move the
    // focus.
    EXPECT_EQ(take(), (std::vector<std::wstring>{L"cb:click", L"cb:selectchanged"}));
}

const wchar_t* kEdits =
    L"<Window size=\"300,200\"><VerticalLayout>"
    L"<Button name=\"ok\" height=\"30\"/>"
    L"<Edit name=\"e\" height=\"30\"/>"
    L"<Edit name=\"five\" maxchar=\"5\" height=\"30\"/>"
    L"<Edit name=\"ro\" readonly=\"true\" text=\"fixed\" height=\"30\"/>"
    L"<Edit name=\"pw\" password=\"true\" height=\"30\"/>"
    L"<Edit name=\"num\" numberonly=\"true\" height=\"30\"/>"
    L"</VerticalLayout></Window>";

TEST_F(ControlsTest, TypingIntoEdits) {
    open(kEdits);
    // textchanged counts one notification per accepted change. In "1234567" the limit of five
    // refuses 6 and 7 without a notification, and "1a2b" gives two because only the digits count.
    // The read-only box refuses x and y but still reports Return.
    struct Case {
        const wchar_t* edit;
        std::wstring typed;
        std::wstring text;
        int textchanged;
        bool returned;
    } cases[] = {
        {L"e", L"ab\r", L"ab", 2, true},
        {L"e", L"\bc", L"ac", 2, false},  // continues after "ab": Backspace, then c
        {L"five", L"1234567", L"12345", 5, false},
        {L"ro", L"xy\r", L"fixed", 0, true},
        {L"pw", L"s3cr", L"s3cr", 4, false},
        {L"num", L"1a2b", L"12", 2, false},
    };
    for (const Case& c : cases) {
        click(c.edit);
        auto* edit = static_cast<CEditUI*>(ctl(c.edit));
        ASSERT_NE(edit->GetNativeWindow(), nullptr) << "a focused edit has its native window";
        // Discards the focus notifications of the click, so only the typing is counted below.
        take();
        // Typing goes on where the caret is: at the end of what the box holds.
        const int length = static_cast<int>(edit->GetText().GetLength());
        edit->SetSel(length, length);
        type(c.typed);
        std::vector<std::wstring> got = take();
        int changes = 0;
        bool returned = false;
        // Only the two kinds of interest are counted; other notifications caused by typing do not
        // fail the test.
        for (const std::wstring& n : got) {
            if (n == std::wstring(c.edit) + L":textchanged") ++changes;
            if (n == std::wstring(c.edit) + L":return") returned = true;
        }
        EXPECT_EQ(edit->GetText().str(), c.text) << zplat::wideToUtf8(c.edit);
        EXPECT_EQ(changes, c.textchanged) << zplat::wideToUtf8(c.edit);
        EXPECT_EQ(returned, c.returned) << zplat::wideToUtf8(c.edit);
    }
    auto* pw = static_cast<CEditUI*>(ctl(L"pw"));
    // The loop ended with the focus in num, and a native window exists only while its edit has the
    // focus, so pw must be clicked again before it can be asked for its mask character.
    click(L"pw");
    EXPECT_EQ(SendMessageW(pw->GetNativeWindow(), EM_GETPASSWORDCHAR, 0, 0), static_cast<LRESULT>(L'*'));
}

TEST_F(ControlsTest, EditWindowLivesWhileFocusedAndSetTextIsSilent) {
    open(kEdits);
    auto* edit = static_cast<CEditUI*>(ctl(L"e"));
    EXPECT_EQ(edit->GetNativeWindow(), nullptr);
    click(L"e");
    // The handle is kept because GetNativeWindow returns null once the focus is gone, and the old
    // handle is needed to check that the window was really destroyed.
    HWND native = edit->GetNativeWindow();
    ASSERT_NE(native, nullptr);
    EXPECT_TRUE(IsWindow(native));
    EXPECT_EQ(take(), std::vector<std::wstring>{L"e:setfocus"});
    edit->SetText(L"from the program");
    EXPECT_TRUE(take().empty()) << "SetText sends no textchanged";
    wchar_t buffer[64] = {};
    // Reads the native window itself: SetText must reach it as well as the control while the edit
    // has the focus.
    GetWindowTextW(native, buffer, 64);
    EXPECT_EQ(std::wstring(buffer), L"from the program");
    // Select all and type over it.
    edit->SetSelAll();
    type(L"x");
    EXPECT_EQ(edit->GetText().str(), L"x");
    // Replacing the whole selection with one character counts as a single change, not as a
    // deletion plus an insertion.
    EXPECT_EQ(take(), std::vector<std::wstring>{L"e:textchanged"});
    click(L"ok");
    // The edit reports losing the focus before the button reports gaining it, and the button's
    // click comes last.
    EXPECT_EQ(take(), (std::vector<std::wstring>{L"e:killfocus", L"ok:setfocus", L"ok:click"}));
    EXPECT_FALSE(IsWindow(native)) << "the native window goes with the focus";
    EXPECT_EQ(edit->GetNativeWindow(), nullptr);
    // The control keeps the text after its native window has been destroyed.
    EXPECT_EQ(edit->GetText().str(), L"x");
    // number-only switched off again takes any character.
    auto* num = static_cast<CEditUI*>(ctl(L"num"));
    click(L"num");
    // The switch is made while the edit already has its native window, so it must take effect
    // there without a new focus change.
    num->SetNumberOnly(false);
    type(L"a1");
    EXPECT_EQ(num->GetText().str(), L"a1");
}

// Drives the edit window class directly, with no frame or skin, so open is not called.
TEST_F(ControlsTest, NativeEditMessages) {
    // The class has to be registered before CreateWindowExW can find it by name.
    dui::registerEditClass();
    testkit::TestWindow parent;
    HWND h = CreateWindowExW(0, WC_EDIT, L"hello", WS_CHILD | ES_AUTOHSCROLL, 0, 0, 100, 20, parent.hwnd(),
                             nullptr, nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    struct Step {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        std::wstring text;
        DWORD selStart, selEnd;
    };
    const wchar_t* world = L" world";
    // Each row builds on the text and selection left by the one before. X replaces the selected
    // "ll" and leaves the caret at 3, where Delete then removes the "o". A start of -1 drops the
    // selection and leaves the caret at its end, 11. Backspace at 0 changes nothing, and 20 to 30
    // is clamped to the text's length, 9.
    const Step steps[] = {
        {EM_SETSEL, 5, 5, L"hello", 5, 5},
        {EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(world), L"hello world", 11, 11},
        {EM_SETSEL, 0, static_cast<LPARAM>(-1), L"hello world", 0, 11},
        {EM_SETSEL, static_cast<WPARAM>(-1), 0, L"hello world", 11, 11},
        {EM_SETSEL, 2, 4, L"hello world", 2, 4},
        {WM_CHAR, L'X', 0, L"heXo world", 3, 3},
        {WM_KEYDOWN, VK_DELETE, 0, L"heX world", 3, 3},
        {WM_KEYDOWN, VK_HOME, 0, L"heX world", 0, 0},
        {WM_CHAR, L'\b', 0, L"heX world", 0, 0},
        {EM_SETSEL, 20, 30, L"heX world", 9, 9},
    };
    for (const Step& s : steps) {
        SendMessageW(h, s.message, s.wParam, s.lParam);
        wchar_t buffer[64] = {};
        GetWindowTextW(h, buffer, 64);
        EXPECT_EQ(std::wstring(buffer), s.text) << s.message;
        DWORD start = 0, end = 0;
        SendMessageW(h, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        EXPECT_EQ(start, s.selStart) << s.message;
        EXPECT_EQ(end, s.selEnd) << s.message;
    }
    // The text holds nine characters at this point, so '!' brings it to the limit of ten and '?'
    // is one too many.
    SendMessageW(h, EM_LIMITTEXT, 10, 0);
    EXPECT_EQ(SendMessageW(h, EM_GETLIMITTEXT, 0, 0), 10);
    SendMessageW(h, EM_SETSEL, 9, 9);
    SendMessageW(h, WM_CHAR, L'!', 0);
    SendMessageW(h, WM_CHAR, L'?', 0);
    wchar_t buffer[64] = {};
    GetWindowTextW(h, buffer, 64);
    EXPECT_EQ(std::wstring(buffer), L"heX world!") << "the eleventh character is refused";
    SendMessageW(h, EM_SETREADONLY, TRUE, 0);
    // Backspace would remove the '!' if the window were still writable.
    SendMessageW(h, WM_CHAR, L'\b', 0);
    GetWindowTextW(h, buffer, 64);
    EXPECT_EQ(std::wstring(buffer), L"heX world!");
    DestroyWindow(h);
}

// A list of ten 30-px rows in a 100-px scrolling layout inside another scrolling layout.
const wchar_t* kScroll =
    L"<Window size=\"200,300\"><VerticalLayout name=\"outer\" vscrollbar=\"true\">"
    L"<VerticalLayout name=\"list\" vscrollbar=\"true\" height=\"100\">"
    L"<Control name=\"r0\" height=\"30\"/><Control height=\"30\"/><Control height=\"30\"/><Control "
    L"height=\"30\"/>"
    L"<Control height=\"30\"/><Control height=\"30\"/><Control height=\"30\"/><Control height=\"30\"/>"
    L"<Control height=\"30\"/><Control name=\"r9\" height=\"30\"/>"
    L"</VerticalLayout>"
    L"<VerticalLayout name=\"short\" vscrollbar=\"true\" height=\"100\"><Control name=\"s0\" height=\"30\"/>"
    L"</VerticalLayout>"
    L"<Control name=\"tall\" height=\"400\"/>"
    L"</VerticalLayout></Window>";

TEST_F(ControlsTest, ScrollingByLinePageAndWheel) {
    open(kScroll);
    auto* list = static_cast<CContainerUI*>(ctl(L"list"));
    auto* outer = static_cast<CContainerUI*>(ctl(L"outer"));
    pump();
    EXPECT_EQ(list->GetScrollRange().cy, 200) << "300 of content in a view of 100";
    ASSERT_NE(list->GetVerticalScrollBar(), nullptr);
    EXPECT_TRUE(list->GetVerticalScrollBar()->IsVisible());
    EXPECT_EQ(outer->GetScrollRange().cy, 300) << "100 + 100 + 400 in 300";
    // list and outer are the scroll positions in pixels expected after the step, and they carry
    // over from row to row. A line is 8, a page is the view height of 100, and a wheel notch is
    // three lines, 24: 0, 8, 108, 132, then the end at 200.
    struct Step {
        const char* what;
        std::function<void()> act;
        int list;
        int outer;
    } steps[] = {
        {"line down", [&] { list->LineDown(); }, 8, 0},
        {"page down", [&] { list->PageDown(); }, 8 + 100, 0},
        {"wheel down: 3 lines", [&] { wheel(L"list", true); }, 108 + 24, 0},
        {"end", [&] { list->EndDown(); }, 200, 0},
        {"page past the end", [&] { list->PageDown(); }, 200, 0},
        {"line up", [&] { list->LineUp(); }, 192, 0},
        {"home", [&] { list->HomeUp(); }, 0, 0},
        {"line up at the top", [&] { list->LineUp(); }, 0, 0},
        {"wheel up at the top stays here", [&] { wheel(L"list", false); }, 0, 0},
        {"wheel over what cannot scroll climbs", [&] { wheel(L"short", true); }, 0, 24},
        {"set past the range",
         [&] {
             // Clamped to the end of the range, 300 - 100 = 200.
             list->SetScrollPos(SIZE{0, 999});
         },
         200, 24},
        {"set below 0",
         [&] {
             // Negative positions are clamped to 0.
             list->SetScrollPos(SIZE{0, -5});
         },
         0, 24},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(list->GetScrollPos().cy, step.list) << step.what;
        EXPECT_EQ(outer->GetScrollPos().cy, step.outer) << step.what;
    }
    // One 30-pixel row fits into 100, so there is nothing to scroll. The bar object still exists
    // because the skin asks for it, but it is hidden.
    EXPECT_EQ(static_cast<CContainerUI*>(ctl(L"short"))->GetScrollRange().cy, 0);
    EXPECT_FALSE(static_cast<CContainerUI*>(ctl(L"short"))->GetVerticalScrollBar()->IsVisible());
    // The children move with the position; the bar takes its room at the right.
    list->SetScrollPos(SIZE{0, 50});
    // The outer layout is still scrolled by 24, so the rows are compared with the list's current
    // rectangle rather than with fixed numbers.
    const RECT listPos = list->GetPos();
    const RECT r0 = ctl(L"r0")->GetPos();
    EXPECT_EQ(r0.top, listPos.top - 50);
    EXPECT_EQ(r0.right, listPos.right - CScrollBarUI::kDefaultThickness);
    EXPECT_EQ(ctl(L"r9")->GetPos().bottom, listPos.top - 50 + 300);
    // A press on the track below the thumb pages down.
    const RECT thumb = list->GetVerticalScrollBar()->GetThumbRect();
    const RECT bar = list->GetVerticalScrollBar()->GetPos();
    // One pixel below the thumb is on the track. The page moves the list from 50 to 150.
    SendMessageW(hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, at((bar.left + bar.right) / 2, thumb.bottom + 1));
    SendMessageW(hwnd(), WM_LBUTTONUP, 0, at((bar.left + bar.right) / 2, thumb.bottom + 1));
    EXPECT_EQ(list->GetScrollPos().cy, 150);
    // Nothing has been taken since open, so this covers every scroll in the test.
    EXPECT_TRUE(take().empty()) << "scrolling sends nothing";
}

TEST_F(ControlsTest, ProgressDateAndBrowser) {
    open(
        L"<Window size=\"200,100\"><VerticalLayout>"
        L"<Progress name=\"p\" min=\"0\" max=\"200\" value=\"50\" height=\"20\" width=\"100\"/>"
        L"<DateTime name=\"d\" height=\"20\"/>"
        L"<WebBrowser name=\"w\" height=\"20\"/>"
        L"</VerticalLayout></Window>");
    auto* p = static_cast<CProgressUI*>(ctl(L"p"));
    const RECT at0 = p->GetPos();
    // filled is the width in pixels: the value's share of 200, applied to a bar 100 wide. 250 and
    // -3 are clamped to the range first, and 101 gives 50.5, which is cut to 50.
    struct Case {
        int set, value, filled;
    } cases[] = {{50, 50, 25}, {200, 200, 100}, {250, 200, 100}, {-3, 0, 0}, {101, 101, 50}};
    for (const Case& c : cases) {
        p->SetValue(c.set);
        EXPECT_EQ(p->GetValue(), c.value) << c.set;
        EXPECT_EQ(p->GetFilledRect().right - at0.left, c.filled) << c.set;
    }
    auto* d = static_cast<CDateTimeUI*>(ctl(L"d"));
    SYSTEMTIME t{};
    t.wYear = 2026;
    t.wMonth = 3;
    t.wDay = 9;
    t.wHour = 14;
    t.wMinute = 5;
    d->SetTime(&t);
    EXPECT_EQ(d->GetText().str(), L"2026-03-09");
    // Text is date only until this call; false adds hours and minutes, padded to two digits, and
    // the time already set is formatted anew.
    d->SetDataType(false);
    EXPECT_EQ(d->GetText().str(), L"2026-03-09 14:05");
    d->SetTimeNew(true);
    EXPECT_TRUE(d->IsTimeNew());
    // Setting the flag leaves the stored time as it was.
    EXPECT_EQ(d->GetTime().wDay, 9);
    auto* w = static_cast<CWebBrowserUI*>(ctl(L"w"));
    w->Navigate2(L"https://example.invalid/a");
    w->Navigate2(L"https://example.invalid/b");
    // Both calls are recorded, while GetUrl returns only the latest address.
    EXPECT_EQ(w->GetNavigated().size(), 2u);
    EXPECT_EQ(w->GetUrl().str(), L"https://example.invalid/b");
    // None of the setters used above, on any of the three controls, sends a notification.
    EXPECT_TRUE(take().empty());
}

}  // namespace
