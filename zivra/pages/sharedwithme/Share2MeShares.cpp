// The shared-with-me toolbar and the operations on received shares as such: the buttons by the
// shown folder's rights and the selection, the share-link list of an item, downloading, the
// version list, saving copies into My Files and leaving shares.
#include <algorithm>
#include <cwctype>
#include <memory>
#include <set>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "common/resources/Path.h"
#include "common/resources/RestTaskMgr.h"
#include "common/resources/ShareResMgr.h"
#include "common/resources/SyncFileSystemMgr.h"
#include "common/session/PathMgr.h"
#include "common/session/UserContext.h"
#include "common/session/UserInfoMgr.h"
#include "metastore/ProxyMgr.h"
#include "platform/dui/HtmlEscape.h"
#include "zivra/controls/CCustomListUI.h"
#include "zivra/controls/CTileLayoutListUI.h"
#include "zivra/controls/NoticeFrame.h"
#include "zivra/controls/NoticeMgr.h"
#include "zivra/controls/PageRows.h"
#include "zivra/controls/PageText.h"
#include "zivra/controls/SaveToMyFileDialogNotify.h"
#include "zivra/controls/SimpleNoticeFrame.h"
#include "zivra/pages/filedialogs/DownloadFrame.h"
#include "zivra/pages/filedialogs/FileVersionDialog.h"
#include "zivra/pages/sharedwithme/Share2MeMgrImpl.h"
#include "zivra/pages/sharelinks/ShareLinkCountDialog.h"
#include "zivra/ui_kit/CommonFileDialog.h"
#include "zivra/ui_kit/ErrorConfMgr.h"
#include "zivra/ui_kit/LanguageHelper.h"
#include "zivra/ui_kit/UserConfig.h"

