/*
 * Turns the drawing calls of controls into items on the canvas behind an HDC. Fills, gradients,
 * lines, frames and images are recorded directly, and a context without a canvas records nothing.
 * Plain text goes through DrawTextW with the font and colour set for that call, while HTML text is
 * first parsed and laid out into pieces. Image strings are parsed, merged with a modifier and
 * looked up in the manager before an item is added. CRenderClip keeps a clip pushed for as long as
 * it lives.
 */
#include "platform/dui/RenderEngine.h"

#include <algorithm>
#include <cwchar>

#include "platform/dui/Canvas.h"
#include "platform/dui/HtmlText.h"
#include "platform/dui/ImageString.h"
#include "platform/dui/PaintManager.h"
#include "platform/dui/TextMetric.h"

namespace DuiLib {

namespace {

// Measuring and drawing both take their font from here, so they agree. Without a manager the id is
// ignored and the default font is used.
LOGFONTW fontOf(CPaintManagerUI* manager, int id) {
    return manager ? manager->GetFontDescription(id) : dui::defaultFont();
}

}  // namespace

void CRenderEngine::DrawColor(HDC hDC, const RECT& rc, DWORD color) {
    dui::Canvas* canvas = dui::canvasOf(hDC);
    if (!canvas || dui::isEmpty(rc)) return;
    dui::DrawItem item;
    item.kind = dui::DrawItem::Kind::Fill;
    item.rect = rc;
    item.color = color;
    canvas->add(item);
}

void CRenderEngine::DrawGradient(HDC hDC, const RECT& rc, DWORD dwFirst, DWORD dwSecond, bool bVertical,
                                 int nSteps) {
    dui::Canvas* canvas = dui::canvasOf(hDC);
    if (!canvas || dui::isEmpty(rc)) return;
    dui::DrawItem item;
    item.kind = dui::DrawItem::Kind::Gradient;
    item.rect = rc;
    item.color = dwFirst;
    item.color2 = dwSecond;
    item.vertical = bVertical;
    item.steps = nSteps;
    canvas->add(item);
}

void CRenderEngine::DrawLine(HDC hDC, const RECT& rc, int nSize, DWORD dwPenColor) {
    dui::Canvas* canvas = dui::canvasOf(hDC);
    // No test for an empty rectangle here: a level or upright line has no height or width and must
    // still be drawn.
    if (!canvas) return;
    dui::DrawItem item;
    item.kind = dui::DrawItem::Kind::Line;
    item.from = POINT{rc.left, rc.top};
    item.to = POINT{rc.right, rc.bottom};
    // The ends may come in either order, and the last pixel counts: a line from 3,5 to 8,5 gets
    // the rectangle 3,5,9,6.
    item.rect = RECT{std::min(rc.left, rc.right), std::min(rc.top, rc.bottom),
                     std::max(rc.left, rc.right) + 1, std::max(rc.top, rc.bottom) + 1};
    item.width = nSize;
    item.color = dwPenColor;
    canvas->add(item);
}

void CRenderEngine::DrawRect(HDC hDC, const RECT& rc, int nSize, DWORD dwPenColor) {
    dui::Canvas* canvas = dui::canvasOf(hDC);
    if (!canvas || dui::isEmpty(rc) || nSize <= 0) return;
    dui::DrawItem item;
    item.kind = dui::DrawItem::Kind::Frame;
    item.rect = rc;
    item.width = nSize;
    item.color = dwPenColor;
    canvas->add(item);
}

void CRenderEngine::DrawText(HDC hDC, CPaintManagerUI* pManager, RECT& rc, LPCTSTR pstrText,
                             DWORD dwTextColor, int iFont, UINT uStyle) {
    if (pstrText == nullptr) return;
    dui::FontScope scope(hDC, fontOf(pManager, iFont));
    // Skin colours are ARGB; a context's text colour is the system's 0x00BBGGRR.
    const COLORREF oldColor =
        SetTextColor(hDC, RGB((dwTextColor >> 16) & 0xFF, (dwTextColor >> 8) & 0xFF, dwTextColor & 0xFF));
    // DT_NOPREFIX prints an ampersand as itself instead of underlining the next letter. rc goes on
    // by reference, so with DT_CALCRECT the caller gets the measured size back in it.
    DrawTextW(hDC, pstrText, -1, &rc, uStyle | DT_NOPREFIX);
    SetTextColor(hDC, oldColor);
}

void CRenderEngine::DrawHtmlText(HDC hDC, CPaintManagerUI* pManager, RECT& rc, LPCTSTR pstrText,
                                 DWORD dwTextColor, RECT* prcLinks, CDuiString* sLinks, int& nLinkRects,
                                 UINT uStyle) {
    // nLinkRects comes in as the room in prcLinks and sLinks and goes out as the number filled. It
    // is cleared before the null test, so null text reports no links.
    const int room = nLinkRects;
    nLinkRects = 0;
    if (pstrText == nullptr) return;
    const dui::HtmlText markup = dui::parseHtmlText(pstrText);
    SIZE extent{};
    const std::vector<dui::HtmlPiece> pieces = dui::layoutHtmlText(
        markup, rc, uStyle, dwTextColor, [pManager](int id) { return fontOf(pManager, id); }, &extent);
    // Measuring only: nothing is drawn and no links are reported. With an rc 100 wide and text 60
    // wide, the width stays 100 under DT_WORDBREAK and becomes 60 without it; wrapped text only
    // ever widens it.
    if (uStyle & DT_CALCRECT) {
        if (uStyle & DT_WORDBREAK)
            rc.right = rc.left + std::max<LONG>(rc.right - rc.left, extent.cx);
        else
            rc.right = rc.left + extent.cx;
        rc.bottom = rc.top + extent.cy;
        return;
    }
    // Link rectangles: one per link, spanning its pieces on the first line it starts on.
    std::vector<RECT> linkRects(markup.links.size(), RECT{0, 0, 0, 0});
    std::vector<bool> seen(markup.links.size(), false);
    dui::Canvas* canvas = dui::canvasOf(hDC);
    if (canvas) canvas->pushClip(rc);
    // Runs without a canvas too, so links are reported even when nothing is drawn.
    for (const dui::HtmlPiece& piece : pieces) {
        if (canvas) {
            dui::DrawItem item;
            item.kind = dui::DrawItem::Kind::Text;
            item.rect = piece.rect;
            item.text = piece.text;
            item.font = piece.font;
            item.color = 0xFF000000u | piece.color;  // text is opaque, as GDI draws it
            item.format = uStyle;
            canvas->add(item);
        }
        if (piece.link >= 0 && static_cast<size_t>(piece.link) < linkRects.size()) {
            RECT& r = linkRects[static_cast<size_t>(piece.link)];
            if (!seen[static_cast<size_t>(piece.link)]) {
                r = piece.rect;
                seen[static_cast<size_t>(piece.link)] = true;
            } else if (piece.rect.top == r.top) {
                r.left = std::min(r.left, piece.rect.left);
                r.right = std::max(r.right, piece.rect.right);
            }
        }
    }
    if (canvas) canvas->popClip();
    // A link without any piece takes no slot, so both arrays stay in step: if the second of three
    // links is empty, entries 0 and 1 hold the first and the third.
    for (size_t i = 0; i < linkRects.size() && nLinkRects < room; ++i) {
        if (!seen[i]) continue;
        if (prcLinks) prcLinks[nLinkRects] = linkRects[i];
        if (sLinks) sLinks[nLinkRects] = markup.links[i].c_str();
        ++nLinkRects;
    }
}

// True only when an item was added; a string that does not parse, an image that does not exist or
// a dest outside rcPaint gives false.
bool CRenderEngine::DrawImageString(HDC hDC, CPaintManagerUI* pManager, const RECT& rcItem,
                                    const RECT& rcPaint, LPCTSTR pStrImage, LPCTSTR pStrModify) {
    if (pStrImage == nullptr || *pStrImage == L'\0') return false;
    dui::ImageString image;
    if (!dui::parseImageString(pStrImage, &image)) return false;
    if (pStrModify && *pStrModify) {
        // The modifier's pairs override the string's (a control's own dest, for instance).
        dui::ImageString modify;
        // The modifier holds only pairs, so the file is put in front to make a complete image
        // string: a.png with dest='0,0,50,20' is parsed as file='a.png' dest='0,0,50,20'. A
        // modifier that does not parse is ignored.
        const std::wstring combined = std::wstring(L"file='") + image.file + L"' " + pStrModify;
        if (dui::parseImageString(combined, &modify)) {
            if (modify.hasSource) {
                image.source = modify.source;
                image.hasSource = true;
            }
            if (modify.hasDest) {
                image.dest = modify.dest;
                image.hasDest = true;
            }
            // Corner and fade have no flag for being given, so zero corners and a fade of 255 in
            // the modifier leave the string's own values in place.
            if (modify.corner.left || modify.corner.top || modify.corner.right || modify.corner.bottom)
                image.corner = modify.corner;
            if (modify.fade != 255) image.fade = modify.fade;
        }
    }
    if (!pManager) return false;
    const TImageInfo* info = pManager->GetImageEx(image.file.c_str());
    if (!info->bExists) return false;
    RECT dest = rcItem;
    if (image.hasDest) {
        // dest counts from the control's corner: 0,0,50,20 in a control at 10,20 becomes
        // 10,20,60,40.
        dest = RECT{rcItem.left + image.dest.left, rcItem.top + image.dest.top,
                    rcItem.left + image.dest.right, rcItem.top + image.dest.bottom};
        // The image stays inside its control.
        dest.right = std::min(dest.right, rcItem.right);
        dest.bottom = std::min(dest.bottom, rcItem.bottom);
    }
    RECT visible;
    // visible serves only as a test. The item keeps the whole dest, since cutting it down would
    // change how the image is stretched.
    if (!dui::intersect(dest, rcPaint, &visible)) return false;
    dui::Canvas* canvas = dui::canvasOf(hDC);
    if (!canvas) return false;
    dui::DrawItem item;
    item.kind = dui::DrawItem::Kind::Image;
    item.rect = dest;
    item.image = info->sResolvedPath.str();
    item.source = image.hasSource ? image.source : RECT{0, 0, info->nX, info->nY};
    item.corner = image.corner;
    item.fade = static_cast<BYTE>(image.fade);
    canvas->add(item);
    return true;
}

// Measures the text as one line, with a width limit too large to cause a break. Empty text has no
// width but still the height of a line; null gives 0 by 0.
SIZE CRenderEngine::GetTextSize(HDC, CPaintManagerUI* pManager, LPCTSTR pstrText, int iFont, UINT uStyle) {
    if (pstrText == nullptr) return SIZE{0, 0};
    const LOGFONTW font = fontOf(pManager, iFont);
    const std::vector<dui::TextLine> lines =
        dui::breakLines(pstrText, -1, font, 0x3FFFFFFF, uStyle | DT_SINGLELINE);
    const int width = lines.empty() ? 0 : lines.front().width;
    return SIZE{width, dui::textMetric().lineHeight(font)};
}

CRenderClip::CRenderClip(HDC hDC, const RECT& rc) : hDC_(hDC) {
    if (dui::Canvas* canvas = dui::canvasOf(hDC_)) canvas->pushClip(rc);
}

// The canvas is looked up again from hDC_, so the context must outlive this object. Scopes must
// end in the reverse order they began, as each pops the latest clip.
CRenderClip::~CRenderClip() {
    if (dui::Canvas* canvas = dui::canvasOf(hDC_)) canvas->popClip();
}

}  // namespace DuiLib
