// A team space's folders and searches: one page per query, next pages appended as the user
// scrolls, sorting by column, rows or tiles, and searches over the whole team space.
#include <cwctype>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "common/resources/ShareResMgr.h"
#include "common/resources/TeamspaceResMgr.h"
#include "common/session/PathMgr.h"
#include "common/session/UserContext.h"
#include "common/session/UserInfoMgr.h"
#include "metastore/ProxyMgr.h"
#include "zivra/controls/CCustomListUI.h"
#include "zivra/controls/CTileLayoutListUI.h"
#include "zivra/controls/DialogBuilderCallbackImpl.h"
#include "zivra/controls/DragDialog.h"
#include "zivra/controls/InputControls.h"
#include "zivra/controls/PageRows.h"
#include "zivra/controls/PageText.h"
#include "zivra/pages/teamspaces/TeamSpaceMgrImpl.h"
#include "zivra/ui_kit/CommonLoadingFrame.h"
#include "zivra/ui_kit/LanguageHelper.h"
#include "zivra/ui_kit/UserConfig.h"

namespace Vessa {

namespace {

const char kModule[] = "TeamSpaceMgr";

const wchar_t kArrowUp[] = L"file='..\\Image\\ic_tab_head_arrowup.png' source='0,0,6,6'";
const wchar_t kArrowUpHot[] = L"file='..\\Image\\ic_tab_head_arrowup.png' source='0,16,6,22'";
const wchar_t kArrowDown[] = L"file='..\\Image\\ic_tab_head_arrowdown.png' source='0,0,6,6'";
const wchar_t kArrowDownHot[] = L"file='..\\Image\\ic_tab_head_arrowdown.png' source='0,16,6,22'";

using Entry = MyTeamSpaceFilesDirNode;

std::wstring trimmed(const std::wstring& text) {
    const size_t first = text.find_first_not_of(L" \t\r\n\u3000");
    if (first == std::wstring::npos) return L"";
    const size_t last = text.find_last_not_of(L" \t\r\n\u3000");
    return text.substr(first, last - first + 1);
}

// One query of an entry: a search of the team space or a page of the folder.
void query(const Entry& entry, const PageParam& page, bool refresh, UserContext* signedIn,
           TeamSpaceLoadResult& out) {
    UserContext* context = entry.context;
    if (context == nullptr) {
        out.result = -1;
        return;
    }
    if (entry.isSearch()) {
        ShareResMgr* shares = context->getShareResMgr();
        out.result = shares != nullptr ? shares->search(wstringToUtf8(entry.keyword), out.items, page,
                                                        out.total, entry.viewMode != 0, out.paths)
                                       : -1;
    } else {
        ProxyMgr* proxy = ProxyMgr::getInstance(signedIn);
        PathMgr* paths = context->getPathMgr();
        if (proxy == nullptr || paths == nullptr) {
            out.result = -1;
            return;
        }
        Path folder = paths->makePath();
        folder.id = entry.id;
        out.result = proxy->listPage(context, folder, out.items, page, out.total, refresh);
    }
    if (out.result != 0) {
        out.items.clear();
        out.paths.clear();
        out.total = 0;
    }
}

template <class Element, class View>
Element* buildItem(View* view, const wchar_t* skin, DuiLib::CPaintManagerUI* manager) {
    if (view == nullptr) return nullptr;
    return buildSkinRow<Element>(skin, manager);
}

// A container passes SetVisible to every control below it, even when nothing changes: a list of
// thousands of rows that shows already is left alone.
void showControl(DuiLib::CControlUI* control, bool visible) {
    // A shown control is shown already; a hidden one may be hidden only by its parent, so it is set.
    if (control == nullptr || (visible && control->IsVisible())) return;
    control->SetVisible(visible);
}

template <class View>
void addItem(View* view, DuiLib::CControlUI* item, const char* function, int line) {
    if (view->Add(item)) return;
    CLogAssist::WriteLog(function, line, kModule, loglevel::kError, resultcode::kFailed, "add node failed.");
    delete item;
}

}  // namespace

bool TeamSpaceMgrImpl::preparePage(const Entry& entry, bool firstLoad) {
    pageSize = getUserConfigValue<int>(L"SETTINGS", L"PageLimit", 100);
    if (pageSize <= 0) pageSize = 100;
    if (!history.empty() && currentEntry().viewMode == 0 && !currentEntry().isSearch()) pageSize *= 2;
    pageRequest.limit = pageSize;
    if (nextPage) {
        nextPage = false;
    } else {
        pageRequest.offset = 0;
    }
    pageRequest.order.clear();
    if (find(L"teamSpace_count") == nullptr || find(L"teamSpace_noFiles") == nullptr) return false;
    if (!entry.isSearch()) {
        pageRequest.order.push_back(order);
        return true;
    }
    setVisible(L"teamSpace_noFiles", false);
    setVisible(L"teamSpace_count", false);
    showControl(fileRows, false);
    showControl(searchRows, false);
    showControl(fileTiles, false);
    if (firstLoad && spaceRows != nullptr) spaceRows->SetVisible(false);
    return true;
}

void TeamSpaceMgrImpl::loadFolder(const Entry& entry) {
    if (!preparePage(entry, true)) return;
    const PageParam page = pageRequest;
    UserContext* signedIn = userContext;
    std::shared_ptr<TeamSpaceLoadResult> result = runLoad(
        [entry, page, signedIn](TeamSpaceLoadResult& out) { query(entry, page, false, signedIn, out); },
        fileRows);
    showFolderResult(entry, *result);
}

void TeamSpaceMgrImpl::reloadFolder(const Entry& entry, int refreshFlag) {
    if (!preparePage(entry, false)) return;
    const PageParam page = pageRequest;
    auto result = std::make_shared<TeamSpaceLoadResult>();
    if (entry.isSearch()) {
        UserContext* signedIn = userContext;
        busy = true;
        CommonLoadingFrame::create(
            processLanguage().getSkinFolder(),
            paintManager != nullptr ? paintManager->GetPaintWindow() : nullptr,
            [entry, page, signedIn, result] { query(entry, page, false, signedIn, *result); });
        busy = false;
    } else {
        query(entry, page, refreshFlag != 0, userContext, *result);
    }
    showFolderResult(entry, *result);
}

void TeamSpaceMgrImpl::showFolderResult(const Entry& entry, TeamSpaceLoadResult& result) {
    total = result.total;
    showFilesOrEmpty(!result.items.empty());
    // The count belongs to a search: a folder opened from a hit's path shows none.
    setVisible(L"teamSpace_count", entry.isSearch());
    if (entry.viewMode == 0) {
        loadFileTile(entry.context, result.items);
        selectTab(L"teamSpace_listFileTab", 1);
        if (fileTiles != nullptr) {
            showControl(fileTiles, true);
            if (!result.items.empty()) fileTiles->SetFocus();
        }
    } else if (entry.isSearch()) {
        loadSearchResult(entry.context, result.items, result.paths);
        selectTab(L"teamSpace_listFileTab", 2);
        showControl(searchRows, true);
    } else {
        loadFileList(entry.context, result.items);
        selectTab(L"teamSpace_listFileTab", 0);
        if (fileRows != nullptr) {
            showControl(fileRows, true);
            if (!result.items.empty()) fileRows->SetFocus();
        }
    }
}

void TeamSpaceMgrImpl::showFilesOrEmpty(bool hasItems) {
    DuiLib::CControlUI* noFiles = find(L"teamSpace_noFiles");
    DuiLib::CControlUI* files = find(L"teamSpace_Files");
    if (noFiles == nullptr || files == nullptr) return;
    showControl(noFiles, !hasItems);
    showControl(files, hasItems);
    if (!hasItems) noFiles->SetFocus();
}

void TeamSpaceMgrImpl::readSecurityLevels() {
    securityLevels.clear();
    UserInfoMgr* info = userContext != nullptr ? userContext->getUserInfoMgr() : nullptr;
    TeamspaceResMgr* spaces = userContext != nullptr ? userContext->getTeamspaceResMgr() : nullptr;
    if (info == nullptr || spaces == nullptr) return;
    spaces->getSecretLevel(info->getAccountId(), info->getEnterpriseId(), securityLevels);
}

std::wstring TeamSpaceMgrImpl::thumbnailTypesSetting() const {
    // Read once for a page, as the rows would each read it.
    return getUserConfigValue<std::wstring>(L"SETTINGS", L"ThumbNameExt",
                                            std::wstring(L"jpg;jpeg;gif;bmp;png"));
}

int TeamSpaceMgrImpl::securityLabelsShown() const {
    // Read once for a page: the setting lives in a file.
    return getUserConfigValue<int>(L"SETTINGS", L"SecretOnOff", 0) == 1 ? 1 : 0;
}

void TeamSpaceMgrImpl::loadFileList(UserContext* context, const std::list<FILE_DIR_INFO>& items) {
    selectTab(L"teamSpace_listFileTab", 0);
    if (fileRows == nullptr) return;
    if (fileRows->GetCount() > 0 && pageRequest.offset == 0) fileRows->RemoveAll();
    const Entry& entry = currentEntry();
    fileRows->setItemDragEnabled(!(entry.membership.teamRole == 2 && entry.membership.role == "viewer"));
    if (securityLevelsOn) readSecurityLevels();
    const bool mayRename = (entry.permissions & FP_editFile) != 0;
    const int labels = securityLabelsShown();
    const std::wstring pictures = thumbnailTypesSetting();
    for (const FILE_DIR_INFO& item : items) {
        auto* row = buildItem<CTeamspaceFileElementUI>(fileRows, L"myTeamSpaceFileItem.xml", paintManager);
        if (row == nullptr) continue;
        row->securityShown = labels;
        row->thumbnailTypes = pictures;
        row->setRenameDisabled(!mayRename);
        if (item.type == FILE_TYPE_DIR && item.author == 0) row->SetEnabled(false);
        row->setFileNode(item, securityLevels, context);
        row->fillListItem();
        addItem(fileRows, row, "Vessa::TeamSpaceMgrImpl::loadFileList", __LINE__);
    }
}

void TeamSpaceMgrImpl::loadFileTile(UserContext* context, const std::list<FILE_DIR_INFO>& items) {
    selectTab(L"teamSpace_listFileTab", 1);
    if (fileTiles == nullptr) return;
    if (fileTiles->GetCount() > 0 && pageRequest.offset == 0) fileTiles->RemoveAll();
    const Entry& entry = currentEntry();
    fileTiles->setItemDragEnabled(!(entry.membership.teamRole == 2 && entry.membership.role == "viewer"));
    if (securityLevelsOn) readSecurityLevels();
    const bool mayRename = (entry.permissions & FP_editFile) != 0;
    const int labels = securityLabelsShown();
    const std::wstring pictures = thumbnailTypesSetting();
    for (const FILE_DIR_INFO& item : items) {
        auto* tile = buildItem<CTeamspaceFileElementUI>(fileTiles, L"teamSpaceFileTileLayoutListItem.xml",
                                                        paintManager);
        if (tile == nullptr) continue;
        tile->securityShown = labels;
        tile->thumbnailTypes = pictures;
        tile->setRenameDisabled(!mayRename);
        tile->setFileNode(item, securityLevels, context);
        tile->fillTileItem();
        addItem(fileTiles, tile, "Vessa::TeamSpaceMgrImpl::loadFileTile", __LINE__);
    }
}

void TeamSpaceMgrImpl::loadSearchResult(UserContext* context, const std::list<FILE_DIR_INFO>& items,
                                        const std::map<int64_t, std::wstring>& paths) {
    if (searchRows == nullptr) return;
    if (searchRows->GetCount() > 0 && pageRequest.offset == 0) searchRows->RemoveAll();
    readSecurityLevels();
    ShareResMgr* shares = context != nullptr ? context->getShareResMgr() : nullptr;
    const int labels = securityLabelsShown();
    const std::wstring pictures = thumbnailTypesSetting();
    for (const FILE_DIR_INFO& item : items) {
        auto* row =
            buildItem<CTeamspaceFileElementUI>(searchRows, L"myTeamSpaceSearchItem.xml", paintManager);
        if (row == nullptr) continue;
        row->securityShown = labels;
        row->thumbnailTypes = pictures;
        row->setFileNode(item, securityLevels, context);
        std::wstring path;
        auto known = paths.find(item.id);
        if (known != paths.end()) {
            path = known->second;
        } else if (shares != nullptr) {
            shares->getFilePath(item.id, path);
        }
        row->fillSearchItem(path);
        addItem(searchRows, row, "Vessa::TeamSpaceMgrImpl::loadSearchResult", __LINE__);
    }
}

// ---- sorting, paging ----

void TeamSpaceMgrImpl::sortBy(const std::string& field) {
    auto* nameIcon = dynamic_cast<DuiLib::CButtonUI*>(find(L"teamSpace_listHeaderItemNameSortIcon"));
    auto* sizeIcon = dynamic_cast<DuiLib::CButtonUI*>(find(L"teamSpace_listHeaderItemSizeSortIcon"));
    auto* timeIcon = dynamic_cast<DuiLib::CButtonUI*>(find(L"teamSpace_listHeaderItemCtimeSortIcon"));
    if (nameIcon == nullptr || sizeIcon == nullptr || timeIcon == nullptr) return;
    DuiLib::CButtonUI* icon = field == "name" ? nameIcon : field == "size" ? sizeIcon : timeIcon;
    std::string direction;
    if (!icon->IsVisible() || !sameTextIgnoringCase(icon->GetNormalImage(), kArrowUp)) {
        icon->SetNormalImage(kArrowUp);
        icon->SetHotImage(kArrowUpHot);
        direction = "asc";
    } else {
        icon->SetNormalImage(kArrowDown);
        icon->SetHotImage(kArrowDownHot);
        direction = "desc";
    }
    order = OrderParam(field, direction);
    nameIcon->SetVisible(field == "name");
    sizeIcon->SetVisible(field == "size");
    timeIcon->SetVisible(field == "mtime");
    pageRequest.order.clear();
    pageRequest.order.push_back(order);
    if (history.empty() || currentEntry().isSpaceList()) return;
    nextPage = false;
    reloadFolder(currentEntry(), 0);
}

void TeamSpaceMgrImpl::loadNextPage(DuiLib::TNotifyUI& msg) {
    if (history.empty() || currentEntry().isSearch() || currentEntry().isSpaceList()) return;
    const int64_t range = static_cast<int64_t>(msg.wParam);
    const int64_t position = static_cast<int64_t>(msg.lParam);
    if (pageRequest.offset + pageRequest.limit >= total || position < range - 100) return;
    pageRequest.offset += pageSize;
    nextPage = true;
    reloadFolder(currentEntry(), 0);
}

// ---- search ----

void TeamSpaceMgrImpl::search(DuiLib::TNotifyUI&) {
    if (history.empty() || currentEntry().isSpaceList()) return;
    auto* box = dynamic_cast<CSearchTxtUI*>(find(L"teamSpace_fileSearchtxt"));
    Entry entry = currentEntry();
    entry.id = Entry::kRootFolder;
    entry.keyword = box != nullptr ? trimmed(box->GetText().GetData()) : std::wstring();
    navigate(entry, false);
}

void TeamSpaceMgrImpl::clearSearch(DuiLib::TNotifyUI&) {
    auto* box = dynamic_cast<CSearchTxtUI*>(find(L"teamSpace_fileSearchtxt"));
    if (box != nullptr) box->setSearchText(L"");
    if (clearSearchButton != nullptr) clearSearchButton->SetVisible(false);
    if (history.empty()) return;
    size_t index = current;
    while (index > 0 && history[index].isSearch()) --index;
    setCurrentIndex(index);
    navigate(currentEntry(), true);
    if (box != nullptr) box->SetFocus();
}

void TeamSpaceMgrImpl::onSearchTextChanged(DuiLib::TNotifyUI&) {
    auto* box = dynamic_cast<CSearchTxtUI*>(find(L"teamSpace_fileSearchtxt"));
    if (box == nullptr || clearSearchButton == nullptr) return;
    clearSearchButton->SetVisible(!box->GetText().IsEmpty());
}

void TeamSpaceMgrImpl::openItemPath(DuiLib::TNotifyUI& msg) {
    if (msg.pSender == nullptr) return;
    auto* row = reinterpret_cast<CTeamspaceFileElementUI*>(msg.pSender->GetTag());
    if (row == nullptr || searchRows == nullptr || searchRows->GetItemIndex(row) < 0) return;
    const UIFileNode node = row->getFileNode();
    keepMembership = true;
    openFolderSelectItem(node.userContext, node.fileInfo.parent, node.fileInfo.id);
    if (DuiLib::CControlUI* box = find(L"teamSpace_fileSearchtxt")) box->SetFocus();
}

std::wstring TeamSpaceMgrImpl::searchCountText() const {
    const LanguageHelper& language = processLanguage();
    std::wstring text = language.getCommonText(L"share2Me_showbtn_start_keyword") + L" " +
                        std::to_wstring(total) + L" " +
                        language.getCommonText(L"share2Me_showbtn_end_keyword");
    if (total > pageRequest.limit) text += language.getMsgDesc(L"msg_search_limit_info", pageRequest.limit);
    return text;
}

// ---- rows or tiles ----

void TeamSpaceMgrImpl::showFilesAs(uint8_t viewMode) {
    if (fileRows == nullptr || fileTiles == nullptr || history.empty() || currentEntry().isSpaceList())
        return;
    const bool tiles = viewMode == 0;
    if (DragDialog* drag = tiles ? fileRows->dragWindow() : fileTiles->dragWindow()) drag->ShowWindow(false);
    selectTab(L"teamSpace_listFileTab", tiles ? 1 : 0);
    if (tiles) {
        fileRows->RemoveAll();
    } else {
        fileTiles->RemoveAll();
    }
    Entry entry = currentEntry();
    entry.viewMode = viewMode;
    navigate(entry, false);
}

void TeamSpaceMgrImpl::showFilesAsList(DuiLib::TNotifyUI&) { showFilesAs(1); }

void TeamSpaceMgrImpl::showFilesAsTiles(DuiLib::TNotifyUI&) { showFilesAs(0); }

}  // namespace Vessa
