/*
 * Keeps the state a control needs by itself (place, size limits, colours, text, flags) and turns
 * changes to it into requests to the paint manager. Skin attributes go through the same setters as
 * code does; a setter that affects only looks asks for a repaint, while one that affects size or
 * room marks the parent for layout. Layout then hands a rectangle to SetPos, and DoPaint draws
 * inside it. Events enter through Event, and those a control does not use climb the parent chain.
 * Before a manager is set, the setters still store their values and the requests are simply
 * dropped, so a control can be configured first and joined later.
 */
#include "platform/dui/Control.h"

#include <algorithm>
#include <cwchar>
#include <optional>

#include "platform/clock/Clock.h"
#include "platform/dui/AttributeValues.h"
#include "platform/dui/Menu.h"
#include "platform/dui/Trace.h"
#include "platform/messages/Cursor.h"
#include "platform/dui/PaintManager.h"
#include "platform/dui/RenderEngine.h"
#include "platform/dui/Shell.h"
#include "platform/dui/TextMetric.h"

namespace DuiLib {

CControlUI::CControlUI() = default;

// The order matters to a menu that is still running: OwnerGone clears the menu's owner, which is
// how runContextMenu, further up the stack, learns that this control no longer exists. The manager
// is told last.
CControlUI::~CControlUI() {
    SetNotifyIcon(nullptr);
    if (m_pContextMenu) m_pContextMenu->OwnerGone();
    if (m_pManager) m_pManager->ControlDeleted(this);
}

CDuiString CControlUI::GetName() const { return m_sName; }
void CControlUI::SetName(LPCTSTR pstrName) { m_sName = pstrName; }
LPCTSTR CControlUI::GetClass() const { return _T("ControlUI"); }

// The comparison is case-sensitive, and null or an unknown name gives null. The result is an
// untyped CControlUI pointer, so for "Control" the caller must cast it back to exactly that type;
// a class with several bases may have its other bases at different addresses.
LPVOID CControlUI::GetInterface(LPCTSTR pstrName) {
    if (pstrName && std::wcscmp(pstrName, _T("Control")) == 0) return this;
    return nullptr;
}

UINT CControlUI::GetControlFlags() const { return 0; }

// Does nothing but report whether the control could be activated now: it must be both visible and
// enabled.
bool CControlUI::Activate() { return IsVisible() && IsEnabled(); }

CPaintManagerUI* CControlUI::GetManager() const { return m_pManager; }

void CControlUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
    m_pManager = pManager;
    m_pParent = pParent;
    // Leaving forgets the earlier join, so a control that is taken out and later put back under
    // the same manager is registered and initialised again.
    if (pManager == nullptr) m_pInitManager = nullptr;
    // Joining a manager happens once: the name is known to it from then on, and Init runs.
    if (bInit && pManager && m_pInitManager != pManager) {
        // Recorded before Init runs, so a nested SetManager with the same manager from inside Init
        // does not start a second Init.
        m_pInitManager = pManager;
        // The name is registered as it stands at this moment. SetName only stores its string, so
        // the name has to be set before the control joins.
        pManager->registerName(this);
        Init();
    }
}

CControlUI* CControlUI::GetParent() const { return m_pParent; }

CDuiString CControlUI::GetText() const { return m_sText; }

// Setting the same text again costs no repaint.
void CControlUI::SetText(LPCTSTR pstrText) {
    if (m_sText == pstrText) return;
    m_sText = pstrText;
    Invalidate();
}

