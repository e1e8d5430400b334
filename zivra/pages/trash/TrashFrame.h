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
    // The process-wide page manager, made on first use; the main window deletes it at shutdown.
    static TrashFrame* getInstance(UserContext* userContext, DuiLib::CPaintManagerUI* paintManager);
};

}  // namespace Vessa
