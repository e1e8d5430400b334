#pragma once
// The cloud folder picker knows nothing of where its folders come from: it asks the notify it
// owns for the roots, the children of a node, each node's icon, which operation buttons a node
// offers, and to create or rename folders. This header is the whole contract between the picker
// and the notifies (the user's own files, team spaces, the full-backup chooser's node data); it
// needs nothing but the standard library so that the picker, which sits below the program's
// controls, can include it.
#include <cstdint>
#include <list>
#include <memory>
#include <new>
#include <string>

class UserContext;

// The cloud side of a picker item, owned through the item's shared pointer.
struct st_CommonFileDialogItemData {
    // -1 when not set, 0 for the root of the user's files.
    int64_t id = -1;
    // The owner of the node (the signed-in user for the user's own files); not owned.
    UserContext* userContext = nullptr;
    // 0 for a root item, 1 for every other item; the team-space notifies also use 2.
    int level = 1;
};

namespace Vessa {

class ICommonFileDialogNotify;

// One entry of the picker, always held by shared pointer.
struct st_CommonFileDialogItem {
    // Shown in the tree and as the node's tooltip.
    std::wstring name;
    // The display path: the parent's path, "\" and the name (empty for a root).
    std::wstring path;
    // 1 for a file (no expand button; left out when the picker shows folders only), 0 for a folder.
    int isFile = 1;
    int kind = 0;
    // 1 when the item's children may be listed.
    int expandable = 0;
    std::shared_ptr<st_CommonFileDialogItemData> data;
    // The notify that made the item; the picker asks it about this item. Null: the item can be
    // neither expanded nor renamed.
    ICommonFileDialogNotify* owner = nullptr;
    // 1: the picker selects and expands the node once it is shown.
    int selectOnShow = 0;
};

typedef std::shared_ptr<st_CommonFileDialogItem> CommonFileDialogItemPtr;
typedef std::list<CommonFileDialogItemPtr> CommonFileDialogItemList;

// The kinds of an item (the icon table also knows KIND_AUTH and KIND_BATCH).
enum CommonFileDialogItemKind : int {
    KIND_FOLDER = 0,
    KIND_COMPUTER = 1,
    KIND_DISK = 2,
    KIND_AUTH = 4,
    KIND_BATCH = 5,
};

// The operation buttons isItemEnabled is asked about.
enum CommonFileDialogOperation : int {
    OPERATION_CREATE_FOLDER = 1,
    OPERATION_MOVE = 2,
    OPERATION_COPY = 4,
    OPERATION_OK = 8,
};

// The results of the notifies.
enum CommonFileDialogResult : int {
    DIALOG_RESULT_SUCCESS = 0,
    DIALOG_RESULT_FAILURE = -1,
    DIALOG_RESULT_LIST_FAILED = -2,
    DIALOG_RESULT_NOT_SUPPORTED = -4,
    DIALOG_RESULT_INVALID_ITEM = -5,
    DIALOG_RESULT_NO_PERMISSION = -7,
};

// The picker owns its notify and deletes it through this destructor. Operations in their fixed
// order; the picker calls the first five.
class ICommonFileDialogNotify {
public:
    virtual ~ICommonFileDialogNotify() = default;

    // With an empty item: appends the root items. Else appends the item's children. May run on a
    // worker thread.
    virtual int listRootItems(const CommonFileDialogItemPtr& item, CommonFileDialogItemList& items) = 0;
    // Full path of the item's small icon, empty for none.
    virtual std::wstring getItemIcon(const CommonFileDialogItemPtr& item) = 0;
    // On 0, created holds the new folder's item.
    virtual int createFolder(const CommonFileDialogItemPtr& parent, CommonFileDialogItemPtr& created) = 0;
    // Does not change the item record.
    virtual int renameItem(const CommonFileDialogItemPtr& item, const std::wstring& newName) = 0;
    // Whether the operation's button (CommonFileDialogOperation) is shown for the item.
    virtual bool isItemEnabled(const CommonFileDialogItemPtr& item, int operation) = 0;

    virtual bool isBelowRoot(const CommonFileDialogItemPtr& /*item*/) { return true; }
    virtual bool extraQuery(const CommonFileDialogItemPtr& /*item*/) { return true; }
    virtual int deleteItem(const CommonFileDialogItemPtr& /*item*/) { return DIALOG_RESULT_NOT_SUPPORTED; }
    virtual bool isLevelTwo(const CommonFileDialogItemPtr& /*item*/) { return false; }

    // New item data: id -1, no user context, level 1; null when memory runs out.
    virtual std::shared_ptr<st_CommonFileDialogItemData> newItemData() {
        try {
            return std::make_shared<st_CommonFileDialogItemData>();
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
};

}  // namespace Vessa
