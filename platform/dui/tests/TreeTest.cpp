// Tree views: where new nodes land, what collapsing hides, the folder button and check box of a
// row, removal of a subtree, and trees nested in a skin.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dui/tests/PageTest.h"

namespace {

using namespace DuiLib;
using duitest::PageTest;
using duitest::TestFrame;

// The rows stand in the flat order a, b, c, d, so their indexes are 0 to 3. Node a holds b and c,
// and d is a second root. The selection checks and the expected row strings below depend on this
// order.
const wchar_t* kPage =
    L"<Window size=\"300,400\"><VerticalLayout>"
    L"<TreeView name=\"tree\" vscrollbar=\"true\">"
    L"<TreeNode name=\"a\" text=\"A\" height=\"20\"><TreeNode name=\"b\" text=\"B\" height=\"20\"/>"
    L"<TreeNode name=\"c\" text=\"C\" height=\"20\"/></TreeNode>"
    L"<TreeNode name=\"d\" text=\"D\" height=\"20\"/>"
    L"</TreeView></VerticalLayout></Window>";

class TreeTest : public PageTest {
protected:
    // The notifications sent while the page opens are dropped, so a test reads just those its own
    // input causes.
    void SetUp() override {
        PageTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(openPage(kPage, L"tree page"));
        clearNotifications();
    }

public:  // the case table's actions use them
    // The interface name must match the class of the cast, and the result of ctl is used at once,
    // so the control has to be on the page.
    CTreeViewUI* tree() { return static_cast<CTreeViewUI*>(ctl(L"tree")->GetInterface(L"TreeView")); }
    CTreeNodeUI* node(const wchar_t* name) { return static_cast<CTreeNodeUI*>(ctl(name)->GetInterface(L"TreeNode")); }
    // The node starts outside the tree, with the same height as the page's rows. Nothing here
    // deletes it, so the caller has to hand it to a tree or a parent node.
    CTreeNodeUI* make(const wchar_t* name) {
        auto* n = new CTreeNodeUI();
        n->SetName(name);
        n->SetText(name);
        n->SetFixedHeight(20);
        return n;
    }
    // The rows in order, hidden ones in brackets.
    std::wstring rows() {
        // The tree lists nodes of every level in one sequence, so nesting does not show in the
        // string. With a collapsed the result is "a(b)(c)d".
        std::wstring out;
        for (int i = 0; i < tree()->GetCount(); ++i) {
            CControlUI* c = tree()->GetItemAt(i);
            out += c->IsVisible() ? c->GetName().str() : L"(" + c->GetName().str() + L")";
        }
        return out;
    }

protected:
    // Pumping first lets a pending layout settle, because the click point is the centre of the
    // position read next. The ASSERT leaves just this helper on failure, and the calling test runs
    // on.
    void clickIn(CControlUI* c) {
        pump();
        const RECT r = c->GetPos();
        ASSERT_TRUE(clickAt(managerOf(L"tree"), POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}));
    }
};

TEST_F(TreeTest, SkinNestingGivesLevelsAndOrder) {
    EXPECT_EQ(rows(), L"abcd");
    EXPECT_EQ(node(L"a")->GetTreeLevel(), 0);
    EXPECT_EQ(node(L"c")->GetTreeLevel(), 1);
    EXPECT_EQ(node(L"c")->GetParentNode(), node(L"a"));
    EXPECT_EQ(node(L"a")->GetCountChild(), 2);
    EXPECT_EQ(node(L"a")->GetChildNode(1), node(L"c"));
    // Two children have the indexes 0 and 1, so 2 is the first index past the end and gives null.
    EXPECT_EQ(node(L"a")->GetChildNode(2), nullptr);
    EXPECT_EQ(std::wstring(node(L"a")->GetClass()), L"TreeNodeUI");
    // The child's text starts one indent further right.
    EXPECT_EQ(node(L"b")->GetItemButton()->GetPos().left - node(L"a")->GetItemButton()->GetPos().left, 16);
}

