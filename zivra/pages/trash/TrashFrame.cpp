/*
 * Runs the trash page: lists an owner's deleted folders and files as rows, and lets the user
 * select, sort, restore and delete them. initPage sets the owner and finds the list, then
 * loadTrashList asks TrashResMgr for the entries and rebuilds the rows. User actions arrive
 * through executeFunc, which looks up a handler by key. Handlers share the selection map, refilled
 * from the list by collectSelection, and listParam, the sort order that reloads reuse. initPage
 * has to run before the handlers, because until then ownerId is -1 and listView is null.
 */
#include "zivra/pages/trash/TrashFrame.h"

#include <cwctype>
#include <new>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "common/resources/TrashResMgr.h"
#include "common/session/NotifyMgr.h"
#include "common/session/NotifyMsg.h"
#include "common/session/UserContext.h"
#include "zivra/controls/CCustomListUI.h"
#include "zivra/controls/DialogBuilderCallbackImpl.h"
#include "zivra/controls/NoticeMgr.h"
#include "zivra/controls/PageRows.h"
#include "zivra/controls/TextFit.h"
#include "zivra/pages/trash/TrashFrameImpl.h"
#include "zivra/ui_kit/LanguageHelper.h"
#include "zivra/ui_kit/SelectDialog.h"
#include "zivra/ui_kit/TextUtility.h"

namespace Vessa {

namespace {

const char kModule[] = "TrashFrame";

// These strings are both the images to show and the state of the sort: sortBy compares the icon's
// current image with kArrowUp to choose the next direction. Each source is left, top, right,
// bottom, so the hot picture is the same 6 by 6 square, 16 pixels lower in the file.
const wchar_t kArrowUp[] = L"file='..\\Image\\ic_tab_head_arrowup.png' source='0,0,6,6'";
const wchar_t kArrowUpHot[] = L"file='..\\Image\\ic_tab_head_arrowup.png' source='0,16,6,22'";
const wchar_t kArrowDown[] = L"file='..\\Image\\ic_tab_head_arrowdown.png' source='0,0,6,6'";
const wchar_t kArrowDownHot[] = L"file='..\\Image\\ic_tab_head_arrowdown.png' source='0,16,6,22'";
const wchar_t kNameIcon[] = L"trash_listHeaderItemNameSortIcon";
const wchar_t kTimeIcon[] = L"trash_listHeaderItemMtimeSortIcon";

// The one page object, set by getInstance and cleared by the destructor.
TrashFrame* pageInstance = nullptr;

// Compares character by character after equal lengths are confirmed, so the shared index never
// runs past the end of b.
bool equalsIgnoringCase(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::towlower(a[i]) != std::towlower(b[i])) return false;
    }
    return true;
}

// Turns a folder entry into the record a row holds, with UTF-8 names made wide. No size is copied,
// so that field keeps what FILE_DIR_INFO starts with.
FILE_DIR_INFO recordOf(const FolderNodeInfo& folder) {
    FILE_DIR_INFO record;
    record.id = folder.id;
    record.parent = folder.parent;
    record.name = utf8ToWString(folder.name);
    record.type = folder.type;
    record.createdAt = folder.createdAt;
    record.modifiedAt = folder.modifiedAt;
    record.ownedBy = folder.ownedBy;
    record.extraType = utf8ToWString(folder.extraType);
    return record;
}

// The file counterpart: it copies the size, and leaves extraType as the record starts with it.
FILE_DIR_INFO recordOf(const FileNodeInfo& file) {
    FILE_DIR_INFO record;
    record.id = file.id;
    record.parent = file.parent;
    record.name = utf8ToWString(file.name);
    record.type = file.type;
    record.size = file.size;
    record.createdAt = file.createdAt;
    record.modifiedAt = file.modifiedAt;
    record.ownedBy = file.ownedBy;
    return record;
}

// Drops the message silently when there is no context or no notify manager, so callers need no
// checks of their own.
void postNotify(UserContext* context, const NotifyMsg& msg) {
    if (context == nullptr) return;
    if (NotifyMgr* notify = context->getNotifyMgr()) notify->notify(msg);
}

}  // namespace

