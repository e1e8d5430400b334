// The small popups and custom controls through the UI fixture: the rubber-band window and what a
// list does with it, the combo that ignores the wheel, the round progress picture (clicks by
// status, its turning on the platform clock, its pixels, its tooltip and cursor), and the button
// that sizes itself and its linked control.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dui/tests/DrawingSupport.h"
#include "platform/dui/tests/PageTest.h"
#include "platform/messages/Cursor.h"
#include "zivra/ui_kit/CCustomComboUI.h"
#include "zivra/ui_kit/CRoundGifUI.h"
#include "zivra/ui_kit/CScaleButtonUI.h"
#include "zivra/ui_kit/LanguageHelper.h"
#include "zivra/ui_kit/RegistryAccess.h"
#include "zivra/ui_kit/SelectDialog.h"
#include "zivra/ui_kit/tests/support/ProgramSkins.h"

namespace {

using namespace DuiLib;
using duitest::PageTest;
using duitest::TestFrame;
using Vessa::CCustomComboUI;
using Vessa::CRoundGifUI;
using Vessa::SelectDialog;

const char* kRoundImages[] = {"ic_backup_circle_gray.png",           "ic_backup_circle_gradient.png",
                              "ic_backup_circle_refresh.png",        "ic_backup_circle_refresh__gray.png",
                              "ic_backup_circle_state_play.png",     "ic_backup_circle_state_pause.png",
                              "ic_backup_circle_state_finish.png",   "ic_backup_circle_state_finish_erro.png",
                              "ic_backup_circle_state_play_gray.png"};

class CustomControlsTest : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        for (const char* image : kRoundImages)
            writeFile(std::string("skin/Image/") + image,
                      uikittest::programSkin(std::string("Image/") + image));
        for (const std::string language : {"ch", "en"})
            writeFile("skin/" + language + "/SelectDialog.xml",
                      uikittest::programSkin(language + "/SelectDialog.xml"));
        // The controls read their images from the language's skin folder, as the program sets it.
        CPaintManagerUI::SetResourcePath((installFolder() + L"skin\\ch\\").c_str());
    }
    void open(const std::wstring& body) {
        ASSERT_NO_FATAL_FAILURE(
            openPage(L"<Window size=\"400,300\"><Font id=\"12\" name=\"fixed\" size=\"12\" default=\"true\"/>"
                     L"<VerticalLayout bkcolor=\"#FFFFFFFF\">" +
                         body + L"</VerticalLayout></Window>",
                     L"controls", [](TestFrame& f) {
                         f.createControl = [](LPCTSTR cls) -> CControlUI* {
                             const std::wstring c = cls;
                             if (c == L"RoundGif") return new CRoundGifUI;
                             if (c == L"CustomCombo") return new CCustomComboUI;
                             if (c == L"ScaleButton") return new CScaleButtonUI;
                             return nullptr;
                         };
                     }));
    }
    CRoundGifUI* gif() { return static_cast<CRoundGifUI*>(ctl(L"gif")); }
    // A pixel of the window, relative to the picture's top-left corner.
    uint32_t at(int x, int y) {
        const RECT r = gif()->GetPos();
        return pixel(r.left + x, r.top + y) & 0xFFFFFFu;
    }
    static bool bluish(uint32_t rgb) { return (rgb & 0xFF) > 0xC0 && ((rgb >> 16) & 0xFF) < 0x70; }
    static bool greyRing(uint32_t rgb) { return rgb == 0xE3E6EBu; }
};

// ---- the rubber band ----

class CountedSelectDialog : public SelectDialog {
public:
    explicit CountedSelectDialog(bool* deleted) : deleted_(deleted) {}
    ~CountedSelectDialog() override { *deleted_ = true; }
    LRESULT message(UINT m, WPARAM w, LPARAM l) { return HandleMessage(m, w, l); }

private:
    bool* deleted_;
};

