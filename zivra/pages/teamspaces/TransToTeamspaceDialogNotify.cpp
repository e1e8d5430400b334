/*
 * Lists folders for a picker and decides which of them can be chosen as a target. Listing below a
 * root takes the children from the base class, asks the permissions of each through the child's
 * own context, and keeps the answer in a map keyed by the address of the child's data. The enabled
 * check makes no request of its own: it reads that map, so an entry has to be listed here before
 * it can be enabled. The lock guards the map between the two.
 */
#include "zivra/pages/teamspaces/TransToTeamspaceDialogNotify.h"

#include <list>

#include "cloudwire/model/FileItem.h"
#include "cloudwire/model/TeamspaceNode.h"
#include "common/foundation/Utility.h"
#include "common/resources/Path.h"
#include "common/resources/SyncFileSystemMgr.h"
#include "common/resources/TeamspaceResMgr.h"
#include "common/session/PathMgr.h"
#include "common/session/UserContext.h"
#include "common/session/UserContextMgr.h"
#include "common/session/UserInfoMgr.h"

namespace Vessa {

namespace {

// What of a permission word counts as writing into a folder.
const int kWriteBits = FP_upload | FP_newFile | FP_newFolder;

}  // namespace

TransToTeamspaceDialogNotify::TransToTeamspaceDialogNotify(UserContext* userContext, int language,
                                                           int purpose)
    : TeamspaceCommonFileDialogNotify(userContext, language, 0), purpose_(purpose) {}

int TransToTeamspaceDialogNotify::listRootItems(const CommonFileDialogItemPtr& item,
                                                CommonFileDialogItemList& items) {
    if (userContext_ == nullptr) return DIALOG_RESULT_INVALID_ITEM;
    // The team spaces themselves are the roots: no entry of all team spaces above them.
    if (!item) return listTeamSpaces(items);
    UserInfoMgr* users = userContext_->getUserInfoMgr();
    const int64_t me = users != nullptr ? users->getUserId() : 0;
    // Collected apart from the caller's list, so a failed listing returns its code with nothing
    // appended here.
    CommonFileDialogItemList children;
    const int result = TeamspaceCommonFileDialogNotify::listRootItems(item, children);
    if (result != DIALOG_RESULT_SUCCESS) return result;
    for (const CommonFileDialogItemPtr& child : children) {
        // Stays 0 when a manager is missing or the request fails: the child is still listed, but
        // cannot be a target.
        int word = 0;
        UserContext* space = child->data ? child->data->userContext : nullptr;
        if (space != nullptr && space->getPathMgr() != nullptr && space->getSyncFileSystemMgr() != nullptr) {
            Path path = space->getPathMgr()->makePath();
            path.id = child->data->id;
            File_Permissions mask = static_cast<File_Permissions>(0);
            if (space->getSyncFileSystemMgr()->getFilePermissions(path, me, mask) == 0)
                word = static_cast<int>(mask);
        }
        {
            // Held for the map write alone, so permissionOf does not wait while permissions are
            // being fetched.
            std::lock_guard<std::mutex> hold(lock_);
            if (child->data) permissions_[child->data.get()] = word;
        }
        items.push_back(child);
    }
    return DIALOG_RESULT_SUCCESS;
}

int TransToTeamspaceDialogNotify::permissionOf(const CommonFileDialogItemPtr& item) const {
    if (!item || !item->data) return 0;
    std::lock_guard<std::mutex> hold(lock_);
    auto found = permissions_.find(item->data.get());
    return found != permissions_.end() ? found->second : 0;
}

bool TransToTeamspaceDialogNotify::isItemEnabled(const CommonFileDialogItemPtr& item, int operation) {
    if (!item || !item->data) return false;
    if (operation == OPERATION_MOVE || operation == OPERATION_COPY) return false;
    // A team space's own entry is a root, never a target.
    if (kindOf(item) != TeamspaceCommonFileDialogData::kInside) return false;
    // One of the bits is enough: a word with just FP_upload passes, 0 does not.
    return (permissionOf(item) & kWriteBits) != 0;
}

}  // namespace Vessa
