#pragma once
// What the row tests share: owners of both kinds that write down what the rows ask of them (the
// library's list, and a tile owner standing where the program's tile list will), the skin of a
// page of rows, and keys held down as the keyboard holds them (the rows read GetKeyState).
#include <gtest/gtest.h>

#include <cwchar>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dui/tests/PageTest.h"
#include "tools/testkit/TempDir.h"
#include "zivra/controls/BaseContainerElement.h"
#include "zivra/controls/CShadeListContainerElement.h"
#include "zivra/controls/DragDialog.h"
#include "zivra/controls/TileListRowOwner.h"
#include "zivra/testkit/ShippedFiles.h"
#include "zivra/ui_kit/CRenameRichEditUI.h"

namespace rowtest {

using namespace DuiLib;

// One call a row made of its owner.
struct OwnerCall {
    std::string what;  // "SelectItem", "SelectRange" or "DoEvent"
    int value;         // the index, or the event type
    WPARAM wParam;     // the event's
    bool operator==(const OwnerCall& o) const { return what == o.what && value == o.value && wParam == o.wParam; }
};

inline std::ostream& operator<<(std::ostream& out, const OwnerCall& c) {
    return out << c.what << "(" << c.value << "," << c.wParam << ")";
}

// The library's list (an owner of kind 1) with its calls written down.
class RecordingList : public CListUI {
public:
    using CListUI::SelectRange;
    bool SelectItem(int iIndex, bool bTakeFocus = false, bool bTriggerEvent = true) override {
        calls.push_back({"SelectItem", iIndex, 0});
        return CListUI::SelectItem(iIndex, bTakeFocus, bTriggerEvent);
    }
    bool SelectRange(int iIndex, bool bTakeFocus = false, bool bTriggerEvent = true) override {
        calls.push_back({"SelectRange", iIndex, 0});
        return CListUI::SelectRange(iIndex, bTakeFocus, bTriggerEvent);
    }
    void DoEvent(TEventUI& event) override {
        if (event.pSender != this) calls.push_back({"DoEvent", event.Type, event.wParam});
        CListUI::DoEvent(event);
    }
    // The calls of the event types given (all when none).
    std::vector<OwnerCall> events(std::vector<int> types = {}) const {
        std::vector<OwnerCall> out;
        for (const OwnerCall& c : calls)
            if (c.what == "DoEvent" &&
                (types.empty() || std::find(types.begin(), types.end(), c.value) != types.end()))
                out.push_back(c);
        return out;
    }
    std::vector<OwnerCall> calls;
};

// A tile owner of kind 2: a tile layout keeping its own selection, points and mode as the
// program's tile list does, with everything the rows ask written down.
class TestTiles : public CTileLayoutUI, public IListOwnerUI, public Vessa::TileListRowOwner {
public:
    LPVOID GetInterface(LPCTSTR name) override {
        if (std::wcscmp(name, L"IListOwner") == 0) return static_cast<IListOwnerUI*>(this);
        if (std::wcscmp(name, L"CTileLayoutListUI") == 0) return static_cast<Vessa::TileListRowOwner*>(this);
        return CTileLayoutUI::GetInterface(name);
    }
    bool Add(CControlUI* c) override {
        if (auto* item = static_cast<IListItemUI*>(c->GetInterface(L"ListItem"))) {
            item->SetOwner(this);
            item->SetIndex(GetCount());
        }
        return CTileLayoutUI::Add(c);
    }
    // ---- IListOwnerUI ----
    TListInfoUI* GetListInfo() override { return &info; }
    int GetCurSel() const override { return current; }
    bool SelectItem(int iIndex, bool keep, bool) override {
        calls.push_back({"SelectItem", iIndex, 0});
        const bool ctrl = GetKeyState(VK_CONTROL) < 0;
        current = iIndex;
        if (!keep && !ctrl) {
            for (int s : selected)
                if (s != iIndex && GetItemAt(s)) item(s)->Select(false, false);
            selected.clear();
        }
        if (iIndex >= 0 && std::find(selected.begin(), selected.end(), iIndex) == selected.end())
            selected.push_back(iIndex);
        return true;
    }
    bool SelectRange(int iIndex, bool, bool) override {
        calls.push_back({"SelectRange", iIndex, 0});
        return true;
    }
    void DoEvent(TEventUI& event) override {
        if (event.pSender != this) calls.push_back({"DoEvent", event.Type, event.wParam});
        CTileLayoutUI::DoEvent(event);
    }
    int GetMode() const override { return 2; }
    // ---- what the rows ask of a tile list ----
    int GetMouseMoveType() const override { return mode; }
    void SetMouseMoveType(int type) override { mode = type; }
    POINT GetButtonDownPoint() const override { return press; }
    void SetButtonDownPoint(POINT pt) override {
        press = pt;
        scrollDown = GetScrollPos();
    }
    void SetButtonUpPoint(POINT pt) override { release = pt; }
    SIZE GetScrollDownPoint() const override { return scrollDown; }
    void setEnteredIndex(int index) override { entered = index; }
    std::vector<int> GetSelects() const override { return selected; }
    bool IsEncloseSelect() const override { return band; }
    void showSelectWnd(bool, int ax, int ay, int cx, int cy) override { bandShown.push_back({ax, ay, cx, cy}); }
    void selectByBand(POINT from, POINT to) override { bands.push_back({from.x, from.y, to.x, to.y}); }
    Vessa::DragDialog* getDragDialog() const override { return drag; }

