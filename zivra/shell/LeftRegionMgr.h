#pragma once
// Vessa::LeftRegionMgr: the left navigation of the main window.
#include <cstdint>
#include <string>

#include "platform/dui/Dui.h"

class UserContext;

namespace Vessa {

class LeftRegionMgr {
public:
    virtual ~LeftRegionMgr() = default;
    // Shows the page of that number (0 my files ... 8 other).
    virtual void selectPage(int page) = 0;

    // ---- what the main window hands on (a navigation without the work ignores it) ----
    // Runs the handler the page registered for the key (the control's name without the page's
    // prefix, "_" and the notification type); a key without a handler does nothing.
    virtual void executeFunc(const std::wstring& /*key*/, DuiLib::TNotifyUI& /*msg*/) {}
    // The page shown now; a selection made by code.
    virtual int getCurrentPage() { return 0; }
    virtual void selectLeftOption(int /*page*/) {}
    // A folder changed on the server: queued for the refresh of the page of that owner kind.
    virtual void postRefresh(int /*kind*/, int64_t /*ownerId*/, int64_t /*folderId*/) {}
    // Reloads the folder at once in every open page that shows it.
    virtual void refreshShownFolder(int64_t /*ownerId*/, int64_t /*folderId*/) {}
    // Offers a ready thumbnail to the open pages.
    virtual void updateThumbnail(const std::string& /*key*/) {}
    virtual bool isPageOpen(int /*page*/) { return false; }
    virtual bool isPaused() { return false; }
    // A shown folder is gone on the server: the pages showing it start again.
    virtual void onFolderGone(int64_t /*ownerId*/, int64_t /*folderId*/) {}

    static LeftRegionMgr* getInstance(UserContext* userContext, DuiLib::CPaintManagerUI* paintManager);
};

}  // namespace Vessa
