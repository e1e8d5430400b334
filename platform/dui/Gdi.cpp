/*
 * Provides GDI-style device contexts, fonts and brushes in plain code, with drawing recorded as
 * items on a Canvas instead of rendered. Created handles are entered in a shared, locked set of
 * live addresses, and functions look a handle up there before following it, so a stale one yields
 * a failure result. A DC points to its canvas and counts itself on the font and bitmap selected
 * into it. DrawTextW picks the font through selectedFont, breaks and measures the text, then adds
 * an item per line, which the canvas clips and stores.
 */
#include "platform/dui/Gdi.h"
#include "platform/dui/Brush.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <memory>
#include <mutex>
#include <unordered_set>

#include "platform/dui/Canvas.h"
#include "platform/dui/GdiObjects.h"
#include "platform/dui/TextMetric.h"
#include "platform/win/LastError.h"

namespace {

std::mutex handleLock;
// Holds addresses of DCs, fonts and brushes alike. It is not freed, so handles released during
// process exit still find it.
std::unordered_set<const void*>& liveHandles() {
    static auto* live = new std::unordered_set<const void*>();
    return *live;
}

void enter(const void* p) { dui::gdi::enter(p); }
void leave(const void* p) { dui::gdi::leave(p); }
bool alive(const void* p) { return dui::gdi::alive(p); }

HFONT asFont(HGDIOBJ object) {
    // The liveness test has to come first: dynamic_cast reads the object, which must not happen
    // with a deleted one. A live handle of another kind gives null.
    if (!alive(object)) return nullptr;
    return dynamic_cast<HFONT__*>(object);
}

HBRUSH asBrush(HGDIOBJ object) {
    if (!alive(object)) return nullptr;
    return dynamic_cast<HBRUSH__*>(object);
}

}  // namespace

