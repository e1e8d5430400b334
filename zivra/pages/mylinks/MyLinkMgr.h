#pragma once
// Vessa::MyLinkMgr: the my-links page manager.
#include <cstdint>
#include <string>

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
    // ---- what the main window hands on (a page without the work ignores it) ----
    // Runs the handler the page registered for the key (the control's name without the page's
    // prefix, "_" and the notification type); a key without a handler does nothing.
    virtual void executeFunc(const std::wstring& /*key*/, DuiLib::TNotifyUI& /*msg*/) {}

    // The process-wide page manager, made on first use; the main window deletes it at shutdown.
    static MyLinkMgr* getInstance(UserContext* userContext, DuiLib::CPaintManagerUI* paintManager, bool shareAllowed);
};

}  // namespace Vessa
