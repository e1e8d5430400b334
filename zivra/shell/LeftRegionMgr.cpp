/*
 * Switches the main window between the pages of its left region and keeps the pages up to date.
 * Selections arrive by key through executeFunc or by number through selectLeftOption, and both run
 * the same handlers, which end in showPage. Change reports take another path: postRefresh queues
 * them, and a worker thread merges repeats and then either notifies the visible page or marks a
 * hidden one stale. stateLock guards the current page and the stale marks, queueLock the queue and
 * the stop flag, and the two are never held together. The paint manager must not be null.
 */
#include "zivra/shell/LeftRegionMgr.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "cloudwire/model/Configure.h"
#include "common/session/ConfigureMgr.h"
#include "common/session/NotifyMgr.h"
#include "common/session/ServerPages.h"
#include "common/session/UserContext.h"
#include "common/session/UserInfoMgr.h"
#include "platform/clock/Clock.h"
#include "zivra/controls/NoticeMgr.h"
#include "zivra/pages/backup/FullBackUpMgr.h"
#include "zivra/pages/myfiles/MyFileMgr.h"
#include "zivra/pages/mylinks/MyLinkMgr.h"
#include "zivra/pages/myshares/MyShareMgr.h"
#include "zivra/pages/sharedwithme/Share2MeMgr.h"
#include "zivra/pages/teamspaces/TeamSpaceMgr.h"
#include "zivra/pages/transfers/TransTaskMgr.h"
#include "zivra/pages/trash/TrashFrame.h"
#include "zivra/ui_kit/UserConfig.h"

namespace Vessa {

namespace {

// Counts finished passes of the worker loop, so that a test can wait for a pass to complete.
std::atomic<uint64_t> refreshPasses{0};

// A burst of one change is postponed by this much per repeat, up to the cap.
const int64_t kRepeatDelayMs = 3000;
// Ten repeats reach the cap: 10 times 3000 is 30000, and further ones add nothing.
const int64_t kMaxDelayMs = 30000;
// postRefresh does not wake the worker, so a new request can wait up to this long before it is
// looked at.
const int64_t kPassMs = 500;

// One reported change. The page and both ids together decide whether a request repeats the one
// before it; the tick tells its age.
struct RefreshRequest {
    int page = 0;
    int64_t ownerId = 0;
    int64_t folderId = 0;
    uint64_t enqueueTick = 0;
};

// Indexed by page number, like kSelectionKeys below and the tabs of "tb_listView". The page
// constants, both tables and the tab order must change together.
const wchar_t* const kOptionNames[] = {
    L"leftRegion_myFile",     L"leftRegion_myLink",    L"leftRegion_share2Me",
    L"leftRegion_myShare",    L"leftRegion_teamSpace", L"leftRegion_transfersList",
    L"leftRegion_trashFrame", L"leftRegion_backup",    L"leftRegion_other"};

const wchar_t* const kSelectionKeys[] = {
    L"myFile_selectchanged",     L"myLink_selectchanged",    L"share2Me_selectchanged",
    L"myShare_selectchanged",    L"teamSpace_selectchanged", L"transfersList_selectchanged",
    L"trashFrame_selectchanged", L"backup_selectchanged",    L"other_selectchanged"};

class LeftRegionMgrImpl : public LeftRegionMgr {
public:
    LeftRegionMgrImpl(UserContext* context, DuiLib::CPaintManagerUI* manager);
    ~LeftRegionMgrImpl() override;

    void selectPage(int page) override { selectLeftOption(page); }
    void executeFunc(const std::wstring& key, DuiLib::TNotifyUI& notification) override;
    int getCurrentPage() override;
    void selectLeftOption(int page) override;
    void postRefresh(int kind, int64_t ownerId, int64_t folderId) override;
    void refreshShownFolder(int64_t ownerId, int64_t folderId) override;
    void updateThumbnail(const std::string& key) override;
    bool isPageOpen(int page) override { return openedPages.count(page) != 0; }
    void setPaused(bool value) override { paused = value; }
    bool isPaused() override { return paused; }
    void onFolderGone(int64_t ownerId, int64_t folderId) override;

