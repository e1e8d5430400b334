// A tree of cloud-folder nodes on a real X server, in both languages, clicked by XTest: with Ctrl
// held on the keyboard a click on a single-select node is a plain selection of that node, and the
// thread's key state reports Ctrl released afterwards; on multi-select nodes the same click adds to
// the selection. Screenshots of the tree go to the test artefacts (upload_tree_*.png).
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "zivra/controls/DialogBuilderCallbackImpl.h"
#include "zivra/controls/TreeNodes.h"
#include "zivra/controls/tests/X11TestSupport.h"

namespace {

using namespace DuiLib;
using duitest::TestFrame;

// The fixture turns a control of the tree into a real pointer click and reads the selection back.
// The clicks travel through the X server, so a test has to wait for their effect instead of
// reading it right after the call.
class UploadTreeX11Test : public x11test::ProgramX11Test {
protected:
    // Adds the middle of the control's rectangle to the window's screen origin. A window at 60,60
    // with a first node 320 wide and 28 high gives 60 + 160 = 220 and 60 + 14 = 74. The popup
    // style leaves no frame to account for.
    POINT screenCentre(CControlUI* c) {
        RECT w{};
        GetWindowRect(frame->manager().GetPaintWindow(), &w);
        const RECT r = c->GetPos();
        return POINT{w.left + (r.left + r.right) / 2, w.top + (r.top + r.bottom) / 2};
    }
    // The pointer moves before the button is pressed, and a failed move skips the click, so the
    // caller's ASSERT stops the test there.
    bool xclick(CControlUI* c) {
        const POINT p = screenCentre(c);
        return dui::x11input::moveTo(p.x, p.y) && dui::x11input::click(p.x, p.y);
    }
    CTreeViewUI* tree() { return static_cast<CTreeViewUI*>(frame->find(L"tree")); }
    // Sorted, so that comparisons with {0, 2} do not depend on the order in which the nodes were
    // selected.
    std::vector<int> selected() {
        std::vector<int> s = tree()->GetSelects();
        std::sort(s.begin(), s.end());
        return s;
    }
};

TEST_P(UploadTreeX11Test, CtrlClickOnASingleSelectNodeIsAPlainSelection) {
    const std::vector<std::wstring> englishNames{L"Projects", L"Reports of the year", L"Photos"};
    const std::vector<std::wstring> chineseNames{L"项目", L"年度报告", L"照片"};
    const std::vector<std::wstring>& names = chinese() ? chineseNames : englishNames;
    std::wstring nodes;
    for (size_t i = 0; i < names.size(); ++i)
        nodes += L"<UploadFrameTreeNode name=\"n" + std::to_wstring(i) + L"\" text=\"" + names[i] +
                 L"\" height=\"28\" textcolor=\"#FF000000\"/>";
    frame = std::make_unique<TestFrame>(
        L"<Window size=\"320,160\"><Font id=\"12\" name=\"WenQuanYi Micro Hei\" size=\"12\" "
        L"default=\"true\"/>"
        L"<VerticalLayout bkcolor=\"#FFFFFFFF\"><TreeView name=\"tree\" multiselect=\"true\" "
        L"itemselectedbkcolor=\"#FFCCE4F7\" itemhotbkcolor=\"#FFEEF5FB\">" +
        nodes + L"</TreeView></VerticalLayout></Window>");
    // Set before Create, because the window's markup is built during Create and
    // UploadFrameTreeNode comes from this callback.
    frame->createControl = [](LPCTSTR name) {
        return Vessa::DialogBuilderCallbackImpl::getInstance()->CreateControl(name);
    };
    ASSERT_TRUE(frame->Create(nullptr, L"upload tree", WS_POPUP, 0, 60, 60, 0, 0));
    frame->ShowWindow(true);
    ASSERT_TRUE(viewable(frame->manager()));
    auto node = [this](int i) {
        return static_cast<Vessa::UploadFrameTreeNode*>(frame->find((L"n" + std::to_wstring(i)).c_str()));
    };

    // Each case starts with Ctrl up and ends by releasing it, so the second can follow the first
    // in the same window.
    struct Case {
        const char* what;
        bool multiSelect;
        std::vector<int> selection;
    } cases[] = {{"single-select", false, {2}}, {"multi-select", true, {0, 2}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int i = 0; i < 3; ++i) node(i)->multiSelect = c.multiSelect;
        ASSERT_TRUE(xclick(node(0)));
        // A plain click must leave node 0 alone in the selection, which also clears what the
        // previous case left selected.
        ASSERT_TRUE(loopUntil([&] { return selected() == std::vector<int>{0}; }))
            << "the first click selects";
        ASSERT_TRUE(dui::x11input::key(XK_Control_L, true));
        ASSERT_TRUE(xclick(node(2)));
        // Waits for node 2 itself before the whole selection is compared, so a click still on its
        // way is not taken for a wrong result.
        ASSERT_TRUE(loopUntil([&] { return node(2)->IsSelected(); }));
        EXPECT_EQ(selected(), c.selection);
        if (!c.multiSelect) {
            // GetKeyState returns a negative value while a key is down. The X key is still held
            // here, since its release is sent only at the end of the case.
            EXPECT_GE(GetKeyState(VK_CONTROL), 0) << "the node released Ctrl in the key state";
            EXPECT_GE(GetKeyState(VK_SHIFT), 0);
        }
        frame->manager().Invalidate();
        pump();
        dui::Picture screen;
        ASSERT_TRUE(waitFor([&] { return frame->manager().GetSurface()->grabScreen(&screen); }));
        EXPECT_TRUE(dui::writePngFile(
            screen, artefact(std::string("upload_tree_") + (c.multiSelect ? "multi" : "single"))));
        // The key state belongs to the X server and outlives the case: left down, it would turn
        // the next case's first click into a Ctrl click.
        ASSERT_TRUE(dui::x11input::key(XK_Control_L, false));
        ASSERT_TRUE(loopUntil([&] { return GetKeyState(VK_CONTROL) >= 0; })) << "the release arrives";
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, UploadTreeX11Test,
                         ::testing::Values(x11test::kChinese, x11test::kEnglish), x11test::languageName);

}  // namespace
