#pragma once
// Vessa::MyFileMgr: the my-files page manager.
#include <cstdint>
#include <string>

#include "platform/dui/Dui.h"

class UserContext;

namespace Vessa {

class MyFileMgr {
public:
    virtual ~MyFileMgr() = default;
    // The main window, for the page's dialogs and messages.
    virtual void setMainWindow(HWND window) = 0;

    // ---- what the main window hands on (a page without the work ignores it) ----
    // Runs the handler the page registered for the key (the control's name without the page's
    // prefix, "_" and the notification type); a key without a handler does nothing.
    virtual void executeFunc(const std::wstring& /*key*/, DuiLib::TNotifyUI& /*msg*/) {}
    // Reloads the list when the shown folder is that one.
    virtual void refreshIfShowing(int64_t /*ownerId*/, int64_t /*folderId*/, int /*flag*/) {}
    // Opens the folder and selects the item in it (owner -1: the signed-in user's).
    virtual void openFolderAndSelectItem(int64_t /*folderId*/, int64_t /*ownerId*/, const std::wstring& /*name*/) {}
    virtual void openFolderAndSelect(int64_t /*folderId*/, const std::wstring& /*name*/) {}
    // Reloads the current folder (F5).
    virtual void reloadPage(DuiLib::TNotifyUI& /*msg*/) {}
    // The process-wide page manager, made on first use; the main window deletes it at shutdown.
    static MyFileMgr* getInstance(UserContext* userContext, DuiLib::CPaintManagerUI* paintManager, bool shareAllowed);
};

}  // namespace Vessa
