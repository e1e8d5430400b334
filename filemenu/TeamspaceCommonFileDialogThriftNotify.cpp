/*
 * Serves the team-space half of the chooser, steering by the kind in an item's data: 0 is the
 * root, 1 a team space, 2 a folder inside one. listRootItems starts with the root, answers the
 * root with the user's team spaces, and leaves deeper levels to the shared child listing. Making a
 * folder goes through a shared helper too, with teamspaceRights deciding by kind whether the user
 * may. Queries go to the process-wide client, and nothing fetched is kept here.
 */
#include "filemenu/TeamspaceCommonFileDialogThriftNotify.h"

#include <cstring>

#include "filemenu/shared/CommonFileDailogThriftClient.h"
#include "filemenu/shared/PluginUtility.h"
#include "zivra/controls/SkinConfMgr.h"

using Vessa::CommonFileDialogItemList;
using Vessa::CommonFileDialogItemPtr;

namespace {

constexpr int kEditRight = 0x10;

CommonFileDailogThriftClient& service() { return *CommonFileDailogThriftClient::getInstance(); }

// The rights to make a folder in the team space or team-space folder; they fail closed, and the
// server checks again when the folder is made.
int teamspaceRights(const MyFileCommonFileDialogThriftData& parent) {
    if (parent.kind == 1) {
        std::vector<VessaThriftService::TeamSpaceMember_Node> members;
        // A failed query and an empty list are refused alike, since neither can prove a role.
        if (service().listTeamspaceMembers(members, parent.ownerId) != 0 || members.empty())
            return Vessa::DIALOG_RESULT_NO_PERMISSION;
        const int64_t me = service().getCurrentUserId();
        for (const VessaThriftService::TeamSpaceMember_Node& member : members) {
            // The first entry with the user's id settles the matter, and a role outside the three
            // is refused.
            if (member.id != me) continue;
            const std::string& role = member.role;
            return role == "auther" || role == "manager" || role == "editor" ? 0 : Vessa::DIALOG_RESULT_NO_PERMISSION;
        }
        return Vessa::DIALOG_RESULT_NO_PERMISSION;
    }
    // The test looks at one bit: permissions 0x18 pass because 0x18 & 0x10 is 0x10, while 0x0F
    // gives 0 and is refused.
    if (parent.kind == 2) {
        // An unreachable service answers no rights at all.
        if ((service().getFilePermissions(parent.ownerId, parent.ownerType, parent.fileId) & kEditRight) == 0)
            return Vessa::DIALOG_RESULT_NO_PERMISSION;
    }
    return 0;
}

}  // namespace

TeamspaceCommonFileDialogThriftNotify::TeamspaceCommonFileDialogThriftNotify(int64_t userId, int language)
    : MyFileCommonFileDialogThriftNotify(userId, language) {
    ownerType_ = 2;
}

int TeamspaceCommonFileDialogThriftNotify::listRootItems(const CommonFileDialogItemPtr& item,
                                                         CommonFileDialogItemList& items) {
    if (cloudchooser::serviceUnavailable()) return Vessa::DIALOG_RESULT_LIST_FAILED;
    if (item) {
        const std::shared_ptr<MyFileCommonFileDialogThriftData> data = cloudItemData(item);
        if (item->expandable == 0 || item->isFile != 0 || !data) return Vessa::DIALOG_RESULT_INVALID_ITEM;
        if (data->kind == 0) return listTeamspaces(items);
        return cloudchooser::listChildren(*this, item, items);
    }
    items.push_back(cloudchooser::rootItem(*this, text(L"common_file_dialog_default_teamspace_name"),
                                           std::make_shared<TeamspaceCommonFileDialogThriftData>(), -1, userId_, 2));
    return Vessa::DIALOG_RESULT_SUCCESS;
}

int TeamspaceCommonFileDialogThriftNotify::listTeamspaces(CommonFileDialogItemList& items) {
    std::vector<VessaThriftService::TeamSpace_Node> spaces;
    // The list is fetched whole before the first push, so a failure leaves the caller's items
    // unchanged.
    if (service().listTeamspace(spaces) != 0) return Vessa::DIALOG_RESULT_LIST_FAILED;
    for (const VessaThriftService::TeamSpace_Node& space : spaces) {
        auto item = std::make_shared<Vessa::st_CommonFileDialogItem>();
        item->name = plugin::utf8ToUnicode(space.name);
        item->path = L"\\" + item->name;
        item->isFile = 0;
        item->expandable = 1;
        auto data = std::make_shared<TeamspaceCommonFileDialogThriftData>();
        // A team space is addressed through its owner id with folder id 0. Choosing space 42
        // itself therefore makes Upload::resultHandler call upload(path, 0, 42, 2).
        data->fileId = 0;
        data->ownerId = space.id;
        data->ownerType = 2;
        // Replaces the record's starting kind 2, so that a folder made directly here is judged by
        // the member list and not by permission bits.
        data->kind = 1;
        item->data = data;
        item->owner = this;
        items.push_back(item);
    }
    return Vessa::DIALOG_RESULT_SUCCESS;
}

std::wstring TeamspaceCommonFileDialogThriftNotify::getItemIcon(const CommonFileDialogItemPtr& item) {
    const std::shared_ptr<MyFileCommonFileDialogThriftData> data = cloudItemData(item);
    if (!data) return std::wstring();
    if (data->kind == 0 || data->kind == 1)
        return plugin::getInstallPath() + L"skin\\image\\" + L"ic_pop_transto_teamspace.png";
    return Vessa::SkinConfMgr::getInstance()->getSmallIconByExt(item->isFile, item->name, 0);
}

int TeamspaceCommonFileDialogThriftNotify::createFolder(const CommonFileDialogItemPtr& parent,
                                                        CommonFileDialogItemPtr& created) {
    return cloudchooser::createFolder(*this, language_, parent, created, &teamspaceRights);
}

bool TeamspaceCommonFileDialogThriftNotify::isItemEnabled(const CommonFileDialogItemPtr& item, int operation) {
    // A null item is refused before its data is read, and move and copy are refused whatever the
    // item is. For other operations team spaces and their folders are enabled, the root and files
    // are not.
    if (!item || operation == Vessa::OPERATION_MOVE || operation == Vessa::OPERATION_COPY) return false;
    const std::shared_ptr<MyFileCommonFileDialogThriftData> data = cloudItemData(item);
    if (!data || data->kind == 0) return false;
    return item->isFile == 0;
}

bool TeamspaceCommonFileDialogThriftNotify::isBelowRoot(const CommonFileDialogItemPtr& item) {
    const std::shared_ptr<MyFileCommonFileDialogThriftData> data = cloudItemData(item);
    return data && data->kind != 0;
}

std::shared_ptr<st_CommonFileDialogItemData> TeamspaceCommonFileDialogThriftNotify::newItemData() {
    return std::make_shared<TeamspaceCommonFileDialogThriftData>();
}
