#pragma once
// Vessa::Share2MeMgr: the shared-with-me page manager.
#include <cstdint>
#include <string>

#include "platform/dui/Dui.h"

class UserContext;

namespace Vessa {

class Share2MeMgr {
public:
    virtual ~Share2MeMgr() = default;

    // ---- what the left navigation asks of the page ----
    virtual void initPage() = 0;
    virtual void focusView() = 0;
    virtual void reloadCurrentFolder() = 0;
    // Also called on the left navigation's refresh worker, beside the UI thread: the answer comes
    // from the shown folder read under the page's own lock.
    virtual bool isShowingFolder(int64_t ownerId, int64_t folderId) = 0;
    // Reloads the list when the shown folder is that one.
    virtual void refreshIfShowing(int64_t ownerId, int64_t folderId, int flag) = 0;
    virtual bool updateThumbnail(const std::string& key) = 0;
    virtual bool resetIfShowingFolder(int64_t ownerId, int64_t folderId) = 0;
    // ---- what the main window hands on (a page without the work ignores it) ----
    // Runs the handler the page registered for the key (the control's name without the page's
    // prefix, "_" and the notification type); a key without a handler does nothing.
    virtual void executeFunc(const std::wstring& /*key*/, DuiLib::TNotifyUI& /*msg*/) {}
    // Back to the root of the received shares, reloaded.
    virtual void openShareRoot(int64_t /*first*/, int64_t /*second*/) {}
    // Opens a received shared folder by its path.
    virtual void openShareFolder(int64_t /*first*/, int64_t /*second*/, const std::wstring& /*path*/) {}
    // The F5 refresh of the list.
    virtual void refreshList() {}
    // The process-wide page manager, made on first use; the main window deletes it at shutdown.
    static Share2MeMgr* getInstance(UserContext* userContext, DuiLib::CPaintManagerUI* paintManager);
};

}  // namespace Vessa
