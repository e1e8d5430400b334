#pragma once
// Vessa::TeamSpaceMgr: the team-space page manager.
#include <cstdint>
#include <string>

#include "platform/dui/Dui.h"

class UserContext;

namespace Vessa {

class TeamSpaceMgr {
public:
    virtual ~TeamSpaceMgr() = default;

    // ---- what the left navigation asks of the page ----
    virtual void initPage() = 0;
    virtual void focusView() = 0;
    // Reloads what the page shows (the team spaces, the top list or a folder) unless busy.
    virtual void reloadCurrentView() = 0;
    // Also called on the left navigation's refresh worker, beside the UI thread: the answer comes
    // from the shown folder read under the page's own lock.
    virtual bool isShowingFolder(int64_t ownerId, int64_t folderId) = 0;
    virtual void reloadFolderIfShown(int64_t ownerId, int64_t folderId, bool flag) = 0;
    virtual bool updateThumbnail(const std::string& key) = 0;
    virtual bool resetIfShowingFolder(int64_t ownerId, int64_t folderId) = 0;
    // ---- what the main window hands on (a page without the work ignores it) ----
    // Runs the handler the page registered for the key (the control's name without the page's
    // prefix, "_" and the notification type); a key without a handler does nothing.
    virtual void executeFunc(const std::wstring& /*key*/, DuiLib::TNotifyUI& /*msg*/) {}
    virtual void refreshIfShowing(int64_t /*ownerId*/, int64_t /*folderId*/, int /*flag*/) {}
    virtual void showTeamSpaceList(int64_t /*id*/, int /*mode*/) {}
    // The page's busy flag, also set while it handles a team-space notification.
    virtual void setBusy(bool /*busy*/) {}
    virtual bool isBusy() { return false; }
    // Takes the left navigation's "teamSpace_selectchanged" while the page is busy.
    virtual void dispatchNotify(DuiLib::TNotifyUI& /*msg*/) {}
    // Opens a folder of the team space whose context is given.
    virtual void openTeamSpaceFolder(UserContext* /*teamSpace*/, int64_t /*folderId*/,
                                     const std::wstring& /*name*/) {}
    virtual void showTeamSpaceRoot() {}
    // The F5 refresh of the list.
    virtual void refreshList() {}
    // The process-wide page manager, made on first use; the main window deletes it at shutdown.
    static TeamSpaceMgr* getInstance(UserContext* userContext, DuiLib::CPaintManagerUI* paintManager);
};

}  // namespace Vessa
