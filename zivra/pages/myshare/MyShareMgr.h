#pragma once
// Vessa::MyShareMgr: the my-shares page manager.
#include <cstdint>
#include <string>

#include "platform/dui/Dui.h"

class UserContext;

namespace Vessa {

class MyShareMgr {
public:
    virtual ~MyShareMgr() = default;

    // ---- what the main window hands on (a page without the work ignores it) ----
    // Runs the handler the page registered for the key (the control's name without the page's
    // prefix, "_" and the notification type); a key without a handler does nothing.
    virtual void executeFunc(const std::wstring& /*key*/, DuiLib::TNotifyUI& /*msg*/) {}
    // Reloads the list; refreshList is the F5 refresh.
    virtual void reloadPage() {}
    virtual void refreshList() {}

    // The process-wide page manager, made on first use; the main window deletes it at shutdown.
    static MyShareMgr* getInstance(UserContext* userContext, DuiLib::CPaintManagerUI* paintManager);
};

}  // namespace Vessa
