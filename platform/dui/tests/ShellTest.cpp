// The recorded tray icon with injected clicks, and the tooltip window's tools.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include "platform/com/testing/InterfaceCases.h"
#include "platform/dui/tests/PageTest.h"

namespace {

using namespace DuiLib;
using duitest::PageTest;
using duitest::TestFrame;

// Tests the parts of the library that meet the desktop shell: the tray icon, files dropped on
// controls, the COM objects that carry them, and the tooltip window. The icon tests act on the
// fixture's page and read the outcome from dui::trayIcons, a list kept outside any window, or from
// the page's notifications. The drop test makes a second page with a list class of its own that
// logs the calls it gets. The remaining tests call the data objects and the tooltip messages
// directly.
class ShellTest : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        // Written once the base fixture is set up, and before the page that names it as its
        // menufile is opened.
        writeFile("skin/traymenu.xml",
                  "<Menu><MenuElement id=\"7\" text=\"Open\"/><MenuElement id=\"8\" text=\"Quit\"/></Menu>");
        ASSERT_NO_FATAL_FAILURE(openPage(
            L"<Window size=\"200,100\"><VerticalLayout><NotifyIcon name=\"tray\" menufile=\"traymenu.xml\"/>"
            L"<Button name=\"b\"/></VerticalLayout></Window>",
            L"shell"));
        // Whatever opening the page sent is dropped, so the tests see just what their own clicks
        // cause.
        clearNotifications();
    }
    CNotifyIconUI* icon() { return static_cast<CNotifyIconUI*>(ctl(L"tray")->GetInterface(L"NotifyIcon")); }
};

TEST_F(ShellTest, IconIsRecordedAndItsClicksArrive) {
    EXPECT_FALSE(tray(dui::TrayClick::Click)) << "no icon shown yet";
    ASSERT_TRUE(icon()->SetNotifyIcon(L"C:\\zivra\\skin\\Image\\tray.ico", L"Zivra"));
    ASSERT_TRUE(icon()->ShowBalloon(L"Synced", L"3 files"));
    // Putting the icon back into the tray is counted in the record, which keeps its tip, file and
    // balloon and stays the one record in the list.
    ASSERT_TRUE(icon()->ReInit());
    std::vector<dui::TrayIconRecord> icons = dui::trayIcons();
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0].tip, L"Zivra");
    EXPECT_EQ(icons[0].iconFile, L"C:\\zivra\\skin\\Image\\tray.ico");
    ASSERT_EQ(icons[0].balloons.size(), 1u);
    EXPECT_EQ(icons[0].balloons[0].second, L"3 files");
    EXPECT_EQ(icons[0].reInits, 1);
    // The icon takes no room: the button fills the window.
    EXPECT_EQ(ctl(L"b")->GetPos().top, 0);

    struct Case {
        dui::TrayClick kind;
        LPARAM l;
    } cases[] = {{dui::TrayClick::Click, 0}, {dui::TrayClick::DoubleClick, 2}, {dui::TrayClick::BalloonClick, 3}};
    // The kind of click arrives in lParam: 0 for a click, 2 for a double click, 3 for a click on
    // the balloon.
    for (const Case& c : cases) {
        clearNotifications();
        ASSERT_TRUE(tray(c.kind));
        ASSERT_EQ(notifications().size(), 1u);
        EXPECT_EQ(notifications()[0].type, L"notifyiconevent");
        EXPECT_EQ(notifications()[0].sender, L"tray");
        EXPECT_EQ(notifications()[0].lParam, c.l);
    }
    // A right click: the event, then the icon's menu.
    clearNotifications();
    // The answer is chosen beforehand because the menu opens and closes within the call to tray:
    // when that returns, the click on the item has already been notified.
    menu().choose(8);
    ASSERT_TRUE(tray(dui::TrayClick::RightClick));
    EXPECT_EQ(notificationsOf(L"tray"),
              (std::vector<std::wstring>{L"notifyiconevent", L"menuadded", L"menu", L"menuitemclick"}));
    // The last notification carries the id of the chosen element, 8 for Quit.
    EXPECT_EQ(notifications().back().lParam, 8);

    icon()->RemoveIcon();
    EXPECT_TRUE(dui::trayIcons().empty());
    EXPECT_FALSE(tray(dui::TrayClick::Click));
}

