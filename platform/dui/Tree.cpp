/*
 * Shows a tree as the flat rows of a list. Nodes hold the tree itself, in m_children and
 * m_pParentNode, while the view holds each attached node as a row, hidden ones included.
 * insertSubtree turns a node and its descendants into consecutive rows, and Remove takes them out
 * again. The check state of the folder button is the expanded state, which refreshVisibility
 * carries over to the rows below. A node without a view deletes its children itself; once
 * attached, rows are deleted by the view.
 */
#include "platform/dui/Tree.h"

#include <algorithm>
#include <cwchar>

#include "platform/dui/AttributeValues.h"
#include "platform/dui/PaintManager.h"

namespace DuiLib {

namespace {

// A null first argument matches nothing; the second must not be null.
bool named(LPCTSTR a, LPCTSTR b) { return a && std::wcscmp(a, b) == 0; }

CTreeNodeUI* asNode(CControlUI* c) {
    return c ? static_cast<CTreeNodeUI*>(c->GetInterface(_T("TreeNode"))) : nullptr;
}

// The folder button: toggling it expands or collapses its node.
class TreeFolderUI : public CCheckBoxUI {
public:
    explicit TreeFolderUI(CTreeNodeUI* node) : node_(node) {}
    bool Activate() override {
        // The base class acts first, so GetCheck below reads the new state; when it refuses, the
        // node stays as it was.
        if (!CCheckBoxUI::Activate()) return false;
        node_->Expand(GetCheck());
        return true;
    }

private:
    CTreeNodeUI* node_;
};

// The node's check box: its state goes down the subtree.
class TreeCheckUI : public CCheckBoxUI {
public:
    explicit TreeCheckUI(CTreeNodeUI* node) : node_(node) {}
    bool Activate() override {
        if (!CCheckBoxUI::Activate()) return false;
        node_->SetCheck(GetCheck());
        return true;
    }

private:
    CTreeNodeUI* node_;
};

}  // namespace

// ---- CTreeNodeUI ----

CTreeNodeUI::CTreeNodeUI(CTreeNodeUI* pParentNode) {
    m_pIndent = new CControlUI();
    m_pIndent->SetMouseEnabled(false);
    m_pFolder = new TreeFolderUI(this);
    m_pFolder->SetFixedWidth(16);
    m_pFolder->SetName(L"");
    m_pCheck = new TreeCheckUI(this);
    m_pCheck->SetFixedWidth(16);
    m_pItem = new CLabelUI();
    m_pItem->SetMouseEnabled(false);
    // The order of the cells across the row: indent, folder button, check box, text.
    CListContainerElementUI::AddAt(m_pIndent, 0);
    CListContainerElementUI::AddAt(m_pFolder, 1);
    CListContainerElementUI::AddAt(m_pCheck, 2);
    CListContainerElementUI::AddAt(m_pItem, 3);
    m_pFolder->SetCheck(true, false);  // a new node shows its children
    if (pParentNode) pParentNode->AddChildNode(this);
    // A node without a parent has not been through AddChildNode, so this is what hides its indent
    // and disables its folder button.
    syncRow();
}

// With a view set the children are left alone, because they are rows which the view deletes.
CTreeNodeUI::~CTreeNodeUI() {
    // Children never added to a view belong to this node alone.
    if (m_pTreeView == nullptr)
        for (CTreeNodeUI* child : m_children) {
            child->m_pParentNode = nullptr;
            delete child;
        }
}

LPCTSTR CTreeNodeUI::GetClass() const { return _T("TreeNodeUI"); }
LPVOID CTreeNodeUI::GetInterface(LPCTSTR pstrName) {
    // asNode casts the returned pointer straight back, so it has to be exactly a CTreeNodeUI
    // pointer.
    if (named(pstrName, _T("TreeNode"))) return static_cast<CTreeNodeUI*>(this);
    return CListContainerElementUI::GetInterface(pstrName);
}

// A node becomes a child in the tree; another control goes into this row itself.
bool CTreeNodeUI::Add(CControlUI* pControl) {
    if (CTreeNodeUI* node = asNode(pControl)) return AddChildNode(node);
    return CListContainerElementUI::Add(pControl);
}

CDuiString CTreeNodeUI::GetText() const { return m_pItem->GetText(); }
void CTreeNodeUI::SetText(LPCTSTR pstrText) { m_pItem->SetText(pstrText); }

int CTreeNodeUI::GetTreeLevel() const {
    int level = 0;
    for (const CTreeNodeUI* p = m_pParentNode; p; p = p->m_pParentNode) ++level;
    return level;
}

CTreeNodeUI* CTreeNodeUI::GetChildNode(int nIndex) const {
    return nIndex >= 0 && nIndex < GetCountChild() ? m_children[nIndex] : nullptr;
}

// Follows the last child down and returns the node itself when it has none. With the rows in tree
// order this is the last row of the subtree.
CTreeNodeUI* CTreeNodeUI::GetLastDescendant() {
    CTreeNodeUI* at = this;
    while (!at->m_children.empty()) at = at->m_children.back();
    return at;
}

// Sets the back pointer alone; the parent's m_children is not touched, whereas AddChildNode
// updates both sides.
void CTreeNodeUI::SetParentNode(CTreeNodeUI* pParentNode) {
    m_pParentNode = pParentNode;
    syncRow();
}

bool CTreeNodeUI::AddChildNode(CTreeNodeUI* pNode) {
    if (pNode == nullptr || pNode == this ||
        std::find(m_children.begin(), m_children.end(), pNode) != m_children.end())
        return false;
    for (CTreeNodeUI* p = this; p; p = p->m_pParentNode)
        if (p == pNode) return false;  // a node under itself would make a loop
    // Taken before the push_back, after which the new node would itself be the last descendant. If
    // this node is row 2 and its descendants are rows 3 and 4, the new row goes to 5.
    CTreeNodeUI* after = GetLastDescendant();
    pNode->m_pParentNode = this;
    m_children.push_back(pNode);
    syncRow();
    pNode->syncRow();
    // While insertSubtree is running it places the rows itself, so none is added here.
    if (m_pTreeView && !m_pTreeView->m_bInserting) {
        const int at = m_pTreeView->GetItemIndex(after);
        m_pTreeView->insertSubtree(pNode, at + 1);
    }
    return true;
}

bool CTreeNodeUI::RemoveAt(CTreeNodeUI* pNode) {
    auto it = std::find(m_children.begin(), m_children.end(), pNode);
    if (it == m_children.end()) return false;
    // The view's Remove also takes the node out of m_children and deletes the whole subtree, so
    // the iterator must not be used afterwards.
    if (m_pTreeView) return m_pTreeView->Remove(pNode);
    m_children.erase(it);
    delete pNode;
    syncRow();
    return true;
}

bool CTreeNodeUI::IsExpanded() const { return m_pFolder->GetCheck(); }

bool CTreeNodeUI::Expand(bool bExpand) {
    m_pFolder->SetCheck(bExpand, false);
    // Without a view the state just stays in the folder button, and insertSubtree reads it when
    // the rows are made.
    if (m_pTreeView) m_pTreeView->refreshVisibility(this);
    return true;
}

// Asks for the node's own visibility too, so a collapsed ancestor also hides what lies under
// expanded nodes further down.
bool CTreeNodeUI::GetChildrenVisible() const { return IsVisible() && IsExpanded(); }

void CTreeNodeUI::SetCheck(bool bCheck) {
    m_pCheck->SetCheck(bCheck, false);
    // Goes down only: checking or clearing a child leaves its parent's box as it was.
    for (CTreeNodeUI* child : m_children) child->SetCheck(bCheck);
}

bool CTreeNodeUI::GetCheck() const { return m_pCheck->GetCheck(); }

// Brings the row in line with the tree, so it has to run after a change of the parent or of the
// child list. Level 2 gives an indent of 32.
void CTreeNodeUI::syncRow() {
    const int level = GetTreeLevel();
    m_pIndent->SetVisible(level > 0);
    if (level > 0) m_pIndent->SetFixedWidth(16 * level);
    // The folder keeps its room without children, so texts of one level line up.
    m_pFolder->SetEnabled(!m_children.empty());
    NeedUpdate();
}

void CTreeNodeUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (pstrName == nullptr || pstrValue == nullptr) return;
    if (named(pstrName, _T("text"))) {
        SetText(pstrValue);
    } else if (named(pstrName, _T("folderattr"))) {
        m_pFolder->ApplyAttributeList(pstrValue);
    } else if (named(pstrName, _T("checkboxattr"))) {
        m_pCheck->ApplyAttributeList(pstrValue);
    } else if (named(pstrName, _T("itemattr"))) {
        m_pItem->ApplyAttributeList(pstrValue);
    } else if (named(pstrName, _T("expand"))) {
        Expand(dui::parseBool(pstrValue));
    } else {
        CListContainerElementUI::SetAttribute(pstrName, pstrValue);
    }
}