namespace dui {

namespace gdi {
void enter(const void* p) {
    std::lock_guard<std::mutex> guard(handleLock);
    liveHandles().insert(p);
}
void leave(const void* p) {
    std::lock_guard<std::mutex> guard(handleLock);
    liveHandles().erase(p);
}
bool alive(const void* p) {
    if (p == nullptr) return false;
    std::lock_guard<std::mutex> guard(handleLock);
    return liveHandles().count(p) != 0;
}
size_t liveCount() {
    std::lock_guard<std::mutex> guard(handleLock);
    return liveHandles().size();
}
}  // namespace gdi

Canvas::Canvas() = default;
Canvas::Canvas(SIZE size) : size_(size) {}

void Canvas::clear() {
    items_.clear();
    clips_.clear();
}

void Canvas::resize(SIZE size) { size_ = size; }

void Canvas::add(DrawItem item) {
    // The clip is copied into the item, so later pushes and pops don't affect what is recorded.
    // Items wholly outside it are dropped, while one partly inside keeps its full rectangle. Items
    // with an empty rectangle skip the test and are kept.
    item.clip = clip();
    RECT visible;
    if (!isEmpty(item.rect) && !intersect(item.rect, item.clip, &visible)) return;
    items_.push_back(std::move(item));
}

// Clips can only shrink as they nest: (0, 0, 50, 50) followed by (40, 40, 80, 80) gives (40, 40,
// 50, 50). When the two don't overlap an empty rectangle is pushed all the same, so that pushes
// and pops stay paired.
void Canvas::pushClip(const RECT& rect) {
    RECT next = rect;
    if (!clips_.empty() && !intersect(clips_.back(), rect, &next))
        next = RECT{rect.left, rect.top, rect.left, rect.top};
    clips_.push_back(next);
}

void Canvas::popClip() {
    if (!clips_.empty()) clips_.pop_back();
}

RECT Canvas::clip() const {
    if (!clips_.empty()) return clips_.back();
    // A canvas with no positive size in a direction is treated as practically unbounded that way.
    return RECT{0, 0, size_.cx > 0 ? size_.cx : 0x3FFFFFFF, size_.cy > 0 ? size_.cy : 0x3FFFFFFF};
}

// The canvas is borrowed: own is not set, so DeleteDC leaves it alone. It must outlive its use
// through the DC.
HDC createCanvasDC(Canvas* canvas) {
    auto* dc = new HDC__();
    dc->canvas = canvas;
    enter(dc);
    return dc;
}

Canvas* canvasOf(HDC dc) { return alive(dc) ? dc->canvas : nullptr; }

LOGFONTW defaultFont() {
    LOGFONTW f{};
    f.lfHeight = -12;
    f.lfWeight = FW_NORMAL;
    f.lfCharSet = DEFAULT_CHARSET;
    // The structure was zeroed and the copy stops one short of the array, so the name stays
    // terminated.
    std::wcsncpy(f.lfFaceName, L"fixed", LF_FACESIZE - 1);
    return f;
}

// A font set by FontScope wins over one chosen with SelectObject, and the default stands in when
// neither is usable.
LOGFONTW selectedFont(HDC dc) {
    if (alive(dc) && dc->hasScopedFont) return dc->scopedFont;
    if (alive(dc) && dc->font && alive(dc->font)) return dc->font->description;
    return defaultFont();
}

COLORREF textColorOf(HDC dc) { return alive(dc) ? dc->textColor : 0; }

bool fontDescription(HFONT font, LOGFONTW* description) {
    if (!alive(font) || description == nullptr) return false;
    *description = font->description;
    return true;
}

FontScope::FontScope(HDC dc, const LOGFONTW& font) : dc_(dc), hadFont_(false), previous_{} {
    if (!alive(dc_)) return;
    // Saves both the flag and the font, so scopes can nest on one DC. They must end in reverse
    // order for the right font to come back.
    hadFont_ = dc_->hasScopedFont;
    previous_ = dc_->scopedFont;
    dc_->hasScopedFont = true;
    dc_->scopedFont = font;
}

FontScope::~FontScope() {
    // The DC may have been deleted inside the scope, in which case there is nothing to restore.
    if (!alive(dc_)) return;
    dc_->hasScopedFont = hadFont_;
    dc_->scopedFont = previous_;
}

bool intersect(const RECT& a, const RECT& b, RECT* out) {
    // Right and bottom edges are exclusive, so rectangles that merely touch don't intersect. The
    // result is built in a local first, which lets out point at a or b.
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    if (r.left >= r.right || r.top >= r.bottom) {
        if (out) *out = RECT{0, 0, 0, 0};
        return false;
    }
    if (out) *out = r;
    return true;
}

bool isEmpty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

}  // namespace dui

HDC CreateCompatibleDC(HDC) {
    auto* dc = new HDC__();
    dc->own = std::make_unique<dui::Canvas>();
    dc->canvas = dc->own.get();
    dc->memory = true;
    // A new memory DC starts with the stock bitmap selected and counts as one of its users, which
    // DeleteDC undoes.
    dc->bitmap = dui::gdi::stockBitmap();
    ++dc->bitmap->selections;
    enter(dc);
    return dc;
}