// Both arguments count only on the call that creates the page; later calls return the existing
// object whatever is passed. The result can be null if memory for the object runs out.
TrashFrame* TrashFrame::getInstance(UserContext* userContext, DuiLib::CPaintManagerUI* paintManager) {
    if (pageInstance == nullptr) pageInstance = new (std::nothrow) TrashFrameImpl(userContext, paintManager);
    return pageInstance;
}

// ---- construction ----

TrashFrameImpl::TrashFrameImpl(UserContext* context, DuiLib::CPaintManagerUI* manager)
    : userContext(context),
      paintManager(manager),
      listView(nullptr),
      notices(nullptr),
      selectWindow(nullptr),
      ownerId(-1),
      operationsAllowed(true),
      ownerContext(nullptr) {
    // Owned by the page and deleted in the destructor. Without a paint manager it is built with a
    // null parent window.
    notices = new NoticeMgr(paintManager != nullptr ? paintManager->GetPaintWindow() : nullptr, userContext);
    // Several keys lead to one handler, so a click on a column header, its label or its sort icon
    // sorts the same way. The first part of a key matches a control name without "trash_":
    // trash_deleteAll goes with deleteAll_click. Renaming a control therefore affects this table
    // too.
    handlers = {
        {L"deleteAll_click", &TrashFrameImpl::deleteAll},
        {L"restoreAll_click", &TrashFrameImpl::restoreAll},
        {L"delete_click", &TrashFrameImpl::deleteSelected},
        {L"listView_itemdelete", &TrashFrameImpl::deleteSelected},
        {L"listItem_itemdelete", &TrashFrameImpl::deleteSelected},
        {L"restore_click", &TrashFrameImpl::restoreSelected},
        {L"update_click", &TrashFrameImpl::refreshClicked},
        {L"listView_selectItemChanged", &TrashFrameImpl::updateButtons},
        {L"listView_selectchanged", &TrashFrameImpl::updateButtons},
        {L"listView_menuadded", &TrashFrameImpl::onMenuAdded},
        {L"listView_menuitemclick", &TrashFrameImpl::onMenuItemClick},
        {L"listView_listselectall", &TrashFrameImpl::selectAll},
        {L"listView_itemselectall", &TrashFrameImpl::selectAll},
        {L"listHeaderItem_name_headerclick", &TrashFrameImpl::sortByName},
        {L"listHeaderItemName_click", &TrashFrameImpl::sortByName},
        {L"listHeaderItemNameSortIcon_click", &TrashFrameImpl::sortByName},
        {L"listHeaderItem_time_headerclick", &TrashFrameImpl::sortByTime},
        {L"listHeaderItemMtime_click", &TrashFrameImpl::sortByTime},
        {L"listHeaderItemMtimeSortIcon_click", &TrashFrameImpl::sortByTime},
        {L"type_click", &TrashFrameImpl::openTypeRoot},
        {L"teamspaceName_click", &TrashFrameImpl::openTeamspace},
    };
}

TrashFrameImpl::~TrashFrameImpl() {
    delete notices;
    notices = nullptr;
    // The band window deletes itself with its window.
    if (selectWindow != nullptr && selectWindow->GetHWND() != nullptr && IsWindow(selectWindow->GetHWND()))
        selectWindow->Close(0);
    selectWindow = nullptr;
    teamspaceName.clear();
    fileEntries.clear();
    folderEntries.clear();
    selection.clear();
    handlers.clear();
    // Lets a later getInstance build a new page instead of returning the deleted one.
    if (pageInstance == this) pageInstance = nullptr;
}

// A key without a handler is ignored and not logged. For a known key the log line is written
// before the handler runs.
void TrashFrameImpl::executeFunc(const std::wstring& key, DuiLib::TNotifyUI& msg) {
    auto found = handlers.find(key);
    if (found == handlers.end()) return;
    CLogAssist::WriteLog("Vessa::TrashFrameImpl::executeFunc", __LINE__, kModule, loglevel::kEvent, resultcode::kOk,
                         "executeFunc %s", wstringToUtf8(key).c_str());
    (this->*found->second)(msg);
}

// ---- opening ----

