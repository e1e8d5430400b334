/*
 * Adds a selected state to the button and keeps at most one option of a named group selected. The
 * manager holds the groups by name, so an option can join only once it has both a name and a
 * manager; SetGroup and SetManager each cover one order of arrival. Changes of state go through
 * Selected, which settles the group before it notifies. Painting prefers the images and text
 * colour of the selected state and falls back to those of the button.
 */
#include "platform/dui/Option.h"

#include <cwchar>

#include "platform/dui/AttributeValues.h"
#include "platform/dui/PaintManager.h"

namespace DuiLib {

COptionUI::COptionUI() = default;

COptionUI::~COptionUI() {
    // The manager's group holds a bare pointer to this option, which must go before the object
    // does.
    if (!m_sGroupName.IsEmpty() && GetManager()) GetManager()->RemoveOptionGroup(m_sGroupName, this);
}

LPCTSTR COptionUI::GetClass() const { return _T("OptionUI"); }

LPVOID COptionUI::GetInterface(LPCTSTR pstrName) {
    if (pstrName && std::wcscmp(pstrName, _T("Option")) == 0) return static_cast<COptionUI*>(this);
    return CButtonUI::GetInterface(pstrName);
}

void COptionUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
    CButtonUI::SetManager(pManager, pParent, bInit);
    // A group name set before the option had a manager takes effect here. AddOptionGroup ignores a
    // control it already lists, so a repeated call does no harm.
    if (bInit && pManager && !m_sGroupName.IsEmpty()) pManager->AddOptionGroup(m_sGroupName, this);
}

LPCTSTR COptionUI::GetGroup() const { return m_sGroupName; }

void COptionUI::SetGroup(LPCTSTR pStrGroupName) {
    // Null counts as the empty name, which takes the option out of its group.
    const CDuiString next = pStrGroupName ? pStrGroupName : L"";
    if (next == m_sGroupName) return;
    // The old group must be left before the name is overwritten, because the name is the key to
    // it.
    if (!m_sGroupName.IsEmpty() && GetManager()) GetManager()->RemoveOptionGroup(m_sGroupName, this);
    m_sGroupName = next;
    if (!m_sGroupName.IsEmpty() && GetManager()) GetManager()->AddOptionGroup(m_sGroupName, this);
    // The state stays the same, but an option that is already selected now switches off the others
    // of its new group.
    Selected(m_bSelected, false);
}

bool COptionUI::IsSelected() const { return m_bSelected; }

void COptionUI::Selected(bool bSelected, bool bTriggerEvent) {
    const bool changed = m_bSelected != bSelected;
    // Set before the loop, so the group is already settled when the notification goes out. The
    // others are called with false and therefore skip the loop themselves, which ends the
    // recursion after one level.
    m_bSelected = bSelected;
    if (m_bSelected && !m_sGroupName.IsEmpty() && GetManager()) {
        // The others of the group switch off without a word.
        if (CStdPtrArray* group = GetManager()->GetOptionGroup(m_sGroupName)) {
            for (int i = 0; i < group->GetSize(); ++i) {
                auto* other = static_cast<COptionUI*>(group->GetAt(i));
                if (other != this && other->m_bSelected) other->Selected(false, false);
            }
        }
    }
    if (changed) {
        Invalidate();
        if (bTriggerEvent) Notify(DUI_MSGTYPE_SELECTCHANGED);
    }
}

bool COptionUI::Activate() {
    if (!CButtonUI::Activate()) return false;  // "click" first
    // A click cannot switch a grouped option off; clicking the selected one again changes nothing
    // and sends no "selectchanged".
    if (!m_sGroupName.IsEmpty())
        Selected(true);
    else
        Selected(!m_bSelected);
    return true;
}

void COptionUI::SetEnabled(bool bEnable) { CButtonUI::SetEnabled(bEnable); }

LPCTSTR COptionUI::GetSelectedImage() { return m_sSelectedImage; }
void COptionUI::SetSelectedImage(LPCTSTR pStrImage) {
    m_sSelectedImage = pStrImage;
    Invalidate();
}
LPCTSTR COptionUI::GetSelectedHotImage() { return m_sSelectedHotImage; }
void COptionUI::SetSelectedHotImage(LPCTSTR pStrImage) {
    m_sSelectedHotImage = pStrImage;
    Invalidate();
}
void COptionUI::SetSelectedTextColor(DWORD dwTextColor) { m_dwSelectedTextColor = dwTextColor; }
DWORD COptionUI::GetSelectedTextColor() const { return m_dwSelectedTextColor; }

void COptionUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (pstrName == nullptr || pstrValue == nullptr) return;
    const std::wstring name = pstrName;
    DWORD color;
    if (name == L"group") {
        SetGroup(pstrValue);
    } else if (name == L"selected") {
        // Set without notification. The order of "selected" and "group" does not matter, since
        // SetGroup applies the state again.
        Selected(dui::parseBool(pstrValue), false);
    } else if (name == L"selectedimage") {
        SetSelectedImage(pstrValue);
    } else if (name == L"selectedhotimage") {
        SetSelectedHotImage(pstrValue);
    } else if (name == L"selectedtextcolor") {
        // A colour that cannot be parsed leaves the earlier one in place.
        if (dui::parseColor(pstrValue, &color)) SetSelectedTextColor(color);
    } else {
        CButtonUI::SetAttribute(pstrName, pstrValue);
    }
}

void COptionUI::PaintStatusImage(HDC hDC) {
    if (m_bSelected && IsEnabled()) {
        // The images are tried from the most special to the plainest: selected and hot, selected,
        // then those of the button. One that is not set or fails to draw passes on to the next.
        if ((ButtonState() & UISTATE_HOT) && !m_sSelectedHotImage.IsEmpty() &&
            DrawImage(hDC, m_sSelectedHotImage))
            return;
        if (!m_sSelectedImage.IsEmpty() && DrawImage(hDC, m_sSelectedImage)) return;
    }
    CButtonUI::PaintStatusImage(hDC);
}

void COptionUI::PaintText(HDC hDC) {
    // Colour 0 stands for "not set", so the button's own text colours apply, as they do for a
    // disabled option.
    if (!m_bSelected || m_dwSelectedTextColor == 0 || !IsEnabled()) {
        CButtonUI::PaintText(hDC);
        return;
    }
    const RECT& item = ItemRect();
    const RECT pad = GetTextPadding();
    DrawLabelText(
        hDC, RECT{item.left + pad.left, item.top + pad.top, item.right - pad.right, item.bottom - pad.bottom},
        GetAdjustColor(m_dwSelectedTextColor));
}

LPCTSTR CCheckBoxUI::GetClass() const { return _T("CheckBoxUI"); }

LPVOID CCheckBoxUI::GetInterface(LPCTSTR pstrName) {
    if (pstrName && std::wcscmp(pstrName, _T("CheckBox")) == 0) return static_cast<CCheckBoxUI*>(this);
    // Unknown names go up the chain, so a check box also answers to "Option".
    return COptionUI::GetInterface(pstrName);
}

void CCheckBoxUI::SetCheck(bool bCheck, bool bTriggerEvent) { Selected(bCheck, bTriggerEvent); }
bool CCheckBoxUI::GetCheck() const { return IsSelected(); }

}  // namespace DuiLib