DWORD CControlUI::GetBkColor() const { return m_dwBackColor; }
void CControlUI::SetBkColor(DWORD dwBackColor) {
    m_dwBackColor = dwBackColor;
    Invalidate();
}
DWORD CControlUI::GetBkColor2() const { return m_dwBackColor2; }
void CControlUI::SetBkColor2(DWORD dwBackColor) {
    m_dwBackColor2 = dwBackColor;
    Invalidate();
}
DWORD CControlUI::GetBorderColor() const { return m_dwBorderColor; }
void CControlUI::SetBorderColor(DWORD dwBorderColor) {
    m_dwBorderColor = dwBorderColor;
    Invalidate();
}
DWORD CControlUI::GetFocusBorderColor() const { return m_dwFocusBorderColor; }
void CControlUI::SetFocusBorderColor(DWORD dwBorderColor) {
    m_dwFocusBorderColor = dwBorderColor;
    Invalidate();
}
LPCTSTR CControlUI::GetBkImage() { return m_sBkImage; }
void CControlUI::SetBkImage(LPCTSTR pStrImage) {
    m_sBkImage = pStrImage;
    Invalidate();
}
int CControlUI::GetBorderSize() const { return m_nBorderSize; }
void CControlUI::SetBorderSize(int nSize) {
    // A negative size becomes 0, which PaintBorder treats as no border.
    m_nBorderSize = std::max(0, nSize);
    Invalidate();
}

bool CControlUI::DrawImage(HDC hDC, LPCTSTR pStrImage, LPCTSTR pStrModify) {
    return CRenderEngine::DrawImageString(hDC, m_pManager, m_rcItem, m_rcItem, pStrImage, pStrModify);
}

// Returns the colour unchanged. Background and border colours pass through here just before
// drawing, so a change here affects both while the stored values stay as they were set.
DWORD CControlUI::GetAdjustColor(DWORD dwColor) { return dwColor; }

int CControlUI::GetFont() const { return m_iFont; }
void CControlUI::SetFont(int index) {
    m_iFont = index;
    Invalidate();
}

// Null text measures 0. The font index is looked up in the manager; without one the default font
// is used, so measuring also works before the control has joined.
int CControlUI::GetTextWidth(LPCTSTR text, int font) {
    if (text == nullptr) return 0;
    const LOGFONTW f = m_pManager ? m_pManager->GetFontDescription(font) : dui::defaultFont();
    return dui::textMetric().textWidth(text, static_cast<int>(std::wcslen(text)), f);
}

CDuiString CControlUI::GetEndellipsisText(LPCTSTR text, int width, int font) {
    if (text == nullptr) return CDuiString();
    const LOGFONTW f = m_pManager ? m_pManager->GetFontDescription(font) : dui::defaultFont();
    return CDuiString(dui::endEllipsis(text, f, width));
}

const RECT& CControlUI::GetPos() const { return m_rcItem; }

// A reversed rectangle collapses to zero size at its left or top edge: left 50 and right 20 become
// 50 and 50, so width and height cannot come out negative.
void CControlUI::SetPos(RECT rc, bool bNeedInvalidate) {
    if (rc.right < rc.left) rc.right = rc.left;
    if (rc.bottom < rc.top) rc.bottom = rc.top;
    // Invalidate uses the current rectangle, so it is called once before the move to repaint the
    // place being left and once after it for the new place. Dropping either leaves stale pixels or
    // an undrawn control.
    if (bNeedInvalidate) Invalidate();
    m_rcItem = rc;
    // Being placed is what completes a pending layout, so the mark set by NeedUpdate ends here.
    m_bUpdateNeeded = false;
    if (bNeedInvalidate) Invalidate();
}

