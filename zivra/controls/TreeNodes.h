#pragma once
// The nodes of the program's folder trees: the full-backup folder chooser's (BackupTreeNode), the
// favourites window's (FavorTreeNode) and the cloud-folder node of the upload and target trees
// (UploadFrameTreeNode, skin class "UploadFrameTreeNode"). Each carries the data its window reads
// and writes directly, and answers the expanded query with its own flag, which its window sets
// once it has put the node's children into the tree: until then the children stay hidden. A
// double click sends "itemdbclick" once and selects the node; the tree does not see it.
#include <cstdint>
#include <string>

#include "cloudwire/model/FavorNode.h"
#include "platform/dui/Dui.h"
#include "zivra/controls/BackupTreeItemInfo.h"
#include "zivra/ui_kit/UIRecords.h"

namespace Vessa {

// The behaviour the three nodes share.
class FolderTreeNodeBase : public DuiLib::CTreeNodeUI {
public:
    FolderTreeNodeBase();
    ~FolderTreeNodeBase() override;

    // Removes the child nodes one at a time, always the first, until none is left; the row's own
    // parts stay.
    void RemoveAll() override;
    void DoEvent(DuiLib::TEventUI& event) override;

protected:
    // The events every node handles itself: mouse events while its mouse is disabled (to the
    // owner), the double click, set and kill focus. True when the event was one of them.
    bool handleSharedEvent(DuiLib::TEventUI& event);
    // Sets or clears the focused flag without the tree seeing a focus change.
    void setFocusedFlag(bool focused);
};

class BackupTreeNode : public FolderTreeNodeBase {
public:
    BackupTreeNode();
    ~BackupTreeNode() override;
    LPCTSTR GetClass() const override;
    bool IsExpanded() const override { return expanded; }

    BackupTreeItemInfo itemInfo;
    // Set by the chooser.
    bool expanded = false;
};

class FavorTreeNode : public FolderTreeNodeBase {
public:
    FavorTreeNode();
    ~FavorTreeNode() override;
    LPCTSTR GetClass() const override;
    bool IsExpanded() const override { return childrenLoaded; }

    FavorNodeInfo nodeInfo;
    // Set when the window has listed the node's children, cleared when it collapses them.
    bool childrenLoaded = false;
};

class UploadFrameTreeNode : public FolderTreeNodeBase {
public:
    UploadFrameTreeNode();
    ~UploadFrameTreeNode() override;
    bool IsExpanded() const override { return expanded; }
    // Besides the shared events: a press may open or close the node's rename edit (with
    // renameOnClick), Return activates the node and sends "return", and a node that is not
    // multi-select turns a Ctrl or Shift press into a plain one.
    void DoEvent(DuiLib::TEventUI& event) override;

    // The file record (ids -1, empty texts) and its context (null).
    UIFileNode fileNode;
    std::wstring text;
    int32_t value = 0;
    bool renameOnClick = false;
    bool expanded = false;
    bool multiSelect = true;

private:
    // The rename edit's part of a press; true when the press ends there.
    bool pressWithRename(DuiLib::TEventUI& event);
};

}  // namespace Vessa
