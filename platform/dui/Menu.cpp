/*
 * Builds popup menus and message boxes as modal windows. A menu window's Run sizes it to its rows,
 * registers it as a popup and blocks in the modal loop until a row is chosen or the menu is
 * dismissed. Mouse releases and keys both end in Chosen, which records a plain row's id or opens a
 * nested menu window for a row with children. That window borrows the child rows and returns them
 * when it is destroyed, while a chosen id passes up level by level. Message boxes derive skin,
 * texts, click handling and answers from one button table.
 */
#include "platform/dui/Menu.h"

#include <algorithm>
#include <cwchar>

#include "platform/dui/AttributeValues.h"
#include "platform/dui/PaintManager.h"
#include "platform/dui/RenderEngine.h"

namespace DuiLib {

namespace {

// A null first name matches nothing; the second must not be null. Case counts.
bool named(LPCTSTR a, LPCTSTR b) { return a && std::wcscmp(a, b) == 0; }

CMenuElementUI* asMenuItem(CControlUI* c) {
    return c ? static_cast<CMenuElementUI*>(c->GetInterface(_T("MenuElement"))) : nullptr;
}

// Returns the first match: a row, then its submenu rows with everything below each, then the next
// row. Deeper levels use a stack, so with duplicate ids there the last-pushed branch is searched
// first. Rows lent to an open submenu window are not found through their parent row.
CMenuElementUI* findById(CContainerUI* box, int id) {
    if (box == nullptr) return nullptr;
    for (int i = 0; i < box->GetCount(); ++i) {
        CMenuElementUI* item = asMenuItem(box->GetItemAt(i));
        if (item == nullptr) continue;
        if (item->GetId() == id) return item;
        for (int s = 0; s < item->GetSubMenuCount(); ++s) {
            CMenuElementUI* sub = item->GetSubMenuItem(s);
            if (sub->GetId() == id) return sub;
            if (sub->GetSubMenuCount() > 0) {
                // Deeper levels: search the submenu row as a box of its own.
                std::vector<CMenuElementUI*> stack{sub};
                while (!stack.empty()) {
                    CMenuElementUI* at = stack.back();
                    stack.pop_back();
                    for (int k = 0; k < at->GetSubMenuCount(); ++k) {
                        if (at->GetSubMenuItem(k)->GetId() == id) return at->GetSubMenuItem(k);
                        stack.push_back(at->GetSubMenuItem(k));
                    }
                }
            }
        }
    }
    return nullptr;
}

}  // namespace

// ---- CMenuElementUI ----

LPCTSTR CMenuElementUI::GetClass() const { return _T("MenuElementUI"); }
LPVOID CMenuElementUI::GetInterface(LPCTSTR pstrName) {
    // The cast fixes the pointer's type before it becomes void*, because asMenuItem casts it
    // straight back to CMenuElementUI*; with several bases the address could otherwise differ.
    if (named(pstrName, _T("MenuElement"))) return static_cast<CMenuElementUI*>(this);
    return CListContainerElementUI::GetInterface(pstrName);
}

// Submenu rows are kept apart from the container's own children, so they are deleted here. Rows
// taken by TakeSubMenu are no longer in m_sub and belong to the taker until given back.
CMenuElementUI::~CMenuElementUI() {
    for (CMenuElementUI* sub : m_sub) delete sub;
}

bool CMenuElementUI::Add(CControlUI* pControl) { return AddAt(pControl, GetCount()); }

// A menu row becomes a submenu entry, appended whatever iIndex says; any other control becomes
// content of this row, such as a label or an icon.
bool CMenuElementUI::AddAt(CControlUI* pControl, int iIndex) {
    if (CMenuElementUI* sub = asMenuItem(pControl)) {
        // A row listed twice would be deleted twice by the destructor.
        if (std::find(m_sub.begin(), m_sub.end(), sub) != m_sub.end()) return false;
        m_sub.push_back(sub);
        // Only the parent is set. The row gets a paint manager when a submenu window adds it to
        // its own menu.
        sub->SetManager(nullptr, this, false);
        return true;
    }
    return CListContainerElementUI::AddAt(pControl, iIndex);
}

// Hands over the submenu rows and their ownership, leaving m_sub empty until GiveSubMenu.
std::vector<CMenuElementUI*> CMenuElementUI::TakeSubMenu() {
    std::vector<CMenuElementUI*> out;
    out.swap(m_sub);
    return out;
}

// Replaces m_sub outright, so it relies on TakeSubMenu having emptied it. The rows drop the paint
// manager of the submenu window, which is going away, and get this row as parent again.
void CMenuElementUI::GiveSubMenu(std::vector<CMenuElementUI*> items) {
    for (CMenuElementUI* sub : items) sub->SetManager(nullptr, this, false);
    m_sub = std::move(items);
}

SIZE CMenuElementUI::EstimateSize(SIZE szAvailable) {
    SIZE s = CListContainerElementUI::EstimateSize(szAvailable);
    // A row without a height of its own still needs room, as fitToContent adds up these heights.
    if (s.cy == 0) s.cy = 28;
    return s;
}

// The choice falls on the release, not the press, and only if the pointer is still inside the row
// (right and bottom edges excluded). Dragging off before releasing therefore chooses nothing. An
// enabled row consumes the release either way.
void CMenuElementUI::DoEvent(TEventUI& event) {
    if (event.Type == UIEVENT_BUTTONUP && IsEnabled()) {
        const RECT& r = GetPos();
        const POINT pt = event.ptMouse;
        if (pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom) {
            auto* menu = GetOwner() ? dynamic_cast<CMenuUI*>(GetOwner()) : nullptr;
            if (menu && menu->GetMenuWnd()) menu->GetMenuWnd()->Chosen(this);
        }
        return;
    }
    CListContainerElementUI::DoEvent(event);
}

void CMenuElementUI::PaintText(HDC hDC) {
    RECT rc = GetPos();
    RECT triangle{};
    auto* menu = GetOwner() ? dynamic_cast<CMenuUI*>(GetOwner()) : nullptr;
    if (menu && menu->GetMenuWnd()) triangle = menu->GetMenuWnd()->GetTrianglePadding();
    rc.left += 12;
    // The text stops where the arrow begins. With a row ending at x = 160 and triangle.right = 4,
    // the text ends at 144 and the arrow spans 144 to 156.
    rc.right -= 12 + triangle.right;
    if (!GetText().IsEmpty())
        CRenderEngine::DrawText(hDC, GetManager(), rc, GetText(), ItemTextColor(*this),
                                GetOwner() ? GetOwner()->GetListInfo()->nFont : -1, DT_VCENTER | DT_SINGLELINE);
    if (!m_sub.empty()) {
        RECT arrow{GetPos().right - 12 - triangle.right, GetPos().top + triangle.top, GetPos().right - triangle.right,
                   GetPos().bottom - triangle.bottom};
        CRenderEngine::DrawText(hDC, GetManager(), arrow, L">", ItemTextColor(*this), -1,
                                DT_VCENTER | DT_SINGLELINE | DT_CENTER);
    }
}

void CMenuElementUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (pstrName == nullptr || pstrValue == nullptr) return;
    int n;
    if (named(pstrName, _T("id"))) {
        // A value that does not parse leaves the previous id in place.
        if (dui::parseInt(pstrValue, &n)) m_nId = n;
    } else {
        CListContainerElementUI::SetAttribute(pstrName, pstrValue);
    }
}