SIZE CTreeNodeUI::EstimateSize(SIZE szAvailable) {
    SIZE s = CListContainerElementUI::EstimateSize(szAvailable);
    // A row without a height of its own gets 24.
    if (s.cy == 0) s.cy = 24;
    return s;
}

// ---- CTreeViewUI ----

CTreeViewUI::CTreeViewUI() { SetMultiSelect(false); }

LPCTSTR CTreeViewUI::GetClass() const { return _T("TreeViewUI"); }
LPVOID CTreeViewUI::GetInterface(LPCTSTR pstrName) {
    if (named(pstrName, _T("TreeView"))) return static_cast<CTreeViewUI*>(this);
    return CListUI::GetInterface(pstrName);
}

// Returns the index behind the last row it added, or index unchanged when the list refuses the
// node, which AddAt uses to tell success. A node with two children, the first having one child,
// put at 5 fills rows 5 to 8 and returns 9.
int CTreeViewUI::insertSubtree(CTreeNodeUI* node, int index) {
    // Calls nest, so the former value is restored rather than false; the flag has to hold until
    // the outermost call ends.
    const bool was = m_bInserting;
    m_bInserting = true;
    if (!CListUI::AddAt(node, index)) {
        m_bInserting = was;
        return index;
    }
    node->SetTreeView(this);
    // The parent's row is settled before its children are visited, so its visibility can be relied
    // on here.
    node->SetVisible(node->GetParentNode() == nullptr || node->GetParentNode()->GetChildrenVisible());
    node->syncRow();
    int next = index + 1;
    for (CTreeNodeUI* child : node->m_children) next = insertSubtree(child, next);
    m_bInserting = was;
    return next;
}