TEST_F(CustomControlsTest, TheRubberBandWindowAndItsList) {
    ASSERT_EQ(Vessa::writeRegistryValue(Vessa::kSettingKey, L"AppPath", installFolder()), 0);
    open(
        L"<List name=\"files\" encloseselect=\"true\"><ListLabelElement text=\"a\" height=\"20\"/>"
        L"<ListLabelElement text=\"b\" height=\"20\"/></List>");
    MoveWindow(frame->GetHWND(), 200, 100, 400, 300, TRUE);
    bool deleted = false;
    auto* band = new CountedSelectDialog(&deleted);
    band->popup(frame->GetHWND(), 30, 40);
    const HWND own = band->getOwnWindow();
    ASSERT_TRUE(IsWindow(own));
    EXPECT_EQ(band->getParentWindow(), frame->GetHWND());
    wchar_t cls[64] = {};
    GetClassNameW(own, cls, 64);
    EXPECT_EQ(std::wstring(cls), L"SelectDialog");
    const DWORD style = static_cast<DWORD>(GetWindowLongW(own, GWL_STYLE));
    EXPECT_EQ(style & WS_CAPTION, 0u) << "no caption";
    EXPECT_EQ(style & (WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_POPUP),
              WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_POPUP);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(own, GWL_EXSTYLE)) & WS_EX_TOOLWINDOW, WS_EX_TOOLWINDOW);
    RECT r{};
    GetWindowRect(own, &r);
    EXPECT_EQ(r.left, 230) << "the parent's client point on the screen";
    EXPECT_EQ(r.top, 140);
    EXPECT_EQ(r.right - r.left, 300);
    EXPECT_EQ(r.bottom - r.top, 400);
    EXPECT_TRUE(band->getPaintManager().IsShowShadow());
    EXPECT_NE(band->getPaintManager().FindControl(L"select_band"), nullptr) << "its skin";
    // Its skin comes from the language's folder without moving the resource path of the others.
    const std::wstring skins = installFolder() + Vessa::processLanguage().getSkinFolder();
    EXPECT_EQ(band->getPaintManager().GetSkinFilePath(L"SelectDialog.xml").str(), skins + L"SelectDialog.xml");
    EXPECT_EQ(CPaintManagerUI::GetResourcePath().str(), installFolder() + L"skin\\ch\\");
    // It never takes the focus or a frame.
    EXPECT_EQ(band->message(WM_NCHITTEST, 0, 0), HTCLIENT);
    EXPECT_EQ(band->message(WM_NCACTIVATE, TRUE, 0), FALSE);
    EXPECT_EQ(band->message(WM_NCACTIVATE, FALSE, 0), TRUE);
    EXPECT_EQ(band->message(WM_KILLFOCUS, 0, 0), 0);
    EXPECT_EQ(band->message(675, 0, 0), 0);

    // The page hides it and hands it to a list, which shows it over a drag.
    ShowWindow(own, SW_HIDE);
    auto* list = static_cast<CListUI*>(ctl(L"files")->GetInterface(L"List"));
    list->SetSelectWnd(band, own, &band->getPaintManager());
    list->ShowSelectWnd(true, 10, 10, 60, 30);
    EXPECT_TRUE(IsWindowVisible(own));
    GetWindowRect(own, &r);
    EXPECT_EQ(r.left, 210);
    EXPECT_EQ(r.top, 110);
    EXPECT_EQ(r.right - r.left, 50);
    EXPECT_EQ(r.bottom - r.top, 20);
    list->ShowSelectWnd(false);
    EXPECT_FALSE(IsWindowVisible(own));

    DestroyWindow(own);
    pump();
    EXPECT_TRUE(deleted) << "its final message deletes it";
}

// ---- the combo ----

