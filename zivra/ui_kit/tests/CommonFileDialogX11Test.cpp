// The cloud folder picker on a real X server over alice's own files on the test cloud, in both
// languages, driven only by XTest: the root opens itself behind the busy window once shown, a
// double click on a folder opens it, a click on one of its children selects it and Copy hands
// that folder back. The screenshot with the opened folder is a test artefact:
// ui_kit_picker_<Chinese|English>.png.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/dui/X11Input.h"
#include "platform/text/Text.h"
#include "zivra/controls/MyFileCommonFileDialogNotify.h"
#include "zivra/controls/tests/NotifyTestSupport.h"
#include "zivra/testkit/SignedInWindowTest.h"
#include "zivra/testkit/X11WindowTest.h"
#include "zivra/ui_kit/CommonFileDialog.h"

namespace {

using namespace DuiLib;
using Vessa::CommonFileDialog;
using Vessa::CommonFileDialogItemList;
using Vessa::CommonFileDialogTreeNode;

// Both create() and onModal() take this name: the script registered for the picker is matched by
// window class, so a different name in either place would leave the script unrun.
const wchar_t kPickerClass[] = L"VessaCommonFileDialog";

// The helpers take the paint manager as an argument because it can be looked up only while the
// picker is up, inside the modal script.
class CommonFileDialogX11Test : public zivratest::X11WindowTest<zivratest::SignedInWindowTest> {
protected:
    int64_t folder(int64_t parent, const std::wstring& name) {
        return notifytest::makeFolder(cloud(), cloudToken(), notifytest::kAlice, parent, zplat::wideToUtf8(name));
    }
    static CTreeViewUI* tree(CPaintManagerUI& m) {
        return static_cast<CTreeViewUI*>(m.FindControl(L"CommonFileDialog_treeView"));
    }
    // Items that are no picker nodes are skipped. An index from GetItemIndex fits this list only
    // while every item in the tree is a picker node, which the slice of children in the test
    // relies on.
    static std::vector<std::wstring> rows(CPaintManagerUI& m) {
        std::vector<std::wstring> out;
        for (int i = 0; i < tree(m)->GetCount(); ++i)
            if (auto* node = dynamic_cast<CommonFileDialogTreeNode*>(tree(m)->GetItemAt(i)))
                out.push_back(node->item()->name);
        return out;
    }
    // The first row of that name in display order, or nullptr, which the waits below use as "not
    // there yet". Folder names in a test must differ for this to find the right one.
    static CommonFileDialogTreeNode* row(CPaintManagerUI& m, const std::wstring& name) {
        for (int i = 0; i < tree(m)->GetCount(); ++i)
            if (auto* node = dynamic_cast<CommonFileDialogTreeNode*>(tree(m)->GetItemAt(i)))
                if (node->item()->name == name) return node;
        return nullptr;
    }
    // The middle of a control's text on the screen (a row's name, a button).
    static POINT onScreen(CPaintManagerUI& m, CControlUI* c) {
        // GetPos counts from the window's corner, XTest from the screen's, so the window's origin
        // is added: a window at 100 with a control from 20 to 60 gives 100 + 40 = 140.
        RECT w{};
        GetWindowRect(m.GetPaintWindow(), &w);
        const RECT r = c->GetPos();
        return POINT{w.left + (r.left + r.right) / 2, w.top + (r.top + r.bottom) / 2};
    }
    // Every row has a part of this name, so the search starts from the node and not from the whole
    // window.
    static CControlUI* nameOf(CPaintManagerUI& m, CommonFileDialogTreeNode* node) {
        return m.FindSubControlByName(node, L"CommonFileDialogTreeViewItem_name");
    }
    // The pointer moves once and the clicks follow without a wait between them, so that two of
    // them can count as a double click. The first failing step ends it with false.
    static bool xclick(POINT p, int times = 1) {
        if (!dui::x11input::moveTo(p.x, p.y)) return false;
        for (int i = 0; i < times; ++i)
            if (!dui::x11input::click(p.x, p.y, 1)) return false;
        return true;
    }

};

TEST_P(CommonFileDialogX11Test, AFolderOpenedAndChosenByTheMouse) {
    const bool chinese = isChinese();
    const std::wstring projects = chinese ? L"项目资料" : L"Projects";
    const std::wstring reports = chinese ? L"季度报告" : L"Quarterly reports";
    const std::wstring photos = chinese ? L"团队照片" : L"Team photos";
    // The id is kept as the parent of the next two folders; the one of photos is compared with the
    // picker's answer at the end.
    const int64_t projectsId = folder(0, projects);
    folder(projectsId, reports);
    const int64_t photosId = folder(projectsId, photos);
    folder(0, chinese ? L"归档" : L"Archive");

    std::unique_ptr<CommonFileDialog> dialog(CommonFileDialog::create(
        zplat::utf8ToWide(skinFolder()) + L"\\", nullptr, L"", kPickerClass, L"picker",
        chinese ? L"上传到" : L"Upload to", L"", L"CommonFileDialogFrame.xml", nullptr));
    dialog->setOption(14);
    dialog->setNotify(new Vessa::MyFileCommonFileDialogNotify(userContext(), chinese ? 2052 : 2057));
    // The root's listing and the folder's: each behind the busy window.
    for (int i = 0; i < 2; ++i) onModal(L"CommonLoadingFrame", [](CWindowWnd&) {});
    bool scripted = false;
    // A failed ASSERT returns only from the function it stands in. With the steps in a lambda of
    // their own, the caller still gets to post WM_CLOSE and the modal loop ends.
    auto drive = [&](CWindowWnd& window) {
        CPaintManagerUI& m = *managerOf(L"CommonFileDialog_treeView");
        dui::WindowSurface* surface = m.GetSurface();
        ASSERT_NE(surface, nullptr);
        // XTest presses land on whatever is at that point of the screen, so nothing is clicked
        // before the window is mapped and has presented a frame.
        ASSERT_TRUE(waitTyping([&] { return surface->isViewable() && surface->presentCount() > 0; }))
            << "the picker never came onto the screen";
        EXPECT_TRUE(zivratest::whollyOnScreen(window.GetHWND()));

        ASSERT_TRUE(waitTyping([&] { return row(m, projects) != nullptr; })) << "the root did not open itself";
        // The root's children in the server's order.
        std::vector<std::wstring> expected{rows(m).front()};
        // The root's own caption is taken from the tree, so only the rows after it are checked.
        // The whole list is compared, so no folder below the root may be open yet.
        for (const std::string& name : notifytest::serverChildren(cloud(), cloudToken(), notifytest::kAlice, 0))
            expected.push_back(zplat::utf8ToWide(name));
        ASSERT_EQ(rows(m), expected);

        ASSERT_TRUE(xclick(onScreen(m, nameOf(m, row(m, projects))), 2)) << "double click on the folder";
        ASSERT_TRUE(waitTyping([&] { return row(m, photos) != nullptr; })) << "the double click opened nothing";
        // The folder's children right below it, in the server's order.
        const std::vector<std::wstring> shown = rows(m);
        const size_t at = static_cast<size_t>(tree(m)->GetItemIndex(row(m, projects)));
        // Guards the slice below, which takes two rows. With the folder at row 1 of five, 1 + 2 =
        // 3 is less than 5 and the slice holds rows 2 and 3; its end, row 4, is excluded.
        ASSERT_LT(at + 2, shown.size());
        std::vector<std::wstring> children;
        for (const std::string& name : notifytest::serverChildren(cloud(), cloudToken(), notifytest::kAlice, projectsId))
            children.push_back(zplat::utf8ToWide(name));
        EXPECT_EQ(std::vector<std::wstring>(shown.begin() + at + 1, shown.begin() + at + 3), children);
        EXPECT_NE(std::find(children.begin(), children.end(), reports), children.end());
        EXPECT_TRUE(row(m, projects)->isExpandedFlag());

        CommonFileDialogTreeNode* target = row(m, photos);
        ASSERT_TRUE(xclick(onScreen(m, nameOf(m, target)))) << "click on the child";
        // The tree can hold several selected rows and Copy hands back the selection, so the opened
        // folder must have lost its own for the result to be one item.
        ASSERT_TRUE(waitTyping([&] { return target->IsSelected() && !row(m, projects)->IsSelected(); }))
            << "the click selected nothing";

        // The count is read before Invalidate, so the wait ends on a later frame and the picture
        // shows the new selection.
        const int painted = surface->presentCount();
        m.Invalidate();
        EXPECT_TRUE(waitTyping([&] { return surface->presentCount() > painted; }));
        dui::Picture screen;
        ASSERT_TRUE(surface->grabScreen(&screen));
        EXPECT_TRUE(dui::writePngFile(screen, zivratest::artefactPath(std::string("ui_kit_picker_") +
                                                                      (chinese ? "Chinese" : "English") + ".png")));

        CControlUI* copy = m.FindControl(L"CommonFileDialog_button_copy");
        ASSERT_TRUE(copy && copy->IsVisible());
        ASSERT_TRUE(xclick(onScreen(m, copy))) << "click on Copy";
        EXPECT_TRUE(waitTyping([&] { return !IsWindow(window.GetHWND()); })) << "Copy did not close it";
    };
    onModal(kPickerClass, [&](CWindowWnd& window) {
        scripted = true;
        drive(window);
        PostMessageW(window.GetHWND(), WM_CLOSE, 0, 0);  // a script that left it open fails, not hangs
    });
    CommonFileDialogItemList chosen;
    // This call blocks until the picker closes, so the scripts must be registered before it. The
    // result tells the buttons apart: 0 for Copy, while a picker closed without a choice gives -1.
    EXPECT_EQ(dialog->showModal([&](const CommonFileDialogItemList& items) { chosen = items; }, 2), 0);
    // The checks inside the script say nothing if it never ran.
    EXPECT_TRUE(scripted);
    EXPECT_EQ(dialog->getResult(), 0);
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen.front()->name, photos);
    ASSERT_TRUE(chosen.front()->data);
    // The id shows that the chosen item is the folder made on the server, not just one of the same
    // name.
    EXPECT_EQ(chosen.front()->data->id, photosId);
    EXPECT_TRUE(unscriptedModals().empty());
}

INSTANTIATE_TEST_SUITE_P(Languages, CommonFileDialogX11Test, ::testing::Values(zivratest::kChinese, zivratest::kEnglish),
                         zivratest::languageName);

}  // namespace
