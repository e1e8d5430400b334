/*
 * Supplies a folder picker with the user's files and carries out its folder operations through the
 * sync file system manager. Called without an item, listRootItems yields one root with id 0; a
 * folder item handed back to it goes on to loadChildren, which lists that id. The id and the user
 * context travel in the data of the items built here, so a later call learns from the item which
 * folder is meant. Creating a folder runs in a fixed order: find a free name, check the rights,
 * create, then build the item for the picker.
 */
#include "zivra/controls/MyFileCommonFileDialogNotify.h"

#include <list>

#include "cloudwire/model/FileItem.h"
#include "cloudwire/model/LoginInfo.h"
#include "cloudwire/model/PageParam.h"
#include "cloudwire/model/TeamspaceNode.h"
#include "common/resources/Path.h"
#include "common/resources/SyncFileSystemMgr.h"
#include "common/resources/TeamspaceResMgr.h"
#include "common/session/PathMgr.h"
#include "common/session/UserContext.h"
#include "common/session/UserInfoMgr.h"
#include "zivra/controls/SkinConfMgr.h"
#include "zivra/ui_kit/InstallPath.h"
#include "zivra/ui_kit/LanguageHelper.h"

namespace Vessa {

namespace {

// The first page of a folder is all the picker shows.
const int32_t kChildrenPageLimit = 1000;
// Members a team-space root's role check reads.
const int32_t kMemberPageLimit = 100;

// The text must match exactly, case included; anything else, an empty text too, counts as a
// folder. KIND_COMPUTER matters later, when isItemEnabled refuses such an item.
int kindOfExtraType(const std::wstring& extraType) {
    if (extraType == L"computer") return KIND_COMPUTER;
    if (extraType == L"disk") return KIND_DISK;
    return KIND_FOLDER;
}

// An exact match on the role text; the empty role of a user who was not found among the members is
// refused.
bool mayCreateIn(const std::string& role) {
    return role == "auther" || role == "manager" || role == "editor";
}

CommonFileDialogItemPtr newItem() {
    try {
        return std::make_shared<st_CommonFileDialogItem>();
    } catch (const std::bad_alloc&) {
        // Null instead of an exception lets the callers answer with a result code; they test the
        // pointer before filling the item.
        return nullptr;
    }
}

}  // namespace

MyFileCommonFileDialogNotify::MyFileCommonFileDialogNotify(UserContext* userContext, int language)
    : userContext_(userContext), language_(language) {}

MyFileCommonFileDialogNotify::~MyFileCommonFileDialogNotify() = default;

int MyFileCommonFileDialogNotify::listRootItems(const CommonFileDialogItemPtr& item,
                                                CommonFileDialogItemList& items) {
    if (item) {
        // loadChildren marks files as expandable too, so isFile has to be tested as well to keep a
        // file from being listed like a folder.
        if (!item->expandable || item->isFile == 1) return DIALOG_RESULT_INVALID_ITEM;
        return loadChildren(item, items);
    }
    CommonFileDialogItemPtr root = newItem();
    std::shared_ptr<st_CommonFileDialogItemData> data = newItemData();
    if (!root || !data) return DIALOG_RESULT_INVALID_ITEM;
    root->name = LanguageHelper(language_).getCommonText(L"common_file_dialog_default_myfile_name");
    root->isFile = 0;
    root->expandable = 1;
    root->selectOnShow = 1;
    // A plain pointer back to this object, set in the other items too: it must not be followed
    // once this object is gone.
    root->owner = this;
    // createFolder tests for this id to tell the root from an ordinary folder when it checks the
    // rights.
    data->id = 0;
    data->userContext = userContext_;
    data->level = 0;
    root->data = data;
    items.push_back(root);
    return DIALOG_RESULT_SUCCESS;
}

int MyFileCommonFileDialogNotify::loadChildren(const CommonFileDialogItemPtr& item,
                                               CommonFileDialogItemList& items) {
    if (!item || !item->data || item->data->userContext == nullptr) return DIALOG_RESULT_INVALID_ITEM;
    // The context comes from the item and is passed on to its children, so a whole branch stays
    // with the context it began with.
    UserContext* context = item->data->userContext;
    Path folder = context->getPathMgr()->makePath();
    folder.id = item->data->id;

    PageParam page;
    page.limit = kChildrenPageLimit;
    // Type 0 is a folder (see isFile below), so ascending order puts folders ahead of files.
    page.order.push_back(OrderParam("type", "asc"));
    page.order.push_back(OrderParam("name", "asc"));
    std::list<FILE_DIR_INFO> entries;
    int64_t total = 0;
    if (context->getSyncFileSystemMgr()->listPage(folder, entries, page, total) != 0) {
        return DIALOG_RESULT_LIST_FAILED;
    }
    for (const FILE_DIR_INFO& entry : entries) {
        CommonFileDialogItemPtr child = newItem();
        std::shared_ptr<st_CommonFileDialogItemData> data = newItemData();
        if (!child || !data) return DIALOG_RESULT_INVALID_ITEM;
        child->name = entry.name;
        // Below a parent with the path "\Docs", an entry "a" gets "\Docs\a".
        child->path = item->path + L"\\" + entry.name;
        child->isFile = entry.type == 0 ? 0 : 1;
        child->expandable = 1;
        child->kind = kindOfExtraType(entry.extraType);
        data->id = entry.id;
        data->userContext = context;
        child->data = data;
        child->owner = this;
        items.push_back(child);
    }
    return DIALOG_RESULT_SUCCESS;
}

std::wstring MyFileCommonFileDialogNotify::getItemIcon(const CommonFileDialogItemPtr& item) {
    if (!item || !item->data) return std::wstring();
    // The root has a fixed picture from the installation folder; other levels go through the icon
    // table.
    if (item->data->level == 0) return getInstallPath() + L"skin\\Image\\icon\\icon_folder.png";
    return SkinConfMgr::getInstance()->getSmallIconByExt(item->isFile, item->name, item->kind);
}

int MyFileCommonFileDialogNotify::createFolder(const CommonFileDialogItemPtr& parent,
                                               CommonFileDialogItemPtr& created) {
    if (!parent || !parent->data) return DIALOG_RESULT_FAILURE;
    // Without a context there is nowhere to create: an answer of success would leave the picker
    // with no item for the folder it believes exists.
    if (parent->data->userContext == nullptr || userContext_ == nullptr) return DIALOG_RESULT_INVALID_ITEM;
    UserContext* context = parent->data->userContext;

    // A failed lookup leaves the record at its initial values; the owner test below then treats
    // the user as not owning the folder and asks the server for the rights.
    StorageUserInfo user;
    // The lookup goes through the parent's context, but the user asked about is the one of
    // userContext_.
    context->getUserInfoMgr()->getCurUserInfo(userContext_->getUserInfoMgr()->getUserId(), user);

    // The free name is looked for among the children of parentId; the rights and the creation
    // concern the folder itself (id).
    Path parentPath = context->getPathMgr()->makePath();
    parentPath.parentId = parent->data->id;
    parentPath.id = parent->data->id;

    std::wstring name =
        LanguageHelper(language_).getCommonText(L"common_file_dialog_default_new_folder_name");
    SyncFileSystemMgr* files = context->getSyncFileSystemMgr();
    // This comes before the rights check, so a user without rights may get DIALOG_RESULT_FAILURE
    // here instead of DIALOG_RESULT_NO_PERMISSION.
    if (files->getNewName(parentPath, name) != 0) return DIALOG_RESULT_FAILURE;

    // The owner needs no further check. Others are judged by the folder's permissions or, at the
    // root, by their role among the members listed for the owner id.
    if (parentPath.ownerId != user.cloudUserId) {
        if (parent->data->id != 0) {
            // Starting from no rights makes refusal the default: if the call leaves the value
            // alone, the edit bit is missing.
            File_Permissions permissions = static_cast<File_Permissions>(0);
            files->getFilePermissions(parentPath, user.cloudUserId, permissions);
            if ((permissions & FP_editFile) == 0) return DIALOG_RESULT_NO_PERMISSION;
        } else {
            std::list<TeamspaceMembership> members;
            int64_t total = 0;
            // One page is read, at most kMemberPageLimit members; a user who is not on it keeps
            // the empty role.
            context->getTeamspaceResMgr()->listTeamspaceMembers(members, total, parentPath.ownerId,
                                                                std::string(), TEAMSPACE_ROLE_ALL, 0,
                                                                kMemberPageLimit, "teamRole", "ASC");
            std::string role;
            for (const TeamspaceMembership& member : members) {
                if (member.member.id == user.cloudUserId) {
                    role = member.role;
                    break;
                }
            }
            if (!mayCreateIn(role)) return DIALOG_RESULT_NO_PERMISSION;
        }
    }

    FILE_DIR_INFO folder;
    // The id in the returned record is what lets the picker open, rename or delete the new folder
    // later.
    if (files->create(parentPath, name, folder, SyncFileSystemMgr::REMOTE_FOLDER) != 0)
        return DIALOG_RESULT_FAILURE;

    CommonFileDialogItemPtr item = newItem();
    std::shared_ptr<st_CommonFileDialogItemData> data = newItemData();
    if (!item || !data) return DIALOG_RESULT_FAILURE;
    item->name = name;
    item->path = parent->path + L"\\" + name;
    item->isFile = 0;
    item->expandable = 1;
    data->id = folder.id;
    data->userContext = context;
    item->data = data;
    item->owner = this;
    // Assigned last, so the caller's pointer is untouched on every failure path.
    created = item;
    return DIALOG_RESULT_SUCCESS;
}

namespace {

// The path of an existing item of the user's context, or false when the item cannot be named.
bool pathOfItem(UserContext* own, const CommonFileDialogItemPtr& item, Path& path) {
    // An id of -1 is refused like a missing item. The item's context is tested because the owner
    // id is read from it below.
    if (own == nullptr || !item || !item->data || item->data->userContext == nullptr ||
        item->data->id == -1) {
        return false;
    }
    path = own->getPathMgr()->makePath();
    path.id = item->data->id;
    path.ownerId = item->data->userContext->id.id;
    return true;
}

}  // namespace

int MyFileCommonFileDialogNotify::renameItem(const CommonFileDialogItemPtr& item,
                                             const std::wstring& newName) {
    Path path;
    // pathOfItem also rejects a null userContext_, which is why the next line may use it untested.
    if (newName.empty() || !pathOfItem(userContext_, item, path)) return DIALOG_RESULT_INVALID_ITEM;
    // The manager's result is handed on as it is, not translated into a DIALOG_RESULT code as in
    // createFolder.
    return userContext_->getSyncFileSystemMgr()->rename(path, newName, SyncFileSystemMgr::REMOTE_FOLDER);
}

int MyFileCommonFileDialogNotify::deleteItem(const CommonFileDialogItemPtr& item) {
    Path path;
    if (!pathOfItem(userContext_, item, path)) return DIALOG_RESULT_INVALID_ITEM;
    return userContext_->getSyncFileSystemMgr()->remove(path, SyncFileSystemMgr::REMOTE_FOLDER);
}

bool MyFileCommonFileDialogNotify::isItemEnabled(const CommonFileDialogItemPtr& item, int operation) {
    // Apart from OK the operation makes no difference: the item is judged by being a folder and by
    // its kind.
    if (!item || operation == OPERATION_OK || item->isFile == 1) return false;
    return item->kind != KIND_COMPUTER;
}

}  // namespace Vessa
