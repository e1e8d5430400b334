// The recycle bin's four operations: empty it, restore everything (server tasks whose end the
// core reports), delete and restore the selection (one call each), and restoring into a folder
// the user picks when the items' own folder is gone.
#include <memory>

#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "common/resources/TrashResMgr.h"
#include "common/session/UserContext.h"
#include "zivra/controls/NoticeFrame.h"
#include "zivra/controls/NoticeMgr.h"
#include "zivra/controls/SaveToMyFileDialogNotify.h"
#include "zivra/controls/SimpleNoticeFrame.h"
#include "zivra/pages/teamspaces/SaveToTeamspaceDialogNotify.h"
#include "zivra/pages/trash/TrashFrameImpl.h"
#include "zivra/ui_kit/CommonFileDialog.h"
#include "zivra/ui_kit/LanguageHelper.h"
#include "zivra/ui_kit/UserConfig.h"

namespace Vessa {

namespace {

// Carries out deletes and restores through the trash manager of the page's own user context, with
// ownerId naming the trash they apply to. Whole-trash operations just start a task here, so the
// list and the success strip wait for a later notification. Operations on the selection finish
// within the call and show their outcome at once. A batch restore that hands back failed ids and a
// notification that brings such ids both end in restoreToFolder, which asks, lets the user pick a
// folder and restores there. A missing context or manager counts as a failure and leads to the
// failed strip.
TrashResMgr* trashOf(UserContext* context) { return context != nullptr ? context->getTrashResMgr() : nullptr; }

}  // namespace

CommonFileDialogItemList& TrashFrameImpl::chosenFolders() {
    // The list is static because the picker callback is a static method without a page to store
    // into; it keeps its items after the picker has closed.
    static CommonFileDialogItemList chosen;
    return chosen;
}

bool TrashFrameImpl::confirm(int noticeType, const std::wstring& textKey) {
    if (notices == nullptr) return false;
    // The answer is shared by all notices, so it is reset first: a box closed without an answer
    // then reads as a no, not as the previous yes.
    NoticeFrame::answer_ = false;
    notices->showNotice(1, noticeType, 1, false, false, false, L"msg_message_title", textKey);
    return NoticeFrame::answer_;
}

void TrashFrameImpl::showStrip(int type, const std::wstring& key) {
    if (paintManager == nullptr) return;
    SimpleNoticeFrame strip(paintManager);
    strip.showNotice(type, key);
}

std::vector<int64_t> TrashFrameImpl::selectedIds() const {
    std::vector<int64_t> ids;
    // The selection is keyed by id: walking it gives id order.
    for (const auto& entry : selection) {
        // Negative keys stay out of the request: a selection of -1, 7 and 9 gives 7, 9.
        if (entry.first >= 0) ids.push_back(entry.first);
    }
    return ids;
}

bool TrashFrameImpl::personalSpaceOn() const { return getUserConfigValue<int>(L"SETTINGS", L"PersonalOnOff", 0) != 0; }

void TrashFrameImpl::deleteAll(DuiLib::TNotifyUI& msg) {
    if (msg.pSender == nullptr || !confirm(3, L"msg_trash_deleteall_confirm")) return;
    TrashResMgr* trash = trashOf(userContext);
    std::string taskId;
    const int result = trash != nullptr ? trash->deleteTrashFileAll(ownerId, taskId) : resultcode::kFailed;
    // A start refused because a task runs is reported nowhere else; any other failed start the
    // core reports itself (415), so the strip shows once either way.
    if (result == resultcode::kTaskRunning || trash == nullptr) showStrip(4, L"msg_trash_deleteall_failed");
}

void TrashFrameImpl::restoreAll(DuiLib::TNotifyUI& msg) {
    if (msg.pSender == nullptr || !personalSpaceOn() || !confirm(3, L"msg_trash_restoreall_confirm")) return;
    TrashResMgr* trash = trashOf(userContext);
    std::string taskId;
    const int result = trash != nullptr ? trash->restoreTrashFileAll(ownerId, taskId) : resultcode::kFailed;
    if (result == resultcode::kTaskRunning || trash == nullptr) showStrip(4, L"msg_trash_restoreall_failed");
}

void TrashFrameImpl::deleteSelected(DuiLib::TNotifyUI& msg) {
    if (msg.pSender == nullptr) return;
    // The selection is read from the list at the click, before the emptiness check, so an earlier
    // selection is never deleted by mistake.
    collectSelection();
    if (selection.empty() || !confirm(3, L"msg_trash_deleteselect_confirm")) return;
    TrashResMgr* trash = trashOf(userContext);
    const int result = trash != nullptr ? trash->deleteTrashFileBatch(ownerId, selectedIds()) : resultcode::kFailed;
    if (result == 0) {
        // Reloading with the stored listParam keeps the order the user chose. After a failure the
        // rows stay as they are.
        loadTrashList(listParam);
        showStrip(0, L"msg_trash_deletebatch_succeed");
    } else {
        showStrip(4, L"msg_trash_deletebatch_failed");
    }
}

void TrashFrameImpl::restoreSelected(DuiLib::TNotifyUI& msg) {
    if (msg.pSender == nullptr || !personalSpaceOn()) return;
    collectSelection();
    if (selection.empty()) return;
    std::vector<int64_t> ids;
    std::vector<int64_t> destinations;
    for (const auto& entry : selection) {
        // A skipped entry is left out of both vectors, because ids[i] and destinations[i] must
        // describe the same item: each goes back to the parent recorded in its row.
        if (entry.first < 0) continue;
        ids.push_back(entry.first);
        destinations.push_back(entry.second.fileInfo.parent);
    }
    TrashResMgr* trash = trashOf(userContext);
    std::string failedIds;
    const int result =
        trash != nullptr ? trash->restoreTrashFileBatch(ownerId, ids, destinations, failedIds) : resultcode::kFailed;
    if (result == 0) {
        loadTrashList(listParam);
        showStrip(0, L"msg_trash_restorebatch_succeed");
    } else if (result == -1404 && !failedIds.empty()) {
        restoreToFolder(failedIds);
    } else {
        showStrip(4, L"msg_trash_restorebatch_failed");
    }
}

void TrashFrameImpl::onTrashTextNotify(const std::string& nodeIds) { restoreToFolder(nodeIds); }

void TrashFrameImpl::restoreToFolder(const std::string& nodeIds) {
    // Declining still reloads, since the list has not been loaded again since the restore that led
    // here.
    if (!confirm(1, L"msg_trash_restorebatch_save")) {
        loadTrashList(listParam);
        return;
    }
    LanguageHelper& language = processLanguage();
    const std::wstring okText = language.getCommonText(L"comment_save");
    const std::wstring title =
        language.getCommonText(ownTrash() ? L"comment_savetovessa" : L"comment_savetoteamspace");
    std::unique_ptr<CommonFileDialog> picker(CommonFileDialog::create(
        language.getSkinFolder(), paintManager != nullptr ? paintManager->GetPaintWindow() : nullptr, okText,
        L"VessaCommonFileDialog", title, title, title, L"CommonFileDialogFrame.xml", nullptr));
    if (!picker) {
        loadTrashList(listParam);
        return;
    }
    const bool teamspaceTrash = !ownTrash() && ownerContext != nullptr;
    if (teamspaceTrash) {
        picker->setNotify(new SaveToTeamspaceDialogNotify(ownerContext, language.languageId, 1));
    } else {
        picker->setNotify(new SaveToMyFileDialogNotify(userContext, language.languageId));
    }
    picker->setOption(1);
    bool chose = false;
    const int result = picker->showModal(
        [&chose](const CommonFileDialogItemList& items) {
            chose = true;
            restoreFolderPickerCallback(items, 1);
        },
        teamspaceTrash ? 8 : 3);
    // Each condition guards the next: the list must be non-empty before front() is read, and the
    // item needs data before its id is taken.
    if (result == -1 || !chose || chosenFolders().empty() || !chosenFolders().front()->data) {
        loadTrashList(listParam);
        return;
    }
    const int64_t destination = chosenFolders().front()->data->id;
    TrashResMgr* trash = trashOf(userContext);
    const int restored = trash != nullptr ? trash->restoreTrashFileBatchToDestFolder(ownerId, destination, nodeIds)
                                          : resultcode::kFailed;
    if (restored == 0) {
        loadTrashList(listParam);
        showStrip(0, L"msg_trash_restorebatch_succeed");
    } else {
        showStrip(4, L"msg_trash_restorebatch_failed");
    }
}

void TrashFrameImpl::restoreFolderPickerCallback(const CommonFileDialogItemList& items, int result) {
    if (result != 1) return;
    // Clearing first makes the new choice replace the old one; otherwise front() would keep
    // returning the first folder ever picked.
    chosenFolders().clear();
    for (const CommonFileDialogItemPtr& item : items) chosenFolders().push_back(item);
}

}  // namespace Vessa