int CControlUI::GetWidth() const { return m_rcItem.right - m_rcItem.left; }
int CControlUI::GetHeight() const { return m_rcItem.bottom - m_rcItem.top; }
int CControlUI::GetX() const { return m_rcItem.left; }
int CControlUI::GetY() const { return m_rcItem.top; }
RECT CControlUI::GetPadding() const { return m_rcPadding; }
void CControlUI::SetPadding(RECT rcPadding) {
    m_rcPadding = rcPadding;
    NeedParentUpdate();
}
SIZE CControlUI::GetFixedXY() const { return m_cXY; }
void CControlUI::SetFixedXY(SIZE szXY) {
    m_cXY = szXY;
    NeedParentUpdate();
}
int CControlUI::GetFixedWidth() const { return m_cxyFixed.cx; }
void CControlUI::SetFixedWidth(int cx) {
    // A negative size is ignored and the former value stays; it is not clamped to 0. The height,
    // minimum and maximum setters below do the same.
    if (cx < 0) return;
    m_cxyFixed.cx = cx;
    NeedParentUpdate();
}
int CControlUI::GetFixedHeight() const { return m_cxyFixed.cy; }
void CControlUI::SetFixedHeight(int cy) {
    if (cy < 0) return;
    m_cxyFixed.cy = cy;
    NeedParentUpdate();
}
int CControlUI::GetMinWidth() const { return m_cxyMin.cx; }
void CControlUI::SetMinWidth(int cx) {
    if (cx < 0) return;
    m_cxyMin.cx = cx;
    NeedParentUpdate();
}
int CControlUI::GetMaxWidth() const { return m_cxyMax.cx; }
void CControlUI::SetMaxWidth(int cx) {
    if (cx < 0) return;
    m_cxyMax.cx = cx;
    NeedParentUpdate();
}
int CControlUI::GetMinHeight() const { return m_cxyMin.cy; }
void CControlUI::SetMinHeight(int cy) {
    if (cy < 0) return;
    m_cxyMin.cy = cy;
    NeedParentUpdate();
}
int CControlUI::GetMaxHeight() const { return m_cxyMax.cy; }
void CControlUI::SetMaxHeight(int cy) {
    if (cy < 0) return;
    m_cxyMax.cy = cy;
    NeedParentUpdate();
}
bool CControlUI::IsFloat() const { return m_bFloat; }
void CControlUI::SetFloat(bool bFloat) {
    m_bFloat = bFloat;
    NeedParentUpdate();
}

// The available size is ignored and the fixed size returned, with 0 in a direction where none was
// set.
SIZE CControlUI::EstimateSize(SIZE) { return m_cxyFixed; }

CDuiString CControlUI::GetToolTip() const { return m_sToolTip; }
void CControlUI::SetToolTip(LPCTSTR pstrText) { m_sToolTip = pstrText; }
const CDuiString& CControlUI::GetUserData() { return m_sUserData; }
void CControlUI::SetUserData(LPCTSTR pstrText) { m_sUserData = pstrText; }
UINT_PTR CControlUI::GetTag() const { return m_pTag; }
void CControlUI::SetTag(UINT_PTR pTag) { m_pTag = pTag; }

bool CControlUI::IsContextMenuUsed() const { return m_bMenuUsed; }
void CControlUI::SetContextMenuUsed(bool bMenuUsed) { m_bMenuUsed = bMenuUsed; }
CDuiString CControlUI::GetContextMenuXmlFile() const { return m_sContextMenuFile; }
void CControlUI::SetContextMenuXmlFile(LPCTSTR pstrFile) { m_sContextMenuFile = pstrFile; }
// The control owns its icon: replacing it deletes the old one. Passing the present icon again must
// return early, or the icon just kept would be deleted.
void CControlUI::SetNotifyIcon(CNotifyIconUI* pIcon) {
    if (pIcon == m_pNotifyIcon) return;
    CNotifyIconUI* old = m_pNotifyIcon;
    // The member is switched before the old icon is torn down, so anything that asks the control
    // meanwhile does not find the dying icon. ReapObjects needs the icon still alive, so it comes
    // before the delete.
    m_pNotifyIcon = pIcon;
    if (old) {
        if (old->GetManager()) old->GetManager()->ReapObjects(old);
        delete old;
    }
}

bool CControlUI::IsDropEnabled() const { return m_bDropEnabled; }
void CControlUI::SetDropEnabled(bool bDrop) { m_bDropEnabled = bDrop; }

