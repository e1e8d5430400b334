/*
 * Fills a folder picker with team spaces and the folders inside them. The picker asks
 * listRootItems for children level by level: a null item gives the top entry, the all-spaces entry
 * gives the team spaces, and anything deeper is listed by the base class and then marked as inside
 * a space. The level stored in each entry's data drives the icon, the enabled state and the depth
 * answers. Separately, one process-wide list keeps the entries last chosen.
 */
#include "zivra/pages/teamspaces/TeamspaceCommonFileDialogNotify.h"

#include <list>

#include "cloudwire/model/TeamspaceNode.h"
#include "common/foundation/Utility.h"
#include "common/resources/TeamspaceResMgr.h"
#include "common/session/UserContext.h"
#include "common/session/UserContextMgr.h"
#include "common/session/UserInfoMgr.h"
#include "zivra/controls/SkinConfMgr.h"
#include "zivra/ui_kit/InstallPath.h"
#include "zivra/ui_kit/LanguageHelper.h"

namespace Vessa {

namespace {

// Only the first page of memberships is listed.
const int32_t kSpaceLimit = 100;

// The list is created on first use and lives until the program ends, so the shared item pointers
// in it keep their entries alive after the picker is gone.
CommonFileDialogItemList& keptResult() {
    static CommonFileDialogItemList chosen;
    return chosen;
}

}  // namespace

void onPickerResult(const CommonFileDialogItemList& chosen) {
    // Results replace the earlier ones and do not add up. The argument must not be the list from
    // lastPickerResult, since it would be emptied before it is copied.
    keptResult().clear();
    for (const CommonFileDialogItemPtr& item : chosen) keptResult().push_back(item);
}

// The reference is to the one kept list, so the next onPickerResult changes what the caller sees;
// copy it to keep it longer.
const CommonFileDialogItemList& lastPickerResult() { return keptResult(); }

TeamspaceCommonFileDialogNotify::TeamspaceCommonFileDialogNotify(UserContext* userContext, int language,
                                                                 int mode)
    : MyFileCommonFileDialogNotify(userContext, language), mode_(mode) {}

// An item that is null or has no data gives -1, which matches none of the three kinds, so callers
// can test the kind before they touch the item.
int TeamspaceCommonFileDialogNotify::kindOf(const CommonFileDialogItemPtr& item) {
    return item && item->data ? item->data->level : -1;
}

// Returns null when memory runs out, and callers turn that into an error result. New data starts
// as kInside; entries for the top or a team space must set their level themselves.
std::shared_ptr<st_CommonFileDialogItemData> TeamspaceCommonFileDialogNotify::newItemData() {
    try {
        return std::make_shared<TeamspaceCommonFileDialogData>();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Appends the children of item to items; a null item asks for the single top entry. Files, entries
// that cannot expand and entries without data are rejected.
int TeamspaceCommonFileDialogNotify::listRootItems(const CommonFileDialogItemPtr& item,
                                                   CommonFileDialogItemList& items) {
    if (!item) {
        CommonFileDialogItemPtr top;
        try {
            top = std::make_shared<st_CommonFileDialogItem>();
        } catch (const std::bad_alloc&) {
            return DIALOG_RESULT_INVALID_ITEM;
        }
        std::shared_ptr<st_CommonFileDialogItemData> data = newItemData();
        if (!data) return DIALOG_RESULT_INVALID_ITEM;
        top->name = LanguageHelper(language_).getCommonText(L"common_file_dialog_default_teamspace_name");
        if (mode_ == 1 && userContext_ != nullptr) top->name += L"(" + userContext_->id.name + L")";
        top->isFile = 0;
        top->expandable = 1;
        top->owner = this;
        // The mode doubles as the level: mode 0 makes the top entry kAllSpaces, and mode 1 makes
        // it kSpace, the root of the one team space. Changing either set of numbers breaks this.
        data->level = mode_;
        if (mode_ == 1) data->id = 0;
        data->userContext = userContext_;
        top->data = data;
        items.push_back(top);
        return DIALOG_RESULT_SUCCESS;
    }
    if (item->isFile != 0 || item->expandable == 0 || !item->data) return DIALOG_RESULT_INVALID_ITEM;
    if (kindOf(item) == TeamspaceCommonFileDialogData::kAllSpaces) {
        // A list that cannot be read shows no team spaces.
        const int listed = listTeamSpaces(items);
        return listed == DIALOG_RESULT_LIST_FAILED ? DIALOG_RESULT_SUCCESS : listed;
    }
    // The base class lists into a separate list, so that only its new entries are relabelled and
    // whatever items already held is left alone. They are passed on even if the result is an
    // error.
    CommonFileDialogItemList children;
    const int result = MyFileCommonFileDialogNotify::listRootItems(item, children);
    for (const CommonFileDialogItemPtr& child : children) {
        if (child->data) child->data->level = TeamspaceCommonFileDialogData::kInside;
        child->owner = this;
        items.push_back(child);
    }
    return result;
}

// Each team space gets a user context of its own, which its entry carries so that work below it
// reaches that space's storage. If memory runs out midway, the entries already appended stay in
// items.
int TeamspaceCommonFileDialogNotify::listTeamSpaces(CommonFileDialogItemList& items) {
    TeamspaceResMgr* spaces = userContext_ != nullptr ? userContext_->getTeamspaceResMgr() : nullptr;
    UserInfoMgr* users = userContext_ != nullptr ? userContext_->getUserInfoMgr() : nullptr;
    if (spaces == nullptr || users == nullptr) return DIALOG_RESULT_LIST_FAILED;
    std::list<TeamspaceMembership> memberships;
    int64_t total = 0;
    if (spaces->listTeamspacesByUser(memberships, total, users->getCloudUserId(), 0, kSpaceLimit, "teamRole",
                                     "ASC") != 0)
        return DIALOG_RESULT_LIST_FAILED;
    for (const TeamspaceMembership& membership : memberships) {
        const std::wstring name = utf8ToWString(membership.teamspace.name);
        UserContext* space = UserContextMgr::getInstance()->createUserContext(
            userContext_, membership.teamspace.id, UserContext_Teamspace, name);
        // A team space without a context could not be opened from the picker, so it is left out
        // and the others are still listed.
        if (space == nullptr) continue;
        CommonFileDialogItemPtr entry;
        try {
            entry = std::make_shared<st_CommonFileDialogItem>();
        } catch (const std::bad_alloc&) {
            return DIALOG_RESULT_INVALID_ITEM;
        }
        std::shared_ptr<st_CommonFileDialogItemData> data = newItemData();
        if (!data) return DIALOG_RESULT_INVALID_ITEM;
        entry->name = name;
        entry->path = L"\\" + name;
        entry->isFile = 0;
        entry->expandable = 1;
        entry->owner = this;
        // Id 0 with kSpace stands for the root folder of the space, the same pair the top entry
        // has in mode 1.
        data->id = 0;
        data->level = TeamspaceCommonFileDialogData::kSpace;
        data->userContext = space;
        entry->data = data;
        items.push_back(entry);
    }
    return DIALOG_RESULT_SUCCESS;
}

std::wstring TeamspaceCommonFileDialogNotify::getItemIcon(const CommonFileDialogItemPtr& item) {
    const int kind = kindOf(item);
    if (kind < 0) return std::wstring();
    // Team spaces and their common top entry share one picture; entries inside a space get theirs
    // by file type, name and kind.
    if (kind == TeamspaceCommonFileDialogData::kAllSpaces || kind == TeamspaceCommonFileDialogData::kSpace)
        return getInstallPath() + L"skin\\Image\\ic_pop_transto_teamspace.png";
    return SkinConfMgr::getInstance()->getSmallIconByExt(item->isFile, item->name, item->kind);
}

bool TeamspaceCommonFileDialogNotify::isItemEnabled(const CommonFileDialogItemPtr& item, int operation) {
    const int kind = kindOf(item);
    // The kind is tested first, which also keeps a null item from being dereferenced. Only folders
    // and team spaces pass, and for OPERATION_OK the answer is false for every entry.
    return (kind == TeamspaceCommonFileDialogData::kSpace ||
            kind == TeamspaceCommonFileDialogData::kInside) &&
           item->isFile == 0 && operation != OPERATION_OK;
}

bool TeamspaceCommonFileDialogNotify::isBelowRoot(const CommonFileDialogItemPtr& item) {
    // Everything but the all-spaces entry counts as below the root, so in mode 1 even the top
    // entry does.
    return kindOf(item) != TeamspaceCommonFileDialogData::kAllSpaces;
}

bool TeamspaceCommonFileDialogNotify::isLevelTwo(const CommonFileDialogItemPtr& item) {
    return kindOf(item) == TeamspaceCommonFileDialogData::kInside;
}

}  // namespace Vessa