TEST_F(ShellTest, IconGoesWithItsWindow) {
    ASSERT_TRUE(icon()->SetNotifyIcon(L"tray.ico", L"tip"));
    // Destroying the window without RemoveIcon must also take the icon away. TearDown then finds
    // no window and just frees the frame.
    DestroyWindow(frame->GetHWND());
    pump();
    EXPECT_TRUE(dui::trayIcons().empty());
}

TEST_F(ShellTest, CheckBoxTitlesAndBalloonTypesAndTheRootsIcon) {
    // The captions come from the icon's attributes (the skin's default list words them).
    CNotifyIconUI* made = new CNotifyIconUI;
    made->ApplyAttributeList(L"name=\"notify_icon\" checkboxtitleresource=\"Remind me of transfers\" "
                             L"checkboxtitlesystem=\"Remind me of messages\" tooltip=\"Zivra\"");
    CControlUI* root = frame->manager().GetRoot();
    // The NotifyIcon element in the skin is a control of its own and does not count as the root's
    // icon.
    ASSERT_EQ(root->GetNotifyIcon(), nullptr);
    // From here the root owns made, so the test never deletes it.
    root->SetNotifyIcon(made);
    made->SetManager(&frame->manager(), root, true);
    EXPECT_EQ(root->GetNotifyIcon(), made);
    EXPECT_EQ(made->GetCheckboxTitleResource().str(), L"Remind me of transfers");
    EXPECT_EQ(made->GetCheckboxTitleSystem().str(), L"Remind me of messages");
    // A picture alone keeps the tip (here the control's tooltip).
    ASSERT_TRUE(made->SetNotifyIcon(L".\\skin\\Image\\tsk_online.ico"));
    // The second call replaces the file in the same record, while the tip from the tooltip
    // attribute stays.
    ASSERT_TRUE(made->SetNotifyIcon(L".\\skin\\Image\\tsk_offine.ico"));
    struct Case {
        UINT type;
        UINT recorded;
    } cases[] = {{1, 1}, {2, 2}, {3, 3}, {0, 0}, {9, 0}};
    for (const Case& c : cases) ASSERT_TRUE(made->ShowBalloon(c.type, L"title", L"text"));
    dui::TrayIconRecord record{};
    // Found by id, and copied, because the record is still needed after the icon itself is gone.
    for (const auto& r : dui::trayIcons())
        if (r.id == made->GetIconId()) record = r;
    EXPECT_EQ(record.tip, L"Zivra");
    EXPECT_EQ(record.iconFile, L".\\skin\\Image\\tsk_offine.ico");
    ASSERT_EQ(record.balloonTypes.size(), 5u);
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(record.balloonTypes[i], cases[i].recorded);
    // The root owns it: a second one replaces it, and the first one's icon goes.
    CNotifyIconUI* second = new CNotifyIconUI;
    // The first icon is gone after this call, so made must not be used any more.
    root->SetNotifyIcon(second);
    for (const auto& r : dui::trayIcons()) EXPECT_NE(r.id, record.id);
    EXPECT_EQ(root->GetNotifyIcon(), second);
}