namespace Vessa {

namespace {

std::wstring commonText(const wchar_t* key) { return processLanguage().getCommonText(key); }

// Computers and disks are told by extraType, not by type; hasOrdinarySelection and the root's save
// button rest on this.
bool isBackupFolder(const FILE_DIR_INFO& info) {
    return sameTextIgnoringCase(info.extraType, L"computer") || sameTextIgnoringCase(info.extraType, L"disk");
}

// A setting that is absent reads as 0, so the personal space counts as off.
bool personalSpaceOn() { return getUserConfigValue<int>(L"SETTINGS", L"PersonalOnOff", 0) != 0; }

void setShown(DuiLib::CControlUI* control, bool visible) {
    if (control != nullptr) control->SetVisible(visible);
}

std::wstring errorAdvice(int code) {
    ErrorConfMgr* errors = ErrorConfMgr::getInstance();
    return errors != nullptr ? errors->getAdvice(code) : std::wstring();
}

}  // namespace

// ---- the toolbar ----

void Share2MeMgrImpl::updateToolbar(DuiLib::TNotifyUI&) {
    // currentNode() indexes history unchecked, so hasCurrent() has to be asked first.
    if (appendPage || !hasCurrent()) return;
    const ShareDirNode& node = currentNode();
    // With three history entries and current at 1 both buttons are enabled; at 2 there is nothing
    // ahead, since 2 + 1 < 3 fails.
    if (back != nullptr) back->SetEnabled(current != 0);
    if (next != nullptr) next->SetEnabled(current + 1 < history.size());
    setShown(searchLayout, node.id == 0);
    // The button rules below read selection, so it is brought up to date first.
    collectSelection();

    // Tab 0 is the list and 1 the tiles; an empty folder gets 3 and an empty root 2. A missing
    // list option counts as list view.
    if (total > 0) {
        auto* listOption = dynamic_cast<DuiLib::COptionUI*>(find(L"share2Me_listOpt"));
        selectTab(listOption == nullptr || listOption->IsSelected() ? 0 : 1);
    } else {
        // A negative total is brought to 0 too, because the root's count text prints it.
        total = 0;
        selectTab(node.id != 0 ? 3 : 2);
    }
    setShown(version, selection.size() == 1 && selection.begin()->second.fileInfo.type == FILE_TYPE_FILE);
    const int flags = node.permissions;

    if (node.id != 0) {
        if (node.userContext == nullptr) return;
        // Inside a computer folder neither upload nor create is offered, whatever the rights say.
        if (sameTextIgnoringCase(enteredFolder.extraType, L"computer")) {
            setShown(upload, false);
            setShown(create, false);
        } else {
            setShown(upload, (flags & FP_upload) != 0);
            setShown(create, (flags & FP_newFolder) != 0);
        }
        setShown(exit, false);
        if (selection.empty()) {
            for (DuiLib::CControlUI* button : {share, save, download, more, create}) setShown(button, false);
        } else {
            setShown(share, selection.size() == 1 && (flags & FP_publishLink) != 0);
            setShown(download, (flags & FP_download) != 0);
            setShown(more, selection.size() == 1 && (flags & FP_download) != 0);
            // Saving a copy is offered to a user who may download but not edit here, and who has
            // the personal space switched on. With FP_download and FP_editFile both set the button
            // is hidden.
            setShown(save, (flags & FP_download) != 0 && (flags & FP_editFile) == 0 && personalSpaceOn());
        }
        if (count != nullptr) {
            if (!selection.empty() || (flags & (FP_upload | FP_editFile)) != 0) {
                count->SetVisible(false);
            } else {
                // The owner's name is outside text: it shows as itself, never as markup.
                const std::wstring text =
                    L"{c #666666}{f 10}" + commonText(L"share2Me_showbtnname_start_text") +
                    L"{/f}{/c} {c #000000}{f 12}" + dui::escapeHtmlText(node.ownerName) +
                    L" {/f}{/c}{c #666666}{f 10}" + commonText(L"share2Me_showbtnname_end_text") +
                    L"{/f}{/c}";
                count->SetText(text.c_str());
                count->SetVisible(true);
            }
        }
        return;
    }

    // From here on the node is the root, whose permissions are 0, so the selection decides instead
    // of the folder's rights.
    for (DuiLib::CControlUI* button : {upload, create, share, more}) setShown(button, false);
    if (!selection.empty()) {
        // Leaving works on received share entries, which the root lists; inside a folder the
        // button is hidden above.
        setShown(exit, true);
        setShown(count, false);
    } else {
        setShown(exit, false);
        if (count != nullptr) {
            const bool keyword = !node.keyWord.empty();
            const std::wstring text =
                L"{c #666666}{f 10}" +
                commonText(keyword ? L"share2Me_showbtn_start_keyword" : L"share2Me_showbtn_start_text") +
                L"{/f}{/c} {c #000000}{f 12}" + std::to_wstring(total) + L"{/f}{/c} {c #666666}{f 10}" +
                commonText(keyword ? L"share2Me_showbtn_end_keyword" : L"share2Me_showbtn_end_text") +
                L"{/f}{/c}";
            count->SetText(text.c_str());
            count->SetVisible(true);
        }
    }
    // At the root, save and download need exactly one selected share, and one that has a context.
    // With two selected both are hidden.
    if (selection.size() == 1) {
        const UIFileNode& item = selection.begin()->second;
        const bool withContext = item.userContext != nullptr;
        setShown(save, withContext && !isBackupFolder(item.fileInfo) && personalSpaceOn());
        setShown(download, withContext);
    } else {
        setShown(save, false);
        setShown(download, false);
    }
}

bool Share2MeMgrImpl::hasOrdinarySelection() const {
    // One item that is not a computer or disk is enough; an empty selection gives false.
    return std::any_of(selection.begin(), selection.end(),
                       [](const std::pair<const int64_t, UIFileNode>& entry) {
                           return !isBackupFolder(entry.second.fileInfo);
                       });
}

// ---- rights ----

std::vector<UIFileNode> Share2MeMgrImpl::itemsLacking(int32_t rights) {
    std::vector<UIFileNode> lacking;
    for (const auto& entry : selection) {
        const UIFileNode& item = entry.second;
        File_Permissions granted = static_cast<File_Permissions>(0);
        // An item whose rights the cache cannot tell counts as lacking. The whole mask has to be
        // granted: asking for download and upload where download alone is held puts the item in
        // the list.
        if (!cachedRights(item.userContext, item.fileInfo.id, granted) || (granted & rights) != rights)
            lacking.push_back(item);
    }
    return lacking;
}

// ---- share links, download, versions ----

void Share2MeMgrImpl::shareClick(DuiLib::TNotifyUI&) {
    collectSelection();
    if (selection.size() != 1) return;
    // A copy, so the dialog's item does not depend on selection while the dialog is open.
    const UIFileNode item = selection.begin()->second;
    BusyScope hold(busy);
    showShareLinkCountDialog(paintManager, item.userContext, &item, false, false);
}

void Share2MeMgrImpl::downloadClick(DuiLib::TNotifyUI&) {
    collectSelection();
    if (selection.empty()) return;
    // Every item is asked, not the first one only: one without the right stops the whole download.
    if (!itemsLacking(FP_download).empty()) {
        NoticeMgr box(mainWindow(), nullptr);
        BusyScope hold(busy);
        box.showNotice(0, 4, 1, false, false, false, L"", L"msg_download_change_text_key");
        return;
    }
    BusyScope hold(busy);
    downloadSelection(userContext, mainWindow(), selection);
}

void Share2MeMgrImpl::showVersions(CShare2MeElementUI* row) {
    if (row == nullptr) return;
    BusyScope hold(busy);
    FileVersionDialog dialog(row->getFileNode().userContext, row->getFileNode(), userInfo.cloudUserId);
    if (dialog.Create(mainWindow(), L"FileVersionDialog", 0x96C80000, WS_EX_WINDOWEDGE) == nullptr) return;
    dialog.CenterWindow();
    dialog.ShowModal();
}

CShare2MeElementUI* Share2MeMgrImpl::firstSelectedRow() const {
    if (!hasCurrent()) return nullptr;
    DuiLib::CContainerUI* view = currentView();
    std::vector<int> selected;
    if (currentNode().isListView && listView != nullptr) selected = listView->GetSelects();
    if (!currentNode().isListView && tileView != nullptr) selected = tileView->GetSelects();
    if (selected.empty() || view == nullptr) return nullptr;
    // The indices are not taken to be in order: from 5, 2 and 9 the row at 2 is returned. The
    // empty check above matters, since min_element would then give the end iterator, which must
    // not be dereferenced.
    return dynamic_cast<CShare2MeElementUI*>(
        view->GetItemAt(*std::min_element(selected.begin(), selected.end())));
}

void Share2MeMgrImpl::versionClick(DuiLib::TNotifyUI&) {
    if (!hasCurrent()) return;
    DuiLib::CContainerUI* view = currentView();
    int index = -1;
    if (currentNode().isListView && listView != nullptr) index = listView->GetCurSel();
    if (!currentNode().isListView && tileView != nullptr) index = tileView->GetCurSel();
    if (view == nullptr || index < 0) return;
    showVersions(dynamic_cast<CShare2MeElementUI*>(view->GetItemAt(index)));
}

// ---- saving into My Files ----

CommonFileDialogItemList& Share2MeMgrImpl::pickerResult() {
    // The picker reports through a plain function pointer that carries no page object, so the
    // choice is passed on in this one static list. pickOneFolder empties it before the dialog and
    // reads it afterwards.
    static CommonFileDialogItemList picked;
    return picked;
}

void Share2MeMgrImpl::storePickerResult(const CommonFileDialogItemList& items) {
    pickerResult().clear();
    for (const CommonFileDialogItemPtr& item : items) pickerResult().push_back(item);
}

std::shared_ptr<st_CommonFileDialogItemData> Share2MeMgrImpl::pickOneFolder(CommonFileDialog& picker,
                                                                            int mode) {
    int shown = -1;
    {
        BusyScope hold(busy);
        // Emptied first, or a dialog closed without a choice could hand back the folder picked the
        // time before.
        pickerResult().clear();
        shown = picker.showModal(&Share2MeMgrImpl::storePickerResult, mode);
    }
    // Two folders picked count as none. The returned shared pointer keeps the data alive after the
    // list is emptied for the next dialog.
    if (shown == -1 || pickerResult().size() != 1 || !pickerResult().front() || !pickerResult().front()->data)
        return nullptr;
    return pickerResult().front()->data;
}

bool Share2MeMgrImpl::hasSameNameInFolder(const std::map<int64_t, UIFileNode>& items, int64_t folderId,
                                          UserContext* context) {
    if (context == nullptr || context->getPathMgr() == nullptr) return false;
    Path folder = context->getPathMgr()->makePath();
    folder.id = folderId;
    std::list<FILE_DIR_INFO> children;
    // A target that was never opened has no cached children: the server is asked then.
    SyncFileSystemMgr* files = context->getSyncFileSystemMgr();
    if (files == nullptr ||
        files->listFolder(folder, children, SyncFileSystemMgr::REMOTE_FOLDER) != resultcode::kOk) {
        // A failed listing may have left entries behind; they go before the proxy fills the list.
        children.clear();
        if (ProxyMgr* proxy = ProxyMgr::getInstance(context)) proxy->listFolder(context, folder, children);
    }
    // "Report.txt" in the target clashes with a selected "report.TXT". With no children listed the
    // answer is false, and saveClick then goes on without asking.
    for (const FILE_DIR_INFO& child : children) {
        for (const auto& entry : items) {
            if (sameTextIgnoringCase(child.name, entry.second.fileInfo.name)) return true;
        }
    }
    return false;
}

void Share2MeMgrImpl::saveClick(DuiLib::TNotifyUI&) {
    setUserConfigValue(L"SETTINGS", L"NoPermNumber", 0);
    collectSelection();
    if (selection.empty()) return;
    LanguageHelper& language = processLanguage();
    const std::wstring title = commonText(L"comment_savetovessa");
    std::unique_ptr<CommonFileDialog> picker(
        CommonFileDialog::create(language.getSkinFolder(), mainWindow(), commonText(L"comment_save"), title,
                                 title, title, title, L"CommonFileDialogFrame.xml", nullptr));
    if (!picker) return;
    picker->setOption(1);
    picker->setNotify(new SaveToMyFileDialogNotify(userContext, language.languageId));
    const std::shared_ptr<st_CommonFileDialogItemData> chosen = pickOneFolder(*picker, 3);
    if (chosen == nullptr) return;
    const int64_t target = chosen->id;
    // A folder that comes without a context is looked up in the signed-in user's.
    UserContext* targetContext = chosen->userContext != nullptr ? chosen->userContext : userContext;
    if (hasSameNameInFolder(selection, target, targetContext)) {
        BusyScope hold(busy);
        // answer_ is static and outlives the notice, so it is set to false before the question;
        // otherwise an earlier yes could pass for an answer to this one.
        NoticeFrame::answer_ = false;
        notices->showNotice(1, 3, 1, false, false, false, L"msg_savefile_copymove_title_key",
                            L"msg_savefile_copymove_text_key");
        if (!NoticeFrame::answer_) return;
    }
    std::list<int64_t> ids;
    for (const auto& entry : selection) ids.push_back(entry.first);
    // The first item's context stands for the whole selection: rows inside a shared folder get the
    // same context, and at the root the toolbar offers saving for a single share. The destination
    // owner is the signed-in user. autoRename is on, since a name clash found above has been
    // accepted by now.
    startRestTask(selection.begin()->second.userContext, ids, ownCloudUserId(), target, "sharecopytoperson",
                  true);
}

// ---- leaving shares ----

void Share2MeMgrImpl::exitClick(DuiLib::TNotifyUI&) {
    if (notices == nullptr || !hasCurrent()) return;
    ShareResMgr* shares = userContext != nullptr ? userContext->getShareResMgr() : nullptr;
    if (shares == nullptr) return;
    // Groups left in this run. Leaving a group covers its other shares: with two selected rows of
    // group 12, the first asks and leaves, and the second is passed over.
    std::set<int64_t> groupsLeft;
    std::vector<int> selected;
    if (currentNode().isListView && listView != nullptr) selected = listView->GetSelects();
    if (!currentNode().isListView && tileView != nullptr) selected = tileView->GetSelects();
    DuiLib::CContainerUI* view = currentView();
    for (int index : selected) {
        auto* row = view != nullptr ? dynamic_cast<CShare2MeElementUI*>(view->GetItemAt(index)) : nullptr;
        if (row == nullptr) continue;
        int result = resultcode::kOk;
        // A type other than "group" is handled as a single user's share, with its own question; a
        // declined one moves on to the next row.
        if (row->shareData.sharerType != "group") {
            groupInSelection = false;
            {
                BusyScope hold(busy);
                NoticeFrame::answer_ = false;
                notices->showNotice(1, 2, 1, false, false, false, L"msg_setting_sharetil",
                                    L"msg_canclShare2meConfirm_Notice");
            }
            if (!NoticeFrame::answer_) continue;
            UserInfoMgr* owner = row->getFileNode().userContext != nullptr
                                     ? row->getFileNode().userContext->getUserInfoMgr()
                                     : nullptr;
            // The owner's id comes from the row's context, or from the listed record where the
            // context or its user info is missing.
            const int64_t ownerId = owner != nullptr ? owner->getCloudUserId() : row->shareData.ownerId;
            result =
                shares->exitShare(ownerId, row->getFileNode().fileInfo.id, "user", row->shareData.sharerId);
        } else {
            groupInSelection = true;
            if (groupsLeft.count(row->shareData.sharerId) != 0) continue;
            // Both names are outside text: they go into the question as they are.
            const std::wstring text =
                processLanguage().getMsgDesc(L"msg_canclShare2meConfirm_Notice_for_group",
                                             row->shareData.ownerName, row->shareData.sharerName);
            {
                BusyScope hold(busy);
                NoticeFrame::answer_ = false;
                notices->showModalNotice(1, 2, false, L"msg_setting_sharetil", text);
            }
            if (!NoticeFrame::answer_) continue;
            result = shares->exitGroup(row->shareData.sharerId, ownCloudUserId());
            // Noted on success only: after a declined question or a failed call, the next row of
            // the same group asks again.
            if (result == resultcode::kOk) groupsLeft.insert(row->shareData.sharerId);
        }
        // A failure is shown and the loop goes on, so one share that cannot be left does not hold
        // up the others.
        if (result != resultcode::kOk) {
            if (paintManager != nullptr) {
                SimpleNoticeFrame strip(paintManager);
                strip.showNotice(4, L"msg_share2me_operation_failed", row->getFileNode().fileInfo.name,
                                 result, errorDescription(result), errorAdvice(result));
            }
        }
    }
    // Copied because currentNode() refers into history, which loadData could change while it still
    // reads its argument. The reload runs even when every question was declined.
    const ShareDirNode node = currentNode();
    loadData(node, true, true);
}

// ---- server tasks ----

int Share2MeMgrImpl::startRestTask(UserContext* source, const std::list<int64_t>& ids, int64_t destOwnerId,
                                   int64_t destFolderId, const std::string& type, bool autoRename) {
    RestTaskMgr* tasks = source != nullptr ? source->getRestTaskMgr() : nullptr;
    UserInfoMgr* owner = source != nullptr ? source->getUserInfoMgr() : nullptr;
    // These cases return kFailed without a strip; the notices below cover the answers of
    // addRestTask.
    if (tasks == nullptr || owner == nullptr || ids.empty() || !hasCurrent()) return resultcode::kFailed;
    // The source folder is the shown one, so its id is 0 at the root; the source owner comes from
    // the source context.
    const int result = tasks->addRestTask(owner->getCloudUserId(), currentNode().id, ids, destOwnerId,
                                          destFolderId, type, autoRename);
    if (result == resultcode::kOk || paintManager == nullptr) return result;
    SimpleNoticeFrame strip(paintManager);
    // When a task is already running, the strip names that task's type; other errors name the type
    // asked for here.
    if (result == resultcode::kTaskRunning)
        strip.showNotice(4, L"msg_resttask_doing", lookupMsgDesc(utf8ToWString(tasks->getLastType())));
    else
        strip.showNotice(4, L"msg_resttask_error", lookupMsgDesc(utf8ToWString(type)),
                         errorDescription(result));
    return result;
}

}  // namespace Vessa
