// The main window's window procedure side: its timers, the program's own window messages, the
// keyboard filter, closing to the tray, sizing and the hit test that drags it by its background.
#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <string>

#include "common/foundation/CLogAssist.h"
#include "common/session/UserContext.h"
#include "common/session/WorkModeMgr.h"
#include "fullsave/engine/FullsaveMgr.h"
#include "hostprobe/CCHostprobeMgr.h"
#include "platform/messages/Messages.h"
#include "platform/text/Text.h"
#include "zivra/controls/SimpleNoticeFrame.h"
#include "zivra/login/LoginFrame.h"
#include "zivra/login/LoginMgr.h"
#include "zivra/pages/backup/BackupGuide.h"
#include "zivra/pages/myfiles/MyFileMgr.h"
#include "zivra/pages/myshares/MyShareMgr.h"
#include "zivra/pages/sharedwithme/Share2MeMgr.h"
#include "zivra/pages/teamspaces/TeamSpaceMgr.h"
#include "zivra/pages/transfers/TransTaskMgr.h"
#include "zivra/pages/trash/TrashFrame.h"
#include "zivra/shell/LeftRegionMgr.h"
#include "zivra/shell/MainFrame.h"
#include "zivra/shell/MsgFrame.h"
#include "zivra/shell/NotifyIconMgr.h"
#include "zivra/ui_kit/UserConfig.h"

namespace Vessa {

namespace {

// Handles what Windows, the timers and the program's own controls send to the main window.
// HandleMessage sorts the messages: some are finished here, core notifications go to onCoreNotify,
// and the rest reach the base class. Hiding the window does not end the session; only its
// destruction posts the quit. windowState is shared by the handlers for closing, sizing and
// showing the backup page. The first mouse move starts a short timer, and that timer opens the
// first-run guide.
const UINT kTaskErrorMessage = WM_USER + 102;
const UINT kTaskDeleteMessage = WM_USER + 103;
const UINT kShowBackupMessage = WM_USER + 201;
// These ids share the window's timer numbers with kStripTimerId, so all three must stay different.
const UINT_PTR kTrayTimer = 1000;
const UINT_PTR kGuideTimer = 1001;

// Controls that only show: the window is dragged by them as by its background.
bool isBackgroundClass(const std::wstring& className) {
    // The whole lower-cased name must match, not a part of it: "LabelUI" becomes "labelui" and is
    // found, "ButtonUI" is not. A control class missing from this list keeps its clicks and cannot
    // be used to drag the window.
    static const wchar_t* const kinds[] = {
        L"controlui",        L"textui",      L"labelui",       L"containerui",    L"horizontallayoutui",
        L"verticallayoutui", L"tablayoutui", L"childlayoutui", L"dialoglayoutui", L"cnameeditui"};
    std::wstring lower = className;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](wchar_t c) { return std::towlower(c); });
    for (const wchar_t* kind : kinds)
        if (lower == kind) return true;
    return false;
}

// The tray picture of a work mode: online 1, error 4, pause 3, anything else offline.
int iconStateOfWorkMode(int mode) {
    switch (mode) {
        case 0:
            return 1;
        case 2:
            return 4;
        case 3:
            return 3;
        default:
            return 0;
    }
}

}  // namespace

// True tells the caller to drop the message, which has then already been logged. The message
// number serves only that log line.
bool MainFrame::fromOtherProcess(UINT uMsg) const {
    const DWORD sender = zplat::messageSenderProcessId();
    if (sender == GetCurrentProcessId()) return false;
    CLogAssist::WriteLog("Vessa::MainFrame::HandleMessage", __LINE__, "VessaMainFrame", 300, -1,
                         "message %u from process %u dropped: only this program sends it.", uMsg,
                         static_cast<unsigned>(sender));
    return true;
}

