#pragma once
// Vessa::Share2MeMgr: the shared-with-me page manager.
#include "platform/dui/Dui.h"

class UserContext;

namespace Vessa {

class Share2MeMgr {
public:
    virtual ~Share2MeMgr() = default;

    // The process-wide page manager, made on first use; the main window deletes it at shutdown.
    static Share2MeMgr* getInstance(UserContext* userContext, DuiLib::CPaintManagerUI* paintManager);
};

}  // namespace Vessa
