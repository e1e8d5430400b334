/*
 * Supplies a folder chooser with items that stand for cloud folders, using the IPC client for
 * every listing, new folder and rename. Each item carries a data record with its folder id, owner
 * id and owner type; operations read that record from the parent and copy the owner into the
 * children, so the identity travels down the tree from the root. The cloudchooser functions hold
 * the shared logic and take the notify as a parameter, which makes the data records and becomes
 * the items' owner. The class adds the My Files root and the rules on what may be done with an
 * item.
 */
#include "filemenu/shared/chooser/MyFileCommonFileDialogThriftNotify.h"

#include "filemenu/shared/CommonFileDailogThriftClient.h"
#include "filemenu/shared/PluginUtility.h"
#include "zivra/controls/SkinConfMgr.h"
#include "zivra/ui_kit/LanguageHelper.h"

using Vessa::CommonFileDialogItemList;
using Vessa::CommonFileDialogItemPtr;

namespace {

CommonFileDailogThriftClient& service() { return *CommonFileDailogThriftClient::getInstance(); }

}  // namespace

std::shared_ptr<MyFileCommonFileDialogThriftData> cloudItemData(const CommonFileDialogItemPtr& item) {
    if (!item) return nullptr;
    // An unchecked cast: it relies on the item's data having been made as this record type, as
    // newItemData does here.
    return std::static_pointer_cast<MyFileCommonFileDialogThriftData>(item->data);
}

