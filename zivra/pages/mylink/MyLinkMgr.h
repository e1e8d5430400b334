#pragma once
// Vessa::MyLinkMgr: the my-links page manager.
#include "platform/dui/Dui.h"

class UserContext;

namespace Vessa {

class MyLinkMgr {
public:
    virtual ~MyLinkMgr() = default;

    // ---- what the left navigation asks of the page ----
    virtual void initPage() = 0;
    // Reloads the list.
    virtual void reloadPage() = 0;

    // The process-wide page manager, made on first use; the main window deletes it at shutdown.
    static MyLinkMgr* getInstance(UserContext* userContext, DuiLib::CPaintManagerUI* paintManager, bool shareAllowed);
};

}  // namespace Vessa
