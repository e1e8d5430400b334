/*
 * Measures a label's text through the render engine and takes the result as the button's size.
 * Layout enters by EstimateSize, which calls measureToText and, as a side effect, sets the linked
 * control's width; the add-width read in SetAttribute picks between a width cap and a fixed width.
 */
#include "zivra/ui_kit/CScaleButtonUI.h"

#include <algorithm>
#include <cwchar>
#include <string>

#include "platform/dui/PaintManager.h"
#include "platform/dui/RenderEngine.h"

using namespace DuiLib;

namespace {
// The text is measured this high, so that it never breaks for want of height.
constexpr int kMeasureHeight = 9999;
constexpr int kLinkedMaxExtra = 16;
constexpr int kLinkedMaxWidth = 88;
}  // namespace

LPCTSTR CScaleButtonUI::GetClass() const { return L"ScaleButtonUI"; }

LPVOID CScaleButtonUI::GetInterface(LPCTSTR pstrName) {
    if (pstrName && std::wcscmp(pstrName, L"ScaleButtonUI") == 0) return this;
    return CButtonUI::GetInterface(pstrName);
}

void CScaleButtonUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (pstrName && std::wcscmp(pstrName, L"addwidth") == 0) {
        addWidth_ = pstrValue ? static_cast<int>(std::wcstol(pstrValue, nullptr, 10)) : 0;
        return;
    }
    CButtonUI::SetAttribute(pstrName, pstrValue);
}

SIZE measureToText(CLabelUI& label, SIZE szAvailable) {
    CPaintManagerUI* manager = label.GetManager();
    const RECT pad = label.GetTextPadding();
    // With 200 available, a fixed width of 120 and a padding of 5 on both sides, the text may run
    // from 5 to 195.
    RECT rc{pad.left, 0, std::max(szAvailable.cx, static_cast<LONG>(label.GetFixedWidth())) - pad.right,
            kMeasureHeight};
    const CDuiString text = label.GetText();
    if (label.IsShowHtml()) {
        int links = 0;
        CRenderEngine::DrawHtmlText(manager->GetPaintDC(), manager, rc, text, 0, nullptr, nullptr, links,
                                    DT_CALCRECT | label.GetTextStyle());
    } else {
        CRenderEngine::DrawText(manager->GetPaintDC(), manager, rc, text, 0, label.GetFont(),
                                DT_CALCRECT | label.GetTextStyle());
    }
    // DT_CALCRECT draws nothing and only fits rc to the text, so the extent is read back from it.
    SIZE size{(rc.right - rc.left) + pad.left + pad.right, (rc.bottom - rc.top) + pad.top + pad.bottom};
    if (label.GetFixedHeight() != 0) size.cy = label.GetFixedHeight();
    return size;
}

SIZE CScaleButtonUI::EstimateSize(SIZE szAvailable) {
    // Without a manager there is no paint DC to measure with, so the base estimate stands and the
    // linked control is left alone.
    if (GetManager() == nullptr) return CButtonUI::EstimateSize(szAvailable);
    const SIZE size = measureToText(*this, szAvailable);

    if (linked_ != nullptr) {
        if (addWidth_ <= 0) {
            linked_->SetMaxWidth(std::min(size.cx + kLinkedMaxExtra, static_cast<LONG>(kLinkedMaxWidth)));
        } else {
            int width = size.cx + addWidth_;
            if (width > GetMaxWidth()) width = GetMaxWidth() + addWidth_;
            // Set only on a change, since a new fixed width asks for another layout.
            if (linked_->GetFixedWidth() != width) linked_->SetFixedWidth(width);
        }
    }
    return size;
}
