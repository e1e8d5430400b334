#pragma once
// Vessa::TrashFrame: the recycle-bin page manager, and the record it is opened with.
#include <cstdint>
#include <string>

#include "platform/dui/Dui.h"

class UserContext;

// The recycle bin to show: the owner (-1 none), "myfile" or "teamspace", whether deleting and
// restoring are offered, the team space's name (UTF-8) and its context.
struct TrashParam {
    int64_t ownerId = -1;
    std::string type = "myfile";
    bool operationsAllowed = true;
    std::string teamspaceName;
    UserContext* userContext = nullptr;
};

namespace Vessa {

class TrashFrame {
public:
    virtual ~TrashFrame() = default;
    // Shows and loads the recycle bin the parameter names.
    virtual void initPage(const TrashParam& param) = 0;
    // Fills the breadcrumb: "myfile" or "teamspace" with the team space's name (UTF-8).
    virtual void showHeader(const std::string& type, const std::string& teamspaceName) = 0;
    // Runs the handler of a routed control notification ("deleteAll_click"); unknown keys do nothing.
    virtual void executeFunc(const std::wstring& key, DuiLib::TNotifyUI& msg) = 0;
    // The folder an item was deleted from, as the core found it.
    virtual void onTrashItemNotify(int64_t itemId, const std::wstring& path) = 0;
    // Lists the recycle bin again.
    virtual void refresh() = 0;
    // Restoring everything met items whose folder is gone: their ids, comma-joined.
    virtual void onTrashTextNotify(const std::string& nodeIds) = 0;
    // Emptying or restoring everything has ended well.
    virtual void onTrashAllDone() = 0;
    // The F5 refresh of the list.
    virtual void refreshList() { refresh(); }
    // The process-wide page manager, made on first use; the main window deletes it at shutdown.
    static TrashFrame* getInstance(UserContext* userContext, DuiLib::CPaintManagerUI* paintManager);
};

}  // namespace Vessa