bool CTreeViewUI::Add(CControlUI* pControl) {
    if (CTreeNodeUI* node = asNode(pControl)) {
        // Its parent is already a row here, so AddAt places it directly below that parent instead
        // of at the end.
        if (node->GetParentNode() && node->GetParentNode()->GetTreeView() == this) return AddAt(node, -1);
        return insertSubtree(node, GetCount()) > GetCount() - 1;
    }
    return CListUI::Add(pControl);
}

bool CTreeViewUI::AddAt(CControlUI* pControl, int iIndex) {
    CTreeNodeUI* node = asNode(pControl);
    // During insertSubtree, and for controls that are not nodes, the call goes straight to the
    // list without any tree handling.
    if (node == nullptr || m_bInserting) return CListUI::AddAt(pControl, iIndex);
    if (iIndex == -1) {
        CTreeNodeUI* parent = node->GetParentNode();
        if (parent && parent->GetTreeView() == this) {
            // Right below the parent: the first of its children.
            auto& siblings = parent->m_children;
            // Moves the node to the front, or adds it if it was absent, so that the order of the
            // children matches the row right below the parent.
            siblings.erase(std::remove(siblings.begin(), siblings.end(), node), siblings.end());
            siblings.insert(siblings.begin(), node);
            parent->syncRow();
            const int at = GetItemIndex(parent) + 1;
            return insertSubtree(node, at) > at;
        }
        iIndex = GetCount();
    }
    if (iIndex < 0 || iIndex > GetCount()) return false;
    return insertSubtree(node, iIndex) > iIndex;
}