// A case that returns ends the message here; one that breaks still passes it to the base class.
// Mouse moves must break, as the controls need them for their own handling.
LRESULT MainFrame::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    BOOL handled = TRUE;
    switch (uMsg) {
        case WM_COPYDATA:
            return onCoreNotify(uMsg, wParam, lParam, handled);
        case WM_TIMER:
            if (wParam == kStripTimerId) {
                SimpleNoticeFrame strip(&m_PaintManager);
                strip.hide();
                // A window timer repeats until it is killed, so without this the strip would be
                // hidden again at each interval, including one shown later.
                KillTimer(GetHWND(), kStripTimerId);
                return 0;
            }
            if (wParam == kTrayTimer) {
                WorkModeMgr* workMode = userContext != nullptr ? userContext->getWorkmodeMgr() : nullptr;
                // This timer is not killed here and goes on repeating. The picture is set again
                // only when ReInit returns true, and it is taken from the current work mode: mode
                // 2, for example, gives icon state 4.
                if (workMode != nullptr && notifyIconMgr != nullptr && notifyIconMgr->notifyIcon != nullptr &&
                    notifyIconMgr->notifyIcon->ReInit()) {
                    notifyIconMgr->setIconState(iconStateOfWorkMode(workMode->getWorkMode()));
                }
                return 0;
            }
            if (wParam == kGuideTimer) showFirstRunGuide();
            break;
        case WM_MOUSEMOVE:
            if (firstRunGuidePending) {
                // The flag is cleared first so that the moves that follow do not start the timer
                // again. IsFirstRun is stored now and not after the guide, so it is already false
                // if the program ends in between. The guide is modal and opens from the timer 100
                // ms later, outside this mouse message.
                firstRunGuidePending = false;
                SetTimer(GetHWND(), kGuideTimer, 100, nullptr);
                setUserInfoConfig(L"IsFirstRun", false);
            }
            break;
        case WM_POWERBROADCAST:
            CLogAssist::WriteLog("Vessa::MainFrame::HandleMessage", __LINE__, "VessaMainFrame", 500, 0,
                                 "WM_POWERBROADCAST uMsg:%d, wParam:%d, lParam:%" PRId64,
                                 static_cast<int>(uMsg), static_cast<int>(wParam),
                                 static_cast<int64_t>(lParam));
            // Every power message is logged, but only a change of the power status, such as going
            // from mains to battery, makes the host probe read the power information again.
            if (wParam == PBT_APMPOWERSTATUSCHANGE) CCHostprobeMgr::getInstance()->GetPowerInfo();
            return 0;
        case kTaskErrorMessage:
        case kTaskDeleteMessage:
            // The rows of the transfer list post these with their token; nobody else may.
            if (fromOtherProcess(uMsg) || transTaskMgr == nullptr) return 0;
            if (uMsg == kTaskErrorMessage)
                transTaskMgr->showTaskError(static_cast<uint64_t>(wParam));
            else
                transTaskMgr->deleteTaskItem(static_cast<uint64_t>(wParam));
            return 0;
        // These numbers are swallowed: nothing is done and the base class does not see them.
        case WM_USER + 100:
        case WM_USER + 101:
        case WM_USER + 500:
        case WM_USER + 501:
            return 0;
        case kShowBackupMessage: {
            HWND target = nullptr;
            // Before sign-in the main window is not the one to show, so the login window is
            // brought forward if it exists, and page 7 is kept in startPage. After sign-in the
            // page is selected at once, further down.
            if (LoginFrame::loginSucceeded_) {
                target = GetHWND();
            } else {
                HWND login = LoginMgr::getInstance(GetHWND())->getLoginWnd();
                if (login != nullptr && IsWindow(login)) target = login;
                startPage = 7;
            }
            if (target != nullptr) {
                // A minimised window needs a restore, as SW_SHOW would leave it minimised; a
                // hidden one needs only to be shown.
                if (IsIconic(target))
                    PostMessageW(target, WM_SYSCOMMAND, SC_RESTORE, 0);
                else
                    ::ShowWindow(target, SW_SHOW);
                SetForegroundWindow(target);
            }
            windowState = 0;
            if (LoginFrame::loginSucceeded_ && leftRegionMgr != nullptr) leftRegionMgr->selectPage(7);
            return 0;
        }
        default:
            break;
    }
    return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

void MainFrame::showFirstRunGuide() {
    // The timer must die before the guide opens: the modal loop below goes on dispatching
    // messages, and the next tick would open a second guide over the first.
    KillTimer(GetHWND(), kGuideTimer);
    ::ShowWindow(GetHWND(), SW_SHOW);
    SetForegroundWindow(GetHWND());
    FullsaveMgr* backup = userContext != nullptr ? FullsaveMgr::getInstance(userContext) : nullptr;
    const RECT none{0, 0, 0, 0};
    // A backup that has already started gets the upgrade guide, which changes no page afterwards.
    // Otherwise, also without a user context, the install guide is shown, and only its result 1
    // goes on to the backup page.
    if (backup != nullptr && backup->hasStarted()) {
        CBackupGuideUpgrade guide(&m_PaintManager);
        guide.Create(GetHWND(), L"CBackupGuideUpgrade", 0x080B, 0x100, none);
        guide.CenterWindow();
        guide.ShowModal();
        return;
    }
    CBackupGuideInstall guide(&m_PaintManager);
    guide.Create(GetHWND(), L"CBackupGuideInstall", 0x080B, 0x100, none);
    guide.CenterWindow();
    if (guide.ShowModal() != 1) return;
    if (leftRegionMgr != nullptr) {
        DuiLib::TNotifyUI empty{};
        leftRegionMgr->executeFunc(L"backup_selectchanged", empty);
    }
    // executeFunc switches the page with an empty notification, as no control was clicked; the
    // option in the left region is then marked to agree with it.
    if (auto* backupOption =
            static_cast<DuiLib::COptionUI*>(m_PaintManager.FindControl(L"leftRegion_backup")))
        backupOption->Selected(true);
}

