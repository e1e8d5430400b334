#pragma once
// The organisation tree of the share dialog and of the team-space member window: every node is
// the enterprise, a department or a person of the directory and carries its record. The node's
// own row parts (the library's folder button, check box and text) stay hidden: the node skin
// ("TeamspaceMemberMgrFrameTreeView.xml") brings an open box "Member_treeItem_expand", a check box
// "Member_treeItem_check", the name and the picture, and the open box shows whether the node is
// open.
#include <memory>

#include "cloudwire/model/TeamMemberlist.h"
#include "platform/dui/Dui.h"

namespace Vessa {

// What one tree node and one entry of the top-level list carry.
struct MemberTreeData {
    enum Kind { kEnterprise = 0, kDepartment = 1, kPerson = 2 };
    std::shared_ptr<TeamMemberlist> member;
    int kind = kEnterprise;
};

class MemberTreeNode : public DuiLib::CTreeNodeUI {
public:
    MemberTreeNode();
    ~MemberTreeNode() override;

    // The skin's open box (null when the skin has none).
    DuiLib::CCheckBoxUI* folderButton();
    // The skin's check box (null when the skin has none).
    DuiLib::CCheckBoxUI* checkButton();
    // Opens or closes the node in its tree; the open box follows unless the caller leaves it to
    // a click that is about to toggle it.
    void setOpen(bool open, bool moveFolderButton);
    // A person has nothing to open: the open box goes, and the node moves in by the box's place.
    void hideFolderButton();

    MemberTreeData memberData;
};

}  // namespace Vessa
