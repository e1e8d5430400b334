#pragma once
// Vessa::TrashFrame: the recycle-bin page manager, and the record it is opened with.
#include "platform/dui/Dui.h"
#include <cstdint>
#include <string>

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

    // ---- what the main window hands on (a page without the work ignores it) ----
    // Runs the handler the page registered for the key (the control's name without the page's
    // prefix, "_" and the notification type); a key without a handler does nothing.
    virtual void executeFunc(const std::wstring& /*key*/, DuiLib::TNotifyUI& /*msg*/) {}
    // The recycle bin's results: of an item, as a text, and the end of restoring or emptying it
    // all (the list is loaded again).
    virtual void onTrashItemNotify(int64_t /*id*/, const std::wstring& /*text*/) {}
    virtual void onTrashTextNotify(const std::string& /*text*/) {}
    virtual void onTrashAllDone() {}
    // The F5 refresh of the list.
    virtual void refreshList() {}
    // The process-wide page manager, made on first use; the main window deletes it at shutdown.
    static TrashFrame* getInstance(UserContext* userContext, DuiLib::CPaintManagerUI* paintManager);
};

}  // namespace Vessa
