/*
 * Builds the top level of a chooser that offers team spaces and the user's own files side by side.
 * Both held notifies are asked for their root into the same list, and from then on the returned
 * items are served by the notify that made them. The remaining overrides are therefore fixed
 * answers that read neither the item nor the service.
 */
#include "filemenu/MyFileTeamspaceMixedCommonFileDialogThriftNotify.h"

using Vessa::CommonFileDialogItemList;
using Vessa::CommonFileDialogItemPtr;

MyFileTeamspaceMixedCommonFileDialogThriftNotify::MyFileTeamspaceMixedCommonFileDialogThriftNotify(int64_t userId,
                                                                                                   int language)
    : myFiles_(new MyFileCommonFileDialogThriftNotify(userId, language)),
      teamspaces_(new TeamspaceCommonFileDialogThriftNotify(userId, language)) {}

MyFileTeamspaceMixedCommonFileDialogThriftNotify::~MyFileTeamspaceMixedCommonFileDialogThriftNotify() = default;

int MyFileTeamspaceMixedCommonFileDialogThriftNotify::listRootItems(const CommonFileDialogItemPtr& item,
                                                                     CommonFileDialogItemList& items) {
    // The results of both nested calls below are dropped, so the service is tested here first to
    // report a failure.
    if (cloudchooser::serviceUnavailable()) return Vessa::DIALOG_RESULT_LIST_FAILED;
    // Children are asked of the item's own notify.
    if (item) return Vessa::DIALOG_RESULT_INVALID_ITEM;
    // The size tells whether the nested call added its root. With 0 items before and 1 after,
    // back() is that root; if nothing was added, back() would be an older item or, on an empty
    // list, undefined.
    const size_t before = items.size();
    teamspaces_->listRootItems(nullptr, items);
    if (items.size() > before) items.back()->selectOnShow = 0;
    myFiles_->listRootItems(nullptr, items);
    return Vessa::DIALOG_RESULT_SUCCESS;
}

std::wstring MyFileTeamspaceMixedCommonFileDialogThriftNotify::getItemIcon(const CommonFileDialogItemPtr&) {
    return std::wstring();
}

int MyFileTeamspaceMixedCommonFileDialogThriftNotify::createFolder(const CommonFileDialogItemPtr&,
                                                                    CommonFileDialogItemPtr&) {
    return Vessa::DIALOG_RESULT_FAILURE;
}

int MyFileTeamspaceMixedCommonFileDialogThriftNotify::renameItem(const CommonFileDialogItemPtr&, const std::wstring&) {
    return Vessa::DIALOG_RESULT_INVALID_ITEM;
}

bool MyFileTeamspaceMixedCommonFileDialogThriftNotify::isItemEnabled(const CommonFileDialogItemPtr&, int) {
    return false;
}

bool MyFileTeamspaceMixedCommonFileDialogThriftNotify::isBelowRoot(const CommonFileDialogItemPtr&) { return true; }

bool MyFileTeamspaceMixedCommonFileDialogThriftNotify::extraQuery(const CommonFileDialogItemPtr&) { return true; }

int MyFileTeamspaceMixedCommonFileDialogThriftNotify::deleteItem(const CommonFileDialogItemPtr&) {
    return Vessa::DIALOG_RESULT_NOT_SUPPORTED;
}

bool MyFileTeamspaceMixedCommonFileDialogThriftNotify::isLevelTwo(const CommonFileDialogItemPtr&) { return false; }