bool CTreeViewUI::Remove(CControlUI* pControl, bool bDoNotDestroy) {
    CTreeNodeUI* node = asNode(pControl);
    if (node == nullptr || GetItemIndex(node) < 0) return CListUI::Remove(pControl, bDoNotDestroy);
    // The subtree's rows go first, deepest last in the list first.
    std::vector<CTreeNodeUI*> subtree;
    // An explicit stack puts each node before its descendants. For A with children B and C, and D
    // under C, the order is A, C, D, B; walked backwards below, it removes B, D, C, A, so no
    // parent goes before its descendants.
    std::vector<CTreeNodeUI*> stack{node};
    while (!stack.empty()) {
        CTreeNodeUI* at = stack.back();
        stack.pop_back();
        subtree.push_back(at);
        for (CTreeNodeUI* c : at->m_children) stack.push_back(c);
    }
    if (CTreeNodeUI* parent = node->GetParentNode()) {
        auto& siblings = parent->m_children;
        // Done while the node still exists, so the parent keeps no pointer to a deleted child and
        // its folder button is updated.
        siblings.erase(std::remove(siblings.begin(), siblings.end(), node), siblings.end());
        parent->syncRow();
    }
    for (auto it = subtree.rbegin(); it != subtree.rend(); ++it) {
        CTreeNodeUI* row = *it;
        // Rows that go are deleted by the view, never again by their parent.
        if (!bDoNotDestroy) row->m_children.clear();
        // The index is looked up for each row because earlier removals shift the rest. The call
        // names CListUI since this class's own RemoveAt would lead back into Remove.
        CListUI::RemoveAt(GetItemIndex(row), bDoNotDestroy);
    }
    // Kept rows keep their subtree and belong to the node again.
    if (bDoNotDestroy)
        for (CTreeNodeUI* row : subtree) row->SetTreeView(nullptr);
    return true;
}

bool CTreeViewUI::RemoveAt(int iIndex, bool bDoNotDestroy) {
    CControlUI* c = GetItemAt(iIndex);
    if (c == nullptr) return false;
    // Nodes take the way through Remove, so that their descendants' rows go with them.
    if (asNode(c)) return Remove(c, bDoNotDestroy);
    return CListUI::RemoveAt(iIndex, bDoNotDestroy);
}

void CTreeViewUI::refreshVisibility(CTreeNodeUI* node) {
    for (CTreeNodeUI* child : node->m_children) {
        // The child is set before the descent, which reads its visibility. Collapsing A over an
        // expanded B over C hides both B and C; B's folder state is kept, so expanding A shows
        // both again.
        child->SetVisible(node->GetChildrenVisible());
        refreshVisibility(child);
    }
    NeedUpdate();
}

void CTreeViewUI::SetItemExpand(bool bExpanded, CTreeNodeUI* pTreeNode) {
    if (pTreeNode) {
        pTreeNode->Expand(bExpanded);
        return;
    }
    // Without a node the call means the whole tree. The folder states are all set first, then one
    // pass from each root updates the rows, instead of a refresh of the subtree for every node.
    for (int i = 0; i < GetCount(); ++i)
        if (CTreeNodeUI* node = asNode(GetItemAt(i))) node->m_pFolder->SetCheck(bExpanded, false);
    for (int i = 0; i < GetCount(); ++i)
        if (CTreeNodeUI* node = asNode(GetItemAt(i)); node && node->GetParentNode() == nullptr) refreshVisibility(node);
}

void CTreeViewUI::SetItemCheckBox(bool bSelected, CTreeNodeUI* pTreeNode) {
    if (pTreeNode) {
        pTreeNode->SetCheck(bSelected);
        return;
    }
    // Each attached node is a row of its own, so the boxes are set directly, without going down
    // the children.
    for (int i = 0; i < GetCount(); ++i)
        if (CTreeNodeUI* node = asNode(GetItemAt(i))) node->m_pCheck->SetCheck(bSelected, false);
}

void CTreeViewUI::ItemPressed(int iIndex, WORD wKeyState) {
    CListUI::ItemPressed(iIndex, wKeyState);
    // After the list has handled the press, a node with children flips between expanded and
    // collapsed; one without is left alone.
    if (m_bExpandOnClick)
        if (CTreeNodeUI* node = asNode(GetItemAt(iIndex)); node && node->IsHasChild()) node->Expand(!node->IsExpanded());
}

void CTreeViewUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (named(pstrName, _T("itemexpandonclick")) && pstrValue)
        SetItemExpandOnClick(dui::parseBool(pstrValue));
    else
        CListUI::SetAttribute(pstrName, pstrValue);
}

}  // namespace DuiLib
