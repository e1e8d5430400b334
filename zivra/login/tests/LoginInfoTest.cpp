/*
 * Checks where the popup about the previous access is placed, what it shows and when it goes. The
 * placement test passes described desktops to loginInfoPlace and needs no window; the
 * parameterised tests run on the signed-in fixture in Chinese and English, open the popup and read
 * its controls. The described desktop is shared state that has to be reset after use, and
 * advance() moves the clock that closes the popup.
 */
#include <gtest/gtest.h>

#include "platform/dui/Desktop.h"
#include "tools/testkit/session/TestUserInfoMgr.h"
#include "zivra/login/LoginInfo.h"
#include "zivra/testkit/SignedInWindowTest.h"

namespace {

using namespace DuiLib;

dui::DesktopLayout bar(bool present, UINT edge, int thickness, bool autoHide) {
    dui::DesktopLayout d;  // 1920 x 1080
    d.hasTaskBar = present;
    d.taskBarEdge = edge;
    d.taskBarThickness = thickness;
    d.taskBarAutoHide = autoHide;
    return d;
}

TEST(LoginInfoPlaceTest, ThePopupSitsBesideTheTaskBarOrInTheCorner) {
    struct Case {
        const char* name;
        dui::DesktopLayout desktop;
        // The expected top left corner. With the bottom bar, x is 1920 - 400 = 1520 and y is 1080
        // - 200 - 40 = 840; the right bar gives 1920 - 400 - 60 = 1460 and 880. The other rows
        // subtract no bar.
        LONG x, y;
    } cases[] = {
        {"bottom", bar(true, ABE_BOTTOM, 40, false), 1520, 840},
        {"right", bar(true, ABE_RIGHT, 60, false), 1460, 880},
        {"auto-hidden", bar(true, ABE_BOTTOM, 40, true), 1520, 880},
        {"left", bar(true, ABE_LEFT, 50, false), 1520, 880},
        {"top", bar(true, ABE_TOP, 30, false), 1520, 880},
        {"none", bar(false, ABE_BOTTOM, 0, false), 1520, 880},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dui::setDesktop(c.desktop);
        const POINT place = Vessa::loginInfoPlace(SIZE{400, 200});
        EXPECT_EQ(c.x, place.x);
        EXPECT_EQ(c.y, place.y);
    }
    dui::resetDesktop();
}

// The signed-in fixture in both languages.
class LoginInfoWindowTest : public zivratest::SignedInWindowTest, public ::testing::WithParamInterface<int> {
protected:
    int uiLanguage() const override { return GetParam(); }
    void TearDown() override {
        // Reset here because a failed ASSERT leaves the test body early.
        dui::resetDesktop();
        SignedInWindowTest::TearDown();
    }
    HWND popup() const { return FindWindowW(L"ZivraLoginInfoFrame", nullptr); }
};

TEST_P(LoginInfoWindowTest, APreviousAccessShowsItsTimeAddressAndClientBesideTheTaskBar) {
    // The fixture's sign-in was the first; this one has a previous access, from a computer.
    ASSERT_EQ(0, sessiontest::testAccountOf(userContext())->signIn("alice", "alice-pass"));
    dui::setDesktop(bar(true, ABE_BOTTOM, 40, false));
    holdClock();
    Vessa::LoginInfoImpl popupObject(userContext());
    popupObject.show();
    ASSERT_NE(nullptr, popup());
    EXPECT_TRUE(IsWindowVisible(popup()));
    RECT r{};
    GetWindowRect(popup(), &r);
    EXPECT_EQ(1520, r.left);
    EXPECT_EQ(840, r.top);
    EXPECT_EQ(400, r.right - r.left);
    EXPECT_EQ(200, r.bottom - r.top);
    EXPECT_EQ(L"PC", std::wstring(ctl(L"LoginInfoFrame_clientTypeInfo")->GetText().GetData()));
    EXPECT_EQ(L"127.0.0.1", std::wstring(ctl(L"LoginInfoFrame_ipInfo")->GetText().GetData()));
    const std::wstring time = ctl(L"LoginInfoFrame_timeInfo")->GetText().GetData();
    ASSERT_EQ(19u, time.size()) << "a whole date and time";
    // The year comes first in Chinese, so the first separator has index 4; in English two digits
    // precede it, index 2.
    EXPECT_EQ(isChinese() ? L'-' : L'/', time[isChinese() ? 4 : 2]);
    advance(4999);
    EXPECT_TRUE(IsWindow(popup()));
    advance(1);
    EXPECT_EQ(nullptr, popup()) << "gone after 5 s";
}

TEST_P(LoginInfoWindowTest, AFirstAccessShowsNothingAndTheHiddenWindowGoesToo) {
    Vessa::LoginInfoImpl popupObject(userContext());
    popupObject.show();
    // The window exists even with nothing to show; it is merely hidden, so the timer still has to
    // destroy it.
    ASSERT_NE(nullptr, popup());
    EXPECT_FALSE(IsWindowVisible(popup()));
    advance(5000);
    EXPECT_EQ(nullptr, popup());
    // The object outlives its window and shows again.
    ASSERT_EQ(0, sessiontest::testAccountOf(userContext())->signIn("alice", "alice-pass"));
    popupObject.show();
    ASSERT_NE(nullptr, popup());
    EXPECT_TRUE(IsWindowVisible(popup()));
    ASSERT_TRUE(click(L"LoginInfoFrame_Close"));
    pump();
    EXPECT_EQ(nullptr, popup());
}

INSTANTIATE_TEST_SUITE_P(Languages, LoginInfoWindowTest,
                         ::testing::Values(zivratest::kChinese, zivratest::kEnglish),
                         zivratest::languageName);

}  // namespace
