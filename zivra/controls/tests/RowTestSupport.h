#pragma once
// What the row tests share: owners of both kinds that write down what the rows ask of them (the
// library's list from the UI library's test support, and a tile owner standing where the
// program's tile list will), the skin of a page of rows, and held keys (the rows read
// GetKeyState).
#include <gtest/gtest.h>

#include <cwchar>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dui/tests/ListPageTest.h"
#include "tools/testkit/TempDir.h"
#include "zivra/controls/BaseContainerElement.h"
#include "zivra/controls/CShadeListContainerElement.h"
#include "zivra/controls/DragDialog.h"
#include "zivra/controls/TileListRowOwner.h"
#include "zivra/testkit/ShippedFiles.h"
#include "zivra/ui_kit/CRenameRichEditUI.h"

namespace rowtest {

using namespace DuiLib;

using duitest::HeldKeys;
using duitest::OwnerCall;
using duitest::RecordingList;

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
    void showSelectWnd(bool, int ax, int ay, int cx, int cy) override {
        bandShown.push_back({ax, ay, cx, cy});
    }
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

// The pages of the program's rows, their rename edits the program's.
inline std::wstring rowXml(int i, const std::wstring& element, const std::wstring& attributes) {
    return duitest::rowXml(i, element, attributes, L"MyFilesRichEditUI");
}
inline std::wstring listPage(int rows, const std::wstring& listAttributes = L"",
                             const std::wstring& element = L"ShadeRow",
                             const std::wstring& rowAttributes = L"") {
    return duitest::listPage(rows, listAttributes, element, rowAttributes, L"MyFilesRichEditUI");
}

// The page fixture of the row tests: pages of rows (the controls above), and a clock that all but
// stops, so that only advance() moves it and the 150 ms of the delayed click are counted exactly
// whatever the machine's speed.
class RowPageTest : public duitest::ListPageTest {
protected:
    void SetUp() override {
        ListPageTest::SetUp();
        holdClock();
    }
    // Opens the page (under ASSERT_NO_FATAL_FAILURE), its rows' classes made by createRowControl.
    void openRows(const std::wstring& xml, const wchar_t* title = L"rows") {
        ASSERT_NO_FATAL_FAILURE(
            openPage(xml, title, [](duitest::TestFrame& f) { f.createControl = createRowControl; }));
    }
    Vessa::BaseContainerElement* row(int i) {
        return static_cast<Vessa::BaseContainerElement*>(rowControl(i));
    }
};

// The program's shipped skins and texts, for the tests whose windows read them (the drag window).
using zivratest::ShippedFiles;

}  // namespace rowtest