LRESULT MainFrame::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    bHandled = TRUE;
    // Closing keeps the session: the program goes on in the tray.
    if ((wParam & 0xFFF0) == SC_CLOSE) {
        ShowWindow(false, true);
        windowState = 3;
        return 0;
    }
    // The base handler carries out the command, so the zoom state is read before and after it.
    // Only a change touches the buttons: on maximising, false becomes true, btn_max is hidden and
    // btn_restore shown.
    const bool wasZoomed = IsZoomed(GetHWND()) != FALSE;
    const LRESULT result = CWindowWnd::HandleMessage(uMsg, wParam, lParam);
    const bool zoomed = IsZoomed(GetHWND()) != FALSE;
    if (zoomed != wasZoomed) {
        DuiLib::CControlUI* maximise = m_PaintManager.FindControl(L"btn_max");
        DuiLib::CControlUI* restore = m_PaintManager.FindControl(L"btn_restore");
        if (maximise != nullptr) maximise->SetVisible(!zoomed);
        if (restore != nullptr) restore->SetVisible(zoomed);
    }
    return result;
}

LRESULT MainFrame::OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    // Size messages can arrive before the skin has a root control; windowState and the strip are
    // left alone then. Later, any size other than minimised counts as shown, and the strip is
    // placed anew for the new width.
    if (m_PaintManager.GetRoot() != nullptr) {
        if (wParam == SIZE_MINIMIZED) {
            windowState = 1;
        } else {
            windowState = 0;
            SimpleNoticeFrame strip(&m_PaintManager);
            strip.adjustPos();
        }
    }
    return WindowImplBase::OnSize(uMsg, wParam, lParam, bHandled);
}

LRESULT MainFrame::OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    PostQuitMessage(0);
    bHandled = TRUE;
    return 0;
}

// Escape hides the window with the same call as closing does, so the session goes on. F5 reloads
// the current page and returns 0 like the keys that are not handled.
LRESULT MainFrame::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool&) {
    if (uMsg != WM_KEYDOWN) return 0;
    if (wParam == VK_ESCAPE) {
        ShowWindow(false, true);
        return 1;
    }
    if (wParam == VK_F5) refreshCurrentPage();
    return 0;
}

void MainFrame::refreshCurrentPage() {
    if (leftRegionMgr == nullptr) return;
    // The numbers are those of the left navigation. Pages without a case, such as 1 and 7, do not
    // react to F5.
    switch (leftRegionMgr->getCurrentPage()) {
        case 0:
            if (myFileMgr != nullptr) myFileMgr->reloadPage();
            if (msgFrame != nullptr) msgFrame->refreshToTop();
            break;
        case 2:
            if (share2MeMgr != nullptr) share2MeMgr->refreshList();
            break;
        case 3:
            if (myShareMgr != nullptr) myShareMgr->refreshList();
            break;
        case 4:
            if (teamSpaceMgr != nullptr) teamSpaceMgr->refreshList();
            break;
        case 6:
            if (trashFrame != nullptr) trashFrame->refreshList();
            break;
        default:
            break;
    }
}

LRESULT MainFrame::OnNcHitTest(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
    bHandled = TRUE;
    // The casts to short keep the sign, since screen coordinates are negative on a monitor left of
    // or above the primary one: 0xFFF6 must become -10, not 65526.
    POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    ScreenToClient(GetHWND(), &point);
    RECT client{};
    GetClientRect(GetHWND(), &client);
    // A maximised window has no sizing edges. Otherwise the rows at top and bottom are tested
    // first, so that corners win over sides. With a client width of 1000 and a right edge of 4, x
    // = 997 is on the edge and 996 is not.
    if (!IsZoomed(GetHWND())) {
        const RECT& box = m_PaintManager.GetSizeBox();
        if (point.y < client.top + box.top) {
            if (point.x < client.left + box.left) return HTTOPLEFT;
            if (point.x > client.right - box.right) return HTTOPRIGHT;
            return HTTOP;
        }
        if (point.y > client.bottom - box.bottom) {
            if (point.x < client.left + box.left) return HTBOTTOMLEFT;
            if (point.x > client.right - box.right) return HTBOTTOMRIGHT;
            return HTBOTTOM;
        }
        if (point.x < client.left + box.left) return HTLEFT;
        if (point.x > client.right - box.right) return HTRIGHT;
    }
    // Left and right of the caption are distances from the window's sides, top and bottom are
    // heights counted from the top. A bottom of -1 stretches the caption over the whole client
    // area, so 600 is used for a window 600 high.
    const RECT& caption = m_PaintManager.GetCaptionRect();
    const LONG bottom = caption.bottom == -1 ? client.bottom : caption.bottom;
    if (point.x < client.left + caption.left || point.x >= client.right - caption.right ||
        point.y < caption.top || point.y >= bottom) {
        return HTCLIENT;
    }
    DuiLib::CControlUI* control = m_PaintManager.FindControl(point);
    if (control == nullptr || !isBackgroundClass(control->GetClass())) return HTCLIENT;
    // One ancestor outside the list is enough to refuse the drag. A label inside a button must
    // give its click to the button, although the label alone would count as background.
    for (DuiLib::CControlUI* parent = control->GetParent(); parent != nullptr; parent = parent->GetParent()) {
        if (!isBackgroundClass(parent->GetClass())) return HTCLIENT;
    }
    return HTCAPTION;
}

}  // namespace Vessa