void TrashFrameImpl::initPage(const TrashParam& param) {
    ownerId = param.ownerId;
    teamspaceName = param.teamspaceName;
    operationsAllowed = param.operationsAllowed;
    // A null context in the parameters keeps the one from an earlier opening.
    if (param.userContext != nullptr) ownerContext = param.userContext;
    // Looked up before the load below, which puts its rows into this control.
    listView = paintManager != nullptr ? dynamic_cast<CCustomListUI*>(paintManager->FindControl(L"trash_listView"))
                                       : nullptr;
    showHeader(param.type, param.teamspaceName);
    // listParam is not reset here, so a page opened again keeps the order last chosen in sortBy.
    loadTrashList(listParam);
    // Made once and kept for later openings, as it is attached to the list and not to one load.
    if (selectWindow == nullptr && listView != nullptr) {
        selectWindow = new SelectDialog();
        if (selectWindow->popupHidden(paintManager->GetPaintWindow())) selectWindow->attachTo(listView);
    }
}

// Changes the header only when all three controls exist. A type other than "teamspace" or "myfile"
// leaves the header as it was.
void TrashFrameImpl::showHeader(const std::string& type, const std::string& name) {
    if (paintManager == nullptr) return;
    DuiLib::CControlUI* divider = paintManager->FindControl(L"trash_devide");
    DuiLib::CControlUI* typeLabel = paintManager->FindControl(L"trash_type");
    DuiLib::CControlUI* nameLabel = paintManager->FindControl(L"trash_teamspaceName");
    if (divider == nullptr || typeLabel == nullptr || nameLabel == nullptr) return;
    if (type == "teamspace") {
        divider->SetVisible(true);
        nameLabel->SetVisible(true);
        typeLabel->SetText(processLanguage().getCommonText(L"teamSpace_base_name").c_str());
        const std::wstring text = utf8ToWString(name);
        nameLabel->SetText(text.c_str());
        nameLabel->SetToolTip(text.c_str());
        // The label gets the measured width of this name, so it has to be set again with each new
        // text.
        nameLabel->SetFixedWidth(measureTextWidth(text));
    } else if (type == "myfile") {
        divider->SetVisible(false);
        nameLabel->SetVisible(false);
        typeLabel->SetText(processLanguage().getCommonText(L"myFile_base_name").c_str());
    }
}

int TrashFrameImpl::measureTextWidth(const std::wstring& text) { return measureFontTwelve(paintManager, text); }

// ---- listing ----

void TrashFrameImpl::loadTrashList(ListParam param) {
    // The entries are members and still hold the previous load, so they are emptied along with the
    // rows.
    folderEntries.clear();
    fileEntries.clear();
    if (listView != nullptr && listView->GetCount() > 0) listView->RemoveAll();
    // Stays 0 when there is no context or trash manager, which makes the page show its "no files"
    // area.
    int64_t total = 0;
    if (TrashResMgr* trash = userContext != nullptr ? userContext->getTrashResMgr() : nullptr)
        trash->listTrashFile(ownerId, fileEntries, folderEntries, total, param);
    // Decided by the reported total, not by the rows built, and done before the list check so the
    // right area shows even without a list control.
    showFilesArea(total != 0);
    if (listView == nullptr) return;

    // Folders first, then files; a row that cannot be built ends the load.
    auto addRow = [this](const FILE_DIR_INFO& record, const std::wstring& path, int line) {
        // The line argument goes to the log, so a failed add can be told apart as a folder (271)
        // or a file (301), although both share this code.
        DuiLib::CDialogBuilder builder;
        auto* row = dynamic_cast<TrashListContainerElement*>(
            builder.Create(L"trashListItem.xml", L"", DialogBuilderCallbackImpl::getInstance(), paintManager));
        if (row == nullptr) return false;
        row->setFileNode(record, userContext);
        row->fillListItem(path);
        if (!listView->Add(row)) {
            CLogAssist::WriteLog("Vessa::TrashFrameImpl::loadTrashList", line, kModule, loglevel::kError,
                                 resultcode::kFailed, "add node failed.");
            // The list did not take the row, so it is freed here. The function still returns true,
            // and the load goes on with the next entry.
            delete row;
        }
        return true;
    };
    for (const FolderNodeInfo& folder : folderEntries) {
        if (!addRow(recordOf(folder), folder.path, 271)) return;
    }
    for (const FileNodeInfo& file : fileEntries) {
        if (!addRow(recordOf(file), file.path, 301)) return;
    }
    // updateButtons has the handler signature but does not read its message, so an empty one will
    // do. Calling it after the rows are in also drops the selection of the previous rows.
    DuiLib::TNotifyUI none;
    updateButtons(none);
    showTotal(total);
}

