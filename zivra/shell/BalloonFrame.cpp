/*
 * Moves a small topmost window up and down with two timers, one running the rise and one the fall.
 * show() starts the first; slideUp() enlarges the window tick by tick and, when the display time
 * is over, hands over to slideDown(), with height carrying the position from one to the other. The
 * captions have to be set before show(), which reads them. Clicks arrive in Notify(), which
 * follows the message's link or passes them to OnClick(); the outcome leaves as messages to
 * NotifyMgr and events sent to the tray control.
 */
#include "zivra/shell/BalloonFrame.h"

#include <string>

#include "cloudwire/model/MsgNode.h"
#include "common/foundation/Utility.h"
#include "common/session/NotifyMgr.h"
#include "common/session/UserContext.h"
#include "platform/clock/Clock.h"
#include "platform/dui/Bitmap.h"
#include "platform/dui/Desktop.h"
#include "platform/dui/HtmlEscape.h"
#include "zivra/controls/DialogBuilderCallbackImpl.h"
#include "zivra/ui_kit/LanguageHelper.h"

namespace Vessa {

using namespace DuiLib;

namespace {

constexpr DWORD kBalloonStyle = 3;
constexpr DWORD kBalloonExStyle = 0x88;  // WS_EX_TOOLWINDOW | WS_EX_TOPMOST
constexpr int kContentWidth = 360;
constexpr int kContentFont = 12;
constexpr int kShowSharedItem = 224;
constexpr int kShowTeamSpace = 225;

const wchar_t kContent[] = L"notifcation_userInfo_dataContext";
const wchar_t kCheck[] = L"notifcation_btnCheck";

// Seconds of the platform clock: the display time counts whole seconds, as a calendar clock
// would, and moves with the clock the timers run on.
int64_t nowSeconds() { return zplat::clockNowMs() / 1000; }

// Folds only the letters A to Z, so the result does not depend on the user's locale.
bool sameNoCase(const CDuiString& a, const wchar_t* b) {
    const std::wstring left = a.GetData(), right = b;
    if (left.size() != right.size()) return false;
    for (size_t i = 0; i < left.size(); ++i) {
        wchar_t l = left[i], r = right[i];
        if (l >= L'A' && l <= L'Z') l = static_cast<wchar_t>(l - L'A' + L'a');
        if (r >= L'A' && r <= L'Z') r = static_cast<wchar_t>(r - L'A' + L'a');
        if (l != r) return false;
    }
    return true;
}

}  // namespace

CBalloonFrame::CBalloonFrame(UserContext* context, CPaintManagerUI* manager, CNotifyIconUI* tray, int balloonKind,
                             std::shared_ptr<MsgNode> messageNode)
    : userContext(context),
      message(std::move(messageNode)),
      linkUsed(false),
      trayControl(tray),
      paintManager(manager),
      kind(balloonKind),
      displayMs(5000),
      height(0),
      windowRect{0, 0, 0, 0},
      workArea{0, 0, 0, 0},
      screenWidth(0),
      screenHeight(0),
      shownAt(0),
      hover(false),
      moveCount(0) {
    // Creating the window already sends it messages, which reach InitWindow() and HandleMessage()
    // while this constructor runs; the members they use must therefore be set in the initialisers
    // above.
    Create(nullptr, L"CShowBalloonDialog", kBalloonStyle, kBalloonExStyle, 0, 0, 0, 0);
}

CBalloonFrame::~CBalloonFrame() = default;

LPCTSTR CBalloonFrame::GetWindowClassName() const { return L"DUI_BALLOON_CLS_NAME"; }
CDuiString CBalloonFrame::GetSkinFolder() { return processLanguage().getSkinFolder().c_str(); }
CDuiString CBalloonFrame::GetSkinFile() { return L"balloon.xml"; }
CControlUI* CBalloonFrame::CreateControl(LPCTSTR pstrClass) {
    return DialogBuilderCallbackImpl::getInstance()->CreateControl(pstrClass);
}

void CBalloonFrame::OnFinalMessage(HWND hWnd) {
    DUI__Trace(L"[%d] - OnFinalMessage", static_cast<int>(reinterpret_cast<intptr_t>(this)));
    WindowImplBase::OnFinalMessage(hWnd);
    // The frame owns itself, so it must be made with new, and no pointer to it may be used once
    // its window is gone. The base class runs first because it still needs the object.
    delete this;
}

void CBalloonFrame::InitWindow() {
    // The skin's size is the full window; the window itself starts at size 0.
    const SIZE full = m_PaintManager.GetInitSize();
    windowRect = RECT{0, 0, full.cx, full.cy};
    RECT now{};
    GetWindowRect(GetHWND(), &now);
    // Later only the width and height of this rectangle count; the slides take the position from
    // the screen and the work area.
    if (now.right - now.left > 0 && now.bottom - now.top > 0) windowRect = now;
}

// Does not make a used link work again; show() does that.
void CBalloonFrame::setMessage(std::shared_ptr<MsgNode> node) { message = std::move(node); }

void CBalloonFrame::setContent(const CDuiString& mainText, const CDuiString& second) {
    text = mainText;
    secondLine = second;
    // An empty main text leaves the label as it was, although both members have already been
    // replaced.
    if (text.IsEmpty()) return;
    auto* content = static_cast<CLabelUI*>(m_PaintManager.FindControl(kContent));
    if (content == nullptr) return;
    content->SetShowHtml(true);
    // Outside text (names of people, files and team spaces) is shown as it is, never as markup.
    if (secondLine.IsEmpty()) {
        content->SetText(dui::escapeHtmlText(text.GetData()).c_str());
        content->SetToolTip(L"");
        return;
    }
    // Shortened before it is escaped, since a cut through escaped text could split something like
    // "&lt;". Only the main text is cut, so the second line stays whole, and the tooltip carries
    // the full main text.
    const CDuiString shortened = content->GetEndellipsisText(text, kContentWidth, kContentFont);
    const std::wstring shown = dui::escapeHtmlText(shortened.GetData()) + dui::escapeHtmlText(secondLine.GetData());
    content->SetText(shown.c_str());
    content->SetToolTip(text);
}

void CBalloonFrame::show() {
    linkUsed = false;
    // Read anew for each showing, because the taskbar or the resolution may have changed since the
    // last one.
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
    HDC display = GetDC(nullptr);
    screenWidth = GetDeviceCaps(display, HORZRES);
    screenHeight = GetDeviceCaps(display, VERTRES);
    ReleaseDC(nullptr, display);
    if (auto* check = static_cast<CCheckBoxUI*>(m_PaintManager.FindControl(kCheck))) {
        // The second false keeps SetCheck() from raising a selection change, which Notify() would
        // pass to the tray as if the user had clicked.
        check->SetCheck(false, false);
        check->SetText(kind == 0 ? systemCaption : resourceCaption);
    }
    // The display time counts from here, so it includes the rise.
    shownAt = nowSeconds();
    moveCount = 0;
    SetTimer(GetHWND(), kBalloonRiseTimer, kBalloonTickMs, nullptr);
}

void CBalloonFrame::slideUp() {
    const int w = windowRect.right - windowRect.left;
    const int h = windowRect.bottom - windowRect.top;
    const int x = screenWidth - w;
    // Taken before height grows, so a rising window reaches one step below the work area: with its
    // bottom at 1040 and height 100, the top is 940 and the new height 105. At full height the two
    // agree.
    const int y = workArea.bottom - height;
    if (height < h) {
        height += kBalloonStep;
        // A full height that is no multiple of the step ends exactly: for 182, the step from 180
        // to 185 is cut back to 182.
        if (height > h) height = h;
    }
    if (height < 0) {
        ::ShowWindow(GetHWND(), SW_HIDE);
        return;
    }
    // Both times are whole seconds and the test is strict, so with 5000 ms the difference must
    // reach 6. Shown at 10.9 s, which counts as 10, the balloon turns at 16.0 s; the real time is
    // between five and six seconds.
    if ((nowSeconds() - shownAt) * 1000 > displayMs) {
        KillTimer(GetHWND(), kBalloonRiseTimer);
        SetTimer(GetHWND(), kBalloonFallTimer, kBalloonTickMs, nullptr);
    }
    MoveWindow(GetHWND(), x, y, w, height, TRUE);
    ::ShowWindow(GetHWND(), SW_SHOW);
}

void CBalloonFrame::slideDown() {
    const int w = windowRect.right - windowRect.left;
    const int h = windowRect.bottom - windowRect.top;
    int step = kBalloonStep;
    // The mouse over the balloon brings it back to full height and holds it there. When the mouse
    // leaves, the fall goes on at once, without a new display time.
    if (hover) {
        step = 0;
        height = h;
    }
    const int x = screenWidth - w;
    // The step is added because height shrinks only afterwards: from 100 the top moves to 95 above
    // the bottom, the new height is 95, and the lower edge stays in place.
    const int y = workArea.bottom - height + step;
    if (height > 0) height -= step;
    // height can end below zero (182 comes down to 2, then -3), and the next rise continues from
    // that value.
    if (height < 1) {
        ::ShowWindow(GetHWND(), SW_HIDE);
        KillTimer(GetHWND(), kBalloonFallTimer);
        return;
    }
    MoveWindow(GetHWND(), x, y, w, height, TRUE);
}

LRESULT CBalloonFrame::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_TIMER && wParam == kBalloonRiseTimer) {
        slideUp();
        return 0;
    }
    if (uMsg == WM_TIMER && wParam == kBalloonFallTimer) {
        slideDown();
        return 0;
    }
    if (uMsg == WM_MOUSEMOVE) {
        // The count is tested before it is raised, so it takes the seventh move to hold the
        // balloon; a pointer that only brushes it does not.
        if (moveCount > 5) hover = true;
        ++moveCount;
    } else if (uMsg == WM_MOUSELEAVE) {
        hover = false;
        moveCount = 0;
    }
    return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