namespace {
// Shared answer for entering, moving and dropping. A control that takes drops leaves the offered
// effect as it came, so copy plus move (1 + 2 = 3) stays 3; one that does not, or is disabled,
// sets it to 0. A refusal still returns S_OK, because it is told through the effect and not the
// result.
HRESULT takeWhatIsOffered(const CControlUI& c, DWORD* pdwEffect) {
    if (pdwEffect == nullptr) return E_INVALIDARG;
    if (!c.IsDropEnabled() || !c.IsEnabled()) *pdwEffect = DROPEFFECT_NONE;
    return S_OK;
}
}  // namespace

HRESULT CControlUI::OnDragEnter(IDataObject*, DWORD, POINTL, DWORD* pdwEffect) {
    return takeWhatIsOffered(*this, pdwEffect);
}
HRESULT CControlUI::OnDragOver(DWORD, POINTL, DWORD* pdwEffect) { return takeWhatIsOffered(*this, pdwEffect); }
HRESULT CControlUI::OnDragLeave() { return S_OK; }
HRESULT CControlUI::OnDrop(IDataObject*, DWORD, POINTL, DWORD* pdwEffect) {
    return takeWhatIsOffered(*this, pdwEffect);
}

bool CControlUI::IsVisible() const { return m_bVisible && m_bInternVisible; }

// Visibility combines two flags, so layout is requested only when the combined result changes. If
// m_bInternVisible is false, flipping m_bVisible changes nothing on screen and asks for no layout.
// A control that ends up hidden gives up the focus.
void CControlUI::SetVisible(bool bVisible) {
    if (m_bVisible == bVisible) return;
    const bool wasVisible = IsVisible();
    m_bVisible = bVisible;
    if (wasVisible != IsVisible()) NeedParentUpdate();
    if (!IsVisible() && m_pManager && m_pManager->GetFocus() == this) m_pManager->SetFocus(nullptr);
}

// Unlike SetVisible, this requests neither layout nor repaint; the caller has to see to that.
void CControlUI::SetInternVisible(bool bVisible) {
    m_bInternVisible = bVisible;
    if (!bVisible && m_pManager && m_pManager->GetFocus() == this) m_pManager->SetFocus(nullptr);
}

bool CControlUI::IsEnabled() const { return m_bEnabled; }
void CControlUI::SetEnabled(bool bEnable) {
    if (m_bEnabled == bEnable) return;
    m_bEnabled = bEnable;
    Invalidate();
}
bool CControlUI::IsMouseEnabled() const { return m_bMouseEnabled; }
void CControlUI::SetMouseEnabled(bool bEnable) { m_bMouseEnabled = bEnable; }
bool CControlUI::IsKeyboardEnabled() const { return m_bKeyboardEnabled; }
void CControlUI::SetKeyboardEnabled(bool bEnable) { m_bKeyboardEnabled = bEnable; }
bool CControlUI::IsFocused() const { return m_bFocused; }

// Only asks the manager. m_bFocused changes when the focus events arrive in DoEvent.
void CControlUI::SetFocus() {
    if (m_pManager) m_pManager->SetFocus(this);
}

// Each flag in uFlags adds a condition the control must meet. With UIFIND_HITTEST, pData must
// point to a POINT, since it is cast without a check; if it is null, the rectangle test is
// skipped. Without a Proc, a control that passes the conditions is itself the result.
CControlUI* CControlUI::FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags) {
    if ((uFlags & UIFIND_VISIBLE) && !IsVisible()) return nullptr;
    if ((uFlags & UIFIND_ENABLED) && !IsEnabled()) return nullptr;
    if ((uFlags & UIFIND_HITTEST) && !IsMouseEnabled()) return nullptr;
    if ((uFlags & UIFIND_HITTEST) && pData) {
        const POINT pt = *static_cast<const POINT*>(pData);
        // Right and bottom edges are outside: with left 10 and right 20, x = 19 hits and x = 20
        // does not. Two controls that share an edge therefore never both claim the same point.
        if (pt.x < m_rcItem.left || pt.x >= m_rcItem.right || pt.y < m_rcItem.top || pt.y >= m_rcItem.bottom)
            return nullptr;
    }
    return Proc ? Proc(this, pData) : this;
}

