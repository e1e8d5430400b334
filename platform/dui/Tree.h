#pragma once
// Trees: CTreeViewUI is a list whose elements are CTreeNodeUI rows in the order a reader sees
// them (a node, then its children). Each row lays out an indent of 16 px per level, the folder
// button (a CheckBox: checked = expanded, shown only while the node has children), the node's
// check box and its text; "folderattr", "checkboxattr" and "itemattr" apply attribute lists to
// them. A node added to a parent that is in a view lands right after the parent's last
// descendant; CTreeViewUI::AddAt(node, -1) puts a node whose parent is set right below that
// parent. A collapsed node hides every row beneath it. Checking a node's box checks its subtree.
#include <vector>

#include "platform/Export.h"
#include "platform/dui/List.h"
#include "platform/dui/Option.h"

namespace DuiLib {

class CTreeViewUI;

class ZPLAT_API CTreeNodeUI : public CListContainerElementUI {
public:
    explicit CTreeNodeUI(CTreeNodeUI* pParentNode = nullptr);
    ~CTreeNodeUI() override;
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;

    // A TreeNode added (as a skin nests them) becomes a child node.
    bool Add(CControlUI* pControl) override;
    CDuiString GetText() const override;
    void SetText(LPCTSTR pstrText) override;

    // ---- the tree ----
    // Adds a child at the end of this node's children (into the view as well, when in one).
    bool AddChildNode(CTreeNodeUI* pNode);
    // Takes the child (and its subtree) out and deletes it.
    bool RemoveAt(CTreeNodeUI* pNode);
    CTreeNodeUI* GetParentNode() const { return m_pParentNode; }
    void SetParentNode(CTreeNodeUI* pParentNode);
    int GetCountChild() const { return static_cast<int>(m_children.size()); }
    CTreeNodeUI* GetChildNode(int nIndex) const;
    bool IsHasChild() const { return !m_children.empty(); }
    // 0 for a node without a parent.
    int GetTreeLevel() const;
    CTreeViewUI* GetTreeView() const { return m_pTreeView; }
    void SetTreeView(CTreeViewUI* pView) { m_pTreeView = pView; }
    // The last row of this node's subtree (the node itself without children).
    CTreeNodeUI* GetLastDescendant();

    // ---- the row ----
    CCheckBoxUI* GetFolderButton() const { return m_pFolder; }
    CCheckBoxUI* GetCheckBox() const { return m_pCheck; }
    CLabelUI* GetItemButton() const { return m_pItem; }
    bool IsExpanded() const override;
    bool Expand(bool bExpand = true) override;
    bool GetChildrenVisible() const;
    // Checks (or clears) this node's box and those of its subtree, without notifications.
    void SetCheck(bool bCheck);
    bool GetCheck() const;

    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    SIZE EstimateSize(SIZE szAvailable) override;

private:
    friend class CTreeViewUI;
    void syncRow();
    CTreeNodeUI* m_pParentNode = nullptr;
    CTreeViewUI* m_pTreeView = nullptr;
    std::vector<CTreeNodeUI*> m_children;
    CControlUI* m_pIndent;
    CCheckBoxUI* m_pFolder;
    CCheckBoxUI* m_pCheck;
    CLabelUI* m_pItem;
};

class ZPLAT_API CTreeViewUI : public CListUI {
public:
    CTreeViewUI();
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;

    // A node goes in with its subtree.
    bool Add(CControlUI* pControl) override;
    // iIndex -1 with a node whose parent is set: right below the parent.
    bool AddAt(CControlUI* pControl, int iIndex) override;
    bool Remove(CControlUI* pControl, bool bDoNotDestroy = false) override;
    bool RemoveAt(int iIndex, bool bDoNotDestroy = false) override;
    // Expands or collapses the node (every node with null); rows beneath follow.
    void SetItemExpand(bool bExpanded, CTreeNodeUI* pTreeNode = nullptr);
    // Checks the node's subtree (every node with null).
    void SetItemCheckBox(bool bSelected, CTreeNodeUI* pTreeNode = nullptr);
    // Whether a click on the row's text toggles the node too.
    void SetItemExpandOnClick(bool b) { m_bExpandOnClick = b; }
    void ItemPressed(int iIndex, WORD wKeyState) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;

private:
    friend class CTreeNodeUI;
    // Inserts the node at index and its subtree after it; returns the index after the subtree.
    int insertSubtree(CTreeNodeUI* node, int index);
    void refreshVisibility(CTreeNodeUI* node);
    bool m_bExpandOnClick = false;
    bool m_bInserting = false;
};

}  // namespace DuiLib
