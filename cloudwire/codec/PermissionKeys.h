#pragma once
// The permission keys of a node as the server names them, with the bit each sets: shared by the
// readers of node permissions and of listings, so both know the same keys.
#include <cstdint>

#include "cloudwire/model/FileItem.h"

namespace permissionkeys {

struct PermissionKey {
    const char* key;
    int32_t bit;
    bool listingOnly;  // read by the listing readers but not by the permission reader
};

inline constexpr PermissionKey kKeys[] = {
    {"browse", FP_browse, false},
    {"preview", FP_preview, false},
    {"download", FP_download, false},
    {"upload", FP_upload, false},
    {"editFile", FP_editFile, false},
    {"delete", FP_delete, false},
    {"publishLink", FP_publishLink, false},
    {"authorize", FP_authorize, false},
    {"folderAuthorization", FP_authorize, false},
    {"newFolder", FP_newFolder, false},
    {"newFile", FP_newFile, false},
    {"updatedVersion", FP_updatedVersion, false},
    {"replyVersion", FP_replyVersion, false},
    {"deleteVersion", FP_deleteVersion, false},
    {"deleteFolder", FP_deleteFolder, false},
    {"deleteFile", FP_deleteFile, false},
    {"copy", FP_copy, false},
    {"renameFile", FP_renameFile, false},
    {"renameFolder", FP_renameFolder, false},
    {"forwardPersonalSpace", FP_forwardPersonalSpace, false},
    {"sendEmail", FP_sendEmail, false},
    {"managingMembers", FP_managingMembers, false},
    {"viewLog", FP_viewLog, false},
    {"viewVersion", FP_viewVersion, true},
    {"fileLock", FP_fileLock, true},
    {"onlineZip", FP_onlineZip, true},
};

inline constexpr int kCount = static_cast<int>(sizeof(kKeys) / sizeof(kKeys[0]));

}  // namespace permissionkeys