void CBalloonFrame::followMessageLink() {
    if (linkUsed || !message) return;
    // Set before anything is sent, so that a second click, or a link and a click notification from
    // the same press, acts only once.
    linkUsed = true;
    NotifyMgr* notifier = userContext != nullptr ? userContext->getNotifyMgr() : nullptr;
    if (notifier != nullptr) {
        if (message->type == MSG_TYPE_SHARE) {
            notifier->notify(NotifyMsg(kShowSharedItem, std::to_wstring(message->providerId),
                                       std::to_wstring(message->params.nodeId)));
        } else if (message->type == MSG_TYPE_TEAMSPACE_UPLOAD || message->type == MSG_TYPE_TEAMSPACE_ADD_MEMBER) {
            notifier->notify(NotifyMsg(kShowTeamSpace, std::to_wstring(message->params.teamSpaceId),
                                       utf8ToWString(message->params.teamSpaceName)));
        }
    }
    // Sent for other message types too, for which nothing was opened above.
    if (paintManager != nullptr && trayControl != nullptr)
        paintManager->SendNotify(trayControl, DUI_MSGTYPE_NOTIFYICONEVENT, 2, 0);
}

void CBalloonFrame::Notify(TNotifyUI& msg) {
    const bool fromContent = msg.pSender != nullptr && msg.pSender->GetName() == kContent;
    if (msg.sType == DUI_MSGTYPE_CLICK && !fromContent) {
        OnClick(msg);
        return;
    }
    if (msg.sType == DUI_MSGTYPE_LINK || (msg.sType == DUI_MSGTYPE_CLICK && fromContent)) {
        followMessageLink();
        return;
    }
    if (msg.sType == DUI_MSGTYPE_SELECTCHANGED && msg.pSender != nullptr && msg.pSender->GetName() == kCheck) {
        auto* check = static_cast<CCheckBoxUI*>(msg.pSender);
        // The first number is 0 for ticked and 1 for cleared; the second tells the reminders
        // apart, 4 for kind 0 and 5 for the rest.
        if (paintManager != nullptr && trayControl != nullptr)
            paintManager->SendNotify(trayControl, DUI_MSGTYPE_NOTIFYICONEVENT, check->GetCheck() ? 0 : 1,
                                     kind == 0 ? 4 : 5);
    }
}

void CBalloonFrame::OnClick(TNotifyUI& msg) {
    if (msg.pSender == nullptr) return;
    const CDuiString name = msg.pSender->GetName();
    if (sameNoCase(name, L"notifcation_btnClose")) {
        // Back by the display time and the second it may have begun in: the next rising step
        // then goes over to sliding down, whatever the fraction of the second now.
        shownAt -= displayMs / 1000 + 1;
        ::ShowWindow(GetHWND(), SW_HIDE);
    } else if (sameNoCase(name, L"notifcation_btnSetting")) {
        ::ShowWindow(GetHWND(), SW_HIDE);
        if (paintManager != nullptr && trayControl != nullptr)
            paintManager->SendNotify(trayControl, DUI_MSGTYPE_MENUITEMCLICK, 1, 1);
    }
}

}  // namespace Vessa