    static LeftRegionMgrImpl* instance;

private:
    void showPage(int page);
    void showBackup();
    void openUserArea();
    void refreshWorker();
    void fire(const RefreshRequest& request);

    MyFileMgr* myFiles() { return MyFileMgr::getInstance(userContext, paintManager, true); }
    Share2MeMgr* share2Me() { return Share2MeMgr::getInstance(userContext, paintManager); }
    TeamSpaceMgr* teamSpaces() { return TeamSpaceMgr::getInstance(userContext, paintManager); }

    UserContext* userContext;
    DuiLib::CPaintManagerUI* paintManager;
    // currentPage and stalePages are read and changed by the refresh worker too: stateLock.
    int currentPage = 0;
    // Pages shown at least once. It decides between first load and reload, and keeps changes and
    // thumbnails away from pages that were never opened.
    std::set<int> openedPages;
    std::set<int> stalePages;
    std::map<std::wstring, std::function<void(DuiLib::TNotifyUI&)>> handlers;
    std::mutex stateLock;
    std::mutex queueLock;
    std::condition_variable wake;
    bool stopping = false;
    std::thread worker;
    std::list<RefreshRequest> queue;
    // Tells the destructor whether there is a thread to join; it is set together with the start of
    // the thread.
    bool workerStarted = false;
    std::atomic<bool> paused{false};
};

LeftRegionMgrImpl* LeftRegionMgrImpl::instance = nullptr;

LeftRegionMgrImpl::LeftRegionMgrImpl(UserContext* context, DuiLib::CPaintManagerUI* manager)
    : userContext(context), paintManager(manager) {
    for (int page = kPageMyFiles; page <= kPageOther; ++page) {
        // The backup page goes through showBackup, which may refuse to open it; the others are
        // shown directly.
        if (page == kPageBackup) {
            handlers[kSelectionKeys[page]] = [this](DuiLib::TNotifyUI&) { showBackup(); };
        } else {
            handlers[kSelectionKeys[page]] = [this, page](DuiLib::TNotifyUI&) { showPage(page); };
        }
    }
    handlers[L"userRegion_click"] = [this](DuiLib::TNotifyUI&) { openUserArea(); };
}

LeftRegionMgrImpl::~LeftRegionMgrImpl() {
    if (workerStarted) {
        {
            std::lock_guard<std::mutex> hold(queueLock);
            // Set under queueLock, so the worker cannot miss it between its test and its wait.
            // Requests still queued are dropped, and the join ends the worker's use of the members
            // before they are destroyed.
            stopping = true;
        }
        wake.notify_all();
        worker.join();
    }
    if (instance == this) instance = nullptr;
}

void LeftRegionMgrImpl::executeFunc(const std::wstring& key, DuiLib::TNotifyUI& notification) {
    // Keys without a handler are ignored, so callers may pass on any notification.
    auto handler = handlers.find(key);
    if (handler != handlers.end()) handler->second(notification);
    // Runs after the handler has shown the page. The recycle bin is filled anew on every such
    // selection, for the signed-in user, or for owner -1 without a user context.
    if (key == L"trashFrame_selectchanged") {
        TrashParam param;
        param.ownerId = userContext != nullptr ? userContext->id.id : -1;
        if (TrashFrame* trash = TrashFrame::getInstance(userContext, paintManager)) trash->initPage(param);
    }
}

int LeftRegionMgrImpl::getCurrentPage() {
    std::lock_guard<std::mutex> hold(stateLock);
    return currentPage;
}

void LeftRegionMgrImpl::selectLeftOption(int page) {
    // Must come before any table access, since the page number is used as an index.
    if (page < kPageMyFiles || page > kPageOther) return;
    const bool withOption = page == kPageMyFiles || page == kPageMyLinks || page == kPageShare2Me ||
                            page == kPageTeamSpaces || page == kPageBackup;
    // My shares, transfers and "other" cannot be selected this way; the call leaves the window as
    // it is.
    if (!withOption && page != kPageTrash) return;
    // The page handlers do not read their notification, so an empty one will do.
    DuiLib::TNotifyUI empty{};
    handlers[kSelectionKeys[page]](empty);
    if (!withOption) return;
    if (auto* option = static_cast<DuiLib::COptionUI*>(paintManager->FindControl(kOptionNames[page]))) {
        // FindControl goes by name alone, so the interface query confirms the type behind the cast
        // before the option is used.
        if (option->GetInterface(L"Option") != nullptr) option->Selected(true);
    }
}

void LeftRegionMgrImpl::showPage(int page) {
    DuiLib::CControlUI* mainFrame = paintManager->FindControl(L"mainFrame");
    DuiLib::CControlUI* msgFrame = paintManager->FindControl(L"msgFrame");
    // Leaves before any state changes, so a window without these frames keeps its current page and
    // does not count the page as opened.
    if (mainFrame == nullptr || msgFrame == nullptr) return;
    msgFrame->SetVisible(false);
    mainFrame->SetVisible(true);
    if (auto* tabs = static_cast<DuiLib::CTabLayoutUI*>(paintManager->FindControl(L"tb_listView"))) {
        if (tabs->GetInterface(L"TabLayout") != nullptr) tabs->SelectItem(page);
    }
    {
        std::lock_guard<std::mutex> hold(stateLock);
        // Set before the page loads, so that from here on the worker notifies this page instead of
        // marking it stale.
        currentPage = page;
    }
    // True only on the first showing. Most cases below load the page then and bring it up to date
    // on later visits.
    const bool first = openedPages.insert(page).second;
    switch (page) {
        case kPageMyFiles: {
            MyFileMgr* files = myFiles();
            if (files == nullptr) break;
            if (first) {
                files->initPage();
                break;
            }
            files->focusView();
            bool wasStale = false;
            {
                std::lock_guard<std::mutex> hold(stateLock);
                // Reading and clearing the mark is one step under the lock, and the refresh runs
                // after the lock is released. This is the one page that uses its mark; shared
                // files and team spaces reload whenever they are shown again.
                wasStale = stalePages.erase(kPageMyFiles) != 0;
            }
            if (wasStale) files->refresh();
            break;
        }
        case kPageMyLinks:
            if (MyLinkMgr* links = MyLinkMgr::getInstance(userContext, paintManager, true))
                first ? links->initPage() : links->reloadPage();
            break;
        case kPageShare2Me:
            if (Share2MeMgr* shared = share2Me()) {
                if (first) {
                    shared->initPage();
                } else {
                    shared->focusView();
                    shared->reloadCurrentFolder();
                }
            }
            break;
        case kPageMyShares:
            if (MyShareMgr* shares = MyShareMgr::getInstance(userContext, paintManager))
                first ? shares->initPage() : shares->reloadPage();
            break;
        case kPageTeamSpaces:
            if (TeamSpaceMgr* spaces = teamSpaces()) {
                if (first) {
                    spaces->initPage();
                } else {
                    spaces->focusView();
                    spaces->reloadCurrentView();
                }
            }
            break;
        case kPageTransfers:
            if (TransTaskMgr* transfers = TransTaskMgr::getInstance(userContext, paintManager))
                transfers->initPage();
            break;
        case kPageBackup:
            // Loaded once only; later visits just bring the tab to the front.
            if (first) {
                if (FullBackUpMgr* backup = FullBackUpMgr::getInstance(userContext, paintManager))
                    backup->initPage();
            }
            break;
        default:  // the recycle bin is initialised by executeFunc; "other" has no manager
            break;
    }
}

void LeftRegionMgrImpl::showBackup() {
    // A missing setting counts as 0, which shows the warning and leaves the current page in place.
    if (getUserConfigValue<int>(L"SETTINGS", L"PersonalOnOff", 0) == 0) {
        NoticeMgr notices(paintManager->GetPaintWindow(), nullptr);
        notices.showNotice(0, 4, 1, false, false, false, L"msg_warning_title", L"msg_system_no_backup");
        return;
    }
    showPage(kPageBackup);
}

void LeftRegionMgrImpl::openUserArea() {
    // Owned here for the length of the call; configure and address below refer into it, so it must
    // outlive them.
    std::unique_ptr<ConfigureMgr> settings(ConfigureMgr::create(nullptr, L""));
    if (!settings || settings->getConfigure() == nullptr || userContext == nullptr) return;
    const Configure& configure = *settings->getConfigure();
    const std::wstring& address = configure.StorageServerURL;
    // An address of fewer than six characters is used as it stands; only a longer one goes through
    // serverPageRoot.
    const std::wstring root = address.size() < 6 ? address : serverPageRoot(configure);
    if (UserInfoMgr* userInfo = userContext->getUserInfoMgr()) userInfo->OpenIE(root + L"myFlow#setup", 0);
}

void LeftRegionMgrImpl::postRefresh(int kind, int64_t ownerId, int64_t folderId) {
    // Changes reported during a pause are dropped, not kept for later.
    if (paused) return;
    const int page = kind == 2 ? kPageTeamSpaces : kind == 4 ? kPageShare2Me : kPageMyFiles;
    // A page never opened needs no refresh, since its first showing loads it anyway.
    if (openedPages.count(page) == 0) return;
    std::lock_guard<std::mutex> hold(queueLock);
    queue.push_back(RefreshRequest{page, ownerId, folderId, static_cast<uint64_t>(GetTickCount())});
    // The worker starts with the first request. It needs queueLock to begin, so it cannot look at
    // the queue before this call returns.
    if (!workerStarted) {
        workerStarted = true;
        worker = std::thread(&LeftRegionMgrImpl::refreshWorker, this);
    }
}

void LeftRegionMgrImpl::refreshWorker() {
    // The request that the following ones are compared with. It lives across passes, so a repeat
    // is recognised even when it arrives in a later pass.
    std::unique_ptr<RefreshRequest> remembered;
    int64_t delay = 0;
    bool fired = false;
    std::unique_lock<std::mutex> hold(queueLock);
    while (!stopping) {
        std::list<RefreshRequest> taken;
        // Takes the whole queue at once so that the lock can be released; postRefresh is then not
        // blocked while fire calls into the page managers.
        taken.swap(queue);
        hold.unlock();
        for (const RefreshRequest& request : taken) {
            if (remembered && request.page == remembered->page && request.ownerId == remembered->ownerId &&
                request.folderId == remembered->folderId) {
                // A repeat only lengthens the delay, and the remembered request keeps its first
                // tick. With the delay at 0, a request and three repeats in one pass give 9000, so
                // it fires in the first pass more than 9 seconds after the first report.
                if (delay < kMaxDelayMs) delay += kRepeatDelayMs;
            } else {
                // A different request ends the run; the one before it goes out now if it was still
                // held back, otherwise it would be lost.
                if (remembered && !fired) fire(*remembered);
                remembered.reset(new RefreshRequest(request));
            }
            // Applies to repeats too: a change reported again after its refresh went out needs
            // another one.
            fired = false;
        }
        taken.clear();
        // The tick count wraps as on Windows; the difference is taken in 32 bits like the stored
        // tick so that a wrap between the two does not hold the request back for 49 days.
        const uint64_t now = GetTickCount();
        // Across a wrap, an enqueue tick of 0xFFFFFF00 and a current tick of 0x100 still give an
        // age of 512 ms.
        if (!fired && remembered &&
            static_cast<int64_t>(static_cast<uint32_t>(now - remembered->enqueueTick)) > delay) {
            delay = 0;
            fired = true;
            fire(*remembered);
        }
        ++refreshPasses;
        hold.lock();
        // Releases queueLock while waiting. Only a stop ends the wait early; otherwise the next
        // pass starts after kPassMs.
        zplat::clockWaitFor(wake, hold, zplat::ClockDuration(kPassMs), [this] { return stopping; });
    }
}

void LeftRegionMgrImpl::fire(const RefreshRequest& request) {
    {
        std::lock_guard<std::mutex> hold(stateLock);
        // The visible page is told through a message carrying the page, owner and folder as text,
        // and this thread does not touch the page itself.
        if (request.page == currentPage) {
            NotifyMgr* notify = userContext != nullptr ? userContext->getNotifyMgr() : nullptr;
            if (notify != nullptr) {
                notify->notify(NotifyMsg(118, std::to_wstring(request.page), std::to_wstring(request.ownerId),
                                         std::to_wstring(request.folderId)));
            }
            return;
        }
        // A page already marked needs no second mark, which also spares the questions to its
        // manager below.
        if (stalePages.count(request.page) != 0) return;
    }
    // A hidden page is marked only if it stands in the changed folder. The managers are asked
    // without stateLock, which is taken again just for the insertion.
    bool shows = false;
    if (request.page == kPageMyFiles) {
        if (MyFileMgr* files = myFiles()) shows = files->isShowingFolder(request.ownerId, request.folderId);
    } else if (request.page == kPageShare2Me) {
        if (Share2MeMgr* shared = share2Me())
            shows = shared->isShowingFolder(request.ownerId, request.folderId);
    } else if (request.page == kPageTeamSpaces) {
        if (TeamSpaceMgr* spaces = teamSpaces())
            shows = spaces->isShowingFolder(request.ownerId, request.folderId);
    }
    if (!shows) return;
    std::lock_guard<std::mutex> hold(stateLock);
    stalePages.insert(request.page);
}

void LeftRegionMgrImpl::refreshShownFolder(int64_t ownerId, int64_t folderId) {
    // The check comes first so that no manager is asked for on behalf of a page never opened.
    // These calls run at once on the caller's thread, without the queue, its delays or the pause.
    if (isPageOpen(kPageMyFiles)) {
        if (MyFileMgr* files = myFiles()) files->refreshIfOpen(ownerId, folderId, false);
    }
    if (isPageOpen(kPageShare2Me)) {
        if (Share2MeMgr* shared = share2Me()) shared->refreshIfShowing(ownerId, folderId, false);
    }
    if (isPageOpen(kPageTeamSpaces)) {
        if (TeamSpaceMgr* spaces = teamSpaces()) spaces->reloadFolderIfShown(ownerId, folderId, true);
    }
}

void LeftRegionMgrImpl::updateThumbnail(const std::string& key) {
    if (isPageOpen(kPageMyFiles)) {
        // The pages are asked in turn and the search ends at the first that knows the key, so the
        // order here decides which page gets the thumbnail.
        if (MyFileMgr* files = myFiles(); files != nullptr && files->onThumbnailReady(key)) return;
    }
    if (isPageOpen(kPageShare2Me)) {
        if (Share2MeMgr* shared = share2Me(); shared != nullptr && shared->updateThumbnail(key)) return;
    }
    if (isPageOpen(kPageMyShares)) {
        MyShareMgr* shares = MyShareMgr::getInstance(userContext, paintManager);
        if (shares != nullptr && shares->containsItem(key)) return;
    }
    if (isPageOpen(kPageTeamSpaces)) {
        if (TeamSpaceMgr* spaces = teamSpaces()) spaces->updateThumbnail(key);
    }
}

// All three pages are told, without stopping at the first, as each keeps its own current folder
// and more than one may stand in the folder that is gone.
void LeftRegionMgrImpl::onFolderGone(int64_t ownerId, int64_t folderId) {
    if (isPageOpen(kPageMyFiles)) {
        if (MyFileMgr* files = myFiles()) files->leaveIfShowing(ownerId, folderId);
    }
    if (isPageOpen(kPageShare2Me)) {
        if (Share2MeMgr* shared = share2Me()) shared->resetIfShowingFolder(ownerId, folderId);
    }
    if (isPageOpen(kPageTeamSpaces)) {
        if (TeamSpaceMgr* spaces = teamSpaces()) spaces->resetIfShowingFolder(ownerId, folderId);
    }
}

}  // namespace

LeftRegionMgr* LeftRegionMgr::getInstance(UserContext* userContext, DuiLib::CPaintManagerUI* paintManager) {
    // The arguments matter only for the call that makes the object. The destructor clears the
    // pointer, so a later call builds a new one.
    if (LeftRegionMgrImpl::instance == nullptr)
        LeftRegionMgrImpl::instance = new LeftRegionMgrImpl(userContext, paintManager);
    return LeftRegionMgrImpl::instance;
}

namespace leftregion_testing {
uint64_t completedRefreshPasses() { return refreshPasses.load(); }
}  // namespace leftregion_testing

}  // namespace Vessa