// ---- CMenuUI ----

CMenuUI::CMenuUI() {
    SetBkColor(0xFFFFFFFF);
    SetBorderColor(0xFFD0D0D0);
    SetBorderSize(1);
    SetMultiSelect(false);
}

LPCTSTR CMenuUI::GetClass() const { return _T("MenuUI"); }
LPVOID CMenuUI::GetInterface(LPCTSTR pstrName) {
    if (named(pstrName, _T("Menu"))) return static_cast<CMenuUI*>(this);
    return CListUI::GetInterface(pstrName);
}

// A press only marks the row, taking no focus and sending no "itemselect"; the choice follows on
// the release.
void CMenuUI::ItemPressed(int iIndex, WORD) { SelectItem(iIndex, false, false); }

// ---- CMenuWnd ----

CMenuWnd::CMenuWnd(CControlUI* owner, CDuiString xml, CDuiString skinFolder)
    : m_pOwner(owner), m_sXml(std::move(xml)), m_sFolder(std::move(skinFolder)) {
    // Tests the member, since the parameter has already been moved from.
    if (m_sFolder.IsEmpty() && owner && owner->GetManager()) m_sFolder = owner->GetManager()->GetSkinFolder();
}

CMenuWnd::~CMenuWnd() {
    // The handle can outlive its window, hence IsWindow. Destroying it here, before the members
    // go, lets OnDestroy still return borrowed rows.
    if (GetHWND() && IsWindow(GetHWND())) DestroyWindow(GetHWND());
}