void TrashFrameImpl::showFilesArea(bool hasFiles) {
    if (paintManager == nullptr) return;
    DuiLib::CControlUI* files = paintManager->FindControl(L"trash_files");
    DuiLib::CControlUI* noFiles = paintManager->FindControl(L"trash_noFiles");
    if (files == nullptr || noFiles == nullptr) return;
    files->SetVisible(hasFiles);
    noFiles->SetVisible(!hasFiles);
}

// Joins the count and two language texts with spaces, giving start, 12, end for a total of 12.
void TrashFrameImpl::showTotal(int64_t total) {
    DuiLib::CControlUI* label = paintManager != nullptr ? paintManager->FindControl(L"trash_Total") : nullptr;
    if (label == nullptr) return;
    const LanguageHelper& language = processLanguage();
    const std::wstring text = language.getCommonText(L"myFile_base_total_start") + L" " + std::to_wstring(total) +
                              L" " + language.getCommonText(L"myFile_base_total_end");
    label->SetText(text.c_str());
    label->SetFont(10);
    label->SetPadding(RECT{20, 20, 20, 15});
}

// Fills in a path that arrives after its row was built. Only the first row with this id and a
// still empty path is changed, so a path already shown is never overwritten, and an id no longer
// listed is ignored.
void TrashFrameImpl::onTrashItemNotify(int64_t itemId, const std::wstring& path) {
    if (listView == nullptr) return;
    for (int i = 0; i < listView->GetCount(); ++i) {
        auto* row = dynamic_cast<TrashListContainerElement*>(listView->GetItemAt(i));
        if (row == nullptr || !row->pathText().empty() || row->getFileNode().fileInfo.id != itemId) continue;
        row->setPathText(path);
        return;
    }
}

// Lists again with the current sort order; rows and selection are built anew.
void TrashFrameImpl::refresh() { loadTrashList(listParam); }

void TrashFrameImpl::refreshClicked(DuiLib::TNotifyUI&) { refresh(); }

void TrashFrameImpl::onTrashAllDone() { loadTrashList(listParam); }

// ---- selection, buttons, menu ----

void TrashFrameImpl::collectSelection() {
    selection.clear();
    if (listView == nullptr) return;
    for (int index : listView->GetSelects()) {
        auto* row = dynamic_cast<TrashListContainerElement*>(listView->GetItemAt(index));
        if (row == nullptr || row->getFileNode().fileInfo.id == -1) continue;
        selection[row->getFileNode().fileInfo.id] = row->getFileNode();
    }
}

// Sets two independent pairs: the "all" buttons follow whether the list has rows, the other two
// whether something is selected. With five rows, none selected and operations allowed, the first
// pair shows and the second is hidden.
void TrashFrameImpl::updateButtons(DuiLib::TNotifyUI&) {
    if (paintManager == nullptr) return;
    DuiLib::CControlUI* deleteAllButton = paintManager->FindControl(L"trash_deleteAll");
    DuiLib::CControlUI* restoreAllButton = paintManager->FindControl(L"trash_restoreAll");
    DuiLib::CControlUI* deleteButton = paintManager->FindControl(L"trash_delete");
    DuiLib::CControlUI* restoreButton = paintManager->FindControl(L"trash_restore");
    if (!deleteAllButton || !restoreAllButton || !deleteButton || !restoreButton) return;
    collectSelection();
    // Buttons are only shown where operations are allowed, never hidden for it.
    if (listView == nullptr || listView->GetCount() == 0) {
        deleteAllButton->SetVisible(false);
        restoreAllButton->SetVisible(false);
    } else if (operationsAllowed) {
        deleteAllButton->SetVisible(true);
        restoreAllButton->SetVisible(true);
    }
    if (selection.empty()) {
        deleteButton->SetVisible(false);
        restoreButton->SetVisible(false);
    } else if (operationsAllowed) {
        deleteButton->SetVisible(true);
        restoreButton->SetVisible(true);
    }
}

