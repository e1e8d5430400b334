#pragma once
// Small pieces the team-space page's commands share: what an item record tells of itself, and
// the pages' notices (the strip, modal questions with the page's busy flag up).
#include <string>

#include "cloudwire/model/FileItem.h"
#include "common/session/UserContext.h"
#include "platform/dui/Dui.h"
#include "zivra/controls/PageNotices.h"
#include "zivra/ui_kit/UIRecords.h"

namespace Vessa {

inline bool isInfected(const FILE_DIR_INFO& item) { return item.status == 5 || item.status == 6; }

// The owner of an item: its record's, else the team space of its context.
inline int64_t ownerOfItem(const UIFileNode& node) {
    if (node.fileInfo.ownedBy > 0) return node.fileInfo.ownedBy;
    return node.userContext != nullptr ? node.userContext->id.id : 0;
}

}  // namespace Vessa