// The 160 by 28 size is provisional; Run fits the window to its rows. Fails if the window cannot
// be created or the skin's root is not a menu.
bool CMenuWnd::Init(HWND hWndParent, POINT ptScreen) {
    m_pt = ptScreen;
    if (Create(hWndParent, L"menu", WS_POPUP, WS_EX_TOOLWINDOW, ptScreen.x, ptScreen.y, 160, 28) == nullptr)
        return false;
    return GetMenuUI() != nullptr;
}

CMenuUI* CMenuWnd::GetMenuUI() const {
    CControlUI* root = m_PaintManager.GetRoot();
    return root ? static_cast<CMenuUI*>(root->GetInterface(_T("Menu"))) : nullptr;
}

void CMenuWnd::InitWindow() {
    if (CMenuUI* menu = GetMenuUI()) {
        menu->SetMenuWnd(this);
        // A submenu window starts with an empty menu and borrows its rows here, so Chosen sets
        // m_pSubOwner before calling Init.
        if (m_pSubOwner)
            for (CMenuElementUI* item : m_pSubOwner->TakeSubMenu()) menu->Add(item);
    }
}

CMenuElementUI* CMenuWnd::GetMenuItemById(int id) const { return findById(GetMenuUI(), id); }

// Returns false for an unknown id. Call it before Run, which measures the visible rows once at its
// start.
bool CMenuWnd::hiddenMenuItemById(int id, bool bHidden) {
    CMenuElementUI* item = GetMenuItemById(id);
    if (item == nullptr) return false;
    item->SetVisible(!bHidden);
    return true;
}

// Height is the inset plus each visible row's height and vertical padding: three rows of 28 with
// an inset of 1 above and below give 86. Width starts at the fixed width, or 160, and only grows:
// a row asking for 200 with side insets of 4 gives 208.
void CMenuWnd::fitToContent() {
    CMenuUI* menu = GetMenuUI();
    if (menu == nullptr) return;
    if (m_bMenuPadding) menu->SetInset(m_rcMenuPadding);
    const RECT inset = menu->GetInset();
    int height = inset.top + inset.bottom;
    int width = menu->GetFixedWidth() > 0 ? menu->GetFixedWidth() : 160;
    for (int i = 0; i < menu->GetCount(); ++i) {
        CControlUI* c = menu->GetItemAt(i);
        if (!c->IsVisible()) continue;
        const SIZE s = c->EstimateSize(SIZE{width, 9999});
        height += s.cy + c->GetPadding().top + c->GetPadding().bottom;
        if (s.cx > 0) width = std::max<int>(width, s.cx + inset.left + inset.right);
    }
    // At least one pixel high, even if every row is hidden.
    SetWindowPos(GetHWND(), nullptr, m_pt.x, m_pt.y, width, std::max(height, 1), SWP_NOZORDER);
}

