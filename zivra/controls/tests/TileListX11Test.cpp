// A tile page on a real X server, in both languages, driven only by XTest: a rubber band drawn by
// a drag from the empty strip right of the tiles (the page's band window over them), a wheel notch
// and its glide, and a drag of two selected tiles onto a folder tile, whose name the drag window
// shows. Screenshots of the screen with the band and with the drag window are written as test
// artefacts (tile_band_*.png and tile_list_*.png, english and chinese, in ZIVRA_TEST_ARTEFACTS,
// else in the working folder).
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "zivra/controls/CTileLayoutListUI.h"
#include "zivra/controls/DragDialog.h"
#include "zivra/controls/SkinConfMgr.h"
#include "zivra/controls/tests/ListTestSupport.h"
#include "zivra/controls/tests/X11TestSupport.h"

namespace {

using namespace DuiLib;
using duitest::TestFrame;

constexpr int kTiles = 20;
constexpr unsigned kHot = 0xE3F1FFu;
constexpr unsigned kSelected = 0xC1E0FFu;

class TileListX11Test : public x11test::ProgramX11Test {
protected:
    void TearDown() override {
        if (band) {
            if (IsWindow(band->GetHWND())) DestroyWindow(band->GetHWND());
            pump();
            band.reset();
        }
        ProgramX11Test::TearDown();
    }
    Vessa::CTileLayoutListUI* tiles() { return static_cast<Vessa::CTileLayoutListUI*>(frame->find(L"tiles")); }
    POINT centre(int i) {
        const RECT r = tiles()->GetItemRect(i);
        return toScreen(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    }
    bool xmove(POINT p) { return dui::x11input::moveTo(p.x, p.y); }
    bool xclick(int i) {
        const POINT p = centre(i);
        return xmove(p) && dui::x11input::click(p.x, p.y);
    }
    // A press at from and moves in steps to to, the button held.
    bool xpressAndMove(POINT from, POINT to, int steps) {
        if (!xmove(from) || !dui::x11input::button(1, true)) return false;
        for (int k = 1; k <= steps; ++k)
            if (!xmove(POINT{from.x + (to.x - from.x) * k / steps, from.y + (to.y - from.y) * k / steps})) return false;
        return true;
    }
    ::testing::AssertionResult held(bool down) {
        if (!dui::x11input::key(XK_Control_L, down)) return ::testing::AssertionFailure() << "no key";
        return waitFor([&] { return (GetKeyState(VK_CONTROL) < 0) == down; });
    }
    // The screen's colour at a point of the page (the picture covers the page's window).
    static unsigned colourAt(const dui::Picture& screen, POINT client) { return screen.at(client.x, client.y) & 0xFFFFFFu; }
    bool grab(dui::Picture* screen) { return frame->manager().GetSurface()->grabScreen(screen); }

    std::unique_ptr<TestFrame> band;
};

TEST_P(TileListX11Test, ABandAGlideAndADragOntoAFolder) {
    const std::vector<std::wstring> english{L"Quarterly report.docx", L"Budget.xlsx", L"Archive", L"Plans", L"Minutes.txt"};
    const std::vector<std::wstring> chinese{L"季度报告.docx", L"预算.xlsx", L"归档", L"计划", L"会议记录.txt"};
    const std::vector<std::wstring>& names = this->chinese() ? chinese : english;
    auto nameOf = [&](int i) {
        return i < 5 ? names[static_cast<size_t>(i)] : (this->chinese() ? L"照片 " : L"Photo ") + std::to_wstring(i) + L".png";
    };
    auto isFolder = [](int i) { return i == 2 || i == 3; };
    // Tiles of 100 x 100: the large icon, the name below it.
    std::wstring skin = L"<Window size=\"420,330\"><Font id=\"12\" name=\"WenQuanYi Micro Hei\" size=\"12\" default=\"true\"/>"
                        L"<VerticalLayout bkcolor=\"#FFFFFFFF\"><TileLayoutList name=\"tiles\" vscrollbar=\"true\" "
                        L"itemsize=\"100,100\" encloseselect=\"true\" droptarget=\"true\">";
    for (int i = 0; i < kTiles; ++i) {
        const std::wstring n = std::to_wstring(i);
        const std::wstring icon = Vessa::SkinConfMgr::getInstance()->getLargeIconByExt(isFolder(i) ? 0 : 1, nameOf(i));
        skin += L"<BaseRow name=\"tile" + n + L"\" mousechild=\"false\"><Control float=\"true\" pos=\"20,6,80,66\" bkimage=\"" +
                icon + L"\"/><Label name=\"name" + n + L"\" float=\"true\" pos=\"4,70,96,94\" align=\"center\" "
                L"endellipsis=\"true\" textcolor=\"#FF333333\"/></BaseRow>";
    }
    skin += L"</TileLayoutList></VerticalLayout></Window>";
    frame = std::make_unique<TestFrame>(skin);
    frame->createControl = listtest::createListControl;
    ASSERT_TRUE(frame->Create(nullptr, L"tiles", WS_POPUP, 0, 60, 60, 0, 0));
    frame->ShowWindow(true);
    ASSERT_TRUE(viewable(frame->manager()));
    for (int i = 0; i < kTiles; ++i) {
        frame->find((L"name" + std::to_wstring(i)).c_str())->SetText(nameOf(i).c_str());
        auto* tile = static_cast<Vessa::BaseContainerElement*>(tiles()->GetItemAt(i));
        tile->getFileNode().fileInfo.name = nameOf(i);
        tile->getFileNode().fileInfo.type = isFolder(i) ? 0 : 1;
    }
    band = std::make_unique<TestFrame>(L"<Window size=\"10,10\"><VerticalLayout bkcolor=\"#FF3C8CE6\"/></Window>");
    ASSERT_TRUE(band->Create(frame->GetHWND(), L"band", WS_POPUP, 0));
    ShowWindow(band->GetHWND(), SW_HIDE);
    tiles()->SetSelectWnd(band.get(), band->GetHWND(), &band->manager());
    frame->manager().Invalidate();
    pump();
    RECT window{};
    GetWindowRect(frame->GetHWND(), &window);

    // The band: from the empty strip right of the fourth column to the middle of tile 9.
    clearNotifications();
    ASSERT_TRUE(xpressAndMove(toScreen(POINT{405, 40}), toScreen(POINT{150, 150}), 6));
    RECT b{};
    ASSERT_TRUE(waitFor([&] {
        GetWindowRect(band->GetHWND(), &b);
        return b.left - window.left == 150 && b.bottom - window.top == 150;
    })) << "the band window at " << b.left - window.left << "," << b.top - window.top << " - "
        << b.right - window.left << "," << b.bottom - window.top;
    EXPECT_EQ(tiles()->GetSelects(), (std::vector<int>{1, 2, 3, 5, 6, 7}));
    EXPECT_EQ(tiles()->GetMouseMoveType(), 1);
    ASSERT_TRUE(viewable(band->manager()));
    EXPECT_TRUE(IsWindowVisible(band->GetHWND()));
    EXPECT_EQ(b.left - window.left, 150);
    EXPECT_EQ(b.top - window.top, 40);
    EXPECT_EQ(b.right - window.left, 405);
    EXPECT_EQ(b.bottom - window.top, 150);
    frame->manager().Invalidate();
    pump();
    dui::Picture screen;
    ASSERT_TRUE(waitFor([&] { return grab(&screen); }));
    EXPECT_TRUE(dui::writePngFile(screen, artefact("tile_band")));
    // Under the band a selected tile's colour shows through its blue; outside it the page's white.
    const unsigned throughBand = colourAt(screen, POINT{250, 90});
    EXPECT_LT(throughBand & 0xFF0000u, 0xC00000u) << "the band's blue over the tiles";
    EXPECT_GT(throughBand & 0xFFu, 0xC0u);
    EXPECT_EQ(colourAt(screen, POINT{10, 205}), 0xFFFFFFu);
    ASSERT_TRUE(dui::x11input::button(1, false));
    ASSERT_TRUE(waitFor([&] { return tiles()->GetMouseMoveType() == 0 && !IsWindowVisible(band->GetHWND()); }));
    EXPECT_EQ(tiles()->GetSelects(), (std::vector<int>{1, 2, 3, 5, 6, 7}));

    // One wheel notch down: the glide moves the view 6, 5, 3, 2, 2 and 1 px and stops.
    const POINT over = toScreen(POINT{200, 160});
    ASSERT_TRUE(xmove(over));
    ASSERT_TRUE(dui::x11input::click(over.x, over.y, 5));
    ASSERT_TRUE(waitFor([&] { return tiles()->GetScrollPos().cy == 19 && tiles()->wheelGlide().stepsLeft() == 0; }))
        << "at " << tiles()->GetScrollPos().cy;
    tiles()->SetScrollPos(SIZE{0, 0});
    pump();

    // Tile 0 selected, tile 1 added with Ctrl, then a drag of both onto the folder tile 2.
    ASSERT_TRUE(xclick(0));
    ASSERT_TRUE(waitFor([&] { return tiles()->GetSelects() == std::vector<int>{0}; }));
    ASSERT_TRUE(held(true));
    ASSERT_TRUE(xclick(1));
    ASSERT_TRUE(waitFor([&] { return tiles()->GetSelects() == (std::vector<int>{0, 1}); }));
    ASSERT_TRUE(held(false));
    // The press away from the click's point, so that it is no double click.
    const POINT from{centre(1).x - 25, centre(1).y + 10};
    ASSERT_TRUE(xpressAndMove(from, POINT{from.x + 24, from.y}, 2));
    ASSERT_TRUE(waitFor([&] { return tiles()->getDragDialog() != nullptr; })) << "no drag started";
    Vessa::DragDialog* dialog = tiles()->getDragDialog();
    const POINT onto = centre(2);
    ASSERT_TRUE(xmove(onto));
    const std::wstring hint = Vessa::processLanguage().getCommonText(L"comment_moveto") + names[2];
    auto hintNow = [&] { return dialog->manager().FindControl(L"NoveName")->GetText().str(); };
    ASSERT_TRUE(waitFor([&] { return hintNow() == hint && IsWindowVisible(dialog->windowHandle()); }))
        << "hint " << std::string(hintNow().begin(), hintNow().end());
    EXPECT_EQ(tiles()->getEnteredIndex(), 2);
    EXPECT_EQ(dialog->manager().GetTransparent(), 205);
    ASSERT_TRUE(viewable(dialog->manager()));
    const int presents = dialog->manager().GetSurface()->presentCount();
    ASSERT_TRUE(xmove(POINT{onto.x + 1, onto.y}));
    ASSERT_TRUE(waitFor([&] { return dialog->manager().GetSurface()->presentCount() > presents; }));
    frame->manager().Invalidate();
    pump();
    ASSERT_TRUE(waitFor([&] { return grab(&screen); }));
    const std::string path = artefact("tile_list");
    EXPECT_TRUE(dui::writePngFile(screen, path)) << path;
    // The selected tiles and the hot folder tile in their fixed colours, the drag window at the
    // pointer, a little see-through, its hint naming the folder.
    const RECT selectedTile = tiles()->GetItemRect(0);
    EXPECT_EQ(colourAt(screen, POINT{selectedTile.left + 3, selectedTile.top + 3}), kSelected);
    const RECT folderTile = tiles()->GetItemRect(2);
    EXPECT_EQ(colourAt(screen, POINT{folderTile.left + 3, folderTile.top + 3}), kHot);
    RECT d{};
    GetWindowRect(dialog->windowHandle(), &d);
    EXPECT_EQ(d.left, onto.x + 1);
    EXPECT_EQ(d.top, onto.y);
    EXPECT_EQ(d.bottom - d.top, 62 + 28);

    // Over a dragged tile the window hides; the release over the folder is a move.
    ASSERT_TRUE(xmove(centre(0)));
    ASSERT_TRUE(waitFor([&] { return !IsWindowVisible(dialog->windowHandle()); }));
    ASSERT_TRUE(xmove(onto));
    ASSERT_TRUE(waitFor([&] { return IsWindowVisible(dialog->windowHandle()) && tiles()->getEnteredIndex() == 2; }));
    clearNotifications();
    ASSERT_TRUE(dui::x11input::button(1, false));
    ASSERT_TRUE(waitFor([&] { return tiles()->GetMouseMoveType() == 0; })) << "the release ends the drag";
    std::vector<std::wstring> drops;
    for (const std::wstring& t : notificationsOf(L"tiles"))
        if (t == L"itemDragMove" || t == L"itemDragCopy") drops.push_back(t);
    EXPECT_EQ(drops, std::vector<std::wstring>{L"itemDragMove"});
    EXPECT_EQ(tiles()->getDragDialog(), nullptr);
    EXPECT_EQ(tiles()->GetSelects(), (std::vector<int>{0, 1}));
}

INSTANTIATE_TEST_SUITE_P(Languages, TileListX11Test, ::testing::Values(x11test::kChinese, x11test::kEnglish),
                         x11test::languageName);

}  // namespace
