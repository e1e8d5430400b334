#pragma once
// Vessa::MyFileMgr: the my-files page manager.
#include "platform/dui/Dui.h"

class UserContext;

namespace Vessa {

class MyFileMgr {
public:
    virtual ~MyFileMgr() = default;
    // The main window, for the page's dialogs and messages.
    virtual void setMainWindow(HWND window) = 0;
    // The process-wide page manager, made on first use; the main window deletes it at shutdown.
    static MyFileMgr* getInstance(UserContext* userContext, DuiLib::CPaintManagerUI* paintManager, bool shareAllowed);
};

}  // namespace Vessa
