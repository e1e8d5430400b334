/*
 * Resolves the image path for one file row: the thumbnail cache is asked first, and the skin's
 * icon table answers whenever that gives nothing.
 */
#include "zivra/pages/filedialogs/FileDialogIcons.h"

#include "common/session/UserContext.h"
#include "common/session/UserInfoMgr.h"
#include "metastore/ThumbMgr.h"
#include "zivra/controls/ExtensionLists.h"
#include "zivra/controls/SkinConfMgr.h"

namespace Vessa {

std::wstring fileDialogIcon(UserContext* context, const FILE_DIR_INFO& info, bool byNode) {
    std::wstring image;
    // A null context, account or cache only skips the thumbnail; the row still gets a type icon.
    if (info.type == FILE_TYPE_FILE && isSupportThumbnail(info.name) && context != nullptr) {
        UserInfoMgr* account = context->getUserInfoMgr();
        ThumbMgr* thumbs = ThumbMgr::getInstance();
        if (account != nullptr && thumbs != nullptr)
            image = thumbs->getThumbPath(account->getCloudUserId(), info.id, false);
    }
    if (!image.empty()) return image;
    SkinConfMgr* table = SkinConfMgr::getInstance();
    // Only the node lookup sees flags and extraType.
    return byNode ? table->getSmallIconByNode(info.type, info.name, info.flags, info.extraType)
                  : table->getSmallIconByExt(info.type, info.name, 0);
}

}  // namespace Vessa