TEST_F(TreeTest, WhereNewNodesLand) {
    // Each act changes a freshly opened page, and rows is the whole expected order afterwards.
    struct Case {
        const char* what;
        std::function<void(TreeTest&)> act;
        std::wstring rows;
    } cases[] = {
        {"AddAt(-1) lands right below the parent",
         [](TreeTest& t) {
             CTreeNodeUI* e = t.make(L"e");
             // The parent has to be set before AddAt, since it gives -1 its meaning: e lands at
             // index 1, ahead of b, and becomes child 0. Without a parent the same -1 appends to
             // the tree, as a later case shows.
             e->SetParentNode(t.node(L"a"));
             ASSERT_TRUE(t.tree()->AddAt(e, -1));
             EXPECT_EQ(t.node(L"a")->GetChildNode(0), e);
             EXPECT_EQ(e->GetTreeLevel(), 1);
         },
         L"aebcd"},
        {"a child goes after the parent's last descendant",
         [](TreeTest& t) { ASSERT_TRUE(t.node(L"a")->AddChildNode(t.make(L"e"))); }, L"abced"},
        {"a grandchild under b",
         [](TreeTest& t) {
             // Node e follows b, the parent it was given, and so comes before b's sibling c.
             ASSERT_TRUE(t.node(L"b")->AddChildNode(t.make(L"e")));
             EXPECT_EQ(t.node(L"e")->GetTreeLevel(), 2);
         },
         L"abecd"},
        {"a root node goes to the end", [](TreeTest& t) { ASSERT_TRUE(t.tree()->Add(t.make(L"e"))); }, L"abcde"},
        {"AddAt(-1) without a parent goes to the end",
         [](TreeTest& t) { ASSERT_TRUE(t.tree()->AddAt(t.make(L"e"), -1)); }, L"abcde"},
        {"a node under itself is refused",
         [](TreeTest& t) { EXPECT_FALSE(t.node(L"b")->AddChildNode(t.node(L"a"))); }, L"abcd"},
        {"a subtree built outside comes in whole",
         [](TreeTest& t) {
             // Here f joins e while e is still outside any tree. Adding e must then bring both
             // rows in, after c, the last descendant of a.
             CTreeNodeUI* e = t.make(L"e");
             e->AddChildNode(t.make(L"f"));
             ASSERT_TRUE(t.node(L"a")->AddChildNode(e));
         },
         L"abcefd"},
    };
    for (const Case& c : cases) {
        c.act(*this);
        pump();
        EXPECT_EQ(rows(), c.rows) << c.what;
        // Back to the page as built.
        DestroyWindow(frame->GetHWND());
        // The destroyed window's remaining messages are handled before the next page opens, so
        // that they do not mix with the next case.
        pump();
        ASSERT_NO_FATAL_FAILURE(openPage(kPage, L"tree page"));
    }
}

TEST_F(TreeTest, CollapsingHidesEveryRowBeneath) {
    // This makes a branch two levels deep, a over b over e, so collapsing a has to reach more than
    // its direct children.
    node(L"b")->AddChildNode(make(L"e"));
    tree()->SetItemExpand(false, node(L"b"));
    EXPECT_EQ(rows(), L"ab(e)cd");
    tree()->SetItemExpand(false, node(L"a"));
    EXPECT_EQ(rows(), L"a(b)(e)(c)d");
    // Expanding a shows b and c again, but e depends on b's own state, which the collapse of a
    // left alone.
    tree()->SetItemExpand(true, node(L"a"));
    EXPECT_EQ(rows(), L"ab(e)cd") << "b stays collapsed";
    // Without a node the call covers the whole tree, so b opens as well.
    tree()->SetItemExpand(true);
    EXPECT_EQ(rows(), L"abecd");
    pump();
    // Hidden rows take no room: d follows c directly.
    tree()->SetItemExpand(false, node(L"a"));
    // Positions change with the layout, which has to run before they are compared.
    pump();
    EXPECT_EQ(ctl(L"d")->GetPos().top, ctl(L"a")->GetPos().bottom);
}

TEST_F(TreeTest, FolderButtonAndCheckBoxInTheRow) {
    clickIn(node(L"a")->GetFolderButton());
    EXPECT_FALSE(node(L"a")->IsExpanded());
    EXPECT_EQ(rows(), L"a(b)(c)d");
    // The second click looks up the button's position anew, because collapsing may have changed
    // the layout.
    clickIn(node(L"a")->GetFolderButton());
    EXPECT_EQ(rows(), L"abcd");
    // Checking a parent passes the state down to b and c, while d, a root beside it, stays as it
    // was.
    clickIn(node(L"a")->GetCheckBox());
    EXPECT_TRUE(node(L"a")->GetCheck());
    EXPECT_TRUE(node(L"b")->GetCheck());
    EXPECT_TRUE(node(L"c")->GetCheck());
    EXPECT_FALSE(node(L"d")->GetCheck());
    // A press on the row's text selects the node.
    clearNotifications();
    clickIn(node(L"c")->GetItemButton());
    EXPECT_EQ(tree()->GetCurSel(), 2);
    EXPECT_EQ(notificationsOf(L"c"), (std::vector<std::wstring>{L"mouseenter", L"itemclick", L"setfocus"}));
}

TEST_F(TreeTest, RemovingANodeTakesItsSubtree) {
    node(L"b")->AddChildNode(make(L"e"));
    // With e added the order is a, b, e, c, d, which puts c at index 3.
    tree()->SelectItem(3);  // c
    ASSERT_TRUE(node(L"a")->RemoveAt(node(L"b")));
    EXPECT_EQ(rows(), L"acd");
    EXPECT_EQ(node(L"a")->GetCountChild(), 1);
    // Rows b and e both stood before the selected c, so its index drops from 3 to 1 and the
    // selection stays on the same node.
    EXPECT_EQ(tree()->GetCurSel(), 1);
    ASSERT_TRUE(tree()->Remove(ctl(L"a")));
    EXPECT_EQ(rows(), L"d");
    // The selected c went away with its parent, so nothing is selected and the index does not pass
    // to d.
    EXPECT_EQ(tree()->GetCurSel(), -1);
    pump();
    EXPECT_EQ(managerOf(L"c"), nullptr);
}

}  // namespace
