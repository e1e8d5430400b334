#pragma once
// Vessa::COnlineEditFrame: a cloud file in the embedded browser. The window asks the server for
// the file's preview (mode 0) or edit (mode 1) address on a worker thread, shows the busy window
// over the opener's list when that takes longer than DelayLoading, and then navigates its browser
// to the address, or reports that there is none and closes.
//
// The address comes from the server: it is navigated only when it is an https address on the
// configured server's host without a credential (isAllowedOnlineAddress); any other counts as no
// address. Its log line stops before the query.
//
// Use: construct (the window is created, centred and initialised at once), ShowModal, delete.
#include <atomic>
#include <boost/thread/thread.hpp>
#include <memory>
#include <string>

#include "common/resources/Path.h"
#include "platform/dui/Dui.h"

class UserContext;

namespace Vessa {

class NoticeMgr;

class COnlineEditFrame : public DuiLib::WindowImplBase {
public:
    COnlineEditFrame(HWND ownerWindow, UserContext* userContext, Path filePath, int mode, RECT busyArea);
    ~COnlineEditFrame() override;

    void InitWindow() override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    void OnClick(DuiLib::TNotifyUI& msg) override;
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    void OnFinalMessage(HWND hWnd) override;

    // The address the server gave (empty when none, or when it was refused).
    const std::wstring& address() const { return url; }

protected:
    LPCTSTR GetWindowClassName() const override;
    DuiLib::CDuiString GetSkinFolder() override;
    DuiLib::CDuiString GetSkinFile() override;

private:
    // The worker's body: the address query, then waiting cleared.
    void queryAddress(Path file, int64_t sizeMax);
    void swapMaximiseButtons();

    Path filePath;
    int mode;
    RECT busyArea;
    std::atomic<bool> waiting{false};
    UserContext* userContext;
    HWND ownerWindow;
    std::wstring url;
    NoticeMgr* notices = nullptr;
    std::unique_ptr<DuiLib::CWebBrowserEventHandler> browserHandler;
    boost::thread worker;
};

}  // namespace Vessa
