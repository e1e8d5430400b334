// A small list of shaded rows on a real X server, in both languages, driven only by XTest: a
// click that selects a row after the delay, a Ctrl+click that adds one, a double click that opens
// no rename edit, and a press dragged past 10 px that starts a drag, for which the test shows the
// drag window over the list as the program's lists do. The screenshot of the screen with the drag
// window is written as a test artefact (list_rows_english.png and list_rows_chinese.png in
// ZIVRA_TEST_ARTEFACTS, else in the working folder).
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "zivra/controls/SkinConfMgr.h"
#include "zivra/controls/tests/X11TestSupport.h"

namespace {

using namespace DuiLib;
using duitest::TestFrame;
using rowtest::RecordingList;

class ListRowX11Test : public x11test::ProgramX11Test {
protected:
    RecordingList* list() { return static_cast<RecordingList*>(frame->find(L"list")); }
    Vessa::BaseContainerElement* row(int i) {
        return static_cast<Vessa::BaseContainerElement*>(frame->find((L"row" + std::to_wstring(i)).c_str()));
    }
    // A point of a row on the screen: x from the row's left, or (by default) in its right part,
    // clear of its name and rename edit.
    POINT onScreen(int i, int x = -1) {
        RECT w{};
        GetWindowRect(frame->GetHWND(), &w);
        const RECT r = row(i)->GetPos();
        return POINT{w.left + (x >= 0 ? r.left + x : r.right - 60), w.top + (r.top + r.bottom) / 2};
    }
    bool xclick(int i) {
        const POINT p = onScreen(i);
        return dui::x11input::moveTo(p.x, p.y) && dui::x11input::click(p.x, p.y);
    }
    std::vector<std::wstring> names(const wchar_t* sender, const wchar_t* type) {
        std::vector<std::wstring> out;
        for (const std::wstring& t : notificationsOf(sender))
            if (t == type) out.push_back(t);
        return out;
    }
};

TEST_P(ListRowX11Test, ClicksADoubleClickAndADragWindow) {
    const std::vector<std::wstring> files =
        chinese() ? std::vector<std::wstring>{L"季度报告.docx", L"预算.xlsx", L"照片", L"会议记录.txt", L"计划"}
                  : std::vector<std::wstring>{L"Quarterly report.docx", L"Budget.xlsx", L"Photos", L"Minutes.txt", L"Plans"};
    std::wstring skin = rowtest::listPage(
        5, L"bkcolor=\"#FFFFFFFF\" itemlinecolor=\"#FFE6E6E6\" itemselectedbkcolor=\"#FFCCE4F7\"", L"ShadeRow",
        L"singularrowcolor=\"#FFFFFFFF\" dualrowcolor=\"#FFF5F7FA\" shadecolor=\"#FFDDEEFF\" shadecolor2=\"#FF9CC8F5\"");
    skin.replace(skin.find(L"name=\"fixed\""), 12, L"name=\"WenQuanYi Micro Hei\"");
    frame = std::make_unique<TestFrame>(skin);
    frame->createControl = rowtest::createRowControl;
    Vessa::DragDialog* dialog = nullptr;
    ASSERT_TRUE(frame->Create(nullptr, L"rows", WS_POPUP, 0, 60, 60, 0, 0));
    frame->ShowWindow(true);
    ASSERT_TRUE(viewable(frame->manager()));
    const wchar_t* headers[] = {L"h0", L"h1", L"h2"};
    const std::vector<std::wstring> headerTexts = chinese() ? std::vector<std::wstring>{L"名称", L"大小", L"修改时间"}
                                                            : std::vector<std::wstring>{L"Name", L"Size", L"Modified"};
    for (int c = 0; c < 3; ++c) frame->find(headers[c])->SetText(headerTexts[static_cast<size_t>(c)].c_str());
    for (int i = 0; i < 5; ++i) {
        frame->find((L"name" + std::to_wstring(i)).c_str())->SetText(files[static_cast<size_t>(i)].c_str());
        frame->find((L"edit" + std::to_wstring(i)).c_str())->SetText(files[static_cast<size_t>(i)].c_str());
        static_cast<Vessa::CShadeListContainerElement*>(row(i))->setShadePercent(static_cast<uint8_t>(i * 25));
    }
    clearNotifications();

    // A click selects its row once the delay has run out.
    ASSERT_TRUE(xclick(1));
    ASSERT_TRUE(waitFor([&] { return list()->GetSelects() == std::vector<int>{1}; }));
    // Ctrl+click adds a row.
    ASSERT_TRUE(dui::x11input::key(XK_Control_L, true));
    ASSERT_TRUE(xclick(3));
    ASSERT_TRUE(waitFor([&] { return list()->GetSelects() == (std::vector<int>{1, 3}); }));
    ASSERT_TRUE(dui::x11input::key(XK_Control_L, false));
    ASSERT_TRUE(waitFor([&] { return GetKeyState(VK_CONTROL) >= 0; }));

    // A double click on a row: "itemdbclick" once, and no rename edit opens.
    const POINT twice = onScreen(4);
    ASSERT_TRUE(dui::x11input::moveTo(twice.x, twice.y));
    ASSERT_TRUE(dui::x11input::click(twice.x, twice.y));
    ASSERT_TRUE(dui::x11input::click(twice.x, twice.y));
    ASSERT_TRUE(waitFor([&] { return !names(L"row4", L"itemdbclick").empty(); }));
    ASSERT_TRUE(waitFor([&] { return list()->GetSelects() == std::vector<int>{4}; }));
    pump();
    EXPECT_EQ(names(L"row4", L"itemdbclick").size(), 1u);
    EXPECT_FALSE(frame->find(L"edit4")->IsFocused()) << "a double click opened the rename edit";

    // Ctrl+click row 2 too, then press on row 4 and move 30 px: a drag of the selection starts,
    // and the drag window is shown at the pointer with the selected rows.
    ASSERT_TRUE(dui::x11input::key(XK_Control_L, true));
    ASSERT_TRUE(xclick(2));
    ASSERT_TRUE(waitFor([&] { return list()->GetSelects().size() == 2; }));
    ASSERT_TRUE(dui::x11input::key(XK_Control_L, false));
    ASSERT_TRUE(waitFor([&] { return GetKeyState(VK_CONTROL) >= 0; }));
    list()->calls.clear();
    const POINT from = onScreen(4, 100);
    const POINT to{from.x + 30, from.y - 40};
    ASSERT_TRUE(dui::x11input::moveTo(from.x, from.y));
    ASSERT_TRUE(dui::x11input::button(1, true));
    ASSERT_TRUE(dui::x11input::moveTo(to.x, to.y));
    ASSERT_TRUE(waitFor([&] {
        return list()->events({UIEVENT_MOUSEMOVE}) == std::vector<rowtest::OwnerCall>{{"DoEvent", UIEVENT_MOUSEMOVE, 3}};
    })) << "no drag started";
    EXPECT_EQ(list()->GetMouseMoveType(), 2);
    // The items with their icons from the shipped icon table (rows 2 and 4 are folders).
    std::vector<Vessa::DragItem> items;
    for (int i : list()->GetSelects())
        items.push_back({Vessa::SkinConfMgr::getInstance()->getSmallIconByExt(i % 2 == 0 && i > 0 ? 0 : 1,
                                                                             files[static_cast<size_t>(i)], 0),
                         files[static_cast<size_t>(i)]});
    dialog = new Vessa::DragDialog;
    RECT w{};
    GetWindowRect(frame->GetHWND(), &w);
    const POINT at{to.x - w.left + 12, to.y - w.top + 12};
    dialog->show(frame->GetHWND(), at, items);
    dialog->setDragItems(items);
    dialog->setDragText(Vessa::processLanguage().getCommonText(L"comment_moveto") + (chinese() ? L"归档" : L"Archive"));
    dialog->setTransparency(50);
    ASSERT_TRUE(viewable(dialog->manager()));
    // The first move gives the window its full size; wait for the paint at that size.
    const int presents = dialog->manager().GetSurface()->presentCount();
    dialog->moveTo(at);
    ASSERT_TRUE(waitFor([&] { return dialog->manager().GetSurface()->presentCount() > presents; }));
    EXPECT_EQ(dialog->manager().GetTransparent(), 205);
    frame->manager().Invalidate();
    pump();
    // The list's window on the screen, with the drag window over it.
    dui::Picture screen;
    ASSERT_TRUE(frame->manager().GetSurface()->grabScreen(&screen));
    const std::string path = artefact("list_rows");
    EXPECT_TRUE(dui::writePngFile(screen, path)) << path;

    // On the screen: a selected row's colour, the unselected rows' alternating colours (row 3
    // under the pointer is hot), and the drag window's white over the list.
    auto screenAt = [&](int i, int x, int dy = 3) {
        const RECT r = row(i)->GetPos();
        return screen.at(x, r.top + dy) & 0xFFFFFFu;
    };
    EXPECT_EQ(screenAt(2, row(2)->GetPos().right - 4), 0xCCE4F7u);
    EXPECT_EQ(screenAt(1, row(1)->GetPos().right - 4), 0xF5F7FAu);
    EXPECT_EQ(screenAt(0, row(0)->GetPos().right - 4), 0xFFFFFFu);
    EXPECT_EQ(screenAt(3, row(3)->GetPos().right - 4), 0xE5F1FBu);
    RECT d{};
    GetWindowRect(dialog->windowHandle(), &d);
    EXPECT_EQ(d.bottom - d.top, 62 + 28);
    ASSERT_LT(d.right, w.right) << "the drag window lies inside the list's window";
    const uint32_t under = screen.at(d.right - w.left - 6, d.top - w.top + 40) & 0xFFFFFFu;
    EXPECT_GE(under & 0xFF, 0xE0u) << "the drag window's white, a little see-through";

    ASSERT_TRUE(dui::x11input::button(1, false));
    ASSERT_TRUE(waitFor([&] { return list()->GetMouseMoveType() == 0; })) << "the release ends the drag";
    dialog->Close();
    pump();
}

INSTANTIATE_TEST_SUITE_P(Languages, ListRowX11Test, ::testing::Values(x11test::kChinese, x11test::kEnglish),
                         x11test::languageName);

}  // namespace
