/*
 * Draws display list items into premultiplied 32-bit pixels with cairo. renderCanvas makes a
 * transparent picture and hands it to drawItems, which lets cairo write straight into the pixel
 * buffer and runs drawOne on the items in list order, later ones over earlier ones. drawOne
 * brackets an item with a save and a restore of the shared context, so its clip, transform and
 * colour do not reach the next item. Skin images and bitmaps both end in drawPart, which scales
 * one source rectangle into one destination rectangle.
 */
#include "platform/dui/Raster.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/dui/PangoText.h"
#include "platform/dui/TextMetric.h"

namespace dui {

// The matrix that maps a point through first and then through this one. With this scaling by 2 and
// first moving by 5 in x, x0 becomes 10, so x = 1 goes to 12, which is (1 + 5) * 2.
Transform Transform::after(const Transform& first) const {
    Transform r;
    r.xx = xx * first.xx + xy * first.yx;
    r.yx = yx * first.xx + yy * first.yx;
    r.xy = xx * first.xy + xy * first.yy;
    r.yy = yx * first.xy + yy * first.yy;
    r.x0 = xx * first.x0 + xy * first.y0 + x0;
    r.y0 = yx * first.x0 + yy * first.y0 + y0;
    return r;
}

void Transform::apply(double& x, double& y) const {
    // Both results are worked out before either is stored, because ny still needs the old x.
    const double nx = xx * x + xy * y + x0;
    const double ny = yx * x + yy * y + y0;
    x = nx;
    y = ny;
}

RECT Transform::bounds(double x, double y, double width, double height) const {
    double px[4] = {x, x + width, x, x + width};
    double py[4] = {y, y, y + height, y + height};
    double minX = 1e18, minY = 1e18, maxX = -1e18, maxY = -1e18;
    for (int i = 0; i < 4; ++i) {
        apply(px[i], py[i]);
        minX = std::min(minX, px[i]);
        maxX = std::max(maxX, px[i]);
        minY = std::min(minY, py[i]);
        maxY = std::max(maxY, py[i]);
    }
    // Held to one billion either way before the cast, since converting a double beyond the range
    // of LONG is undefined. The distance between two such edges still fits 32 bits.
    auto clampToLong = [](double v) { return static_cast<LONG>(std::max(-1e9, std::min(1e9, v))); };
    return RECT{clampToLong(std::floor(minX)), clampToLong(std::floor(minY)), clampToLong(std::ceil(maxX)),
                clampToLong(std::ceil(maxY))};
}

namespace {

// Takes straight, not premultiplied, colour: 0x80FF0000 is full red at alpha 128/255, and cairo
// does the multiplying itself.
void setColor(cairo_t* cr, DWORD argb) {
    cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0,
                          (argb & 0xFF) / 255.0, ((argb >> 24) & 0xFF) / 255.0);
}

cairo_matrix_t matrixOf(const Transform& t) {
    cairo_matrix_t m;
    // cairo takes the matrix column by column, so yx comes before xy.
    cairo_matrix_init(&m, t.xx, t.yx, t.xy, t.yy, t.x0, t.y0);
    return m;
}

// A cairo view of a picture's pixels (read only: nothing draws into it).
cairo_surface_t* surfaceOf(const Picture& picture) {
    // The surface points at the picture's own memory, so the picture must outlive it. Rows are
    // packed without padding, hence a stride of four bytes per pixel.
    return cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(picture.pixels.data())), CAIRO_FORMAT_ARGB32,
        picture.width, picture.height, picture.width * 4);
}

// A zero determinant flattens the plane to a line or a point. Giving cairo such a matrix puts the
// context in an error state, and as one context serves the whole list, all later items would be
// lost.
bool invertible(const Transform& t) { return std::fabs(t.xx * t.yy - t.xy * t.yx) > 1e-12; }

