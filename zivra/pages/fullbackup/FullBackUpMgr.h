#pragma once
// Vessa::FullBackUpMgr: the full-backup panel.
#include "platform/dui/Dui.h"

class UserContext;

namespace Vessa {

class FullBackUpMgr {
public:
    virtual ~FullBackUpMgr() = default;
    // Stops every backup job of the panel.
    virtual void stopAll() = 0;
    // The process-wide page manager, made on first use; the main window deletes it at shutdown.
    static FullBackUpMgr* getInstance(UserContext* userContext, DuiLib::CPaintManagerUI* paintManager);
};

}  // namespace Vessa