    IListItemUI* item(int i) { return static_cast<IListItemUI*>(GetItemAt(i)->GetInterface(L"ListItem")); }

    TListInfoUI info;
    int current = -1;
    std::vector<int> selected;
    std::vector<OwnerCall> calls;
    int mode = 0;
    POINT press{-1, -1};
    POINT release{-1, -1};
    SIZE scrollDown{-1, -1};
    int entered = -1;
    bool band = false;
    std::vector<RECT> bandShown;  // anchor and current point of each band shown
    std::vector<RECT> bands;      // the two points of each band selection
    Vessa::DragDialog* drag = nullptr;
};

// The controls of the row pages.
inline CControlUI* createRowControl(LPCTSTR name) {
    const std::wstring n = name;
    if (n == L"RecordingList") return new RecordingList;
    if (n == L"TestTiles") return new TestTiles;
    if (n == L"ShadeRow") return new Vessa::CShadeListContainerElement;
    if (n == L"BaseRow") return new Vessa::BaseContainerElement;
    if (n == L"MyFilesRichEditUI") return new Vessa::CRenameRichEditUI;
    return nullptr;
}

// A row of 30 px: its name label (column 0, 200 px) and a rename edit over the label, the way
// the file lists lay theirs out; the children take no mouse, so the row gets every press.
inline std::wstring rowXml(int i, const std::wstring& element, const std::wstring& attributes) {
    const std::wstring n = std::to_wstring(i);
    return L"<" + element + L" name=\"row" + n + L"\" height=\"30\" mousechild=\"false\" " + attributes +
           L"><Label name=\"name" + n + L"\" width=\"200\" text=\"File " + n +
           L".docx\"/><MyFilesRichEditUI name=\"edit" + n +
           L"\" float=\"true\" pos=\"40,5,190,25\" mouse=\"false\" text=\"File " + n + L".docx\"/></" + element +
           L">";
}

// A page of 400 x 300 with a list of rows below a header of three columns (200, 100, the rest).
inline std::wstring listPage(int rows, const std::wstring& listAttributes = L"",
                             const std::wstring& element = L"ShadeRow", const std::wstring& rowAttributes = L"") {
    std::wstring xml =
        L"<Window size=\"400,300\"><Font id=\"12\" name=\"fixed\" size=\"12\" default=\"true\"/>"
        L"<VerticalLayout><RecordingList name=\"list\" vscrollbar=\"true\" " +
        listAttributes +
        L"><ListHeader height=\"20\"><ListHeaderItem name=\"h0\" width=\"200\"/>"
        L"<ListHeaderItem name=\"h1\" width=\"100\"/><ListHeaderItem name=\"h2\"/></ListHeader>";
    for (int i = 0; i < rows; ++i) xml += rowXml(i, element, rowAttributes);
    return xml + L"</RecordingList></VerticalLayout></Window>";
}

// The page fixture of the row tests: pages of rows (the controls above), and a clock that all but
// stops, so that only advance() moves it and the 150 ms of the delayed click are counted exactly
// whatever the machine's speed.
class RowPageTest : public duitest::PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        holdClock();
    }
    // Opens the page (under ASSERT_NO_FATAL_FAILURE), its rows' classes made by createRowControl.
    void openRows(const std::wstring& xml, const wchar_t* title = L"rows") {
        ASSERT_NO_FATAL_FAILURE(openPage(xml, title, [](duitest::TestFrame& f) { f.createControl = createRowControl; }));
    }
    Vessa::BaseContainerElement* row(int i) {
        return static_cast<Vessa::BaseContainerElement*>(ctl((L"row" + std::to_wstring(i)).c_str()));
    }
};

// Keys held as the keyboard holds them: their messages go through the window's queue, which is
// where GetKeyState learns of them.
class HeldKeys {
public:
    HeldKeys(HWND window, std::vector<UINT> keys) : window_(window), keys_(std::move(keys)) {
        for (UINT k : keys_) send(WM_KEYDOWN, k);
    }
    ~HeldKeys() {
        for (auto it = keys_.rbegin(); it != keys_.rend(); ++it) send(WM_KEYUP, *it);
    }
    HeldKeys(const HeldKeys&) = delete;
    HeldKeys& operator=(const HeldKeys&) = delete;

private:
    void send(UINT message, UINT key) {
        PostMessageW(window_, message, key, message == WM_KEYUP ? (1 | (LPARAM(3) << 30)) : 1);
        duitest::pump();
    }
    HWND window_;
    std::vector<UINT> keys_;
};

// The program's shipped skins and texts, for the tests whose windows read them (the drag window).
using zivratest::ShippedFiles;

}  // namespace rowtest
