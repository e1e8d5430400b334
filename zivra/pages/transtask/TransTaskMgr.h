#pragma once
// Vessa::TransTaskMgr: the transfer-list page manager.
#include <list>
#include <string>

#include "cloudwire/model/FileItem.h"
#include "platform/dui/Dui.h"

class UserContext;

namespace Vessa {

class NoticeMgr;

class TransTaskMgr {
public:
    virtual ~TransTaskMgr() = default;

    // Shows the transfer list and starts its refresh.
    virtual void initPage() = 0;
    // Queues the download of the items into the local folder (asking through notices, which may
    // be null, when a folder of the same name is there); -1000 without a transfer page.
    virtual int startDownload(const std::list<FILE_DIR_INFO>& items, const std::wstring& folder, NoticeMgr* notices,
                              bool flag) = 0;

    // The process-wide page manager, made on first use; the main window deletes it at shutdown.
    static TransTaskMgr* getInstance(UserContext* userContext, DuiLib::CPaintManagerUI* paintManager);
};

}  // namespace Vessa