void CControlUI::Invalidate() {
    if (m_pManager) m_pManager->Invalidate(m_rcItem);
}

bool CControlUI::IsUpdateNeeded() const { return m_bUpdateNeeded; }

void CControlUI::NeedUpdate() {
    // A hidden control takes no room, so it is not marked. SetVisible changes its flag before
    // asking, so a control being shown does pass this test.
    if (!IsVisible()) return;
    m_bUpdateNeeded = true;
    Invalidate();
    if (m_pManager) m_pManager->NeedUpdate();
}

void CControlUI::NeedParentUpdate() {
    if (m_pParent) {
        m_pParent->NeedUpdate();
        m_pParent->Invalidate();
    } else {
        NeedUpdate();
    }
    // NeedUpdate stops early for a hidden control, before it reaches the manager. This direct call
    // covers that case, such as a control without a parent that has just been hidden.
    if (m_pManager) m_pManager->NeedUpdate();
}

void CControlUI::Init() { DoInit(); }
void CControlUI::DoInit() {}

void CControlUI::Event(TEventUI& event) { DoEvent(event); }

// Cases that return end the event here; those that break pass it on to the parent. Focus and
// cursor events concern this control alone and do not climb.
void CControlUI::DoEvent(TEventUI& event) {
    switch (event.Type) {
        case UIEVENT_SETCURSOR:
            // The arrow, unless the control shows another pointer of its own.
            ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
            return;
        case UIEVENT_SETFOCUS:
            m_bFocused = true;
            Invalidate();
            return;
        case UIEVENT_KILLFOCUS:
            m_bFocused = false;
            Invalidate();
            return;
        case UIEVENT_CONTEXTMENU:
            if (IsContextMenuUsed()) {
                runContextMenu(event);
                // Nothing after runContextMenu may touch this control, which may have been deleted
                // while the menu was open.
                return;
            }
            break;
        case UIEVENT_SCROLLWHEEL:
            break;
        default:
            return;
    }
    // The wheel and context menus climb to a parent that uses them.
    if (m_pParent) m_pParent->DoEvent(event);
}

// Builds the menu if a file is set, announces it, runs it until it closes, and then reports the
// chosen item. DUI_MSGTYPE_MENU is sent even when there is no menu file or the menu cannot be
// built, so a listener can still respond to the request.
void CControlUI::runContextMenu(TEventUI& event) {
    CMenuWnd* menu = nullptr;
    // A non-null m_pContextMenu means a menu of this control is already open, and a second one is
    // not built on top of it.
    if (!m_sContextMenuFile.IsEmpty() && m_pManager && m_pContextMenu == nullptr) {
        RECT window{};
        GetWindowRect(m_pManager->GetPaintWindow(), &window);
        // lParam packs the point relative to the window's corner. The casts to short keep negative
        // values: a low word of 0xFFF6 is -10, which with a window left of 100 gives 90 on screen;
        // without the cast it would be 65526.
        const POINT screen{window.left + static_cast<short>(LOWORD(event.lParam)), window.top + static_cast<short>(HIWORD(event.lParam))};
        menu = new CMenuWnd(this, m_sContextMenuFile);
        if (!menu->Init(m_pManager->GetPaintWindow(), screen)) {
            DUI__Trace(L"the menu %ls of %ls cannot be built", m_sContextMenuFile.GetData(), m_sName.GetData());
            delete menu;
            menu = nullptr;
        } else {
            m_pContextMenu = menu;
            Notify(DUI_MSGTYPE_MENUADDED, reinterpret_cast<WPARAM>(menu));
        }
    }
    Notify(DUI_MSGTYPE_MENU, event.wParam, event.lParam);
    if (menu == nullptr) return;
    // The owner may be removed while the menu runs; OwnerGone clears it then.
    const std::optional<int> id = menu->GetOwner() ? menu->Run() : std::nullopt;
    // From here on the control is reached only through the menu's owner and not through this,
    // because the owner reads null once the control has been deleted. The menu itself belongs to
    // this function and is deleted either way.
    CControlUI* owner = menu->GetOwner();
    delete menu;
    if (owner == nullptr) return;
    // Cleared before the click is announced: the handler may open another menu, or delete the
    // control, whose destructor would otherwise call OwnerGone on the menu just deleted.
    owner->m_pContextMenu = nullptr;
    // No id means the menu closed without a choice, and no click is sent. Otherwise the id travels
    // in lParam.
    if (id) owner->Notify(DUI_MSGTYPE_MENUITEMCLICK, 0, *id);
}

