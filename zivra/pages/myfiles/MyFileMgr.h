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
    // Shows the page from its root.
    virtual void initPage() = 0;
    // Runs the handler the page registered for the key (the control's name without the page's
    // prefix, "_" and the notification type), then the path bar's keys; another key does nothing.
    virtual void executeFunc(const std::wstring& key, DuiLib::TNotifyUI& msg) = 0;
    // Reloads the shown folder unless the page is busy.
    virtual void refresh() = 0;
    // Reloads when the shown folder (not a search) is that one and the page is not busy.
    virtual void refreshIfShowing(int64_t ownerId, int64_t folderId, bool refresh) = 0;
    // Also called on the left navigation's refresh worker, beside the UI thread: the answer comes
    // from the shown folder read under the page's own lock. False while a search is shown.
    virtual bool isShowingFolder(int64_t ownerId, int64_t folderId) = 0;
    // As refreshIfShowing, also when a search started from that folder is shown.
    virtual void refreshIfOpen(int64_t ownerId, int64_t folderId, bool refresh) = 0;
    // Opens the folder and selects the list row with that name (none when empty).
    virtual void openFolderAndSelect(int64_t folderId, const std::wstring& name) = 0;
    // Opens the folder (its extra type as given) and selects the list row with that id (none for -1).
    virtual void openFolderAndSelectItem(int64_t folderId, int64_t itemId,
                                         const std::wstring& folderExtraType) = 0;
    // Offers a ready thumbnail to the shown items; true when one took it, false while busy.
    virtual bool onThumbnailReady(const std::string& key) = 0;
    // Reloads the shown folder and scrolls its view to the top (F5, the refresh button).
    virtual void reloadPage() = 0;
    virtual void focusView() = 0;
    // Restarts the page from its root when it shows that folder (a search in it too) and is not
    // busy (true), else false.
    virtual bool leaveIfShowing(int64_t ownerId, int64_t folderId) = 0;
    // The main window, for the page's dialogs and messages.
    virtual void setMainWindow(HWND window) = 0;
    // The archive dialog's unzip button: the target folder is chosen, the password asked when an
    // entry of the archive needs one, and the server unpacks the first selected item there.
    virtual void unzipToFolder(bool /*needsPassword*/) {}
    // The process-wide page manager, made on first use; the main window deletes it at shutdown.
    static MyFileMgr* getInstance(UserContext* userContext, DuiLib::CPaintManagerUI* paintManager,
                                  bool shareAllowed);
};

}  // namespace Vessa
