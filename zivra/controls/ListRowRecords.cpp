/*
 * Sets the waiting status a group row starts with and decides when two path-stack entries name the
 * same view.
 */
#include "zivra/controls/ListRowRecords.h"

namespace Vessa {

UITransTaskRootNode::UITransTaskRootNode() { status = 1; }

UITransTaskRootNode::~UITransTaskRootNode() = default;

bool MyFilesDirNode::operator==(const MyFilesDirNode& other) const {
    return viewMode == other.viewMode && keyword == other.keyword && folder.fileInfo.id == other.folder.fileInfo.id &&
           ownerId == other.ownerId;
}

}  // namespace Vessa
