#pragma once
// Vessa::TransTaskMgr: the transfer-list page manager.
#include <cstdint>
#include <list>
#include <string>

#include "cloudwire/model/FileItem.h"
#include "platform/dui/Dui.h"
#include "zivra/ui_kit/UIRecords.h"

class UserContext;

namespace Vessa {

class NoticeMgr;
struct UITransTaskRootNode;

class TransTaskMgr {
public:
    virtual ~TransTaskMgr() = default;

    // Shows the transfer list and starts its refresh.
    virtual void initPage() = 0;
    // Queues the download of the items into the local folder (asking through notices, which may
    // be null, when a folder of the same name is there); -1000 without a transfer page.
    virtual int startDownload(const std::list<FILE_DIR_INFO>& items, const std::wstring& folder, NoticeMgr* notices,
                              bool flag) = 0;
    // ---- what the main window hands on (a page without the work ignores it) ----
    // Runs the handler the page registered for the key (the control's name without the page's
    // prefix, "_" and the notification type); a key without a handler does nothing.
    virtual void executeFunc(const std::wstring& /*key*/, DuiLib::TNotifyUI& /*msg*/) {}
    // A group's row: its state changed (4 completed, 8 paused, 16 failed), its size and percent,
    // its transferred size; the speeds shown; a wake-up of the refresh.
    virtual void onTaskStateChanged(const std::wstring& /*groupId*/, int /*state*/) {}
    virtual void updateTaskItem(const std::wstring& /*groupId*/, int64_t /*done*/, int64_t /*total*/) {}
    virtual void updateProgress(const std::wstring& /*groupId*/, int64_t /*size*/) {}
    virtual void updateSpeeds(int64_t /*upload*/, int64_t /*download*/) {}
    virtual void wakeRefresh(int64_t /*value*/) {}
    // The starters queued transfers from a worker: the first rows to show (added while the
    // running list is shown and has room) and the number of queued groups the count grows by.
    // Without a list of rows only the count grows.
    virtual void addQueuedRows(const std::list<UITransTaskRootNode>& /*rows*/, int64_t queued) {
        wakeRefresh(queued);
    }
    // A row asked (by its message to the main window) for its error dialog or its deletion. The
    // row is named by the token the page gave it; a token of no row (the row is gone) is ignored.
    virtual void showTaskError(uint64_t /*rowToken*/) {}
    virtual void deleteTaskItem(uint64_t /*rowToken*/) {}

    // The process-wide page manager, made on first use; the main window deletes it at shutdown.
    static TransTaskMgr* getInstance(UserContext* userContext, DuiLib::CPaintManagerUI* paintManager);

    // ---- the starters: how every page queues uploads and downloads ----
    // Queues the local files and folders for upload into the cloud folder on a worker of its own;
    // always 0 (errors are not reported to the caller).
    static int startUpload(const std::list<std::wstring>& localPaths, const UIFileNode& targetFolder);
    // Queues the cloud items for download into the local folder on a worker of its own. When an
    // item of the same name is already there, the user is asked once (owner: the window of the
    // question, null for the main window); declining drops the whole call. Clashing items get the
    // first free name "<base> (n)<extension>" from n = 2. With openAfterDownload each downloaded
    // file is made read-only and opened when its group completes (openFinishedDownload). -1000
    // without the page manager, else 0.
    static int startDownload(const std::list<UIFileNode>& items, const std::wstring& localFolder, HWND owner,
                             bool openAfterDownload);
    // The workers' bodies: 0, or -1 when nothing could be queued or shown.
    static int uploadThread(TransTaskMgr* manager, std::list<std::wstring> localPaths, UIFileNode targetFolder);
    static int downloadThread(TransTaskMgr* manager, std::list<UIFileNode> items, const std::wstring& localFolder,
                              HWND owner, bool openAfterDownload);
    // What the starters work with: the page manager the main window made and the main window's
    // paint manager (its window, its "myFile_listView"). The main window sets it after making the
    // page and clears it (nulls) before deleting the page; once the clearing call returns no
    // worker touches the page again.
    static void setStarterHost(TransTaskMgr* page, DuiLib::CPaintManagerUI* mainPaintManager);
    // A download group has completed (the page calls it for each): when it was queued to be
    // opened, its file is made read-only and handed to the user's opener as one argument (a
    // runnable file is only shown selected in its folder), and true is answered; false for any
    // other group and for a group already opened.
    static bool openFinishedDownload(const std::wstring& groupId);
};

}  // namespace Vessa