// One part of a picture (sx, sy, sw, sh) into a rectangle of user space (dx, dy, dw, dh).
void drawPart(cairo_t* cr, cairo_surface_t* source, double sx, double sy, double sw, double sh, double dx,
              double dy, double dw, double dh, double alpha, bool smooth) {
    // Slices with no area end here, which also keeps the divisions and the scale below away from
    // zero.
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
    // The part becomes a surface of its own with its corner at 0,0, so padding starts at the edges
    // of the part and not at those of the whole picture.
    cairo_surface_t* part = cairo_surface_create_for_rectangle(source, sx, sy, sw, sh);
    cairo_save(cr);
    // Painting covers the whole clip and a padded source has no end; without this clip the border
    // pixels would smear across the rest of the item's clip.
    cairo_rectangle(cr, dx, dy, dw, dh);
    cairo_clip(cr);
    cairo_translate(cr, dx, dy);
    // From here one unit is one source pixel: a part 10 px wide drawn 40 px wide is scaled by 4.
    cairo_scale(cr, dw / sw, dh / sh);
    cairo_set_source_surface(cr, part, 0, 0);
    cairo_pattern_t* pattern = cairo_get_source(cr);
    // Pad keeps the scaled edges from mixing in pixels beyond the part (nine-slice seams).
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    // An unscaled part is copied pixel for pixel unless smoothing is asked for; everything else is
    // interpolated.
    const bool sameSize = dw == sw && dh == sh;
    cairo_pattern_set_filter(pattern, sameSize && !smooth ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR);
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
    cairo_surface_destroy(part);
}