// The notification carries the menu window in wParam. The selection is gathered now, because
// onMenuItemClick works on this snapshot.
void TrashFrameImpl::onMenuAdded(DuiLib::TNotifyUI& msg) {
    auto* menu = reinterpret_cast<DuiLib::CMenuWnd*>(msg.wParam);
    if (msg.pSender == nullptr || menu == nullptr) return;
    collectSelection();
    // Destroyed before it runs: the menu never shows and chooses nothing.
    if ((selection.empty() || !operationsAllowed) && menu->GetHWND() != nullptr) DestroyWindow(menu->GetHWND());
}

// lParam is the chosen entry: 0 deletes, 1 restores, and other values do nothing.
void TrashFrameImpl::onMenuItemClick(DuiLib::TNotifyUI& msg) {
    if (selection.empty()) return;
    if (msg.lParam == 0) deleteSelected(msg);
    if (msg.lParam == 1) restoreSelected(msg);
}

void TrashFrameImpl::selectAll(DuiLib::TNotifyUI&) {
    if (listView == nullptr) return;
    listView->selectAllItem(true);
    // Brings the snapshot in line with the rows just selected.
    collectSelection();
}

// ---- sorting ----

void TrashFrameImpl::sortByName(DuiLib::TNotifyUI&) { sortBy(kNameIcon, "name"); }

void TrashFrameImpl::sortByTime(DuiLib::TNotifyUI&) { sortBy(kTimeIcon, "modifiedAt"); }

// Sorts by one column and reloads. The direction turns over only if this column's icon is visible
// and points up: the first click on name gives ASC, the second DESC, the third ASC. After sorting
// by time the name icon is hidden, so the next click on name starts at ASC again, whatever image
// it still has.
void TrashFrameImpl::sortBy(const wchar_t* iconName, const std::string& field) {
    if (paintManager == nullptr) return;
    auto* icon = dynamic_cast<DuiLib::CButtonUI*>(paintManager->FindControl(iconName));
    auto* nameIcon = dynamic_cast<DuiLib::CButtonUI*>(paintManager->FindControl(kNameIcon));
    auto* timeIcon = dynamic_cast<DuiLib::CButtonUI*>(paintManager->FindControl(kTimeIcon));
    if (icon == nullptr || nameIcon == nullptr || timeIcon == nullptr) return;
    ListParam param;
    param.field = field;
    // Copied into a string before the images below are replaced; a null image counts as empty and
    // so leads to ASC.
    const std::wstring image = icon->GetNormalImage() != nullptr ? icon->GetNormalImage() : L"";
    if (icon->IsVisible() && equalsIgnoringCase(image, kArrowUp)) {
        param.direction = "DESC";
        icon->SetNormalImage(kArrowDown);
        icon->SetHotImage(kArrowDownHot);
        icon->SetPushedImage(kArrowDownHot);
    } else {
        param.direction = "ASC";
        icon->SetNormalImage(kArrowUp);
        icon->SetHotImage(kArrowUpHot);
        icon->SetPushedImage(kArrowUpHot);
    }
    // Stored so that refresh, onTrashAllDone and the next initPage list in the same order.
    listParam = param;
    nameIcon->SetVisible(field == "name");
    timeIcon->SetVisible(field == "modifiedAt");
    loadTrashList(listParam);
}

// ---- breadcrumb ----

bool TrashFrameImpl::ownTrash() const { return userContext != nullptr && ownerId == userContext->id.id; }

// Goes back to where the items came from: the user's own files or the list of team spaces. The
// choice rests on ownerId, not on the type given to showHeader.
void TrashFrameImpl::openTypeRoot(DuiLib::TNotifyUI&) {
    postNotify(userContext, NotifyMsg(ownTrash() ? NOTIFY_MSG_SHOW_MYFILES : NOTIFY_MSG_SHOW_TEAMSPACES, L""));
}

// Sends the owner id as decimal text and the name converted from UTF-8, both as initPage last
// stored them.
void TrashFrameImpl::openTeamspace(DuiLib::TNotifyUI&) {
    postNotify(userContext,
               NotifyMsg(NOTIFY_MSG_OPEN_TEAMSPACE, std::to_wstring(ownerId), utf8ToWString(teamspaceName)));
}

}  // namespace Vessa
