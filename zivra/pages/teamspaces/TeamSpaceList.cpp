// The first level of the team-space page: the user's team spaces as tiles or rows, pinning,
// opening one, the team-space tool bar and the commands it runs here.
#include <boost/thread/thread.hpp>

#include "cloudwire/model/Configure.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "common/resources/TeamspaceResMgr.h"
#include "common/session/ConfigureMgr.h"
#include "common/session/UserContext.h"
#include "common/session/UserContextMgr.h"
#include "common/session/UserInfoMgr.h"
#include "platform/clock/Clock.h"
#include "zivra/controls/CCustomListUI.h"
#include "zivra/controls/CTileLayoutListUI.h"
#include "zivra/controls/DialogBuilderCallbackImpl.h"
#include "zivra/controls/NoticeFrame.h"
#include "zivra/controls/NoticeMgr.h"
#include "zivra/controls/PageNotices.h"
#include "zivra/controls/PageRows.h"
#include "zivra/controls/PageText.h"
#include "zivra/pages/teamspaces/TeamSpaceMgrImpl.h"
#include "zivra/ui_kit/DelayLoadingFrame.h"
#include "zivra/ui_kit/LanguageHelper.h"
#include "zivra/ui_kit/TimeValue.h"

namespace Vessa {

namespace {

const char kModule[] = "TeamSpaceMgr";
// Only the first page of memberships is ever shown.
constexpr int32_t kSpaceLimit = 100;

using Entry = MyTeamSpaceFilesDirNode;

// A skin need not hold each label, so a null control is skipped and callers can pass a lookup
// result straight in.
void setTextAndTip(DuiLib::CControlUI* control, const std::wstring& text) {
    if (control == nullptr) return;
    control->SetText(text.c_str());
    control->SetToolTip(text.c_str());
}

// Tiles and rows are separate classes that each carry their own membership, so the casts find out
// which one the element is. A null or foreign element gives null. The pointer leads into the
// element and dies with it, so take what you need from it before a reload empties the views.
const TeamspaceMembership* membershipOf(DuiLib::CControlUI* element) {
    if (auto* tile = dynamic_cast<TeamSpaceTileLayoutListContainerElement*>(element))
        return &tile->membership;
    if (auto* row = dynamic_cast<TeamspaceTopListElement*>(element)) return &row->membership;
    return nullptr;
}

// Pairs with membershipOf: the context is the one the loaders stored beside the membership when
// they built the element.
UserContext* contextOf(DuiLib::CControlUI* element) {
    if (auto* tile = dynamic_cast<TeamSpaceTileLayoutListContainerElement*>(element)) return tile->context;
    if (auto* row = dynamic_cast<TeamspaceTopListElement*>(element)) return row->context;
    return nullptr;
}

// The one selected element of a view, else null.
template <class View>
DuiLib::CControlUI* singleSelected(View* view) {
    if (view == nullptr) return nullptr;
    const std::vector<int> selected = view->GetSelects();
    // GetSelects holds positions, so {3} leads to the element at place 3. Two selected elements,
    // as in {1, 4}, give null just as an empty selection does.
    if (selected.size() != 1) return nullptr;
    return view->GetItemAt(selected.front());
}

template <class View>
size_t selectedCount(View* view) {
    return view != nullptr ? view->GetSelects().size() : 0;
}

// Hides and disables together. There is no null check here: updateTeamSpaceToolbar looks at all
// its buttons before it calls this.
void enable(DuiLib::CControlUI* control, bool on) {
    control->SetEnabled(on);
    control->SetVisible(on);
}

}  // namespace

// Runs a job on the worker thread and still returns only when it has ended. A quick job finishes
// within the delay and nothing shows; a slower one brings up the busy window over the given
// control. The job gets the result object and must leave controls alone, since it does not run on
// the thread that calls this.
std::shared_ptr<TeamSpaceLoadResult> TeamSpaceMgrImpl::runLoad(std::function<void(TeamSpaceLoadResult&)> job,
                                                               DuiLib::CControlUI* over) {
    auto result = std::make_shared<TeamSpaceLoadResult>();
    // An earlier load is waited for first, because both jobs would otherwise share one worker and
    // one loading flag.
    if (worker.joinable()) worker.join();
    // Set before the thread starts. Set afterwards, it could overwrite the false of a job that had
    // already finished, and the busy window would open for nothing.
    loading = true;
    std::atomic<bool>* flag = &loading;
    // The job and the result are captured by value, so the shared pointer keeps the result alive
    // on the worker's side as well. The flag is a plain pointer into the page, which therefore has
    // to outlive the worker.
    worker = boost::thread([job, result, flag] {
        job(*result);
        *flag = false;
    });
    // The unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
    // gives 0x20, so 32 ms. A delay of zero or less skips the wait altogether.
    const DWORD start = GetTickCount();
    while (loading && GetTickCount() - start < static_cast<DWORD>(delay > 0 ? delay : 0)) Sleep(10);
    if (loading) {
        // While busy is set, refresh, refreshIfShowing, leaveIfShowing and onThumbnailReady return
        // at once, so a notification that comes in meanwhile cannot start a second load or rebuild
        // the page.
        busy = true;
        // The busy window is placed by screen coordinates.
        const RECT where = screenPlaceOf(over);
        DelayLoadingFrame::create(processLanguage().getSkinFolder(),
                                  paintManager != nullptr ? paintManager->GetPaintWindow() : nullptr, where,
                                  &worker);
        busy = false;
    }
    // The result is read only once the worker has ended.
    if (worker.joinable()) worker.join();
    return result;
}

// Empties both space views and fetches the memberships; building the elements is left to the
// caller. After a failure the list is empty too, so callers show the same page as for a user
// without team spaces.
std::shared_ptr<TeamSpaceLoadResult> TeamSpaceMgrImpl::loadTeamSpaces(DuiLib::CControlUI* over) {
    setVisible(L"teamSpace_noFiles", false);
    setVisible(L"teamSpace_Files", true);
    if ((spaceTiles != nullptr && spaceTiles->GetCount() > 0) ||
        (spaceRows != nullptr && spaceRows->GetCount() > 0)) {
        // Both views are emptied, not just the one about to be filled. The tool bar counts the
        // selection in either view, so old rows behind new tiles could still count as selected.
        if (spaceTiles != nullptr) spaceTiles->RemoveAll();
        if (spaceRows != nullptr) spaceRows->RemoveAll();
    }
    // The old position would point at a different tile, or past the end, once the view is filled
    // again.
    hoveredTile = -1;
    UserContext* context = userContext;
    // The job captures the context pointer and not the page, so the worker touches no page state
    // except the loading flag that runLoad clears.
    return runLoad(
        [context](TeamSpaceLoadResult& out) {
            UserInfoMgr* info = context != nullptr ? context->getUserInfoMgr() : nullptr;
            TeamspaceResMgr* spaces = context != nullptr ? context->getTeamspaceResMgr() : nullptr;
            if (info == nullptr || spaces == nullptr) {
                out.result = -1;
                return;
            }
            out.result = spaces->listTeamspacesByUser(out.memberships, out.total, info->getCloudUserId(), 0,
                                                      kSpaceLimit, "teamRole", "ASC");
            // A failed call may have filled part of the list; half a list must not be shown as the
            // whole.
            if (out.result != 0) out.memberships.clear();
        },
        over);
}

// Fills one freshly built element. The tile flag must match the skin the element was built from,
// as the two skins use different control names. Labels that the skin lacks are passed over.
void TeamSpaceMgrImpl::fillSpaceElement(DuiLib::CControlUI* element, const TeamspaceMembership& membership,
                                        bool tile) {
    // Searches below this element only. The same names occur in each tile, so a search through the
    // window would not tell one tile from another.
    auto sub = [element](const wchar_t* name) {
        auto* container = dynamic_cast<DuiLib::CContainerUI*>(element);
        return container != nullptr ? container->FindSubControl(name) : nullptr;
    };
    const LanguageHelper& language = processLanguage();
    const std::wstring name = utf8ToWString(membership.teamspace.name);
    const std::wstring owner = language.getCommonText(L"teamSpace_auther") + L": " +
                               utf8ToWString(membership.teamspace.ownedByUserName);
    const std::wstring members =
        language.getCommonText(L"teamSpace_memNum") + L" " + std::to_wstring(membership.teamspace.curNumbers);
    // The value 1 marks a pinned space. An unpinned one keeps its pin hidden until onPinHover
    // shows it under the mouse.
    const bool pinned = membership.top == 1;
    if (tile) {
        setTextAndTip(sub(L"teamSpace_name"), name);
        if (auto* pin = dynamic_cast<DuiLib::COptionUI*>(sub(L"teamSpace_top"))) {
            pin->SetVisible(pinned);
            pin->Selected(pinned);
        }
        setTextAndTip(sub(L"teamSpace_description"), utf8ToWString(membership.teamspace.description));
        if (DuiLib::CControlUI* label = sub(L"teamSpace_owner")) label->SetText(owner.c_str());
        if (DuiLib::CControlUI* label = sub(L"teamSpace_memNum")) label->SetText(members.c_str());
        sub(L"teamSpace_nameIcon");
        return;
    }
    // A row without this icon is left unfilled, text and pin included.
    if (sub(L"teamSpace_topnameicon") == nullptr) return;
    setTextAndTip(sub(L"teamSpace_topname"), name);
    if (auto* pin = dynamic_cast<DuiLib::COptionUI*>(sub(L"teamspace_topicon"))) {
        pin->SetVisible(pinned);
        pin->Selected(pinned);
    }
    if (DuiLib::CControlUI* label = sub(L"teamSpace_topowner")) label->SetText(owner.c_str());
    if (DuiLib::CControlUI* label = sub(L"teamSpace_topmemNum")) label->SetText(members.c_str());
    // The creation time is written only if the skin has its caption as well, so that no bare date
    // stands in the row.
    if (sub(L"teamSpace_topcreat") != nullptr) {
        if (DuiLib::CControlUI* label = sub(L"teamSpace_topotimer"))
            label->SetText(formatTimeText(1, membership.teamspace.createdAt, language.languageId).c_str());
    }
}

// Shows the spaces as tiles. The layouts are switched after the load, when it is known whether
// there is anything to show, and the tool bar comes last because the selection has gone with the
// old elements.
void TeamSpaceMgrImpl::loadTeamSpace() {
    std::shared_ptr<TeamSpaceLoadResult> result = loadTeamSpaces(spaceTiles);
    const bool any = !result->memberships.empty();
    if (any) {
        setVisible(L"teamSpace_Layout_listView", true);
        setVisible(L"teamSpace_noTeamSpace", false);
        setVisible(L"teamSpace_Layout_toplistView", false);
    } else {
        setVisible(L"teamSpace_noTeamSpace", true);
        setVisible(L"teamSpace_Layout_toplistView", false);
    }
    for (const TeamspaceMembership& membership : result->memberships) {
        if (spaceTiles == nullptr) break;
        auto* tile = buildSkinRow<TeamSpaceTileLayoutListContainerElement>(L"teamSpaceTileLayoutListItem.xml",
                                                                           paintManager);
        // A tile whose skin could not be built is left out; the others still appear.
        if (tile == nullptr) continue;
        tile->membership = membership;
        // Each space gets a context of its own, made from the user's context and the space's id.
        // Opening the tile later hands this context to the history entry, and the folder calls go
        // through it.
        tile->context = UserContextMgr::getInstance()->createUserContext(
            userContext, membership.teamspace.id, UserContext_Teamspace,
            utf8ToWString(membership.teamspace.name));
        fillSpaceElement(tile, membership, true);
        // The list takes the tile over only when Add succeeds. After a refusal it is still ours
        // and has to be deleted here.
        if (!spaceTiles->Add(tile)) {
            CLogAssist::WriteLog("Vessa::TeamSpaceMgrImpl::loadTeamSpace", __LINE__, kModule,
                                 loglevel::kError, resultcode::kFailed, "add node failed.");
            delete tile;
        }
    }
    updateTeamSpaceToolbar();
}

// The row counterpart of loadTeamSpace. It uses the same fetch, which has emptied both views, and
// then fills spaceRows from the row skin.
void TeamSpaceMgrImpl::loadTeamSpaceTopList() {
    std::shared_ptr<TeamSpaceLoadResult> result = loadTeamSpaces(spaceTiles);
    // With no memberships the method stops before the layouts are switched, but the tool bar still
    // has to drop the buttons of the old selection.
    if (result->memberships.empty()) {
        setVisible(L"teamSpace_noTeamSpace", true);
        updateTeamSpaceToolbar();
        return;
    }
    setVisible(L"teamSpace_Layout_listView", false);
    setVisible(L"teamSpace_Layout_toplistView", true);
    if (spaceRows != nullptr) spaceRows->SetVisible(true);
    setVisible(L"teamSpace_noTeamSpace", false);
    for (const TeamspaceMembership& membership : result->memberships) {
        if (spaceRows == nullptr) break;
        auto* row =
            buildSkinRow<TeamspaceTopListElement>(L"teamSpaceTopTileLayoutListItem.xml", paintManager);
        if (row == nullptr) continue;
        row->membership = membership;
        row->context = UserContextMgr::getInstance()->createUserContext(
            userContext, membership.teamspace.id, UserContext_Teamspace,
            utf8ToWString(membership.teamspace.name));
        fillSpaceElement(row, membership, false);
        if (!spaceRows->Add(row)) {
            CLogAssist::WriteLog("Vessa::TeamSpaceMgrImpl::loadTeamSpaceTopList", __LINE__, kModule,
                                 loglevel::kError, resultcode::kFailed, "add node failed.");
            delete row;
        }
    }
    // loadTeamSpaces showed this area at the start of the load; the row view does without it.
    setVisible(L"teamSpace_Files", false);
    updateTeamSpaceToolbar();
}

// Chooses the buttons from the role in the selected membership. Anything but exactly one selected
// space hides all six, since each of these commands works on one space.
void TeamSpaceMgrImpl::updateTeamSpaceToolbar() {
    DuiLib::CControlUI* memberMgr = find(L"teamSpace_member_mgr");
    DuiLib::CControlUI* viewMember = find(L"teamSpace_view_member");
    DuiLib::CControlUI* changeOwner = find(L"teamSpace_change_owner");
    DuiLib::CControlUI* detail = find(L"teamSpace_detail");
    DuiLib::CControlUI* remove = find(L"teamSpace_delete");
    DuiLib::CControlUI* exit = find(L"teamSpace_exit");
    // If the skin lacks one of the controls, nothing is changed. This check is also what lets
    // enable work without a null check.
    if (find(L"teamSpace_create") == nullptr || !memberMgr || !viewMember || !changeOwner || !detail ||
        !remove || !exit)
        return;
    bool on[6] = {false, false, false, false, false, false};  // member_mgr, view, owner, detail, delete, exit
    // selectedMembership keeps its value after a reload or a cleared selection, so it counts only
    // while a view really has one element selected.
    if (selectedCount(spaceTiles) == 1 || selectedCount(spaceRows) == 1) {
        const std::string& role = selectedMembership.role;
        const int rank = selectedMembership.teamRole;
        // Rank 0 with this role gets change owner and delete but no exit. Rank 1 with the same
        // role is treated like a manager below: member management, detail and exit.
        if (role == "auther" && rank == 0) {
            on[0] = on[2] = on[3] = on[4] = true;
        } else if ((role == "auther" && rank == 1) || role == "manager") {
            on[0] = on[3] = on[5] = true;
        } else {
            // Any other role may look at the members but not manage them, and may leave the space.
            on[1] = on[3] = on[5] = true;
        }
    }
    DuiLib::CControlUI* buttons[6] = {memberMgr, viewMember, changeOwner, detail, remove, exit};
    for (int i = 0; i < 6; ++i) enable(buttons[i], on[i]);
}

// Switches the tool bar between the list of spaces (true) and the inside of a space (false). The
// two button groups and the two sets of view buttons are exact opposites.
void TeamSpaceMgrImpl::showTopLevelBar(bool spaceLevel) {
    if (spaceBar != nullptr && folderBar != nullptr) {
        spaceBar->SetVisible(spaceLevel);
        folderBar->SetVisible(!spaceLevel);
        setVisible(L"teamSpace_detail", !spaceLevel);
    }
    if (viewSwitch != nullptr) viewSwitch->SetVisible(true);
    const wchar_t* folderLevel[] = {L"teamSpace_filelist", L"teamSpace_largeIcon", L"teamSpace_devide",
                                    L"teamSpace_fileSearchLayout", L"teamSpace_update"};
    const wchar_t* listLevel[] = {L"teamSpace_topfilelist", L"teamSpace_toplargeIcon"};
    // All names are looked up before any is switched, so a skin that lacks one keeps its view
    // buttons as they were instead of showing a mixture of both levels.
    for (const wchar_t* name : folderLevel)
        if (find(name) == nullptr) return;
    for (const wchar_t* name : listLevel)
        if (find(name) == nullptr) return;
    for (const wchar_t* name : folderLevel) setVisible(name, !spaceLevel);
    for (const wchar_t* name : listLevel) setVisible(name, spaceLevel);
}

// Copies the membership of the one selected space for the tool bar and the commands. With none or
// several selected the old copy stays, and updateTeamSpaceToolbar hides the buttons by the count.
void TeamSpaceMgrImpl::onTeamSpaceSelectChanged(DuiLib::TNotifyUI& msg) {
    const bool tiles = msg.pSender == spaceTiles;
    DuiLib::CControlUI* element = tiles ? singleSelected(spaceTiles) : singleSelected(spaceRows);
    const size_t count = tiles ? selectedCount(spaceTiles) : selectedCount(spaceRows);
    if (count == 1) {
        const TeamspaceMembership* membership = membershipOf(element);
        if (membership == nullptr) return;
        selectedMembership = *membership;
    }
    updateTeamSpaceToolbar();
}

// Finds the element under the mouse. Tiles use the position onPinHover stored in the page, rows
// the one stored in the list; both are checked against the present count, because a reload may
// have shortened the view.
DuiLib::CControlUI* TeamSpaceMgrImpl::hoveredSpace(bool tile) const {
    if (tile) {
        if (spaceTiles == nullptr || hoveredTile < 0 || hoveredTile >= spaceTiles->GetCount()) return nullptr;
        return spaceTiles->GetItemAt(hoveredTile);
    }
    if (spaceRows == nullptr) return nullptr;
    const int entered = spaceRows->GetCurEnter();
    if (entered < 0 || entered >= spaceRows->GetCount()) return nullptr;
    return spaceRows->GetItemAt(entered);
}

// Builds the history entry for the top folder of a space. If the permissions cannot be read,
// readPermissions leaves the entry's initial value in place.
Entry TeamSpaceMgrImpl::rootEntryOf(const TeamspaceMembership& membership, UserContext* context) {
    Entry entry;
    entry.viewMode = 1;
    entry.id = Entry::kRootFolder;
    entry.name = utf8ToWString(membership.teamspace.name);
    entry.membership = membership;
    entry.context = context;
    readPermissions(context, 0, entry.permissions);
    return entry;
}

void TeamSpaceMgrImpl::showSpaceFolderLevel() {
    selectTab(L"teamSpace_listTab", 1);
    showTopLevelBar(false);
    selectOption(L"teamSpace_filelist");
    updateFileToolbar();
}

// Opens a space from a double click or from a click on its name. The notification's type and the
// sender's name tell which view it came from and so where to look for the element.
void TeamSpaceMgrImpl::openTeamSpace(DuiLib::TNotifyUI& msg) {
    const std::wstring type = msg.sType.GetData();
    const std::wstring sender = msg.pSender != nullptr ? msg.pSender->GetName().GetData() : L"";
    DuiLib::CControlUI* element = nullptr;
    bool fromRows = false;
    if (type == L"itemdbclick") {
        fromRows = sender == L"teamSpace_topItem";
        element = fromRows ? singleSelected(spaceRows) : singleSelected(spaceTiles);
    } else {
        fromRows = sender == L"teamSpace_topname";
        // A click on the name comes from a label inside the element, not from the element itself,
        // so the space is taken from the hover position.
        element = hoveredSpace(!fromRows);
    }
    const TeamspaceMembership* membership = membershipOf(element);
    if (membership == nullptr) return;
    selectedMembership = *membership;
    // The last argument makes the first breadcrumb lead back to the rows if the space was opened
    // from there, else to the tiles.
    navigate(rootEntryOf(*membership, contextOf(element)), false, fromRows);
    showSpaceFolderLevel();
}

// Changing the view rewrites the current history entry in place and loads it without recording. A
// step of its own would make Back switch the view instead of leaving the list.
void TeamSpaceMgrImpl::showTeamSpacesAsRows(DuiLib::TNotifyUI&) {
    selectOption(L"teamSpace_topfilelist");
    if (history.empty()) return;
    {
        std::lock_guard<std::mutex> hold(historyLock);
        history[current].id = Entry::kSpacesAsRows;
        history[current].viewMode = 1;
    }
    navigate(currentEntry(), true, true);
}

void TeamSpaceMgrImpl::showTeamSpacesAsTiles(DuiLib::TNotifyUI&) {
    selectOption(L"teamSpace_toplargeIcon");
    if (history.empty()) return;
    {
        std::lock_guard<std::mutex> hold(historyLock);
        history[current].id = Entry::kSpacesAsTiles;
        history[current].viewMode = 1;
    }
    navigate(currentEntry(), true, false);
}

// Keeps the hover position that hoveredSpace reads, and shows the pin of an unpinned space only
// while the mouse is over it. A pinned space keeps its pin visible when the mouse leaves.
void TeamSpaceMgrImpl::onPinHover(DuiLib::TNotifyUI& msg) {
    const std::wstring type = msg.sType.GetData();
    const bool enter = type == L"mouseenter";
    auto* tile = dynamic_cast<TeamSpaceTileLayoutListContainerElement*>(msg.pSender);
    auto* row = dynamic_cast<TeamspaceTopListElement*>(msg.pSender);
    if (tile != nullptr && spaceTiles != nullptr) {
        hoveredTile = enter ? spaceTiles->GetItemIndex(tile) : -1;
        if (tile->membership.top != 1) {
            if (DuiLib::CControlUI* pin = tile->FindSubControl(L"teamSpace_top")) pin->SetVisible(enter);
        }
    } else if (row != nullptr && spaceRows != nullptr) {
        spaceRows->setCurEnter(enter ? spaceRows->GetItemIndex(row) : -1);
        if (row->membership.top != 1) {
            if (DuiLib::CControlUI* pin = row->FindSubControl(L"teamspace_topicon")) pin->SetVisible(enter);
        }
    }
}

// Pins or unpins the space under the mouse and reloads the view the click came from. The server's
// answers are not looked at: the reload rebuilds the elements from the memberships it fetches, so
// the pins follow those and not the click.
void TeamSpaceMgrImpl::togglePin(DuiLib::TNotifyUI& msg) {
    const std::wstring sender = msg.pSender != nullptr ? msg.pSender->GetName().GetData() : L"";
    const bool tile = sender == L"teamSpace_top";
    auto* element = dynamic_cast<DuiLib::CContainerUI*>(hoveredSpace(tile));
    const TeamspaceMembership* membership = membershipOf(element);
    if (membership == nullptr) return;
    selectedMembership = *membership;
    auto* pin = dynamic_cast<DuiLib::COptionUI*>(
        element->FindSubControl(tile ? L"teamSpace_top" : L"teamspace_topicon"));
    TeamspaceResMgr* spaces = userContext != nullptr ? userContext->getTeamspaceResMgr() : nullptr;
    // The pin shows the state before the click: the option has not turned yet.
    const bool pinned = membership->top == 1;
    if (spaces != nullptr) {
        if (pinned) {
            spaces->DeleteTeamSpaceTop(membership->teamspace.id);
        } else {
            spaces->SetTeamSpaceTop(membership->teamspace.id);
        }
    }
    if (pin != nullptr) pin->SetVisible(!pinned);
    // The two view handlers ignore their notification, so an empty one will do.
    DuiLib::TNotifyUI none;
    if (tile) {
        showTeamSpacesAsTiles(none);
    } else {
        showTeamSpacesAsRows(none);
    }
}

// Loads the current entry again without a new history step.
void TeamSpaceMgrImpl::reloadSpaceList() {
    if (!history.empty()) navigate(currentEntry(), true);
    updateTeamSpaceToolbar();
}

// The dialogs get the first look at the command, and a true answer ends it. Only leaving a space
// is carried out here, after the user has confirmed it.
void TeamSpaceMgrImpl::runTeamSpaceCommand(DuiLib::TNotifyUI& msg) {
    const std::wstring sender = msg.pSender != nullptr ? msg.pSender->GetName().GetData() : L"";
    if (openTeamSpaceDialog(sender)) return;
    if (sender != L"teamSpace_exit") return;
    if (!askModal(notices, busy, 2, 2, L"msg_warning_title", L"quitTeamSpace_desc_text")) return;
    TeamspaceResMgr* spaces = userContext != nullptr ? userContext->getTeamspaceResMgr() : nullptr;
    // Without a resource manager the result is -1, so the user sees the same failure message as
    // when the call itself fails. The list is reloaded only after success.
    const int result = spaces != nullptr
                           ? spaces->exitTeamspace(selectedMembership.teamspace.id, selectedMembership.id)
                           : -1;
    if (result != 0) {
        askModal(notices, busy, 0, 1, L"msg_warning_title", L"msg_teamSpace_exit_fail");
        return;
    }
    reloadSpaceList();
}

// Makes the page address from the storage address. An empty string means there is no usable page;
// the caller then does nothing.
std::wstring TeamSpaceMgrImpl::teamSpaceWebPage() const {
    ConfigureMgr* configure = userContext != nullptr ? userContext->getConfigureMgr() : nullptr;
    if (configure == nullptr || configure->getConfigure() == nullptr) return L"";
    const std::wstring storage = configure->getConfigure()->StorageServerURL;
    // The address ends in "/api/v2" less its first character; a shorter one names no page.
    if (storage.size() < 6) {
        CLogAssist::WriteLog("Vessa::TeamSpaceMgrImpl::openTeamSpaceWebPage", __LINE__, kModule,
                             loglevel::kError, resultcode::kFailed,
                             "the storage address is too short: %d characters.",
                             static_cast<int>(storage.size()));
        return L"";
    }
    // Six characters go and the slash before them stays: an address ending in "/api/v2" then ends
    // in "/teamspace". An address of exactly six characters passes the length check and leaves
    // just "teamspace", which the next check turns away.
    const std::wstring page = storage.substr(0, storage.size() - 6) + L"teamspace";
    // Only a web address is handed to the browser.
    if (page.rfind(L"https://", 0) != 0 && page.rfind(L"http://", 0) != 0) {
        CLogAssist::WriteLog("Vessa::TeamSpaceMgrImpl::openTeamSpaceWebPage", __LINE__, kModule,
                             loglevel::kError, resultcode::kFailed,
                             "the storage address is not a web address.");
        return L"";
    }
    return page;
}

void TeamSpaceMgrImpl::openTeamSpaceWebPage(DuiLib::TNotifyUI&) {
    const std::wstring page = teamSpaceWebPage();
    if (page.empty()) return;
    if (UserInfoMgr* info = userContext != nullptr ? userContext->getUserInfoMgr() : nullptr)
        info->OpenIE(page, 0);
}

}  // namespace Vessa