// Returns the chosen id, or nothing if the menu was dismissed or has no window. The optional keeps
// a row with id 0 distinct from a dismissal, which also closes with code 0.
std::optional<int> CMenuWnd::Run() {
    if (GetHWND() == nullptr) return std::nullopt;
    m_chosen.reset();
    fitToContent();
    if (m_bSelectFirst) step(1);
    // A press anywhere else (also on the window that opened it) closes the menu and does nothing
    // more there; a press on an open parent level closes this submenu only.
    const HWND self = GetHWND();
    dui::addPopup(
        self,
        [this](HWND, POINT) {
            Close(0);
            return true;
        },
        [this] { Close(0); });
    ShowModal();
    // Uses the handle saved before the loop, as the window may be gone once ShowModal returns.
    dui::removePopup(self);
    return m_chosen;
}

void CMenuWnd::step(int direction) {
    CMenuUI* menu = GetMenuUI();
    if (menu == nullptr || menu->GetCount() == 0) return;
    const int count = menu->GetCount();
    int at = menu->GetCurSel();
    // With no current row, Down starts before the first row and Up after the last, so they land on
    // the first and last usable rows.
    if (at < 0) at = direction > 0 ? -1 : count;
    // Hidden and disabled rows are stepped over; the ends wrap around.
    for (int tried = 0; tried < count; ++tried) {
        // Adding count before the second remainder keeps the index from going negative: with 3
        // rows, Up from 0 gives (-1 + 3) % 3 = 2 and Down from 2 gives 0.
        at = ((at + direction) % count + count) % count;
        CControlUI* row = menu->GetItemAt(at);
        if (row->IsVisible() && row->IsEnabled() && asMenuItem(row)) {
            menu->SelectItem(at, false, false);
            return;
        }
    }
}

// A row without children ends this menu. A row with children runs its submenu inside this call, so
// control returns only when that level has closed.
void CMenuWnd::Chosen(CMenuElementUI* item, bool byKey) {
    if (item == nullptr || !item->IsVisible() || !item->IsEnabled()) return;
    if (item->GetSubMenuCount() == 0) {
        // Recorded separately from the close code, because an id of 0 would look like a dismissal.
        m_chosen = item->GetId();
        Close(static_cast<UINT>(item->GetId()));
        return;
    }
    RECT window{};
    GetWindowRect(GetHWND(), &window);
    CMenuWnd sub(m_pOwner, L"<Menu/>", m_sFolder);
    sub.m_pSubOwner = item;
    sub.m_rcTrianglePadding = m_rcTrianglePadding;
    sub.m_bTrianglePadding = m_bTrianglePadding;
    sub.m_bSelectFirst = byKey;  // opened from the keyboard: its first row is ready for Enter
    // Opens at this window's right edge, level with the row: a window at (100, 200) that is 160
    // wide, with the row's top at 56, puts the submenu at (260, 256).
    if (!sub.Init(GetHWND(), POINT{window.right, window.top + item->GetPos().top})) {
        if (sub.m_pSubOwner && item->GetSubMenuCount() == 0 && sub.GetMenuUI() == nullptr) return;
    }
    // A row chosen in the submenu closes this level too, whatever its id; a dismissed submenu
    // leaves this level open.
    if (const std::optional<int> id = sub.Run()) {
        m_chosen = id;
        Close(static_cast<UINT>(*id));
    }
}