namespace cloudchooser {

// The status is asked only when the main program is started; otherwise the result is false without
// a call.
bool serviceUnavailable() { return plugin::isMainProgramStarted() && service().getServiceStatus() != 0; }

// Children are appended to whatever items already holds; it is not cleared first.
int listChildren(Vessa::ICommonFileDialogNotify& lister, const CommonFileDialogItemPtr& parent,
                 CommonFileDialogItemList& items) {
    const std::shared_ptr<MyFileCommonFileDialogThriftData> data = cloudItemData(parent);
    if (!data) return Vessa::DIALOG_RESULT_INVALID_ITEM;
    std::vector<VessaThriftService::File_Node> nodes;
    if (service().listRemoteDir(nodes, data->fileId, data->ownerId, data->ownerType) != 0)
        return Vessa::DIALOG_RESULT_LIST_FAILED;
    for (const VessaThriftService::File_Node& node : nodes) {
        auto child = std::make_shared<Vessa::st_CommonFileDialogItem>();
        child->name = plugin::utf8ToUnicode(node.name);
        // Paths grow from the root's empty one: a folder "Docs" below the root gets "\Docs", and
        // "2024" inside it "\Docs\2024".
        child->path = parent->path + L"\\" + child->name;
        child->isFile = node.type;
        child->kind = node.extraType;
        // Files get this flag too, so listRootItems also tests isFile before it lists below an
        // item.
        child->expandable = 1;
        // The lister makes the record, so the remaining fields, such as kind, keep the defaults
        // that notify chooses.
        auto childData = std::static_pointer_cast<MyFileCommonFileDialogThriftData>(lister.newItemData());
        if (!childData) return Vessa::DIALOG_RESULT_FAILURE;
        childData->fileId = node.id;
        // The service is not asked for the owner of each node; a child belongs to its parent's
        // owner.
        childData->ownerId = data->ownerId;
        childData->ownerType = data->ownerType;
        child->data = childData;
        child->owner = &lister;
        items.push_back(child);
    }
    return Vessa::DIALOG_RESULT_SUCCESS;
}

// Works in order: check the service and the parent's record, get a free name, run the optional
// rights check, create the folder, then build its item. The output parameter is assigned only at
// the end, so every failure leaves it as the caller passed it.
int createFolder(Vessa::ICommonFileDialogNotify& maker, int language, const CommonFileDialogItemPtr& parent,
                 CommonFileDialogItemPtr& created, int (*rightsCheck)(const MyFileCommonFileDialogThriftData&)) {
    if (!parent) return Vessa::DIALOG_RESULT_FAILURE;
    if (serviceUnavailable()) return Vessa::DIALOG_RESULT_FAILURE;
    const std::shared_ptr<MyFileCommonFileDialogThriftData> data = cloudItemData(parent);
    if (!data) return Vessa::DIALOG_RESULT_FAILURE;
    // The team-space root has no folder of its own: nothing is made and the picker adds nothing.
    if (data->ownerId == -1 || data->fileId == -1) return Vessa::DIALOG_RESULT_INVALID_ITEM;
    const std::wstring defaultName =
        Vessa::LanguageHelper(language).getCommonText(L"common_file_dialog_default_new_folder_name");
    // The service picks the name from the localized default for this parent folder; an empty
    // answer ends the operation.
    const std::wstring name = service().getNewName(data->ownerId, data->ownerType, data->fileId, defaultName);
    if (name.empty()) return Vessa::DIALOG_RESULT_FAILURE;
    if (rightsCheck != nullptr) {
        const int rights = rightsCheck(*data);
        // The check's nonzero code goes back unchanged, so the caller can tell a refusal from a
        // general failure.
        if (rights != 0) return rights;
    }
    const VessaThriftService::File_Node node = service().createFolder(data->ownerId, data->ownerType, data->fileId, name);
    // A negative id or an empty name in the returned node marks a failed creation.
    if (node.id < 0 || node.name.empty()) return Vessa::DIALOG_RESULT_FAILURE;
    auto item = std::make_shared<Vessa::st_CommonFileDialogItem>();
    item->name = name;
    item->path = parent->path + L"\\" + name;
    item->isFile = 0;
    item->expandable = 1;
    auto itemData = std::static_pointer_cast<MyFileCommonFileDialogThriftData>(maker.newItemData());
    if (!itemData) return Vessa::DIALOG_RESULT_FAILURE;
    itemData->fileId = node.id;
    itemData->ownerId = data->ownerId;
    itemData->ownerType = data->ownerType;
    item->data = itemData;
    item->owner = &maker;
    created = item;
    return Vessa::DIALOG_RESULT_SUCCESS;
}

int renameItem(const CommonFileDialogItemPtr& item, const std::wstring& newName) {
    if (!item) return Vessa::DIALOG_RESULT_INVALID_ITEM;
    if (serviceUnavailable()) return Vessa::DIALOG_RESULT_FAILURE;
    const std::shared_ptr<MyFileCommonFileDialogThriftData> data = cloudItemData(item);
    // An id of -1 means there is no cloud folder behind the item, so there is nothing to rename.
    if (!data || data->ownerId == -1 || data->fileId == -1 || newName.empty())
        return Vessa::DIALOG_RESULT_INVALID_ITEM;
    // The client's result is returned as it is, not mapped to a dialog code.
    return service().renameFolder(data->ownerId, data->ownerType, data->fileId, newName);
}

// The caller passes in the record, which must not be null because it is filled without a check;
// this lets another notify supply its own.
CommonFileDialogItemPtr rootItem(Vessa::ICommonFileDialogNotify& owner, const std::wstring& name,
                                 std::shared_ptr<MyFileCommonFileDialogThriftData> data, int64_t fileId,
                                 int64_t ownerId, int ownerType) {
    auto root = std::make_shared<Vessa::st_CommonFileDialogItem>();
    root->name = name;
    root->isFile = 0;
    root->expandable = 1;
    data->fileId = fileId;
    data->ownerId = ownerId;
    data->ownerType = ownerType;
    // Overrides the default of 1; getItemIcon recognises a root by this 0.
    data->kind = 0;
    root->data = data;
    root->owner = &owner;
    root->selectOnShow = 1;
    return root;
}

}  // namespace cloudchooser

// ---------------------------------------------------------------------------------------------