TEST_F(CustomControlsTest, TheCustomComboIgnoresTheWheel) {
    struct Case {
        const wchar_t* element;
        int afterWheel;
    } cases[] = {{L"Combo", 1}, {L"CustomCombo", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(zplat::wideToUtf8(c.element));
        open(std::wstring(L"<") + c.element +
             L" name=\"combo\" height=\"24\"><ListLabelElement text=\"daily\"/><ListLabelElement "
             L"text=\"weekly\"/>"
             L"<ListLabelElement text=\"monthly\"/></" +
             c.element + L"><Control/>");
        auto* combo = static_cast<CComboUI*>(ctl(L"combo")->GetInterface(L"Combo"));
        ASSERT_NE(combo, nullptr);
        combo->SelectItem(0);
        ASSERT_TRUE(wheel(L"combo", true));
        EXPECT_EQ(combo->GetCurSel(), c.afterWheel);
        // Also as the list owner of its elements.
        combo->SelectItem(0);
        TEventUI scroll{};
        scroll.Type = UIEVENT_SCROLLWHEEL;
        scroll.wParam = 1;
        static_cast<IListOwnerUI*>(combo)->DoEvent(scroll);
        EXPECT_EQ(combo->GetCurSel(), c.afterWheel);
        // Every other event still works: a press opens the drop list.
        ASSERT_TRUE(click(L"combo"));
        EXPECT_TRUE(combo->IsDropDownShown());
        combo->CloseDropDown();
        closePage();
    }
}

// ---- the round progress picture ----

TEST_F(CustomControlsTest, RoundPictureClicksByStatus) {
    struct Case {
        int status;
        int after;
        bool turning;
    } cases[] = {{0, 0, false}, {1, 2, true}, {2, 1, false}, {3, 3, false}, {4, 4, false}, {5, 5, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        open(L"<RoundGif name=\"gif\" width=\"160\" height=\"160\" tooltip=\"Pause the backup\"/><Control/>");
        gif()->setStatus(c.status);
        pump();
        const RECT round = gif()->getRoundRect();
        EXPECT_EQ(round.right - round.left, 64) << "the round image was drawn";
        clearNotifications();
        ASSERT_TRUE(click(L"gif"));
        EXPECT_EQ(notificationsOf(L"gif"), std::vector<std::wstring>{L"click"});
        EXPECT_EQ(gif()->getStatus(), c.after);
        const int rotation = gif()->getRotation();
        advance(100);
        EXPECT_EQ(gif()->getRotation() != rotation, c.turning);
        // A press beside the round image is no click at all.
        clearNotifications();
        const int status = gif()->getStatus();
        ASSERT_TRUE(clickAt(&frame->manager(), POINT{gif()->GetPos().left + 5, gif()->GetPos().top + 5}));
        EXPECT_TRUE(notificationsOf(L"gif").empty());
        EXPECT_EQ(gif()->getStatus(), status);
        closePage();
    }
}

TEST_F(CustomControlsTest, RoundPictureTurnsOnTheClock) {
    // Exact ticks: the clock moves only when the test moves it (running, a busy machine lets a
    // tick more pass between two steps).
    holdClock();
    open(L"<RoundGif name=\"gif\" width=\"160\" height=\"160\"/><Control/>");
    gif()->setStatus(2);
    pump();
    const int start = gif()->getRotation();
    for (int i = 1; i <= 10; ++i) {
        advance(100);
        EXPECT_EQ(gif()->getRotation(), (start + 5 * i) % 360) << i;
    }
    // Round the full turn back to 0.
    for (int i = 0; i < 80; ++i) advance(100);
    EXPECT_EQ(gif()->getRotation(), (start + 5 * 90) % 360);
    gif()->setStatus(3);
    pump();
    const int stopped = gif()->getRotation();
    advance(500);
    EXPECT_EQ(gif()->getRotation(), stopped) << "no turning once finished";
}

TEST_F(CustomControlsTest, RoundPicturePixels) {
    open(L"<RoundGif name=\"gif\" width=\"160\" height=\"160\"/><Control/>");
    // 160 px: the 120-px circles sit at 20, their centre at 80; the ring runs from 50 to 58 px.
    auto onRing = [&](double degreesFromTop) {
        const double a = degreesFromTop * M_PI / 180.0;
        return at(static_cast<int>(std::lround(80 + 54 * std::sin(a))),
                  static_cast<int>(std::lround(80 - 54 * std::cos(a))));
    };
    gif()->setAngle(90);
    gif()->setStatus(1);
    pump();
    EXPECT_EQ(at(2, 2), 0xF2F2F2u) << "the backdrop";
    EXPECT_TRUE(bluish(onRing(45))) << duitest::hex(onRing(45)) << ": inside the sector";
    EXPECT_TRUE(greyRing(onRing(135))) << duitest::hex(onRing(135)) << ": past the sector";
    EXPECT_TRUE(greyRing(onRing(315))) << duitest::hex(onRing(315));
    EXPECT_EQ(at(80, 80), 0xFFFFFFu) << "the play icon over the round button";
    EXPECT_TRUE(bluish(at(80, 64))) << duitest::hex(at(80, 64)) << ": the round button";
    const uint32_t notchUpright = at(80, 57);
    EXPECT_GT((notchUpright >> 16) & 0xFF, 0xD0u)
        << duitest::hex(notchUpright) << ": the light notch at the top";
    if (const char* dump = std::getenv("ROUND_PICTURE_DUMP")) dui::writePngFile(snapshot(), dump);

    gif()->setAngle(270);
    pump();
    EXPECT_TRUE(bluish(onRing(225))) << duitest::hex(onRing(225));
    gif()->setAngle(-30);
    EXPECT_EQ(gif()->getAngle(), 270) << "negative angles are ignored";

    // Running: the pause icon leaves the middle blue, and the notch turns with the button.
    gif()->setStatus(2);
    for (int i = 0; i < 17; ++i) advance(100);
    const int rotation = gif()->getRotation();
    EXPECT_EQ(rotation % 5, 0);
    EXPECT_TRUE(bluish(at(80, 80))) << duitest::hex(at(80, 80)) << ": between the pause bars";
    const double a = rotation * M_PI / 180.0;
    const uint32_t notchTurned = at(static_cast<int>(std::lround(80 + 23 * std::sin(a))),
                                    static_cast<int>(std::lround(80 - 23 * std::cos(a))));
    EXPECT_EQ(notchTurned & 0xF0F0F0u, notchUpright & 0xF0F0F0u) << duitest::hex(notchTurned);
    if (rotation >= 30 && rotation <= 330) {
        EXPECT_TRUE(bluish(at(80, 57))) << "the notch left the top";
    }

    // Disabled: the sector is empty whatever the angle, the round button grey.
    gif()->setStatus(5);
    pump();
    EXPECT_EQ(gif()->getAngle(), 0);
    EXPECT_TRUE(greyRing(onRing(45))) << duitest::hex(onRing(45));
    EXPECT_FALSE(bluish(at(80, 64))) << duitest::hex(at(80, 64));
}

TEST_F(CustomControlsTest, RoundPictureImagesFromTheSkinAndMissingOnes) {
    // Images named in the skin (here the grey circle as the sector too), and a change repaints.
    open(
        L"<RoundGif name=\"gif\" width=\"160\" height=\"160\" "
        L"foreimage=\"..\\image\\ic_backup_circle_gray.png\"/>"
        L"<Control/>");
    gif()->setAngle(360);
    pump();
    EXPECT_TRUE(greyRing(at(134, 80))) << duitest::hex(at(134, 80));
    gif()->SetAttribute(L"foreimage", L"..\\image\\ic_backup_circle_gradient.png");
    pump();
    EXPECT_TRUE(bluish(at(134, 80))) << duitest::hex(at(134, 80));
    closePage();
    // Without its background nothing is drawn at all.
    open(L"<RoundGif name=\"gif\" width=\"160\" height=\"160\" bkimage=\"..\\image\\none.png\"/><Control/>");
    pump();
    EXPECT_EQ(at(2, 2), 0xFFFFFFu) << "the page shows through";
    EXPECT_EQ(gif()->getRoundRect().right, 0);
    closePage();
    // Without the round image, the rest still shows and nothing can be clicked.
    open(
        L"<RoundGif name=\"gif\" width=\"160\" height=\"160\" "
        L"roundimage=\"..\\image\\none.png\"/><Control/>");
    pump();
    EXPECT_EQ(at(2, 2), 0xF2F2F2u);
    clearNotifications();
    ASSERT_TRUE(click(L"gif"));
    EXPECT_TRUE(notificationsOf(L"gif").empty());
}

TEST_F(CustomControlsTest, RoundPictureTooltipAndCursorFollowTheButton) {
    open(L"<RoundGif name=\"gif\" width=\"160\" height=\"160\" tooltip=\"Start the backup\"/><Control/>");
    pump();
    const RECT pos = gif()->GetPos();
    auto move = [&](int x, int y) {
        PostMessageW(frame->GetHWND(), WM_MOUSEMOVE, 0, MAKELPARAM(pos.left + x, pos.top + y));
        pump();
    };
    move(80, 80);
    EXPECT_EQ(gif()->GetToolTip().str(), L"Start the backup");
    EXPECT_EQ(zplat::cursorId(GetCursor()), 32649u) << "the hand";
    move(10, 10);
    EXPECT_TRUE(gif()->GetToolTip().IsEmpty());
    EXPECT_EQ(zplat::cursorId(GetCursor()), 32512u) << "the arrow";
    move(82, 80);
    EXPECT_EQ(gif()->GetToolTip().str(), L"Start the backup") << "the saved tooltip comes back";
    // A tooltip the page sets later replaces the saved one.
    gif()->SetToolTip(L"Pause the backup");
    move(81, 81);
    move(5, 5);
    move(80, 80);
    EXPECT_EQ(gif()->GetToolTip().str(), L"Pause the backup");
}

// ---- the scale button ----

TEST_F(CustomControlsTest, ScaleButtonSizesItselfAndItsLinkedControl) {
    struct Case {
        const char* what;
        std::wstring attributes;
        std::wstring text;
        SIZE size;
        int linkedMax;    // -1: not changed
        int linkedFixed;  // -1: not changed
    } cases[] = {
        // "Backup" in font 12: 7 + 5 x 6 px; a line is 16 px high.
        {"addwidth 0", L"", L"Backup", {37, 16}, 53, -1},
        {"a long text caps the linked control at 88", L"", L"Backup every day", {97, 16}, 88, -1},
        {"text padding", L"textpadding=\"4,2,6,3\"", L"Backup", {47, 21}, 63, -1},
        {"a fixed height", L"height=\"30\"", L"Backup", {37, 30}, 53, -1},
        {"addwidth", L"addwidth=\"10\"", L"Backup", {37, 16}, -1, 47},
        {"addwidth past the maximum width", L"addwidth=\"10\" maxwidth=\"40\"", L"Backup", {37, 16}, -1, 50},
        {"html text is measured without its markup", L"showhtml=\"true\"", L"{b}Bo{/b}ld", {25, 16}, 41, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open(L"<HorizontalLayout height=\"40\"><ScaleButton name=\"sb\" " + c.attributes + L" text=\"" +
             c.text + L"\"/><Control name=\"linked\" width=\"5\"/></HorizontalLayout><Control/>");
        auto* button = static_cast<CScaleButtonUI*>(ctl(L"sb")->GetInterface(L"ScaleButtonUI"));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(std::wstring(button->GetClass()), L"ScaleButtonUI");
        CControlUI* linked = ctl(L"linked");
        const SIZE alone = button->EstimateSize(SIZE{200, 40});
        EXPECT_EQ(alone.cx, c.size.cx);
        EXPECT_EQ(alone.cy, c.size.cy);
        EXPECT_EQ(linked->GetMaxWidth(), 9999) << "no linked control yet";
        button->setLinkedControl(linked);
        const SIZE size = button->EstimateSize(SIZE{200, 40});
        EXPECT_EQ(size.cx, c.size.cx);
        EXPECT_EQ(linked->GetMaxWidth(), c.linkedMax < 0 ? 9999 : c.linkedMax);
        EXPECT_EQ(linked->GetFixedWidth(), c.linkedFixed < 0 ? 5 : c.linkedFixed);
        // In a layout the button takes the width it asked for.
        button->NeedParentUpdate();
        pump();
        EXPECT_EQ(button->GetWidth(), c.size.cx);
        closePage();
    }
}

}  // namespace
