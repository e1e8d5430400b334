// The create dialog on a real X server (Xvfb) in both languages, opened by an XTest click on the
// page's create button in the real main window: the switch and OK clicked through XTest, the new
// team space made on the server and selected on the page. Screenshots go to ZIVRA_TEST_ARTEFACTS
// as teamspace_<language>_<create|created>.png.
#include <gtest/gtest.h>

#include "zivra/pages/teamspaces/tests/TeamSpacePageFixture.h"
#include "zivra/testkit/X11WindowTest.h"

namespace {

class TeamspaceDialogsX11Test : public zivratest::X11WindowTest<teamspacetest::TeamSpacePage> {
protected:
    bool startsInSetUp() const override { return false; }
};

TEST_P(TeamspaceDialogsX11Test, TheCreateDialogAnswersRealInput) {
    // A seed of its own, where alice has one team space: the new one is among the tiles shown.
    ASSERT_TRUE(cloud().reset(R"({"users":[
        {"id":1001,"loginName":"alice","password":"alice-pass","name":"Alice"},
        {"id":1002,"loginName":"bob","password":"bob-pass","name":"Bob"}],
        "teamspaces":[{"id":5001,"name":"Team One","owner":"alice","members":[]}]})"));
    startMainWindow();
    openPage();
    DuiLib::CPaintManagerUI* manager = &mainManager();
    ASSERT_TRUE(viewable(manager));
    ASSERT_TRUE(waitFor([&] { return spaceElement(teamspacetest::kTeamOne) != nullptr; }));
    const std::wstring name = isChinese() ? L"季度计划" : L"Quarter plans";
    bool shown = false;
    onModal(L"TeamspaceCreateFrame", [&](DuiLib::CWindowWnd& window) {
        // Whatever fails below, the dialog does not outlive its script: a real modal loop would
        // wait for it for ever.
        struct Closer {
            DuiLib::CWindowWnd& window;
            ~Closer() {
                if (IsWindow(window.GetHWND())) window.Close(0);
            }
        } closer{window};
        DuiLib::CPaintManagerUI* own = managerOf(L"teamspace_edit_name");
        ASSERT_TRUE(viewable(own));
        shown = true;
        // The words are put into the edits: keys sent through XTest do not reach a native edit
        // under Xvfb.
        ctl(L"teamspace_edit_name")->SetText(name.c_str());
        ctl(L"teamspace_edit_desc")
            ->SetText(isChinese() ? L"每季度的计划与预算" : L"Plans and budgets, by quarter");
        auto* notice = static_cast<DuiLib::CCheckBoxUI*>(ctl(L"teamspace_chk_notice"));
        xclick(L"teamspace_chk_notice");
        ASSERT_TRUE(waitFor([&] { return notice->IsSelected(); }));
        screenshot("teamspace", own, "create");
        xclick(L"btn_ok");
        ASSERT_TRUE(
            waitFor([&] { return !IsWindow(window.GetHWND()) || !IsWindowVisible(window.GetHWND()); }));
    });
    xclick(L"teamSpace_create");
    ASSERT_TRUE(waitFor([&] { return shown && !requests("PUT", "/attributes").empty(); }, 60000));
    ASSERT_TRUE(waitForReceived(225, 1));
    const int64_t id = std::stoll(zplat::wideToUtf8(received(225).back().s1));
    const bool selected = waitFor([&] {
        const std::vector<int> rows = spaceTiles()->GetSelects();
        return rows.size() == 1u && spaceTiles()->GetItemAt(rows[0]) == spaceElement(id);
    });
    EXPECT_TRUE(selected) << "id " << id << " tile " << (spaceElement(id) != nullptr) << " selects "
                          << spaceTiles()->GetSelects().size() << " entry " << current().id << " notified "
                          << received(225).size();
    EXPECT_EQ(msgText(L"msg_operation_succeeded"), stripText());
    screenshot("teamspace", manager, "created");
}

// The details and delete dialogs of the owner's team space, opened by XTest clicks on the page's
// buttons and closed by a click on their Cancel: teamspace_<language>_<details|delete>.png.
TEST_P(TeamspaceDialogsX11Test, TheDetailsAndDeleteDialogsOpenAndCloseByRealClicks) {
    ASSERT_TRUE(cloud().reset(R"({"users":[
        {"id":1001,"loginName":"alice","password":"alice-pass","name":"Alice"},
        {"id":1002,"loginName":"bob","password":"bob-pass","name":"Bob"}],
        "teamspaces":[{"id":5001,"name":"Team One","owner":"alice","members":[{"loginName":"bob",
        "teamRole":"member","role":"viewer"}]}]})"));
    startMainWindow();
    openPage();
    DuiLib::CPaintManagerUI* manager = &mainManager();
    ASSERT_TRUE(viewable(manager));
    ASSERT_TRUE(waitFor([&] { return spaceElement(teamspacetest::kTeamOne) != nullptr; }));
    spaceTiles()->SelectItem(spaceTiles()->GetItemIndex(spaceElement(teamspacetest::kTeamOne)), false, true);
    ASSERT_TRUE(waitFor([&] { return shown(L"teamSpace_detail") && shown(L"teamSpace_delete"); }));
    struct Case {
        const wchar_t* button;
        const wchar_t* windowClass;
        const wchar_t* inside;  // a control of the dialog
        const char* shot;
    } cases[] = {
        {L"teamSpace_detail", L"TeamspaceDetailFrame", L"teamspace_lb_curnumbers", "details"},
        {L"teamSpace_delete", L"TeamspaceDeleteFrame", L"teamspace_delete_edit_yes", "delete"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shot);
        bool closed = false;
        onModal(c.windowClass, [&](DuiLib::CWindowWnd& window) {
            struct Closer {
                DuiLib::CWindowWnd& window;
                ~Closer() {
                    if (IsWindow(window.GetHWND())) window.Close(0);
                }
            } closer{window};
            DuiLib::CPaintManagerUI* own = managerOf(c.inside);
            ASSERT_TRUE(viewable(own));
            screenshot("teamspace", own, c.shot);
            xclick(L"btn_cancel");
            closed =
                waitFor([&] { return !IsWindow(window.GetHWND()) || !IsWindowVisible(window.GetHWND()); });
        });
        xclick(c.button);
        ASSERT_TRUE(waitFor([&] { return closed; }, 60000));
    }
    EXPECT_TRUE(requests("PUT", "/ufm/api/v2/teamspaces/5001").empty());
    EXPECT_TRUE(requests("DELETE", "/ufm/api/v2/teamspaces/5001").empty());
}

INSTANTIATE_TEST_SUITE_P(Languages, TeamspaceDialogsX11Test,
                         ::testing::Values(zivratest::kChinese, zivratest::kEnglish),
                         zivratest::languageName);

}  // namespace