MyFileCommonFileDialogThriftNotify::MyFileCommonFileDialogThriftNotify(int64_t userId, int language)
    : userId_(userId), ownerType_(1), language_(language) {}

std::wstring MyFileCommonFileDialogThriftNotify::text(const std::wstring& key) const {
    return Vessa::LanguageHelper(language_).getCommonText(key);
}

// A null item asks for the top level, which is the single My Files root; any other item asks for
// its children. The service is checked first in both cases, since listChildren leaves that to its
// caller.
int MyFileCommonFileDialogThriftNotify::listRootItems(const CommonFileDialogItemPtr& item,
                                                      CommonFileDialogItemList& items) {
    if (cloudchooser::serviceUnavailable()) return Vessa::DIALOG_RESULT_LIST_FAILED;
    if (item) {
        if (item->expandable == 0 || item->isFile != 0) return Vessa::DIALOG_RESULT_INVALID_ITEM;
        return cloudchooser::listChildren(*this, item, items);
    }
    // Folder id 0 is the owner's root and owner type 1 is My Files, so listing this item asks for
    // the top folders of userId_.
    items.push_back(cloudchooser::rootItem(*this, text(L"common_file_dialog_default_myfile_name"),
                                           std::make_shared<MyFileCommonFileDialogThriftData>(), 0, userId_, 1));
    return Vessa::DIALOG_RESULT_SUCCESS;
}

std::wstring MyFileCommonFileDialogThriftNotify::getItemIcon(const CommonFileDialogItemPtr& item) {
    const std::shared_ptr<MyFileCommonFileDialogThriftData> data = cloudItemData(item);
    if (!data) return std::wstring();
    // The record's kind decides here, while the lookup below uses the item's own kind, which
    // listChildren took from the node's extraType.
    if (data->kind == 0) return plugin::getInstallPath() + L"skin\\Image\\icon\\icon_folder.png";
    return Vessa::SkinConfMgr::getInstance()->getSmallIconByExt(item->isFile, item->name, item->kind);
}

int MyFileCommonFileDialogThriftNotify::createFolder(const CommonFileDialogItemPtr& parent,
                                                     CommonFileDialogItemPtr& created) {
    // No rights check is passed: the null pointer makes the shared function skip that step.
    return cloudchooser::createFolder(*this, language_, parent, created, nullptr);
}

int MyFileCommonFileDialogThriftNotify::renameItem(const CommonFileDialogItemPtr& item, const std::wstring& newName) {
    return cloudchooser::renameItem(item, newName);
}

// Move and copy are refused for every item; any other operation is allowed on folders that are not
// of the computer kind.
bool MyFileCommonFileDialogThriftNotify::isItemEnabled(const CommonFileDialogItemPtr& item, int operation) {
    if (!item || operation == Vessa::OPERATION_MOVE || operation == Vessa::OPERATION_COPY) return false;
    return item->isFile == 0 && item->kind != Vessa::KIND_COMPUTER;
}

bool MyFileCommonFileDialogThriftNotify::isBelowRoot(const CommonFileDialogItemPtr& item) {
    return item && item->kind != Vessa::KIND_COMPUTER;
}

bool MyFileCommonFileDialogThriftNotify::extraQuery(const CommonFileDialogItemPtr&) { return true; }

// Deleting is refused without asking the service.
int MyFileCommonFileDialogThriftNotify::deleteItem(const CommonFileDialogItemPtr&) {
    return Vessa::DIALOG_RESULT_NOT_SUPPORTED;
}

bool MyFileCommonFileDialogThriftNotify::isLevelTwo(const CommonFileDialogItemPtr&) { return false; }

std::shared_ptr<st_CommonFileDialogItemData> MyFileCommonFileDialogThriftNotify::newItemData() {
    // The fields keep their in-class defaults, with both ids at -1, so an unfilled record is
    // refused by createFolder and renameItem.
    return std::make_shared<MyFileCommonFileDialogThriftData>();
}