// A list that reads dropped files the way the program's lists do.
class DropListUI : public CListUI {
public:
    // The names of the calls in the order they came, which is what the tests compare.
    std::vector<std::string> calls;
    std::vector<std::wstring> files;
    DWORD keys = 0;
    POINTL point{};
    HRESULT OnDragEnter(IDataObject* data, DWORD k, POINTL pt, DWORD* effect) override {
        // A missing data object is logged under another name, so a list entered without its data
        // fails the comparison.
        calls.push_back(data ? "enter" : "enter without data");
        return CListUI::OnDragEnter(data, k, pt, effect);
    }
    HRESULT OnDragOver(DWORD k, POINTL pt, DWORD* effect) override {
        calls.push_back("over");
        return CListUI::OnDragOver(k, pt, effect);
    }
    HRESULT OnDragLeave() override {
        calls.push_back("leave");
        return CListUI::OnDragLeave();
    }
    // Reads the files itself and does not pass the drop on to CListUI. The effect it reports is
    // copy with Ctrl held and move without.
    HRESULT OnDrop(IDataObject* data, DWORD k, POINTL pt, DWORD* effect) override {
        calls.push_back("drop");
        keys = k;
        point = pt;
        IEnumFORMATETC* formats = nullptr;
        if (data->EnumFormatEtc(DATADIR_GET, &formats) != S_OK) return E_FAIL;
        FORMATETC f{};
        ULONG fetched = 0;
        // One format is asked for at a time, and Next stops giving S_OK when none is left.
        while (formats->Next(1, &f, &fetched) == S_OK && fetched == 1) {
            if (f.cfFormat != CF_HDROP) continue;
            STGMEDIUM medium{};
            if (data->GetData(&f, &medium) != S_OK) continue;
            auto drop = static_cast<HDROP>(medium.hGlobal);
            // The index 0xFFFFFFFF asks for the number of files instead of a name.
            const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
            for (UINT i = 0; i < count; ++i) {
                // Without a buffer the answer is the length without the closing null, hence one
                // more.
                std::vector<wchar_t> buffer(DragQueryFileW(drop, i, nullptr, 0) + 1);
                DragQueryFileW(drop, i, buffer.data(), static_cast<UINT>(buffer.size()));
                files.emplace_back(buffer.data());
            }
            // Frees the memory behind drop, so the names have to be copied out before this.
            DragFinish(drop);
        }
        formats->Release();
        *effect = (k & MK_CONTROL) ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
        return S_OK;
    }
};

TEST_F(ShellTest, FilesDroppedOnControlsThatTakeThem) {
    TestFrame page(
        L"<Window size=\"300,300\"><VerticalLayout>"
        L"<DropList name=\"files\" droptarget=\"true\" height=\"100\">"
        L"<ListLabelElement name=\"row\" height=\"20\" text=\"a.txt\"/></DropList>"
        L"<Control name=\"plainTarget\" droptarget=\"true\" height=\"50\"/>"
        L"<Control name=\"offTarget\" droptarget=\"true\" enabled=\"false\" height=\"50\"/>"
        L"<Button name=\"noTarget\" height=\"50\"/></VerticalLayout></Window>");
    // Set before Create, as the skin is built into controls while the window is made. Null is
    // returned for names this hook does not make.
    page.createControl = [](LPCTSTR name) -> CControlUI* {
        return std::wcscmp(name, L"DropList") == 0 ? new DropListUI : nullptr;
    };
    ASSERT_TRUE(page.Create(nullptr, L"drops", WS_POPUP, 0));
    page.ShowWindow(true);
    pump();
    // The cast relies on the hook above having made this control.
    auto* files = static_cast<DropListUI*>(page.find(L"files"));
    const std::vector<std::wstring> paths{L"C:\\Users\\a\\b.txt", L"C:\\Users\\a\\folder", L"D:\\c d\\e.docx"};
    const DWORD offered = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
    struct Case {
        const wchar_t* on;
        DWORD keys;
        DWORD effect;
        bool listTold;
    } cases[] = {
        {L"row", 0, DROPEFFECT_MOVE, true},  // a row of the list: the list takes it
        {L"files", MK_CONTROL, DROPEFFECT_COPY, true},
        {L"plainTarget", 0, offered, false},
        {L"offTarget", 0, DROPEFFECT_NONE, false},
        {L"noTarget", 0, DROPEFFECT_NONE, false},
    };
    for (const Case& c : cases) {
        files->calls.clear();
        files->files.clear();
        // No valid answer, so an effect that was never written would show.
        DWORD effect = 12345;
        ASSERT_TRUE(dropFiles(c.on, paths, c.keys, &effect));
        EXPECT_EQ(effect, c.effect) << zplat::wideToUtf8(c.on);
        if (c.listTold) {
            EXPECT_EQ(files->calls, (std::vector<std::string>{"enter", "over", "drop"}));
            EXPECT_EQ(files->files, paths);
            EXPECT_EQ(files->keys, c.keys);
            // The drop lands in the middle of the named control, the row in the first case, and
            // the list must be told that point relative to the window.
            const RECT r = page.find(c.on)->GetPos();
            EXPECT_EQ(files->point.x, (r.left + r.right) / 2) << "client coordinates";
        } else {
            EXPECT_TRUE(files->calls.empty()) << zplat::wideToUtf8(c.on);
        }
    }
    // Moving from the list onto another target leaves the list; leaving the window ends it.
    RECT window{};
    GetWindowRect(page.GetHWND(), &window);
    IDataObject* data = dui::createFileDataObject(paths);
    DWORD effect = offered;
    files->calls.clear();
    // The manager takes screen coordinates, so the window's corner is added. 10 down lies in the
    // list, which fills rows 0 to 99.
    page.manager().DragEnter(data, 0, POINTL{window.left + 10, window.top + 10}, &effect);
    // The effect is read and written by each call, so it has to be offered anew.
    effect = offered;
    // 120 down lies in the plain target, rows 100 to 149, so the list gets its leave.
    page.manager().DragOver(0, POINTL{window.left + 10, window.top + 120}, &effect);
    EXPECT_EQ(effect, offered) << "the plain target takes what is offered";
    effect = offered;
    // Back on the list. DragOver passes no data object, yet the list logs enter and not enter
    // without data, so the manager has kept the one from DragEnter. That is why data is released
    // after DragLeave.
    page.manager().DragOver(0, POINTL{window.left + 10, window.top + 20}, &effect);
    page.manager().DragLeave();
    EXPECT_EQ(files->calls, (std::vector<std::string>{"enter", "leave", "enter", "leave"}));
    data->Release();
    // The window goes before page, a local object that handles its messages.
    DestroyWindow(page.GetHWND());
    pump();
}

