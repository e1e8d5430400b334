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
    // The process-wide page manager, made on first use; the main window deletes it at shutdown.
    static TeamSpaceMgr* getInstance(UserContext* userContext, DuiLib::CPaintManagerUI* paintManager);
};

}  // namespace Vessa
