#pragma once
// Vessa::LeftRegionMgr: the left navigation of the main window. It switches the page area between
// the pages (first showings create and initialise a page, later ones bring it up to date), keeps a
// coalescing queue of "a folder changed" events on a worker thread (notification 118 for the page
// shown, a stale flag for a hidden one), forwards thumbnails and gone folders to the open pages,
// and opens the web client's account page from the user area.
#include <cstdint>
#include <string>

#include "platform/dui/Dui.h"

class UserContext;

namespace Vessa {

// Page numbers, also the tab index of "tb_listView".
enum LeftRegionPage : int {
    kPageMyFiles = 0,
    kPageMyLinks = 1,
    kPageShare2Me = 2,
    kPageMyShares = 3,
    kPageTeamSpaces = 4,
    kPageTransfers = 5,
    kPageTrash = 6,
    kPageBackup = 7,
    kPageOther = 8,
};

class LeftRegionMgr {
public:
    virtual ~LeftRegionMgr() = default;
    // Same as selectLeftOption.
    virtual void selectPage(int page) = 0;
    // Runs the handler of the key (the control name without "leftRegion_", "_" and the
    // notification type); "trashFrame_selectchanged" then (re)initialises the recycle bin.
    virtual void executeFunc(const std::wstring& key, DuiLib::TNotifyUI& notification) = 0;
    virtual int getCurrentPage() = 0;
    // A selection made by code: pages 0, 1, 2, 4 and 7 run their handler and select their option;
    // page 6 runs only its handler; other numbers do nothing.
    virtual void selectLeftOption(int page) = 0;
    // A folder changed on the server; kind 2 a team space (page 4), 4 a sharer (page 2), other
    // kinds the user's own files (page 0). Dropped while paused or for a page never opened.
    virtual void postRefresh(int kind, int64_t ownerId, int64_t folderId) = 0;
    // Reloads that folder at once in every open page that shows it.
    virtual void refreshShownFolder(int64_t ownerId, int64_t folderId) = 0;
    // Offers a ready thumbnail to the open pages until one takes it.
    virtual void updateThumbnail(const std::string& key) = 0;
    virtual bool isPageOpen(int page) = 0;
    virtual void setPaused(bool paused) = 0;
    virtual bool isPaused() = 0;
    // Restarts the open pages that show a folder that is gone.
    virtual void onFolderGone(int64_t ownerId, int64_t folderId) = 0;

    // The process-wide navigation, made by the first call; later calls ignore their arguments.
    // The main window deletes it.
    static LeftRegionMgr* getInstance(UserContext* userContext, DuiLib::CPaintManagerUI* paintManager);
};

}  // namespace Vessa

namespace Vessa::leftregion_testing {
// How many passes the refresh worker has finished; tests step the wait clock and wait for it.
uint64_t completedRefreshPasses();
}  // namespace Vessa::leftregion_testing
