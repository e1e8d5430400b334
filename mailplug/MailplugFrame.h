#pragma once
// The upload window of one mail, placed by the add-in inside the "ProgressContainer" frame of the
// compose window's form region. It turns the files the user chose into uploads through the running
// client, lists the uploads that still wait for their share link (pause, resume, delete), and on
// every refresh hands the links of the finished uploads to the add-in, which writes them into the
// mail.
//
// A worker thread talks to the client and to the mail-link table every 2000 ms of the platform
// clock while some row of the mail waits for a link. It takes what it needs under the window lock
// and does its calls and table work outside it, so the mail program's thread (Send, Close, clicks,
// the refresh) never waits for a cycle. It reports only by posting WM_USER + 1 to the window.
#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ThriftService.h"
#include "docplug/CShadeListContainerElement.h"
#include "mailplug/LinksParagraph.h"
#include "mailplug/OutlookTable.h"
#include "platform/dui/WindowImplBase.h"

class MailplugThriftClient;

namespace VessaMailplug {

// Task states the window tells apart.
enum TaskStatus { kWaiting = 1, kUploading = 2, kUploaded = 4, kPaused = 8, kFailed = 16 };

constexpr UINT kRefreshMessage = WM_USER + 1;
constexpr int kCycleMs = 2000;
// The client forgets a finished upload's group before it has asked the server for the share link
// and written it into the table; that request runs on the network's time-outs (minutes under
// load). A pending row whose group the client no longer knows is therefore given up only once
// the group has been unknown this long.
constexpr int64_t kLinkGraceMs = 10 * 60 * 1000;
extern const wchar_t kUploadFolderName[];

// One row of the list ("TransTaskListContainerElement" in the row skin).
class UITransTaskElement : public CShadeListContainerElement {
public:
    std::wstring groupId;
    std::wstring name;
    int fileType = 0;
    int status = kWaiting;
    int64_t totalSize = 0;
    int64_t transferredSize = 0;
    int errorCode = 0;
};

class MailplugFrame : public DuiLib::WindowImplBase {
public:
    typedef std::function<int(const MailLinks&)> LinksWriter;

    MailplugFrame(std::wstring mailKey, LinksWriter writer);
    // Only for a frame whose window was never made; a window deletes its frame when destroyed.
    ~MailplugFrame() override;

    // ---- what the add-in calls, on the mail program's thread ----
    // Queues the paths in order for the next cycle; 0 always.
    int addFiles(const std::vector<std::wstring>& paths);
    // True when no row of the mail waits for a link.
    bool isAllLinked();
    // Cancels the mail's uploads that have no link yet, deletes all of its rows and empties the list.
    void cancelPendingUploads();

    // ---- texts ----
    static std::wstring formatSize(int64_t bytes);
    // The skin folder of the given mail program language: install folder + "skin\ch\" or
    // "skin\en\" + "Outlook\".
    static std::wstring skinFolderFor(int languageId);

    // ---- the window ----
    LPCTSTR GetWindowClassName() const override;
    LRESULT OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    void InitWindow() override;
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    void OnFinalMessage(HWND hWnd) override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;

    // For tests: whether the window has its table and worker, and the rows shown.
    bool hasWorker() const { return worker_.joinable(); }
    OutlookTable* table() const { return table_.get(); }

protected:
    DuiLib::CDuiString GetSkinFolder() override;
    DuiLib::CDuiString GetSkinFile() override;

private:
    void workerLoop(int64_t firstCycleAt);
    // One cycle's calls; what it collected is stored under the lock at its end. False when the
    // window was idle (everything linked) and nothing was asked.
    bool runCycle();
    void refreshList();
    void updateRowStatus(UITransTaskElement* row);
    void updateRowButtons(UITransTaskElement* row);
    void showFailedStatus(UITransTaskElement* row);
    UITransTaskElement* rowOf(DuiLib::CControlUI* control);
    void showErrorNotice(int errorCode);
    void showUploadFailures(const std::vector<std::wstring>& names);

    const std::wstring mailKey_;
    const LinksWriter writer_;
    std::wstring skinFolder_;

    std::mutex lock_;
    // ---- under lock_ ----
    MailLinks links_;
    std::list<std::wstring> queue_;
    std::vector<VessaThriftService::TransTask_RootNode> tasks_;
    std::vector<std::wstring> failedNames_;  // uploads that will never get a link, to be shown once
    bool allLinked_ = false;
    bool snapshotReady_ = false;

    // Worker only: the pending groups the client did not know in the last cycle, each with the
    // platform-clock time it was first found unknown.
    std::map<std::wstring, int64_t> unknownSince_;

    std::unique_ptr<OutlookTable> table_;
    std::thread worker_;
    std::atomic<bool> stop_{false};
    HWND hwnd_ = nullptr;
};

}  // namespace VessaMailplug
