// The left navigation and the message centre on a real X server (Xvfb) in both languages with
// real glyphs: pages chosen by XTest clicks on the navigation, the message centre opened from the
// top bar with planted messages, and a row's more menu. Screenshots go to ZIVRA_TEST_ARTEFACTS
// (else the working folder) as pages_<language>_<teamspaces|messages|more_menu|myfiles>.png.
#include <gtest/gtest.h>

#include <list>

#include "zivra/shell/LeftRegionMgr.h"
#include "zivra/shell/tests/MsgFrameFixture.h"
#include "zivra/testkit/X11WindowTest.h"

namespace {

class PagesX11Test : public zivratest::X11WindowTest<shelltest::MsgFrameFixture> {
protected:
    void SetUp() override {
        X11WindowTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        // The fixture's window was made before the X11 backend: a new one on the X server.
        host->page = nullptr;
        delete page;
        host.reset();
        host = std::make_unique<shelltest::PageHost>(L"mainFrame.xml");
        ASSERT_TRUE(host->open());
        page = Vessa::MsgFrame::getInstance(userContext(), &host->manager());
        navigation = Vessa::LeftRegionMgr::getInstance(userContext(), &host->manager());
        host->page = page;
        host->navigation = navigation;
    }
    void TearDown() override {
        if (host) host->navigation = nullptr;
        delete navigation;
        X11WindowTest::TearDown();
    }
    int shownTab() { return static_cast<DuiLib::CTabLayoutUI*>(host->find(L"tb_listView"))->GetCurSel(); }

    Vessa::LeftRegionMgr* navigation = nullptr;
};

TEST_P(PagesX11Test, NavigationAndTheMessageCentreAnswerRealClicks) {
    std::list<MsgNode> messages{
        shelltest::message(1, MSG_TYPE_SHARE), shelltest::message(2, MSG_TYPE_TEAMSPACE_ADD_MEMBER),
        shelltest::message(3, MSG_TYPE_GROUP_ADD_MEMBER), shelltest::message(4, MSG_TYPE_SYSTEM),
        shelltest::message(5, MSG_TYPE_TEAMSPACE_UPLOAD, MSG_STATUS_UNREAD)};
    messages.back().params.teamSpaceName = "{c #FF0000}{a x}";
    plantCached(messages);
    navigation->selectPage(0);
    DuiLib::CPaintManagerUI* manager = &host->manager();
    ASSERT_TRUE(viewable(manager));

    xclick(L"leftRegion_teamSpace");
    ASSERT_TRUE(waitFor([&] { return shownTab() == 4; }));
    EXPECT_EQ(4, navigation->getCurrentPage());
    screenshot("pages", manager, "teamspaces");

    xclick(L"btn_msg");
    ASSERT_TRUE(waitFor([&] { return rows() == 5; }));
    EXPECT_TRUE(host->find(L"msgFrame")->IsVisible());
    // The count's word: "Messages" for the English interface (2057), else the Chinese one.
    EXPECT_EQ(std::wstring(L"{c #000000}{f 12}5{/f}{/c} {c #666666}{f 10}") +
                  (isChinese() ? L"\u6d88\u606f" : L"Messages") + L"{/f}{/c}",
              totalText());
    screenshot("pages", manager, "messages");

    bool menuShown = false;
    menu().inspect([&](DuiLib::CMenuWnd& shown) {
        menuShown = true;
        ASSERT_TRUE(viewable(&shown.Manager()));
        screenshot("pages", &shown.Manager(), "more_menu");
    });
    xclick(L"msgFrame_more");  // the newest row: the team-space upload
    ASSERT_TRUE(waitFor([&] { return menuShown; }));

    xclick(L"leftRegion_myFile");
    ASSERT_TRUE(waitFor([&] { return shownTab() == 0 && !host->find(L"msgFrame")->IsVisible(); }));
    screenshot("pages", manager, "myfiles");
}

INSTANTIATE_TEST_SUITE_P(Languages, PagesX11Test, ::testing::Values(zivratest::kChinese, zivratest::kEnglish),
                         zivratest::languageName);

}  // namespace