LRESULT CMenuWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    bHandled = FALSE;
    if (uMsg == WM_ACTIVATE && LOWORD(wParam) == WA_INACTIVE) {
        // Another window than one of the open menus took the activation: every level goes.
        const std::vector<HWND> popups = dui::openPopups();
        // For a deactivation lParam is the window being activated. Opening a submenu deactivates
        // its parent level, so without this test the whole menu would vanish at that moment. A
        // null handle matches no open menu and dismisses them all.
        if (std::find(popups.begin(), popups.end(), reinterpret_cast<HWND>(lParam)) == popups.end())
            dui::dismissPopups();
        return 0;
    }
    if (uMsg == WM_LBUTTONUP) {
        // A release over what a row holds (its label, its icon) chooses the row as a release on
        // the row itself does; controls that take clicks of their own (buttons) keep them.
        const POINT pt{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        CControlUI* hit = m_PaintManager.FindControl(pt);
        // A hit on the row itself stays unhandled, so that its DoEvent makes the choice; calling
        // Chosen here too would choose it twice.
        if (hit == nullptr || asMenuItem(hit) || hit->GetInterface(_T("Button"))) return 0;
        for (CControlUI* up = hit->GetParent(); up != nullptr; up = up->GetParent()) {
            if (CMenuElementUI* row = asMenuItem(up)) {
                if (!row->IsEnabled()) return 0;
                bHandled = TRUE;
                Chosen(row);
                return 0;
            }
        }
        return 0;
    }
    if (uMsg != WM_KEYDOWN) return 0;
    CMenuUI* menu = GetMenuUI();
    CMenuElementUI* current = menu ? asMenuItem(menu->GetItemAt(menu->GetCurSel())) : nullptr;
    switch (wParam) {
        case VK_ESCAPE: Close(0); break;
        case VK_UP: step(-1); break;
        case VK_DOWN: step(1); break;
        case VK_RETURN:
            if (current) Chosen(current, true);
            break;
        case VK_RIGHT:
            // Right only opens submenus; on a plain row it is consumed without choosing.
            if (current && current->GetSubMenuCount() > 0) Chosen(current, true);
            break;
        case VK_LEFT:
            // Back to the level above; the top level stays.
            if (m_pSubOwner) Close(0);
            break;
        default: return 0;
    }
    // The keys above are consumed even when they change nothing; others go on to normal handling.
    bHandled = TRUE;
    return 0;
}

LRESULT CMenuWnd::OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    if (m_pSubOwner) {
        // The submenu's rows go back to the row they belong to before this window's tree goes.
        std::vector<CMenuElementUI*> items;
        if (CMenuUI* menu = GetMenuUI()) {
            while (menu->GetCount() > 0) {
                CControlUI* c = menu->GetItemAt(0);
                // Detaches the row without deleting it. The rest move up, so index 0 is always the
                // next one.
                menu->RemoveAt(0, true);
                if (CMenuElementUI* item = asMenuItem(c)) items.push_back(item);
            }
        }
        m_pSubOwner->GiveSubMenu(std::move(items));
        // Cleared so that a second pass cannot replace the returned rows with an empty list.
        m_pSubOwner = nullptr;
    }
    return WindowImplBase::OnDestroy(uMsg, wParam, lParam, bHandled);
}

// ---- message boxes ----

namespace {

// The name ties a button in the generated skin to its text and answer, so it must be unique within
// a box and need no escaping in markup.
struct BoxButton {
    const wchar_t* name;
    const wchar_t* text;
    int id;
};

// The mask drops icon and other flags, so MB_YESNO | MB_ICONQUESTION still gives Yes and No. Order
// matters: it is the order on screen, and Enter answers with the first. Unlisted types get a
// single OK.
std::vector<BoxButton> buttonsOf(UINT type) {
    switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL: return {{L"mb_ok", L"OK", IDOK}, {L"mb_cancel", L"Cancel", IDCANCEL}};
        case MB_ABORTRETRYIGNORE:
            return {{L"mb_abort", L"Abort", IDABORT}, {L"mb_retry", L"Retry", IDRETRY}, {L"mb_ignore", L"Ignore", IDIGNORE}};
        case MB_YESNOCANCEL:
            return {{L"mb_yes", L"Yes", IDYES}, {L"mb_no", L"No", IDNO}, {L"mb_cancel", L"Cancel", IDCANCEL}};
        case MB_YESNO: return {{L"mb_yes", L"Yes", IDYES}, {L"mb_no", L"No", IDNO}};
        case MB_RETRYCANCEL: return {{L"mb_retry", L"Retry", IDRETRY}, {L"mb_cancel", L"Cancel", IDCANCEL}};
        default: return {{L"mb_ok", L"OK", IDOK}};
    }
}

}  // namespace

}  // namespace DuiLib

