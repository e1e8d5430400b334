#pragma once
// The records that only the program's own lists keep with their rows: the node of a transfer-list
// row, the data of a team-space management row and one element of the My Files path stack.
#include <cstdint>
#include <string>

#include "cloudwire/model/ShareNode.h"
#include "common/transfer_tables/TransRecords.h"
#include "zivra/ui_kit/UIRecords.h"

namespace Vessa {

// A transfer group as its row shows it. A row is made before any transfer record is copied into
// it, and then it counts as waiting (status 1, where a bare transfer record starts at 0).
struct UITransTaskRootNode : st_AsyncTransRootNode {
    UITransTaskRootNode();
    UITransTaskRootNode(const UITransTaskRootNode&) = default;
    UITransTaskRootNode& operator=(const UITransTaskRootNode&) = default;
    ~UITransTaskRootNode() override;

    // Unix seconds: copied from a finished-transfer record, or now when the transfer finishes.
    int64_t completeTime = 0;
};

// One folder of the My Files path stack, from the page's root to the folder shown.
struct MyFilesDirNode {
    int viewMode = 1;      // 1 list view, 0 tiles
    std::wstring keyword;  // the search shown, empty for a folder listing
    int64_t ownerId = -1;  // the owner of the folder (the page's context)
    std::wstring extraText;
    UIFileNode folder;  // its record (id -1 until set) and the context it belongs to

    // The same view of the same folder of the same owner: view mode, keyword (ordinal), folder id
    // and owner id; the rest of the folder record and extraText do not count.
    bool operator==(const MyFilesDirNode& other) const;
    bool operator!=(const MyFilesDirNode& other) const { return !(*this == other); }
};

}  // namespace Vessa

// The data of a row of the team-space management lists; what the last three fields hold is the
// page's.
struct TeamSpaceManageItemData {
    ShareUserInfo userInfo;
    Vessa::ShareMemberItem memberItem;
    int value = 0;
    std::wstring text;
    std::wstring secondText;
};
