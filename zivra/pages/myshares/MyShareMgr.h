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

    // ---- what the left navigation asks of the page ----
    virtual void initPage() = 0;
    // Reloads the list.
    virtual void reloadPage() = 0;
    // Offers a ready thumbnail to the shown items; true when one took it.
    virtual bool containsItem(const std::string& key) = 0;
    // ---- what the main window hands on (a page without the work ignores it) ----
    // Runs the handler the page registered for the key (the control's name without the page's
    // prefix, "_" and the notification type); a key without a handler does nothing.
    virtual void executeFunc(const std::wstring& /*key*/, DuiLib::TNotifyUI& /*msg*/) {}
    virtual void refreshList() {}

    // The process-wide page manager, made on first use; the main window deletes it at shutdown.
    static MyShareMgr* getInstance(UserContext* userContext, DuiLib::CPaintManagerUI* paintManager);
};

}  // namespace Vessa