// Cuts a source rectangle to the picture: 10..50 in a picture 32 wide becomes 10..32. One wholly
// outside, such as 40..50, becomes 40..40, which drawPart skips.
RECT clampSource(const RECT& s, const Picture& p) {
    RECT r{std::max<LONG>(0, s.left), std::max<LONG>(0, s.top), std::min<LONG>(p.width, s.right),
           std::min<LONG>(p.height, s.bottom)};
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

void drawSkinImage(cairo_t* cr, const DrawItem& item) {
    // Held until the surface is destroyed, as the surface only points into these pixels.
    const std::shared_ptr<const Picture> picture = loadPicture(item.image);
    if (!picture) return;
    RECT s = item.source;
    if (isEmpty(s)) s = RECT{0, 0, picture->width, picture->height};
    s = clampSource(s, *picture);
    const RECT& d = item.rect;
    cairo_surface_t* surface = surfaceOf(*picture);
    const double alpha = item.fade / 255.0;
    const RECT& c = item.corner;
    if (c.left == 0 && c.top == 0 && c.right == 0 && c.bottom == 0) {
        drawPart(cr, surface, s.left, s.top, s.right - s.left, s.bottom - s.top, d.left, d.top,
                 d.right - d.left, d.bottom - d.top, alpha, false);
    } else {
        // Nine slices: corners keep their size, edges stretch along, the middle both ways.
        const LONG sx[4] = {s.left, s.left + c.left, s.right - c.right, s.right};
        const LONG sy[4] = {s.top, s.top + c.top, s.bottom - c.bottom, s.bottom};
        // A source 30 wide with corners of 10 is cut at 0, 10, 20, 30 and drawn 100 wide at 0, 10,
        // 90, 100, so the middle 10 px stretch to 80. In a destination narrower than both corners
        // the middle width is negative, drawPart leaves it out and the corners overlap.
        const LONG dx[4] = {d.left, d.left + c.left, d.right - c.right, d.right};
        const LONG dy[4] = {d.top, d.top + c.top, d.bottom - c.bottom, d.bottom};
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                drawPart(cr, surface, sx[col], sy[row], sx[col + 1] - sx[col], sy[row + 1] - sy[row], dx[col],
                         dy[row], dx[col + 1] - dx[col], dy[row + 1] - dy[row], alpha, false);
    }
    cairo_surface_destroy(surface);
}

void drawText(cairo_t* cr, const DrawItem& item) {
    const TextMetric& metric = textMetric();
    if (metric.drawsGlyphs()) {
        pangoDrawLine(cr, item.text, item.font, item.rect.left, item.rect.top, item.color);
        return;
    }
    // Each character a solid bar in its cell: 2 px above and below, 1 px apart, so pictures of
    // text are the same on every machine and still show where each character is.
    const int s = fontPixelSize(item.font);
    // The top byte of the colour is not used: the bars are opaque.
    cairo_set_source_rgb(cr, ((item.color >> 16) & 0xFF) / 255.0, ((item.color >> 8) & 0xFF) / 255.0,
                         (item.color & 0xFF) / 255.0);
    double x = item.rect.left;
    for (wchar_t ch : item.text) {
        const int w = metric.charWidth(ch, item.font);
        // Blanks, including the ideographic space 0x3000, draw no bar but still move x on. A 12 px
        // cell gets an 11 px bar, and a 1 px cell keeps its single pixel.
        if (w > 0 && ch != L' ' && ch != L'\t' && ch != 0x3000) {
            cairo_rectangle(cr, x, item.rect.top + 2, w > 1 ? w - 1 : w, s);
        }
        x += w;
    }
    cairo_fill(cr);
}

void drawPicture(cairo_t* cr, const DrawItem& item) {
    if (!item.picture || item.picture->width <= 0 || !invertible(item.transform)) return;
    const RECT s = clampSource(item.source, *item.picture);
    cairo_surface_t* surface = surfaceOf(*item.picture);
    cairo_matrix_t m = matrixOf(item.transform);
    // The clip was set in canvas pixels before this, so the transform moves the picture but not
    // its clip. The restore in drawOne undoes it.
    cairo_transform(cr, &m);
    // A transform other than the identity asks for smoothing, because drawPart compares only its
    // own two rectangles and would take a picture scaled by the transform for an unscaled one.
    drawPart(cr, surface, s.left, s.top, s.right - s.left, s.bottom - s.top, item.areaX, item.areaY,
             item.areaWidth, item.areaHeight, item.fade / 255.0, item.smooth || !item.transform.isIdentity());
    cairo_surface_destroy(surface);
}

void drawPie(cairo_t* cr, const DrawItem& item) {
    if (item.areaWidth <= 0 || item.areaHeight <= 0 || !invertible(item.transform)) return;
    cairo_matrix_t m = matrixOf(item.transform);
    cairo_transform(cr, &m);
    const double cx = item.areaX + item.areaWidth / 2, cy = item.areaY + item.areaHeight / 2;
    double sweep = item.sweepAngle;
    // More than one turn is the same as a full one: 400 degrees is drawn as 360.
    if (sweep > 360) sweep = 360;
    if (sweep < -360) sweep = -360;
    const double start = item.startAngle * M_PI / 180, end = (item.startAngle + sweep) * M_PI / 180;
    if (item.rectangleShape) {
        cairo_rectangle(cr, item.areaX, item.areaY, item.areaWidth, item.areaHeight);
    } else {
        // The arc is drawn on a unit circle stretched to the area, so angles are measured before
        // the stretch: 45 degrees in a 200 by 100 area points to 70.7 right and 35.4 down of the
        // centre. The path survives the restore, which keeps the stretch from reaching the
        // texture.
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_scale(cr, item.areaWidth / 2, item.areaHeight / 2);
        cairo_move_to(cr, 0, 0);
        // cairo_arc adds full turns until the end passes the start, so a sweep of -90 would come
        // out as 270 the other way round.
        if (sweep >= 0)
            cairo_arc(cr, 0, 0, 1, start, end);
        else
            cairo_arc_negative(cr, 0, 0, 1, start, end);
        cairo_close_path(cr);
        cairo_restore(cr);
    }
    cairo_set_antialias(cr, item.smooth ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    cairo_surface_t* surface = nullptr;
    if (item.picture && item.picture->width > 0 && invertible(item.textureTransform)) {
        surface = surfaceOf(*item.picture);
        cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
        // The pattern's matrix maps user space to the texture, the inverse of where it is placed.
        cairo_matrix_t placed = matrixOf(item.textureTransform);
        cairo_matrix_invert(&placed);
        cairo_pattern_set_matrix(pattern, &placed);
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
        cairo_set_source(cr, pattern);
        // The context keeps its own reference to the pattern, so this one can go before the fill.
        cairo_pattern_destroy(pattern);
    } else {
        setColor(cr, item.color);
    }
    cairo_fill(cr);
    if (surface) cairo_surface_destroy(surface);
}

void drawOne(cairo_t* cr, const DrawItem& item) {
    cairo_save(cr);
    // Reversed clip edges count as an empty clip, so the item draws nothing.
    cairo_rectangle(cr, item.clip.left, item.clip.top, std::max<LONG>(0, item.clip.right - item.clip.left),
                    std::max<LONG>(0, item.clip.bottom - item.clip.top));
    cairo_clip(cr);
    // Fills and frames lie on whole pixels and stay crisp; drawPie sets its own mode.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    const RECT& r = item.rect;
    switch (item.kind) {
        case DrawItem::Kind::Fill:
            setColor(cr, item.color);
            cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
            cairo_fill(cr);
            break;
        case DrawItem::Kind::Gradient: {
            // The first colour at the first pixel row (column), the second at the last.
            cairo_pattern_t* g = item.vertical
                                     ? cairo_pattern_create_linear(0, r.top + 0.5, 0, r.bottom - 0.5)
                                     : cairo_pattern_create_linear(r.left + 0.5, 0, r.right - 0.5, 0);
            // For rows 10 to 20 the blend runs from 10.5 to 19.5, the centres of the first and
            // last rows.
            auto stop = [g](double at, DWORD c) {
                cairo_pattern_add_color_stop_rgba(g, at, ((c >> 16) & 0xFF) / 255.0,
                                                  ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0,
                                                  ((c >> 24) & 0xFF) / 255.0);
            };
            stop(0, item.color);
            stop(1, item.color2);
            cairo_pattern_set_extend(g, CAIRO_EXTEND_PAD);
            cairo_set_source(cr, g);
            cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
            cairo_fill(cr);
            cairo_pattern_destroy(g);
            break;
        }
        case DrawItem::Kind::Line: {
            const int w = std::max(1, item.width);
            setColor(cr, item.color);
            cairo_set_line_width(cr, w);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
            // Centred on the pixels the ends name, as a pen of that width covers them.
            const double off = (w % 2) ? 0.5 : 0.0;
            // The square caps add half the width at each end: a 1 px line from x 3 to 8 runs from
            // 3.5 to 8.5 and covers pixels 3 to 8, both ends included.
            cairo_move_to(cr, item.from.x + off, item.from.y + off);
            cairo_line_to(cr, item.to.x + off, item.to.y + off);
            cairo_stroke(cr);
            break;
        }
        case DrawItem::Kind::Frame: {
            const int w =
                std::min<int>(item.width, std::max<LONG>(1, std::min(r.right - r.left, r.bottom - r.top)));
            setColor(cr, item.color);
            // With the even-odd rule the inner rectangle is a hole: 20 by 10 with width 2 leaves
            // 16 by 6 open. At width 5 no room is left inside, so the frame is filled solid.
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
            cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
            if (r.right - r.left > 2 * w && r.bottom - r.top > 2 * w)
                cairo_rectangle(cr, r.left + w, r.top + w, r.right - r.left - 2 * w,
                                r.bottom - r.top - 2 * w);
            cairo_fill(cr);
            break;
        }
        case DrawItem::Kind::Image:
            drawSkinImage(cr, item);
            break;
        case DrawItem::Kind::Text:
            drawText(cr, item);
            break;
        case DrawItem::Kind::Bitmap:
            drawPicture(cr, item);
            break;
        case DrawItem::Kind::Pie:
            drawPie(cr, item);
            break;
    }
    cairo_restore(cr);
}

}  // namespace

void drawItems(Picture& target, const std::vector<DrawItem>& items) {
    if (target.width <= 0 || target.height <= 0 || items.empty()) return;
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(target.pixels.data()), CAIRO_FORMAT_ARGB32, target.width,
        target.height, target.width * 4);
    cairo_t* cr = cairo_create(surface);
    for (const DrawItem& item : items) drawOne(cr, item);
    cairo_destroy(cr);
    // cairo may hold drawing back; the flush makes sure it has reached the pixels before the
    // caller reads them.
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
}

Picture renderCanvas(const Canvas& canvas) {
    Picture picture;
    const SIZE size = canvas.size();
    // The product is taken in 64 bits so it cannot overflow before the test. An empty or too large
    // canvas gives a picture of 0 by 0.
    if (size.cx <= 0 || size.cy <= 0 || static_cast<long long>(size.cx) * size.cy > kMaxPicturePixels)
        return picture;
    picture.width = size.cx;
    picture.height = size.cy;
    picture.pixels.assign(static_cast<size_t>(size.cx) * size.cy, 0);
    drawItems(picture, canvas.items());
    return picture;
}

}  // namespace dui
