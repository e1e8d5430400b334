#pragma once
// The modal window that carries out and follows the upload of one office document: it makes sure
// the target folder exists (creating the missing folders of its path under My Files), remembers
// the target for the next upload, asks the running client to queue the upload under the group id,
// and shows its progress in one row until the transfer ends. Its modal result is the outcome's
// code: 0 when the transfer finished, was cancelled or the window was closed; otherwise the code
// of the refusal, the transfer's error code, or -1500 when the client stopped answering.
//
// A poller thread asks the client every 1000 ms of the platform clock how the group stands. It
// never touches controls and never waits on the window: it posts what it saw (progress, paused,
// done, failed), so the window's buttons and its done timer can stop it and wait for its end
// without any risk of waiting on each other.
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "common/transfer_tables/TransRecords.h"
#include "docplug/CShadeListContainerElement.h"
#include "platform/dui/List.h"
#include "platform/dui/WindowImplBase.h"

// A transfer-group record of a row (kept empty by the office add-in's row).
struct UITransTaskNode : st_AsyncTransRootNode {};

// A plain list row that carries a transfer-group record.
class DocplugProgressFrameListContainerElement : public DuiLib::CListContainerElementUI {
public:
    UITransTaskNode node;
};

class DocplugProgressFrame : public DuiLib::WindowImplBase {
public:
    // What the poller posts: lParam the error code.
    static constexpr UINT kFailedMessage = 204;
    // The group is done.
    static constexpr UINT kDoneMessage = 205;
    // Still under way: wParam the percentage, lParam 1 while the transfer is paused.
    static constexpr UINT kProgressMessage = 206;
    static constexpr UINT_PTR kDoneTimer = 1;
    static constexpr int kPollMs = 1000;
    static constexpr int kPollBudget = 5;
    static constexpr int kNotAnswering = -1500;

    DocplugProgressFrame(const std::wstring& documentPath, const std::wstring& folderPath, int64_t folderId,
                         const std::wstring& groupId, int folderKind);

    LPCTSTR GetWindowClassName() const override;
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    void OnFinalMessage(HWND hWnd) override;
    ~DocplugProgressFrame() override;
    void InitWindow() override;
    void OnClick(DuiLib::TNotifyUI& msg) override;
    DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;

    // For tests.
    int result() const { return result_; }
    bool paused() const { return paused_; }
    bool polling() const { return poller_.joinable(); }
    const std::wstring& groupId() const { return groupId_; }

protected:
    DuiLib::CDuiString GetSkinFolder() override;
    DuiLib::CDuiString GetSkinFile() override;

private:
    int startUpload();
    void pollTask();
    void showProgress(int percent, bool paused);
    void showResult(int status, int code);
    void onDoneTimer();
    // Interrupts the poller and waits for it: it never waits on this window, so this ends as soon
    // as its sleep or its one call in flight ends.
    void stopPoller();
    void post(UINT message, WPARAM wParam, LPARAM lParam);

    const std::wstring documentPath_;
    std::wstring folderPath_;
    int64_t folderId_;
    const std::wstring groupId_;
    const int folderKind_;
    const std::wstring skinFolder_;
    int64_t userId_ = -1;
    int result_ = 0;
    bool paused_ = false;
    bool finished_ = false;
    HWND hwnd_ = nullptr;  // fixed before the poller starts
    std::atomic<bool> stop_{false};
    std::thread poller_;
};
