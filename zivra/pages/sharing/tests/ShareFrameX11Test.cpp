// The share dialog on a real X server in both languages, driven only by XTest: a department of the
// organisation tree opened by its open box, a person ticked, the invitation sent, a search typed.
// Screenshots of the opened tree with the ticked person, of the member list and of the search
// results are test artefacts (share_frame_<language>_<tree|members|search>.png).
#include <gtest/gtest.h>

#include "platform/dui/X11Input.h"
#include "zivra/pages/sharing/tests/ShareFrameTestSupport.h"
#include "zivra/testkit/X11WindowTest.h"

namespace {

using DuiLib::CControlUI;
using sharetest::Person;

class ShareFrameX11Test : public zivratest::X11WindowTest<sharetest::ShareFrameTest> {
protected:
    // A click through XTest at the middle of a control inside a node or row.
    ::testing::AssertionResult xclickIn(CControlUI* owner, const wchar_t* name) {
        CControlUI* target = inRow(owner, name);
        if (target == nullptr) return ::testing::AssertionFailure() << "no such control";
        const RECT pos = target->GetPos();
        POINT p{(pos.left + pos.right) / 2, (pos.top + pos.bottom) / 2};
        ClientToScreen(target->GetManager()->GetPaintWindow(), &p);
        if (!dui::x11input::click(p.x, p.y))
            return ::testing::AssertionFailure() << "XTest refused the click";
        return ::testing::AssertionSuccess();
    }
};

TEST_P(ShareFrameX11Test, ADepartmentOpenedAndAPersonTickedAndInvitedByTheMouse) {
    const bool chinese = isChinese();
    const std::string sales = chinese ? "销售部" : "Sales";
    const std::string person = chinese ? "王小明" : "Mary North";
    plant({{1, sales, 0}, {2, chinese ? "客服部" : "Support", 0}},
          {{50001, person, 1, "13900000001", "", ""}, {50002, chinese ? "李华" : "Li Hua", 1, "", "", ""}});
    Vessa::UIFileNode n = node(chinese ? "项目计划" : "Project plan");
    runDialog(n, [&](Vessa::ShareFrameV3& dialog) {
        DuiLib::CPaintManagerUI* m = managerOf(L"shareFrame_localTreeView");
        ASSERT_TRUE(viewable(m)) << "the dialog never came onto the screen";
        EXPECT_TRUE(zivratest::whollyOnScreen(dialog.GetHWND()));
        ASSERT_NE(treeNode(sales), nullptr);
        ASSERT_TRUE(xclickIn(treeNode(sales), L"Member_treeItem_expand"));
        ASSERT_TRUE(waitTyping([&] { return treeNode(person) != nullptr; })) << "the open box opened nothing";
        pump();
        ASSERT_TRUE(xclickIn(treeNode(person), L"Member_treeItem_check"));
        ASSERT_TRUE(waitTyping([&] { return dialog.invited() == std::vector<int64_t>{50001}; }))
            << "the tick selected nobody";
        EXPECT_EQ(std::wstring(ctl(L"shareFrame_counts")->GetText().GetData()), L"1");
        screenshot("share_frame", m, "tree");
        busyWindows(1);
        xclick(L"shareFrame_invite");
        ASSERT_TRUE(waitTyping([&] { return memberList()->GetCount() == 1; }))
            << "the invitation added nobody";
        screenshot("share_frame", m, "members");
        // The search, typed through the keyboard (the people's login names begin with "person"):
        // the results float under the search area.
        xclick(L"shareFrame_searchtxt");
        for (char c : std::string("person")) {
            ASSERT_TRUE(dui::x11input::key(static_cast<unsigned long>(c), true));
            ASSERT_TRUE(dui::x11input::key(static_cast<unsigned long>(c), false));
        }
        ASSERT_TRUE(waitTyping([&] { return ctl(L"shareFrame_clearbtn")->IsVisible(); }))
            << "typing reached nothing";
        xclick(L"shareFrame_fileSearchbtn");
        ASSERT_TRUE(waitTyping([&] { return resultList()->IsVisible() && resultList()->GetCount() == 2; }));
        screenshot("share_frame", m, "search");
    });
    EXPECT_EQ(members(n).at("user:50001"), "previewer");
    EXPECT_TRUE(unscriptedModals().empty());
}

INSTANTIATE_TEST_SUITE_P(Languages, ShareFrameX11Test,
                         ::testing::Values(zivratest::kChinese, zivratest::kEnglish),
                         zivratest::languageName);

}  // namespace