namespace dui {

const wchar_t* messageBoxClassName() { return L"DuiMessageBox"; }

}  // namespace dui

namespace DuiLib {

CMessageBoxWnd::CMessageBoxWnd(std::wstring text, std::wstring caption, UINT type)
    : m_sText(std::move(text)), m_sCaption(std::move(caption)), m_uType(type) {}

CDuiString CMessageBoxWnd::GetSkinFile() {
    // The texts are set from code, never written into the skin: a caption is no markup.
    std::wstring xml =
        L"<Window size=\"360,150\"><VerticalLayout bkcolor=\"#FFFFFFFF\" bordercolor=\"#FFD0D0D0\" bordersize=\"1\" "
        L"inset=\"16,12,16,12\" childpadding=\"8\">"
        L"<Label name=\"mb_caption\" height=\"20\"/><Text name=\"mb_text\"/>"
        L"<HorizontalLayout height=\"28\" childpadding=\"8\"><Control/>";
    // The buttons follow an empty Control, which takes the spare width and pushes them to the
    // right.
    for (const BoxButton& b : buttonsOf(m_uType))
        xml += std::wstring(L"<Button name=\"") + b.name + L"\" width=\"72\" bkcolor=\"#FFE8E8E8\"/>";
    xml += L"</HorizontalLayout></VerticalLayout></Window>";
    return xml.c_str();
}

void CMessageBoxWnd::InitWindow() {
    if (CControlUI* c = m_PaintManager.FindControl(L"mb_caption")) c->SetText(m_sCaption.c_str());
    if (CControlUI* c = m_PaintManager.FindControl(L"mb_text")) c->SetText(m_sText.c_str());
    for (const BoxButton& b : buttonsOf(m_uType))
        if (CControlUI* c = m_PaintManager.FindControl(b.name)) c->SetText(b.text);
}

void CMessageBoxWnd::OnClick(TNotifyUI& msg) {
    if (msg.pSender == nullptr) return;
    // Clicks are matched by name, so a sender outside the table closes nothing.
    for (const BoxButton& b : buttonsOf(m_uType))
        if (msg.pSender->GetName() == b.name) Close(static_cast<UINT>(b.id));
}

// Turns the modal loop's code into a button id. Every button id is nonzero, which leaves 0 to mean
// closed without a button: an OK box then answers IDOK, a Yes/No box IDCANCEL.
int CMessageBoxWnd::Answer(UINT code) const {
    if (code != 0) return static_cast<int>(code);
    // Closed without a button: Cancel where there is one, else the box's only answer.
    for (const BoxButton& b : buttonsOf(m_uType))
        if (b.id == IDCANCEL) return IDCANCEL;
    const std::vector<BoxButton> buttons = buttonsOf(m_uType);
    return buttons.size() == 1 ? buttons[0].id : IDCANCEL;
}

LRESULT CMessageBoxWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    if (uMsg != WM_KEYDOWN) return 0;
    const std::vector<BoxButton> buttons = buttonsOf(m_uType);
    if (wParam == VK_RETURN) {
        Close(static_cast<UINT>(buttons.front().id));
        bHandled = TRUE;
    } else if (wParam == VK_ESCAPE) {
        // Escape gives the same answer as closing the box without a button.
        Close(static_cast<UINT>(Answer(0)));
        bHandled = TRUE;
    }
    return 0;
}

}  // namespace DuiLib

// Stands in for the Windows call of the same name and blocks until answered. Null texts become
// empty, since a std::wstring cannot be built from null. Returns 0 if the window cannot be
// created.
int MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType) {
    DuiLib::CMessageBoxWnd box(lpText ? lpText : L"", lpCaption ? lpCaption : L"", uType);
    if (box.Create(hWnd, L"message", WS_POPUP, WS_EX_TOOLWINDOW, 0, 0, 360, 150) == nullptr) return 0;
    box.CenterWindow();
    return box.Answer(box.ShowModal());
}