// Without a manager there is nobody to tell, and the notification is dropped.
void CControlUI::Notify(LPCTSTR type, WPARAM wParam, LPARAM lParam) {
    if (m_pManager) m_pManager->SendNotify(this, type, wParam, lParam);
}

// Names are matched exactly, case included, and unknown ones are ignored. A number, colour, size
// or rectangle that cannot be parsed leaves the present value alone.
void CControlUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (pstrName == nullptr || pstrValue == nullptr) return;
    const std::wstring name = pstrName;
    RECT rc;
    SIZE size;
    DWORD color;
    int n;
    if (name == L"pos") {
        if (!dui::parseRect(pstrValue, &rc)) return;
        // A float control keeps its corner; every control takes the size.
        SetFixedXY(SIZE{rc.left, rc.top});
        // The rectangle 10,20,110,50 gives the corner 10,20 and the size 100 by 30. A reversed one
        // is raised to 0 here, because SetFixedWidth would ignore a negative value and keep the
        // old size.
        SetFixedWidth(std::max<LONG>(0, rc.right - rc.left));
        SetFixedHeight(std::max<LONG>(0, rc.bottom - rc.top));
    } else if (name == L"padding") {
        if (dui::parseRect(pstrValue, &rc)) SetPadding(rc);
    } else if (name == L"bkcolor" || name == L"bkcolor1") {
        if (dui::parseColor(pstrValue, &color)) SetBkColor(color);
    } else if (name == L"bkcolor2") {
        if (dui::parseColor(pstrValue, &color)) SetBkColor2(color);
    } else if (name == L"bordercolor") {
        if (dui::parseColor(pstrValue, &color)) SetBorderColor(color);
    } else if (name == L"focusbordercolor") {
        if (dui::parseColor(pstrValue, &color)) SetFocusBorderColor(color);
    } else if (name == L"bordersize") {
        if (dui::parseInt(pstrValue, &n)) SetBorderSize(n);
    } else if (name == L"bkimage") {
        SetBkImage(pstrValue);
    } else if (name == L"width") {
        if (dui::parseInt(pstrValue, &n)) SetFixedWidth(n);
    } else if (name == L"height") {
        if (dui::parseInt(pstrValue, &n)) SetFixedHeight(n);
    } else if (name == L"minwidth") {
        if (dui::parseInt(pstrValue, &n)) SetMinWidth(n);
    } else if (name == L"minheight") {
        if (dui::parseInt(pstrValue, &n)) SetMinHeight(n);
    } else if (name == L"maxwidth") {
        if (dui::parseInt(pstrValue, &n)) SetMaxWidth(n);
    } else if (name == L"maxheight") {
        if (dui::parseInt(pstrValue, &n)) SetMaxHeight(n);
    } else if (name == L"name") {
        SetName(pstrValue);
    } else if (name == L"text") {
        SetText(pstrValue);
    } else if (name == L"tooltip") {
        SetToolTip(pstrValue);
    } else if (name == L"userdata") {
        SetUserData(pstrValue);
    } else if (name == L"enabled") {
        SetEnabled(dui::parseBool(pstrValue));
    } else if (name == L"mouse") {
        SetMouseEnabled(dui::parseBool(pstrValue));
    } else if (name == L"keyboard") {
        SetKeyboardEnabled(dui::parseBool(pstrValue));
    } else if (name == L"visible") {
        SetVisible(dui::parseBool(pstrValue));
    } else if (name == L"float") {
        SetFloat(dui::parseBool(pstrValue));
    } else if (name == L"menu") {
        SetContextMenuUsed(dui::parseBool(pstrValue));
    } else if (name == L"menufile") {
        SetContextMenuXmlFile(pstrValue);
    } else if (name == L"droptarget") {
        SetDropEnabled(dui::parseBool(pstrValue));
    } else if (name == L"font") {
        if (dui::parseInt(pstrValue, &n)) SetFont(n);
    } else if (name == L"size") {
        if (dui::parseSize(pstrValue, &size)) {
            SetFixedWidth(size.cx);
            SetFixedHeight(size.cy);
        }
    }
}