BOOL DeleteDC(HDC dc) {
    if (!alive(dc)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    leave(dc);
    // Gives up the DC's hold on its font and bitmap; without this DeleteObject would go on
    // refusing the font.
    if (dc->font && alive(dc->font)) --dc->font->selections;
    if (dc->bitmap && alive(dc->bitmap)) --dc->bitmap->selections;
    delete dc;
    return TRUE;
}

HFONT CreateFontIndirectW(const LOGFONTW* font) {
    if (font == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* f = new HFONT__();
    f->description = *font;
    f->description.lfFaceName[LF_FACESIZE - 1] = L'\0';
    // Registered by its HGDIOBJ__ address, the pointer type asFont receives and looks up.
    enter(static_cast<HGDIOBJ__*>(f));
    return f;
}

int GetObjectW(HGDIOBJ object, int size, LPVOID buffer) {
    if (HBITMAP bitmap = dui::gdi::asBitmap(object)) return dui::gdi::describeBitmap(bitmap, size, buffer);
    HFONT font = asFont(object);
    if (!font) return 0;
    // A null buffer asks for the size needed. A buffer that is too small gets nothing and returns
    // 0, as does a handle that is neither bitmap nor font.
    if (buffer == nullptr) return static_cast<int>(sizeof(LOGFONTW));
    if (size < static_cast<int>(sizeof(LOGFONTW))) return 0;
    std::memcpy(buffer, &font->description, sizeof(LOGFONTW));
    return static_cast<int>(sizeof(LOGFONTW));
}

HBRUSH CreateSolidBrush(COLORREF color) {
    auto* b = new HBRUSH__();
    b->color = color;
    enter(static_cast<HGDIOBJ__*>(b));
    return b;
}

BOOL DeleteObject(HBRUSH brush) { return DeleteObject(static_cast<HGDIOBJ__*>(brush)); }

namespace dui {
BOOL brushColor(HBRUSH brush, COLORREF* color) {
    HBRUSH live = asBrush(static_cast<HGDIOBJ__*>(brush));
    if (live == nullptr) return FALSE;
    if (color) *color = live->color;
    return TRUE;
}
}  // namespace dui

BOOL DeleteObject(HGDIOBJ object) {
    if (HBITMAP bitmap = dui::gdi::asBitmap(object)) return dui::gdi::deleteBitmap(bitmap);
    if (HBRUSH brush = asBrush(object)) {
        leave(static_cast<HGDIOBJ__*>(brush));
        delete brush;
        return TRUE;
    }
    HFONT font = asFont(object);
    // A font still selected in some DC is not deleted; select another font there or delete that DC
    // first. Brushes have no such count and go at once.
    if (!font || font->selections > 0) return FALSE;
    leave(static_cast<HGDIOBJ__*>(font));
    delete font;
    return TRUE;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    if (HBITMAP bitmap = dui::gdi::asBitmap(object)) return dui::gdi::selectBitmap(dc, bitmap);
    HFONT font = asFont(object);
    if (!alive(dc) || !font) return nullptr;
    HFONT previous = dc->font && alive(static_cast<HGDIOBJ__*>(dc->font)) ? dc->font : nullptr;
    // Releasing the old font before counting the new one keeps the count right when the same font
    // is selected again: 1 goes to 0 and back to 1.
    if (previous) --previous->selections;
    dc->font = font;
    ++font->selections;
    return previous;
}

BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, SIZE* size) {
    if (!alive(dc) || size == nullptr || count < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const LOGFONTW font = dui::selectedFont(dc);
    size->cx = text ? dui::textMetric().textWidth(text, count, font) : 0;
    size->cy = dui::textMetric().lineHeight(font);
    return TRUE;
}

BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* metrics) {
    if (!alive(dc) || metrics == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const LOGFONTW font = dui::selectedFont(dc);
    const dui::TextMetric& metric = dui::textMetric();
    const int s = dui::fontPixelSize(font);
    *metrics = TEXTMETRICW{};
    metrics->tmHeight = metric.lineHeight(font);
    // The ascent is the font's pixel size and the descent is the rest of the line: a size of 12 in
    // a line of 16 leaves 4.
    metrics->tmAscent = s;
    metrics->tmDescent = metrics->tmHeight - s;
    metrics->tmAveCharWidth = metric.charWidth(L'x', font);
    metrics->tmMaxCharWidth = metric.charWidth(0x4E00, font);
    metrics->tmWeight = font.lfWeight;
    metrics->tmItalic = font.lfItalic;
    metrics->tmUnderlined = font.lfUnderline;
    metrics->tmFirstChar = 0x20;
    metrics->tmLastChar = 0xFFFF;
    metrics->tmDefaultChar = L'?';
    metrics->tmBreakChar = L' ';
    metrics->tmCharSet = font.lfCharSet;
    return TRUE;
}

LPWSTR CharNextW(LPCWSTR text) {
    if (text == nullptr) return nullptr;
    // Stays on the terminator, so a loop that steps with it can't run past the end of the text.
    return const_cast<LPWSTR>(*text ? text + 1 : text);
}

COLORREF SetTextColor(HDC dc, COLORREF color) {
    if (!alive(dc)) return 0xFFFFFFFFu;
    const COLORREF old = dc->textColor;
    dc->textColor = color;
    return old;
}

int DrawTextW(HDC dc, LPCWSTR text, int count, LPRECT rect, UINT format) {
    if (!alive(dc) || rect == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (text == nullptr) count = 0;
    if (count < 0) count = static_cast<int>(std::wcslen(text));
    const LOGFONTW font = dui::selectedFont(dc);
    const dui::TextMetric& metric = dui::textMetric();
    const int lineHeight = metric.lineHeight(font);
    const int width = rect->right - rect->left;
    std::vector<dui::TextLine> lines = dui::breakLines(text, count, font, width, format);
    const int height = lineHeight * static_cast<int>(lines.size());

    if (format & DT_CALCRECT) {
        int widest = 0;
        for (const dui::TextLine& l : lines) widest = std::max(widest, l.width);
        // Wrapped text of several lines keeps at least the given width; otherwise the rectangle
        // fits the widest line. With width 100 and widest 60, two wrapped lines give 100 and a
        // single line gives 60.
        if (lines.size() > 1 && (format & DT_WORDBREAK))
            rect->right = rect->left + std::max(width, widest);
        else
            rect->right = rect->left + widest;
        rect->bottom = rect->top + height;
        return height;
    }

    dui::Canvas* canvas = dc->canvas;
    if (!canvas) return height;
    int top = rect->top;
    if (format & DT_SINGLELINE) {
        // Vertical placement applies to DT_SINGLELINE alone. A 16-high line between 10 and 40
        // starts at 10 + (30 - 16) / 2 = 17; DT_BOTTOM is tested second and wins if both are
        // given.
        if (format & DT_VCENTER) top = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
        if (format & DT_BOTTOM) top = rect->bottom - lineHeight;
    }
    for (const dui::TextLine& l : lines) {
        std::wstring shown(text + l.start, static_cast<size_t>(l.length));
        int w = l.width;
        if ((format & DT_END_ELLIPSIS) && w > width) {
            shown = dui::endEllipsis(shown, font, width);
            // The shortened text is measured again because centring, right alignment and the
            // item's rectangle depend on the width really shown.
            w = metric.textWidth(shown.c_str(), static_cast<int>(shown.size()), font);
        }
        int left = rect->left;
        if (format & DT_CENTER) left = rect->left + (width - w) / 2;
        if (format & DT_RIGHT) left = rect->right - w;
        // COLORREF keeps red in its low byte while the item wants it above green and blue, so the
        // channels are taken apart and reordered: 0x000000FF, pure red, becomes 0xFFFF0000.
        dui::DrawItem item;
        item.kind = dui::DrawItem::Kind::Text;
        item.rect = RECT{left, top, left + w, top + lineHeight};
        item.text = shown;
        item.font = font;
        item.format = format;
        // Steps carry ARGB; text is opaque whatever the colour's top byte, as GDI draws it.
        item.color = 0xFF000000u | (static_cast<DWORD>(GetRValue(dc->textColor)) << 16) |
                     (static_cast<DWORD>(GetGValue(dc->textColor)) << 8) | GetBValue(dc->textColor);
        // The clip is needed just while add runs, since add copies it into the item. With
        // DT_NOCLIP the canvas's current clip still applies.
        if (!(format & DT_NOCLIP)) canvas->pushClip(*rect);
        canvas->add(item);
        if (!(format & DT_NOCLIP)) canvas->popClip();
        top += lineHeight;
    }
    return height;
}
