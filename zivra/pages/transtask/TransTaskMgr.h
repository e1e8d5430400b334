#pragma once
// Vessa::TransTaskMgr: the transfer-list page manager.
#include "platform/dui/Dui.h"

class UserContext;

namespace Vessa {

class TransTaskMgr {
public:
    virtual ~TransTaskMgr() = default;

    // The process-wide page manager, made on first use; the main window deletes it at shutdown.
    static TransTaskMgr* getInstance(UserContext* userContext, DuiLib::CPaintManagerUI* paintManager);
};

}  // namespace Vessa
