// The folder tree nodes in a tree of a window: the double click, the expanded query answered by
// the node's own flag, the removal of the child nodes, and the single-select node that turns a
// Ctrl or Shift press into a plain one and leaves the keys released.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/dui/tests/PageTest.h"
#include "platform/text/Text.h"
#include "zivra/controls/DialogBuilderCallbackImpl.h"
#include "zivra/controls/TreeNodes.h"

namespace {

using namespace DuiLib;
using namespace Vessa;

class TreeNodesTest : public duitest::PageTest {
protected:
    void openTree(const std::wstring& nodes, const std::wstring& treeAttributes = L"multiselect=\"true\"") {
        const std::wstring xml = L"<Window size=\"400,400\"><VerticalLayout><TreeView name=\"tree\" " +
                                 treeAttributes + L">" + nodes + L"</TreeView></VerticalLayout></Window>";
        ASSERT_NO_FATAL_FAILURE(openPage(xml, L"tree", [](duitest::TestFrame& f) {
            f.createControl = [](LPCTSTR name) {
                return DialogBuilderCallbackImpl::getInstance()->CreateControl(name);
            };
        }));
    }
    CTreeViewUI* tree() { return static_cast<CTreeViewUI*>(ctl(L"tree")); }
    int count(const wchar_t* sender, const wchar_t* type) {
        const std::vector<std::wstring> types = notificationsOf(sender);
        return static_cast<int>(std::count(types.begin(), types.end(), std::wstring(type)));
    }
    // Holds the keys down as the thread's key messages would leave them.
    void holdKeys(const std::vector<int>& keys) {
        BYTE state[256];
        ASSERT_TRUE(GetKeyboardState(state));
        for (int key : keys) state[key] = 0x80;
        ASSERT_TRUE(SetKeyboardState(state));
    }
    std::vector<int> selected() { return tree()->GetSelects(); }
    static POINT middle(CControlUI* control) {
        const RECT r = control->GetPos();
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
};

// Each kind of node, enabled and disabled: an enabled one sends "itemdbclick" once and ends
// selected; a disabled one sends nothing and stays as it was.
TEST_F(TreeNodesTest, DoubleClickSendsOnceOnEnabledNodesAndNothingOnDisabledOnes) {
    ASSERT_NO_FATAL_FAILURE(openTree(
        L"<BackupTreeNode name=\"backup\" text=\"backup\" height=\"24\"/>"
        L"<BackupTreeNode name=\"backupOff\" text=\"backup off\" height=\"24\" enabled=\"false\"/>"
        L"<FavorTreeNode name=\"favor\" text=\"favor\" height=\"24\"/>"
        L"<FavorTreeNode name=\"favorOff\" text=\"favor off\" height=\"24\" enabled=\"false\"/>"
        L"<UploadFrameTreeNode name=\"upload\" text=\"upload\" height=\"24\"/>"
        L"<UploadFrameTreeNode name=\"uploadOff\" text=\"upload off\" height=\"24\" enabled=\"false\"/>"));
    struct Case {
        const wchar_t* node;
        bool enabled;
    } cases[] = {{L"backup", true},    {L"backupOff", false}, {L"favor", true},
                 {L"favorOff", false}, {L"upload", true},     {L"uploadOff", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(zplat::wideToUtf8(c.node));
        auto* node = dynamic_cast<CTreeNodeUI*>(ctl(c.node));
        ASSERT_NE(node, nullptr);
        clearNotifications();
        TEventUI event{};
        event.Type = UIEVENT_DBLCLICK;
        event.pSender = node;
        if (c.enabled) {
            ASSERT_TRUE(doubleClick(c.node));
        } else {
            // A disabled control is not hit by the mouse; the event as the tree would pass it.
            node->Event(event);
            pump();
        }
        EXPECT_EQ(count(c.node, L"itemdbclick"), c.enabled ? 1 : 0);
        EXPECT_EQ(node->IsSelected(), c.enabled);
    }
    // A double click on the node already selected sends once more and keeps it selected.
    clearNotifications();
    ASSERT_TRUE(doubleClick(L"upload"));
    EXPECT_EQ(count(L"upload", L"itemdbclick"), 1);
    EXPECT_TRUE(static_cast<CTreeNodeUI*>(ctl(L"upload"))->IsSelected());
}

// The single-select node: a Ctrl or Shift press selects it alone and leaves the keys released;
// the same press on a multi-select node adds it to the selection and the keys stay held.
TEST_F(TreeNodesTest, SingleSelectNodeMakesACtrlOrShiftClickAPlainOne) {
    ASSERT_NO_FATAL_FAILURE(
        openTree(L"<UploadFrameTreeNode name=\"a\" text=\"a\" height=\"24\"/>"
                 L"<UploadFrameTreeNode name=\"b\" text=\"b\" height=\"24\"/>"
                 L"<UploadFrameTreeNode name=\"c\" text=\"c\" height=\"24\"/>"));
    struct Case {
        const char* what;
        bool multiSelect;
        int key;
        WPARAM flag;
        std::vector<int> selection;  // after a plain click on "a" and the held click on "c"
        bool keyStaysHeld;
    } cases[] = {
        {"ctrl, single-select", false, VK_CONTROL, MK_CONTROL, {2}, false},
        {"shift, single-select", false, VK_SHIFT, MK_SHIFT, {2}, false},
        {"ctrl, multi-select", true, VK_CONTROL, MK_CONTROL, {0, 2}, true},
        {"shift, multi-select", true, VK_SHIFT, MK_SHIFT, {0, 1, 2}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const wchar_t* name : {L"a", L"b", L"c"})
            static_cast<UploadFrameTreeNode*>(ctl(name))->multiSelect = c.multiSelect;
        BYTE released[256] = {};
        ASSERT_TRUE(SetKeyboardState(released));
        ASSERT_TRUE(click(L"a"));
        holdKeys({c.key});
        ASSERT_TRUE(click(L"c", c.flag));
        std::vector<int> now = selected();
        std::sort(now.begin(), now.end());
        EXPECT_EQ(now, c.selection);
        EXPECT_EQ(GetKeyState(c.key) < 0, c.keyStaysHeld);
        if (!c.keyStaysHeld) {
            EXPECT_GE(GetKeyState(VK_CONTROL), 0);
            EXPECT_GE(GetKeyState(VK_SHIFT), 0);
        }
    }
}

// Removing all of a node's children takes every child node (and its subtree) out of the node and
// the tree and leaves the node's own row; the expanded query answers the node's own flag.
TEST_F(TreeNodesTest, RemoveAllTakesTheChildNodesAndExpandedIsTheNodesFlag) {
    ASSERT_NO_FATAL_FAILURE(
        openTree(L"<FavorTreeNode name=\"top\" text=\"top\" height=\"24\"/>"
                 L"<FavorTreeNode name=\"next\" text=\"next\" height=\"24\"/>"));
    auto* top = static_cast<FavorTreeNode*>(ctl(L"top"));
    auto* grandParent = new BackupTreeNode();
    top->AddChildNode(grandParent);
    grandParent->AddChildNode(new BackupTreeNode());
    top->AddChildNode(new UploadFrameTreeNode());
    top->AddChildNode(new FavorTreeNode());
    ASSERT_EQ(top->GetCountChild(), 3);
    ASSERT_EQ(tree()->GetCount(), 6);
    const int ownParts = static_cast<CContainerUI*>(top)->GetCount();

    EXPECT_FALSE(top->IsExpanded());
    top->childrenLoaded = true;
    EXPECT_TRUE(top->IsExpanded());

    top->RemoveAll();
    EXPECT_EQ(top->GetCountChild(), 0);
    EXPECT_EQ(tree()->GetCount(), 2) << "the subtree went out of the tree too";
    EXPECT_EQ(static_cast<CContainerUI*>(top)->GetCount(), ownParts) << "the row keeps its own parts";
    EXPECT_NE(top->GetFolderButton(), nullptr);
    top->RemoveAll();
    EXPECT_EQ(tree()->GetCount(), 2);
    ASSERT_TRUE(click(L"next"));
    EXPECT_EQ(selected(), std::vector<int>{1});
}

// Return on an enabled cloud-folder node activates it and sends "return"; its children stop
// taking the mouse. A disabled node lets the key go to the tree.
TEST_F(TreeNodesTest, ReturnOnTheCloudFolderNodeSendsReturn) {
    ASSERT_NO_FATAL_FAILURE(
        openTree(L"<UploadFrameTreeNode name=\"on\" text=\"on\" height=\"24\"/>"
                 L"<UploadFrameTreeNode name=\"off\" text=\"off\" height=\"24\" enabled=\"false\"/>"));
    for (const wchar_t* name : {L"on", L"off"}) {
        auto* node = static_cast<UploadFrameTreeNode*>(ctl(name));
        node->SetMouseChildEnabled(true);
        clearNotifications();
        TEventUI event{};
        event.Type = UIEVENT_KEYDOWN;
        event.chKey = VK_RETURN;
        event.pSender = node;
        node->Event(event);
        pump();
        const bool on = std::wstring(name) == L"on";
        EXPECT_EQ(count(name, L"return"), on ? 1 : 0) << zplat::wideToUtf8(name);
        EXPECT_EQ(node->IsMouseChildEnabled(), !on) << zplat::wideToUtf8(name);
    }
}

// With rename-on-click, a press on the selected node opens its name edit when it lands on the
// edit and closes it when it lands beside it; with Ctrl held the press changes nothing.
TEST_F(TreeNodesTest, PressOnTheSelectedNodeOpensOrClosesItsNameEdit) {
    ASSERT_NO_FATAL_FAILURE(
        openTree(L"<UploadFrameTreeNode name=\"n\" text=\"n\" height=\"30\">"
                 L"<RichEdit name=\"edit\" width=\"120\" mouse=\"false\"/><Label name=\"beside\" "
                 L"width=\"120\" mouse=\"false\"/>"
                 L"</UploadFrameTreeNode>"));
    auto* node = static_cast<UploadFrameTreeNode*>(ctl(L"n"));
    node->renameOnClick = true;
    CControlUI* edit = ctl(L"edit");
    ASSERT_NE(edit, nullptr);
    CPaintManagerUI* manager = managerOf(L"n");
    ASSERT_TRUE(click(L"n"));
    ASSERT_TRUE(node->IsSelected());

    ASSERT_TRUE(clickAt(manager, middle(edit)));
    EXPECT_TRUE(edit->IsMouseEnabled()) << "a press on the edit opens it";
    // The tree's selection of the pressed row takes the focus back; the open edit now takes the
    // next press itself.
    ASSERT_TRUE(clickAt(manager, middle(edit)));
    EXPECT_TRUE(edit->IsFocused());

    edit->SetMouseEnabled(false);
    ASSERT_TRUE(clickAt(manager, middle(ctl(L"beside"))));
    EXPECT_FALSE(edit->IsMouseEnabled()) << "a press beside the edit closes it";
    EXPECT_FALSE(edit->IsFocused());

    holdKeys({VK_CONTROL});
    ASSERT_TRUE(clickAt(manager, middle(edit), MK_CONTROL));
    EXPECT_FALSE(edit->IsMouseEnabled()) << "with Ctrl held the press ends at the node";
    EXPECT_TRUE(node->IsSelected());
}

}  // namespace
