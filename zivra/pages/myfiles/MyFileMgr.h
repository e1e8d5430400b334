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
    // ---- what the left navigation asks of the page ----
    // Shows the page from its root.
    virtual void initPage() = 0;
    virtual void focusView() = 0;
    // Reloads the shown folder unless the page is busy.
    virtual void reloadCurrentFolder() = 0;
    // Also called on the left navigation's refresh worker, beside the UI thread: the answer comes
    // from the shown folder read under the page's own lock.
    virtual bool isShowingFolder(int64_t ownerId, int64_t folderId) = 0;
    // Reloads the shown folder when it is that one and the page is not busy.
    virtual void reloadFolderIfShown(int64_t ownerId, int64_t folderId, bool flag) = 0;
    // Offers a ready thumbnail to the shown items; true when one took it.
    virtual bool updateThumbnail(const std::string& key) = 0;
    // Restarts the page when it shows that folder and is not busy (true), else false.
    virtual bool resetIfShowingFolder(int64_t ownerId, int64_t folderId) = 0;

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
