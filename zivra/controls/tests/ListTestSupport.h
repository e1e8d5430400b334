#pragma once
// What the tests of the program's two lists share: pages of a list of rows (CCustomListUI, a
// header of three columns above shaded rows) and of a tile view (CTileLayoutListUI, tiles of
// 100 x 100 px), both with the shipped skins and texts installed (the drag window reads its
// skin), the band window a page hands its lists (a popup of the tests' own), and input through
// the window's queue.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "zivra/controls/CCustomListUI.h"
#include "zivra/controls/CTileLayoutListUI.h"
#include "zivra/controls/DragDialog.h"
#include "zivra/controls/tests/RowTestSupport.h"
#include "zivra/ui_kit/InstallPath.h"
#include "zivra/ui_kit/LanguageHelper.h"
#include "zivra/ui_kit/RegistryAccess.h"

namespace listtest {

using namespace DuiLib;

constexpr int kTileSize = 100;
constexpr int kRowHeight = 30;

inline CControlUI* createListControl(LPCTSTR name) {
    const std::wstring n = name;
    if (n == L"CustomList") return new Vessa::CCustomListUI;
    if (n == L"TileLayoutList") return new Vessa::CTileLayoutListUI;
    return rowtest::createRowControl(name);
}

// A tile: a row of the program with its name label; its children take no mouse.
inline std::wstring tileXml(int i) {
    const std::wstring n = std::to_wstring(i);
    return L"<BaseRow name=\"tile" + n + L"\" mousechild=\"false\"><Label name=\"name" + n + L"\" text=\"Tile " + n +
           L"\"/></BaseRow>";
}

// A window of width x height with a tile view of `tiles` tiles filling it (a scroll bar on the
// right, 4 columns in 420 px).
inline std::wstring tilePage(int tiles, const std::wstring& listAttributes = L"", int width = 420, int height = 330) {
    std::wstring xml = L"<Window size=\"" + std::to_wstring(width) + L"," + std::to_wstring(height) +
                       L"\"><Font id=\"12\" name=\"fixed\" size=\"12\" default=\"true\"/>"
                       L"<VerticalLayout><TileLayoutList name=\"tiles\" vscrollbar=\"true\" itemsize=\"100,100\" " +
                       listAttributes + L">";
    for (int i = 0; i < tiles; ++i) xml += tileXml(i);
    return xml + L"</TileLayoutList></VerticalLayout></Window>";
}

// A window of 400 x 300 with a list of `rows` shaded rows of 30 px below a header of 20 px.
inline std::wstring listPage(int rows, const std::wstring& listAttributes = L"") {
    std::wstring xml = L"<Window size=\"400,300\"><Font id=\"12\" name=\"fixed\" size=\"12\" default=\"true\"/>"
                       L"<VerticalLayout><CustomList name=\"list\" vscrollbar=\"true\" " +
                       listAttributes +
                       L"><ListHeader height=\"20\"><ListHeaderItem name=\"h0\" width=\"200\"/>"
                       L"<ListHeaderItem name=\"h1\" width=\"100\"/><ListHeaderItem name=\"h2\"/></ListHeader>";
    for (int i = 0; i < rows; ++i) xml += rowtest::rowXml(i, L"ShadeRow", L"");
    return xml + L"</CustomList></VerticalLayout></Window>";
}

// The fixture: the shipped skins and texts in the install folder the setting key names (English),
// the clock held (advance moves it), a page of the lists' controls.
class ListPageTest : public rowtest::RowPageTest {
protected:
    void SetUp() override {
        RowPageTest::SetUp();
        shipped_ = std::make_unique<rowtest::ShippedFiles>(
            [this](const std::string& file, const std::string& text) { writeFile(file, text); }, false);
        ASSERT_EQ(0, Vessa::writeRegistryValue(Vessa::kSettingKey, L"AppPath", installFolder()));
        ASSERT_EQ(Vessa::processInstallPath(), installFolder());
    }
    void TearDown() override {
        if (band) {
            if (IsWindow(band->GetHWND())) DestroyWindow(band->GetHWND());
            pump();
            band.reset();
        }
        RowPageTest::TearDown();
        shipped_.reset();
    }
    void openList(const std::wstring& xml) {
        ASSERT_NO_FATAL_FAILURE(openPage(xml, L"list", [](duitest::TestFrame& f) { f.createControl = createListControl; }));
        clearNotifications();
    }
    Vessa::CCustomListUI* list() { return static_cast<Vessa::CCustomListUI*>(ctl(L"list")); }
    Vessa::CTileLayoutListUI* tiles() { return static_cast<Vessa::CTileLayoutListUI*>(ctl(L"tiles")); }
    Vessa::BaseContainerElement* tile(int i) {
        return static_cast<Vessa::BaseContainerElement*>(tiles()->GetItemAt(i));
    }
    // Gives tile or row i of the container its file (type 0 a folder, 1 a file).
    static void setFile(CContainerUI* owner, int i, const std::wstring& name, int type) {
        auto* row = static_cast<Vessa::BaseContainerElement*>(owner->GetItemAt(i));
        row->getFileNode().fileInfo.name = name;
        row->getFileNode().fileInfo.type = type;
    }
    // The centre of tile i where it is now.
    POINT tileCentre(int i) {
        const RECT r = tiles()->GetItemRect(i);
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    HWND window() { return frame->GetHWND(); }
    // A mouse message through the window's queue.
    void post(UINT message, WPARAM wParam, POINT pt) {
        PostMessageW(window(), message, wParam, MAKELPARAM(pt.x, pt.y));
        pump();
    }
    // A press at from, moves in steps to to with the button held, no release.
    void pressAndMove(POINT from, POINT to, int steps = 4) {
        post(WM_MOUSEMOVE, 0, from);
        post(WM_LBUTTONDOWN, MK_LBUTTON, from);
        for (int k = 1; k <= steps; ++k)
            post(WM_MOUSEMOVE, MK_LBUTTON,
                 POINT{from.x + (to.x - from.x) * k / steps, from.y + (to.y - from.y) * k / steps});
    }
    void release(POINT at) { post(WM_LBUTTONUP, 0, at); }
    // The notifications of a sender among the given types, in order.
    std::vector<std::wstring> of(const wchar_t* sender, const std::vector<std::wstring>& types) {
        std::vector<std::wstring> out;
        for (const std::wstring& t : notificationsOf(sender))
            if (std::find(types.begin(), types.end(), t) != types.end()) out.push_back(t);
        return out;
    }
    // The notifications of that type from the sender, with their parameters.
    std::vector<std::pair<WPARAM, LPARAM>> paramsOf(const wchar_t* sender, const wchar_t* type) {
        std::vector<std::pair<WPARAM, LPARAM>> out;
        for (const dui::test::Notification& n : notifications())
            if (n.sender == sender && n.type == type) out.emplace_back(n.wParam, n.lParam);
        return out;
    }
    // The page's band window: a popup of the tests' own, hidden, handed to the tile view.
    void giveBandWindow() {
        band = std::make_unique<duitest::TestFrame>(
            L"<Window size=\"10,10\"><VerticalLayout bkcolor=\"#FF3C8CE6\"/></Window>");
        ASSERT_TRUE(band->Create(window(), L"band", WS_POPUP, 0));
        ShowWindow(band->GetHWND(), SW_HIDE);
        tiles()->SetSelectWnd(band.get(), band->GetHWND(), &band->manager());
        pump();
    }
    RECT bandRect() {
        RECT r{};
        GetWindowRect(band->GetHWND(), &r);
        POINT origin{0, 0};
        ClientToScreen(window(), &origin);
        return RECT{r.left - origin.x, r.top - origin.y, r.right - origin.x, r.bottom - origin.y};
    }

    std::unique_ptr<duitest::TestFrame> band;

private:
    std::unique_ptr<rowtest::ShippedFiles> shipped_;
};

}  // namespace listtest
