/*
 * Runs a popup window whose skin shows the dragged items. The order of calls matters: show stores
 * the items and creates the window, the skin is built during WM_CREATE inside that call, and only
 * then can create look up the skin's controls and work out the full size. moveTo applies that
 * size, and setDragItems fills the controls found and adds floating copies below them. Before a
 * successful show, moveTo, setDragText and setDragItems return at once. The object must be made
 * with new, since it deletes itself on the window's final message.
 */
#include "zivra/controls/DragDialog.h"

#include <algorithm>
#include <new>

#include "zivra/ui_kit/LanguageHelper.h"

namespace Vessa {

using namespace DuiLib;

namespace {

// WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU
constexpr DWORD kDragWindowStyle = 0x96C80000u;

// Gives the "left,top,right,bottom" text that the "pos" attribute takes, such as "10,38,42,70".
std::wstring posText(const RECT& r) {
    return std::to_wstring(r.left) + L"," + std::to_wstring(r.top) + L"," + std::to_wstring(r.right) + L"," +
           std::to_wstring(r.bottom);
}

// The rectangle moved from window coordinates into the container's own, then down by dy.
RECT floatPlace(const RECT& r, const RECT& container, int dy) {
    // With the container at 100,50, a rectangle of 110,60,142,92 and dy 28 the result is
    // 10,38,42,70; the width and height stay the same.
    return RECT{r.left - container.left, r.top - container.top + dy, r.right - container.left,
                r.bottom - container.top + dy};
}

}  // namespace

DragDialog::DragDialog() = default;

DragDialog::~DragDialog() = default;

LPCTSTR DragDialog::GetWindowClassName() const { return _T("DragDialog"); }

LPCTSTR DragDialog::GetSuperClassName() const { return CWindowWnd::GetSuperClassName(); }

UINT DragDialog::GetClassStyle() const { return CS_DBLCLKS; }

// No member may be touched after this call.
void DragDialog::OnFinalMessage(HWND) { delete this; }

void DragDialog::show(HWND parent, POINT pt, std::vector<DragItem> items) {
    // Set before the window is created, because onCreate reads the name while Create is still
    // running.
    skinFile_ = _T("DragDialog.xml");
    parent_ = parent;
    anchor_ = pt;
    if (items.empty()) return;
    items_ = std::move(items);
    create();
}

void DragDialog::create() {
    // The tool-window style keeps the window off the taskbar.
    window_ = Create(parent_, _T("DragDialog"), kDragWindowStyle, WS_EX_TOOLWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                     CW_USEDEFAULT, CW_USEDEFAULT);
    if (window_ == nullptr) return;
    logo_ = paintManager_.FindControl(_T("Draglogo"));
    text_ = paintManager_.FindControl(_T("DragText"));
    CControlUI* hint = paintManager_.FindControl(_T("NoveName"));
    // GetInterface confirms that the control is a label before the cast; a missing or different
    // control leaves hint_ null and setDragText then does nothing.
    hint_ = hint ? static_cast<CLabelUI*>(hint->GetInterface(_T("Label"))) : nullptr;
    RECT r{};
    GetWindowRect(window_, &r);
    // At least 1, because show turns an empty list away, so the height below never shrinks.
    const int shown = std::min<int>(static_cast<int>(items_.size()), kMaxItems);
    width_ = r.right - r.left;
    // The skin's window already has room for one item, so only the further ones add height: a
    // window 60 high grows to 116 for three items, and to 256 for eight or more.
    height_ = r.bottom - r.top + kItemPitch * (shown - 1);
    // The size grows with the first moveTo; here only the place changes.
    ClientToScreen(parent_, &anchor_);
    // The zero size is ignored because of SWP_NOSIZE, and SWP_NOACTIVATE keeps the activation
    // where the drag began.
    SetWindowPos(window_, nullptr, anchor_.x, anchor_.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT DragDialog::onCreate() {
    // window_ is still null here, as it is assigned only when Create returns, so the handle comes
    // from the base class.
    const HWND hwnd = GetHWND();
    const LONG style = GetWindowLongW(hwnd, GWL_STYLE);
    SetWindowLongW(hwnd, GWL_STYLE,
                   static_cast<LONG>((static_cast<DWORD>(style) & ~WS_CAPTION) | WS_CLIPSIBLINGS | WS_CLIPCHILDREN));
    paintManager_.Init(hwnd);
    // The skin of the language, below the install folder that every window of the program uses.
    paintManager_.SetSkinFolder(processLanguage().getSkinFolder().c_str());
    // No control factory is passed, so the skin has to make do with the library's own classes.
    CControlUI* root = builder_.Create(skinFile_.GetData(), nullptr, nullptr, &paintManager_);
    if (root) paintManager_.AttachDialog(root);
    paintManager_.SetShowShadow(true);
    return 0;
}

void DragDialog::moveTo(POINT pt) {
    if (window_ == nullptr) return;
    // pt is a copy, so the caller's point stays in client coordinates.
    ClientToScreen(parent_, &pt);
    MoveWindow(window_, pt.x, pt.y, width_, height_, TRUE);
}

void DragDialog::setTransparency(int value) { paintManager_.SetTransparent(255 - value); }

void DragDialog::setDragText(const std::wstring& text) {
    if (hint_ == nullptr) return;
    hint_->SetShowHtml(true);
    hint_->SetAttribute(_T("endellipsis"), _T("true"));
    hint_->SetText(text.c_str());
}

void DragDialog::setDragItems(const std::vector<DragItem>& items) {
    if (items.empty() || logo_ == nullptr || text_ == nullptr) return;
    CControlUI* found = paintManager_.FindControl(_T("DragDialog"));
    auto* box = found ? static_cast<CContainerUI*>(found->GetInterface(_T("Container"))) : nullptr;
    if (box == nullptr) return;
    // The skin's places are known once it is laid out in the window.
    if (CControlUI* root = paintManager_.GetRoot()) {
        RECT client{};
        GetClientRect(window_, &client);
        root->SetPos(client, false);
    }
    const RECT logoRect = logo_->GetPos();
    const RECT textRect = text_->GetPos();
    const RECT boxRect = box->GetPos();
    const int shown = std::min<int>(static_cast<int>(items.size()), kMaxItems);
    logo_->SetBkImage(items[0].image.c_str());
    text_->SetText(items[0].label.c_str());
    auto* firstText = static_cast<CLabelUI*>(text_->GetInterface(_T("Label")));
    // Item 0 uses the skin's own controls, so the copies start at 1; the third item (k = 2) lies
    // 56 lower than the first.
    for (int k = 1; k < shown; ++k) {
        const int dy = kItemPitch * k;
        auto* icon = new (std::nothrow) CLabelUI;
        // When memory runs out the rows already added stay and the rest are left out.
        if (icon == nullptr) return;
        icon->SetAttribute(_T("float"), _T("true"));
        icon->SetAttribute(_T("pos"), posText(floatPlace(logoRect, boxRect, dy)).c_str());
        icon->SetBkImage(items[k].image.c_str());
        box->Add(icon);
        auto* name = new (std::nothrow) CTextUI;
        if (name == nullptr) return;
        name->SetAttribute(_T("float"), _T("true"));
        name->SetAttribute(_T("pos"), posText(floatPlace(textRect, boxRect, dy)).c_str());
        name->SetShowHtml(true);
        name->SetAttribute(_T("endellipsis"), _T("true"));
        // The further names look like the first.
        if (firstText) {
            name->SetFont(firstText->GetFont());
            name->SetTextColor(firstText->GetTextColor());
            // SetTextStyle replaces the whole style, so the ellipsis bit set through the attribute
            // above has to be added again.
            name->SetTextStyle(firstText->GetTextStyle() | DT_END_ELLIPSIS);
            name->SetTextPadding(firstText->GetTextPadding());
        }
        name->SetText(items[k].label.c_str());
        box->Add(name);
    }
}

LRESULT DragDialog::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    switch (uMsg) {
        case WM_CREATE:
            return onCreate();
        case WM_NCACTIVATE:
            // Answering here keeps the default handler from drawing a title bar; TRUE on
            // deactivation (wParam 0) lets the change go ahead.
            if (!IsIconic(GetHWND())) return wParam == 0 ? TRUE : FALSE;
            break;
        // Zero for WM_NCCALCSIZE makes the client area fill the whole window, and zero for
        // WM_NCPAINT leaves no frame drawn. The other two are ended here so that the paint manager
        // does not see them.
        case WM_NCCALCSIZE:
        case WM_NCPAINT:
        case WM_KILLFOCUS:
        case WM_MOUSELEAVE:
            return 0;
        case WM_NCHITTEST:
            // No point counts as caption or border, so the mouse can neither move nor size the
            // window.
            return HTCLIENT;
        default:
            break;
    }
    LRESULT result = 0;
    if (paintManager_.MessageHandler(uMsg, wParam, lParam, result)) return result;
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

}  // namespace Vessa
