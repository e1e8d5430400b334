/*
 * Runs a skinned window from creation to its final message. OnCreate removes the system caption,
 * builds the control tree and hands it to m_PaintManager, which the hit test, the notifications
 * and the clean-up then share. The non-client handlers give the whole window to the skin, and the
 * caption rectangle decides which part drags it. The handlers that just clear bHandled are places
 * for derived windows to override. An OnCreate override has to call this one, or the manager gets
 * neither window nor tree.
 */
#include "platform/dui/WindowImplBase.h"

#include <cwchar>

#include "platform/dui/Trace.h"

namespace DuiLib {

// The entry names WindowImplBase::OnClick, but a call through a pointer to a virtual member is
// dispatched virtually, so an override of OnClick runs without a map entry of its own.
DUI_BEGIN_MESSAGE_MAP(WindowImplBase, CNotifyPump)
DUI_ON_MSGTYPE(DUI_MSGTYPE_CLICK, WindowImplBase::OnClick)
DUI_END_MESSAGE_MAP()

WindowImplBase::WindowImplBase() = default;
WindowImplBase::~WindowImplBase() = default;

void WindowImplBase::InitWindow() {}

// Reverses the two registrations made in OnCreate, then passes the root of the tree to
// ReapObjects.
void WindowImplBase::OnFinalMessage(HWND) {
    m_PaintManager.RemovePreMessageFilter(this);
    m_PaintManager.RemoveNotifier(this);
    m_PaintManager.ReapObjects(m_PaintManager.GetRoot());
}

void WindowImplBase::Notify(TNotifyUI& msg) { CNotifyPump::NotifyPump(msg); }

// The frame's own button: a skin's "closebtn" closes the window (IDOK) unless the window handles
// its clicks itself.
void WindowImplBase::OnClick(TNotifyUI& msg) {
    if (msg.pSender != nullptr && msg.pSender->GetName() == L"closebtn") Close(IDOK);
}

// Windows sends double-click messages only to windows whose class has CS_DBLCLKS.
UINT WindowImplBase::GetClassStyle() const { return CS_DBLCLKS; }

CControlUI* WindowImplBase::CreateControl(LPCTSTR) { return nullptr; }

LRESULT WindowImplBase::MessageHandler(UINT, WPARAM, LPARAM, bool& bHandled) {
    bHandled = false;
    return 0;
}

LRESULT WindowImplBase::OnClose(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

// For a deactivation (wParam 0), TRUE lets the system go on and FALSE would refuse it; for an
// activation the result is ignored. Handling the message keeps the default procedure from
// redrawing a title bar.
LRESULT WindowImplBase::OnNcActivate(UINT, WPARAM wParam, LPARAM, BOOL& bHandled) {
    bHandled = TRUE;
    // The frame is drawn by the skin: an inactive window keeps it as it is.
    return wParam == 0 ? TRUE : FALSE;
}

// Returning 0 with the proposed rectangle untouched makes the client area cover the whole window.
// OnNcHitTest relies on this when it uses window-relative points as client points.
LRESULT WindowImplBase::OnNcCalcSize(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = TRUE;
    return 0;
}

// Swallowed so that the default procedure paints no system frame over the skin.
LRESULT WindowImplBase::OnNcPaint(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = TRUE;
    return 0;
}

LRESULT WindowImplBase::OnNcHitTest(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
    bHandled = TRUE;
    RECT window{};
    GetWindowRect(GetHWND(), &window);
    // lParam holds screen coordinates as signed 16-bit halves. Without the casts, x = -10 on a
    // monitor left of the primary one would read as 65526.
    POINT pt{static_cast<short>(LOWORD(lParam)) - window.left,
             static_cast<short>(HIWORD(lParam)) - window.top};
    RECT client{};
    GetClientRect(GetHWND(), &client);
    const RECT& caption = m_PaintManager.GetCaptionRect();
    // A negative bottom counts from the bottom of the window.
    const LONG bottom = caption.bottom < 0 ? client.bottom + caption.bottom : caption.bottom;
    // The caption's left and right are margins from the client's sides, not coordinates. With left
    // 0, top 0, right 120, bottom 32 in a client 800 wide, x 0 to 679 and y 0 to 31 count; a
    // bottom of -40 in a client 600 high gives 560.
    const bool inCaption = pt.x >= client.left + caption.left && pt.x < client.right - caption.right &&
                           pt.y >= caption.top && pt.y < bottom;
    if (!inCaption) return HTCLIENT;
    CControlUI* control = m_PaintManager.FindControl(pt);
    // HTCAPTION makes the system treat a press as the start of a window move, so controls that
    // need the mouse must give HTCLIENT. A control that answers to none of these names drags the
    // window.
    if (control && (control->GetInterface(_T("Button")) || control->GetInterface(_T("Option")) ||
                    control->GetInterface(_T("Edit")) || control->GetInterface(_T("RichEdit")) ||
                    control->GetInterface(_T("Combo")) || control->GetInterface(_T("Text"))))
        return HTCLIENT;
    return HTCAPTION;
}

LRESULT WindowImplBase::OnGetMinMaxInfo(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnMouseWheel(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnMouseHover(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnSize(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnChar(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    // The system uses the low four bits of wParam itself, so they are masked off: 0xF063 still
    // compares as SC_CLOSE, 0xF060.
    if ((wParam & 0xFFF0) == SC_CLOSE) {
        bHandled = TRUE;
        SendMessage(WM_CLOSE);
        return 0;
    }
    bHandled = TRUE;
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

LRESULT WindowImplBase::OnCreate(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = TRUE;
    const LONG style = GetWindowLongW(GetHWND(), GWL_STYLE);
    // The other style bits are kept as read. The clip styles keep this window's painting off its
    // siblings and child windows.
    SetWindowLongW(
        GetHWND(), GWL_STYLE,
        static_cast<LONG>((static_cast<DWORD>(style) & ~WS_CAPTION) | WS_CLIPSIBLINGS | WS_CLIPCHILDREN));
    m_PaintManager.Init(GetHWND());
    m_PaintManager.AddPreMessageFilter(this);
    // Set before the build, because builder.Create gets the skin's file name without the folder.
    m_PaintManager.SetSkinFolder(GetSkinFolder());
    CDialogBuilder builder;
    const CDuiString skin = GetSkinFile();
    CControlUI* root = builder.Create(skin.GetData(), nullptr, this, &m_PaintManager);
    if (root == nullptr) {
        DUI__Trace(L"window %ls is not created: its skin %ls cannot be built", GetWindowClassName(),
                   skin.GetData());
        // A result of -1 makes the system destroy the window, so InitWindow never runs without a
        // tree.
        return -1;
    }
    m_PaintManager.AttachDialog(root);
    m_PaintManager.AddNotifier(this);
    const SIZE init = m_PaintManager.GetInitSize();
    // Without a positive size in both directions the window keeps the one it was created with. A
    // resize here sends WM_SIZE at once, so an OnSize override can run before InitWindow.
    if (init.cx > 0 && init.cy > 0)
        SetWindowPos(GetHWND(), nullptr, 0, 0, init.cx, init.cy, SWP_NOMOVE | SWP_NOZORDER);
    // Last, so that an override finds the tree attached and the initial size applied.
    InitWindow();
    return 0;
}

LRESULT WindowImplBase::OnKeyDown(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnKillFocus(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnSetFocus(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnLButtonDown(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnLButtonUp(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnMouseMove(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::HandleCustomMessage(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

// Works out the style OnCreate would set from the current one, without applying it.
LONG WindowImplBase::GetStyle() {
    return static_cast<LONG>((static_cast<DWORD>(GetWindowLongW(GetHWND(), GWL_STYLE)) & ~WS_CAPTION) |
                             WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
}

LRESULT WindowImplBase::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    LRESULT lRes = 0;
    // Starts TRUE, so an On* override that never touches bHandled consumes the message; passing it
    // on takes an explicit FALSE.
    BOOL bHandled = TRUE;
    switch (uMsg) {
        case WM_CREATE:
            lRes = OnCreate(uMsg, wParam, lParam, bHandled);
            break;
        case WM_CLOSE:
            lRes = OnClose(uMsg, wParam, lParam, bHandled);
            break;
        case WM_DESTROY:
            lRes = OnDestroy(uMsg, wParam, lParam, bHandled);
            break;
        case WM_NCACTIVATE:
            lRes = OnNcActivate(uMsg, wParam, lParam, bHandled);
            break;
        case WM_NCCALCSIZE:
            lRes = OnNcCalcSize(uMsg, wParam, lParam, bHandled);
            break;
        case WM_NCPAINT:
            lRes = OnNcPaint(uMsg, wParam, lParam, bHandled);
            break;
        case WM_NCHITTEST:
            lRes = OnNcHitTest(uMsg, wParam, lParam, bHandled);
            break;
        case WM_GETMINMAXINFO:
            lRes = OnGetMinMaxInfo(uMsg, wParam, lParam, bHandled);
            break;
        case WM_MOUSEWHEEL:
            lRes = OnMouseWheel(uMsg, wParam, lParam, bHandled);
            break;
        case WM_SIZE:
            lRes = OnSize(uMsg, wParam, lParam, bHandled);
            break;
        case WM_CHAR:
            lRes = OnChar(uMsg, wParam, lParam, bHandled);
            break;
        case WM_SYSCOMMAND:
            lRes = OnSysCommand(uMsg, wParam, lParam, bHandled);
            break;
        case WM_KEYDOWN:
            lRes = OnKeyDown(uMsg, wParam, lParam, bHandled);
            break;
        case WM_KILLFOCUS:
            lRes = OnKillFocus(uMsg, wParam, lParam, bHandled);
            break;
        case WM_SETFOCUS:
            lRes = OnSetFocus(uMsg, wParam, lParam, bHandled);
            break;
        case WM_LBUTTONUP:
            lRes = OnLButtonUp(uMsg, wParam, lParam, bHandled);
            break;
        case WM_LBUTTONDOWN:
            lRes = OnLButtonDown(uMsg, wParam, lParam, bHandled);
            break;
        case WM_MOUSEMOVE:
            lRes = OnMouseMove(uMsg, wParam, lParam, bHandled);
            break;
        case WM_MOUSEHOVER:
            lRes = OnMouseHover(uMsg, wParam, lParam, bHandled);
            break;
        default:
            bHandled = FALSE;
            break;
    }
    if (bHandled) return lRes;
    // bHandled is FALSE on entry here, the reverse of the On* handlers: an override has to set it
    // TRUE to consume the message. It also sees the listed messages whose handlers passed them on.
    lRes = HandleCustomMessage(uMsg, wParam, lParam, bHandled);
    if (bHandled) return lRes;
    if (m_PaintManager.MessageHandler(uMsg, wParam, lParam, lRes)) return lRes;
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

}  // namespace DuiLib
