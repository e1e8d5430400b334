#pragma once
// Vessa::MyShareMgr: the my-shares page manager.
#include "platform/dui/Dui.h"

class UserContext;

namespace Vessa {

class MyShareMgr {
public:
    virtual ~MyShareMgr() = default;

    // The process-wide page manager, made on first use; the main window deletes it at shutdown.
    static MyShareMgr* getInstance(UserContext* userContext, DuiLib::CPaintManagerUI* paintManager);
};

}  // namespace Vessa