TEST_F(ShellTest, DroppedFileNamesAreReadAsTheShellGivesThem) {
    IDataObject* data = dui::createFileDataObject({L"C:\\a.txt", L"C:\\long name.docx"});
    FORMATETC f{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    FORMATETC text{CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    EXPECT_EQ(data->QueryGetData(&f), S_OK);
    EXPECT_EQ(data->QueryGetData(&text), DV_E_FORMATETC);
    STGMEDIUM medium{};
    EXPECT_EQ(data->GetData(&text, &medium), DV_E_FORMATETC);
    ASSERT_EQ(data->GetData(&f, &medium), S_OK);
    auto drop = static_cast<HDROP>(medium.hGlobal);
    wchar_t small[5];
    struct Case {
        UINT index;
        wchar_t* buffer;
        UINT size;
        UINT answer;
        const wchar_t* text;
    } cases[] = {
        {0xFFFFFFFF, nullptr, 0, 2, nullptr},
        {0, nullptr, 0, 8, nullptr},
        {1, nullptr, 0, 17, nullptr},
        {1, small, 5, 4, L"C:\\l"},  // cut to the buffer, always ended
        {2, small, 5, 0, nullptr},   // past the end
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DragQueryFileW(drop, c.index, c.buffer, c.size), c.answer) << c.index;
        if (c.text) {
            EXPECT_EQ(std::wstring(small), c.text);
        }
    }
    // Frees the names and clears the handle, so drop is dead from here on.
    ReleaseStgMedium(&medium);
    EXPECT_EQ(medium.hGlobal, nullptr);
    void* other = nullptr;
    EXPECT_EQ(data->QueryInterface(IID_IEnumFORMATETC, &other), E_NOINTERFACE);
    // A count of 0 shows that the refused interface and the released medium left no reference
    // behind.
    EXPECT_EQ(data->Release(), 0u);
}

TEST_F(ShellTest, DropObjectsAnswerOnlyForTheirOwnInterfaces) {
    IDataObject* data = dui::createFileDataObject({L"C:\\a.txt"});
    IEnumFORMATETC* formats = nullptr;
    ASSERT_EQ(data->EnumFormatEtc(DATADIR_GET, &formats), S_OK);
    ASSERT_NE(formats, nullptr);
    IEnumFORMATETC* copy = nullptr;
    // The copy is an object with a count of its own and needs its own Release.
    ASSERT_EQ(formats->Clone(&copy), S_OK);
    ASSERT_NE(copy, nullptr);
    comtest::expectInterfaceAnswers({
        {"data as IUnknown", data, &IID_IUnknown, S_OK},
        {"data as IDataObject", data, &IID_IDataObject, S_OK},
        {"data is no list of formats", data, &IID_IEnumFORMATETC, E_NOINTERFACE},
        {"formats as IUnknown", formats, &IID_IUnknown, S_OK},
        {"formats as IEnumFORMATETC", formats, &IID_IEnumFORMATETC, S_OK},
        {"formats are no data", formats, &IID_IDataObject, E_NOINTERFACE},
        {"a copy of the formats as IEnumFORMATETC", copy, &IID_IEnumFORMATETC, S_OK},
    });
    // These counts reach 0 only if each interface handed out during the checks was given back.
    EXPECT_EQ(copy->Release(), 0u);
    EXPECT_EQ(formats->Release(), 0u);
    EXPECT_EQ(data->Release(), 0u);
}

TEST_F(ShellTest, TooltipWindowKeepsItsTools) {
    // The window class has to be known before a window of it can be created.
    dui::registerTooltipClass();
    HWND tip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, 0, 0, 0, 0,
                               frame->GetHWND(), nullptr, nullptr, nullptr);
    ASSERT_NE(tip, nullptr);
    // Arrays rather than literals, because lpszText points to writable characters.
    wchar_t first[] = L"first";
    wchar_t second[] = L"second";
    TOOLINFOW info{};
    info.cbSize = sizeof(info);
    info.uFlags = TTF_TRACK | TTF_ABSOLUTE;
    // The owner window and uId together name the tool, so the later messages reuse the same info.
    info.hwnd = frame->GetHWND();
    info.uId = 1;
    info.lpszText = first;
    EXPECT_TRUE(SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info)));
    std::wstring text;
    POINT where{};
    EXPECT_FALSE(dui::tooltipShown(tip, &text, &where)) << "added, not shown";
    // The position is packed into one value, x in the low half and y in the high half, and is set
    // before the tip is shown.
    SendMessageW(tip, TTM_TRACKPOSITION, 0, MAKELPARAM(40, 50));
    SendMessageW(tip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&info));
    ASSERT_TRUE(dui::tooltipShown(tip, &text, &where));
    EXPECT_EQ(text, L"first");
    EXPECT_EQ(where.x, 40);
    EXPECT_EQ(where.y, 50);
    info.lpszText = second;
    // The tip is showing at this moment, and the new text has to appear without activating it
    // again.
    SendMessageW(tip, TTM_SETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&info));
    ASSERT_TRUE(dui::tooltipShown(tip, &text, nullptr));
    EXPECT_EQ(text, L"second");
    // A resource id instead of a string is not read as one.
    info.lpszText = reinterpret_cast<LPWSTR>(static_cast<UINT_PTR>(101));
    SendMessageW(tip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&info));
    ASSERT_TRUE(dui::tooltipShown(tip, &text, nullptr));
    // The tip stays up with an empty text; the number 101 must not be followed as a pointer.
    EXPECT_EQ(text, L"");
    SendMessageW(tip, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&info));
    EXPECT_FALSE(dui::tooltipShown(tip, &text, nullptr));
    // Adding a tool without its description is refused.
    EXPECT_EQ(SendMessageW(tip, TTM_ADDTOOLW, 0, 0), FALSE);
    DestroyWindow(tip);
}

}  // namespace