// Applies the pairs in the order written, so a later one overrides an earlier one for the same
// setting. Returns the control itself so that calls can be chained; a null list changes nothing.
CControlUI* CControlUI::ApplyAttributeList(LPCTSTR pstrList) {
    if (pstrList == nullptr) return this;
    const std::wstring list = pstrList;
    size_t position = 0;
    std::wstring name, value;
    while (dui::nextQuotedPair(list, &position, &name, &value)) SetAttribute(name.c_str(), value.c_str());
    return this;
}

// Skips the control when it lies outside the area being repainted. The steps run from back to
// front, each drawing over the one before, so the border ends up on top of images and text.
void CControlUI::DoPaint(HDC hDC, const RECT& rcPaint) {
    RECT visible;
    if (!dui::intersect(rcPaint, m_rcItem, &visible)) return;
    PaintBkColor(hDC);
    PaintBkImage(hDC);
    PaintStatusImage(hDC);
    PaintText(hDC);
    PaintBorder(hDC);
}

// Colour 0 stands for "none". The second colour turns the fill into a gradient, but has no effect
// while the first is 0.
void CControlUI::PaintBkColor(HDC hDC) {
    if (m_dwBackColor == 0) return;
    if (m_dwBackColor2 != 0)
        CRenderEngine::DrawGradient(hDC, m_rcItem, GetAdjustColor(m_dwBackColor),
                                    GetAdjustColor(m_dwBackColor2), true, 16);
    else
        CRenderEngine::DrawColor(hDC, m_rcItem, GetAdjustColor(m_dwBackColor));
}

void CControlUI::PaintBkImage(HDC hDC) {
    if (m_sBkImage.IsEmpty()) return;
    DrawImage(hDC, m_sBkImage);
}

// This and PaintText draw nothing here, so a plain control stores its text without showing it.
// DoPaint calls them between the background image and the border.
void CControlUI::PaintStatusImage(HDC) {}
void CControlUI::PaintText(HDC) {}

void CControlUI::PaintBorder(HDC hDC) {
    if (m_nBorderSize <= 0) return;
    // The focus colour replaces the normal one only while the control has the focus and that
    // colour is set. With a normal colour of 0 and a focus colour, the border appears only during
    // focus.
    const DWORD color = (m_bFocused && m_dwFocusBorderColor != 0) ? m_dwFocusBorderColor : m_dwBorderColor;
    if (color == 0) return;
    CRenderEngine::DrawRect(hDC, m_rcItem, m_nBorderSize, GetAdjustColor(color));
}

// Draws nothing, and DoPaint does not call it.
void CControlUI::DoPostPaint(HDC, const RECT&) {}

}  // namespace DuiLib
