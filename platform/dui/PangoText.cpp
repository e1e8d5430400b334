/*
 * Turns text and a LOGFONTW into pixel widths, line heights and drawn glyphs by way of pango. The
 * measuring and drawing functions take pangoLock, reduce the font to a FontKey and load one shared
 * layout through setText, so whatever an earlier call left in that layout is replaced before it is
 * read. Measurements are cached by key, and PangoMetric forwards to the same functions.
 */
#include "platform/dui/PangoText.h"

#include <pango/pangocairo.h>

#include <map>
#include <mutex>
#include <tuple>

#include "platform/dui/TextMetric.h"
#include "platform/text/Text.h"

namespace dui {

namespace {

// Pango's font maps and contexts are not for several threads at once: every use holds the lock.
std::mutex pangoLock;

// The parts of a LOGFONTW that reach pango. Fonts that differ in other fields share one
// description and one set of cached sizes.
struct FontKey {
    std::wstring face;
    int size;
    bool bold;
    bool italic;
    bool underline;
    bool operator<(const FontKey& o) const {
        return std::tie(face, size, bold, italic, underline) <
               std::tie(o.face, o.size, o.bold, o.italic, o.underline);
    }
};

// Weight is reduced to two steps: 500 counts as normal, 600 and above as bold.
FontKey keyOf(const LOGFONTW& font) {
    return FontKey{font.lfFaceName, fontPixelSize(font), font.lfWeight >= 600, font.lfItalic != 0,
                   font.lfUnderline != 0};
}

struct PangoState {
    PangoFontMap* map = nullptr;
    PangoContext* context = nullptr;
    PangoLayout* layout = nullptr;
    // The map owns the descriptions; the layout makes its own copy of the one it is given.
    std::map<FontKey, PangoFontDescription*> descriptions;
    std::map<std::pair<FontKey, wchar_t>, int> widths;
    std::map<FontKey, int> heights;
};

// Call it with pangoLock held. The state is built on first use and not freed, so it outlives
// static destruction.
PangoState& state() {
    static PangoState* s = [] {
        auto* st = new PangoState();
        st->map = pango_cairo_font_map_new();
        st->context = pango_font_map_create_context(st->map);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        // Metric hinting rounds glyph advances to whole pixels, which suits the integer widths
        // handed out below.
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
        pango_cairo_context_set_font_options(st->context, options);
        cairo_font_options_destroy(options);
        st->layout = pango_layout_new(st->context);
        return st;
    }();
    return *s;
}

PangoFontDescription* describe(PangoState& st, const FontKey& key) {
    auto it = st.descriptions.find(key);
    if (it != st.descriptions.end()) return it->second;
    PangoFontDescription* d = pango_font_description_new();
    std::string family = zplat::wideToUtf8(key.face);
    // Our default face name is the fixed metric's; with real fonts it means the usual sans face.
    if (family.empty() || family == "fixed") family = "Sans";
    pango_font_description_set_family(d, family.c_str());
    // An absolute size is in pixels times PANGO_SCALE (1024) and ignores the screen's resolution:
    // 12 pixels become 12288.
    pango_font_description_set_absolute_size(d, key.size * PANGO_SCALE);
    pango_font_description_set_weight(d, key.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(d, key.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    st.descriptions.emplace(key, d);
    return d;
}

void setText(PangoState& st, const FontKey& key, const std::string& utf8) {
    pango_layout_set_font_description(st.layout, describe(st, key));
    pango_layout_set_text(st.layout, utf8.c_str(), static_cast<int>(utf8.size()));
    // The list is set even when empty; otherwise the underline of an earlier text would stay on
    // the shared layout.
    PangoAttrList* attributes = pango_attr_list_new();
    if (key.underline) pango_attr_list_insert(attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    pango_layout_set_attributes(st.layout, attributes);
    // The layout holds its own reference, so this one is given back.
    pango_attr_list_unref(attributes);
}

}  // namespace

int pangoCharWidth(wchar_t c, const LOGFONTW& font) {
    // Control characters (0x00 to 0x1F and 0x7F to 0x9F) take no room and need neither the lock
    // nor the cache.
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return 0;
    std::lock_guard<std::mutex> guard(pangoLock);
    PangoState& st = state();
    const FontKey key = keyOf(font);
    auto it = st.widths.find({key, c});
    if (it != st.widths.end()) return it->second;
    setText(st, key, zplat::wideToUtf8(std::wstring(1, c)));
    // The logical box, unlike the ink box, counts the advance, so a space has a width too.
    PangoRectangle logical{};
    pango_layout_get_pixel_extents(st.layout, nullptr, &logical);
    const int width = logical.width < 0 ? 0 : logical.width;
    st.widths.emplace(std::make_pair(key, c), width);
    return width;
}

int pangoLineHeight(const LOGFONTW& font) {
    std::lock_guard<std::mutex> guard(pangoLock);
    PangoState& st = state();
    const FontKey key = keyOf(font);
    auto it = st.heights.find(key);
    if (it != st.heights.end()) return it->second;
    // The sample has a tall letter and one that hangs below the baseline.
    setText(st, key, "Ag");
    PangoRectangle logical{};
    pango_layout_get_pixel_extents(st.layout, nullptr, &logical);
    // An empty box falls back to the font size plus 4: size 12 gives 16.
    const int height = logical.height > 0 ? logical.height : key.size + 4;
    st.heights.emplace(key, height);
    return height;
}

void pangoDrawLine(cairo_t* cr, const std::wstring& text, const LOGFONTW& font, double x, double y,
                   DWORD color) {
    std::lock_guard<std::mutex> guard(pangoLock);
    PangoState& st = state();
    setText(st, keyOf(font), zplat::wideToUtf8(text));
    // Bits 16 to 23 are red, then green, then blue: 0xFF8000 becomes about (1.0, 0.502, 0.0). The
    // source colour and current point of cr stay changed after the call.
    cairo_set_source_rgb(cr, ((color >> 16) & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0,
                         (color & 0xFF) / 255.0);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, st.layout);
}

int PangoMetric::charWidth(wchar_t c, const LOGFONTW& font) const { return pangoCharWidth(c, font); }
int PangoMetric::lineHeight(const LOGFONTW& font) const { return pangoLineHeight(font); }

}  // namespace dui
