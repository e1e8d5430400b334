#pragma once
// What a window draws: a display list of drawing steps in the order they were made, each with the
// clip in force. The headless backend keeps only the list (tests read it); pixel backends draw
// the same steps.
#include <memory>
#include <string>
#include <vector>

#include "platform/Export.h"
#include "platform/dui/Gdi.h"

namespace dui {

struct Picture;

// An affine map of points: x' = xx*x + xy*y + x0, y' = yx*x + yy*y + y0 (cairo's order).
struct Transform {
    double xx = 1, yx = 0, xy = 0, yy = 1, x0 = 0, y0 = 0;
    bool isIdentity() const { return xx == 1 && yx == 0 && xy == 0 && yy == 1 && x0 == 0 && y0 == 0; }
    // This map applied after `first`.
    Transform after(const Transform& first) const;
    void apply(double& x, double& y) const;
    // The smallest whole-pixel rectangle holding the mapped rectangle.
    RECT bounds(double x, double y, double width, double height) const;
};

struct DrawItem {
    // Bitmap: a decoded picture (source part) drawn into the area through the transform.
    // Pie: a sector of the ellipse in the area, filled with the colour or the texture picture.
    enum class Kind { Fill, Gradient, Line, Frame, Image, Text, Bitmap, Pie };
    Kind kind = Kind::Fill;
    RECT rect{};       // where (for a line: its bounding box)
    RECT clip{};       // the clip in force
    DWORD color = 0;   // ARGB
    DWORD color2 = 0;  // gradient end
    bool vertical = false;
    int steps = 0;  // the bands a gradient was asked in (drawn smooth)
    int width = 0;       // line or frame width
    POINT from{}, to{};  // line ends
    // Text: one line, already placed in rect.
    std::wstring text;
    LOGFONTW font{};
    UINT format = 0;
    // Image: the resolved file and the parts of the image string.
    std::wstring image;
    RECT source{};
    RECT corner{};
    BYTE fade = 255;
    // Bitmap and Pie: the area before the transform, the picture drawn or used as texture, the
    // texture's own map into the area's space, and the pie's angles (degrees, clockwise from
    // the x axis, as the facade takes them).
    double areaX = 0, areaY = 0, areaWidth = 0, areaHeight = 0;
    std::shared_ptr<const Picture> picture;
    Transform transform;
    Transform textureTransform;
    double startAngle = 0, sweepAngle = 0;
    bool rectangleShape = false;  // Pie: the area's rectangle instead of a sector
    bool smooth = false;
};

class ZPLAT_API Canvas {
public:
    Canvas();
    explicit Canvas(SIZE size);

    void clear();
    void resize(SIZE size);
    SIZE size() const { return size_; }
    // Records a step with the clip in force; a step wholly outside the clip is dropped.
    void add(DrawItem item);
    const std::vector<DrawItem>& items() const { return items_; }

    // Clips nest: each is the intersection with the one before.
    void pushClip(const RECT& rect);
    void popClip();
    RECT clip() const;

private:
    SIZE size_{};
    std::vector<DrawItem> items_;
    std::vector<RECT> clips_;
};

// A context that draws on the canvas (not owned); free it with DeleteDC.
ZPLAT_API HDC createCanvasDC(Canvas* canvas);
// The canvas of a context, null for none.
ZPLAT_API Canvas* canvasOf(HDC dc);
// The font selected into a context (the default font when none is), and its text colour.
ZPLAT_API LOGFONTW selectedFont(HDC dc);
ZPLAT_API COLORREF textColorOf(HDC dc);
// The default font: 12 px, the face of the fixed metric.
ZPLAT_API LOGFONTW defaultFont();
ZPLAT_API bool fontDescription(HFONT font, LOGFONTW* description);

// Draws and measures in the font described for the life of the object, whatever is selected.
class ZPLAT_API FontScope {
public:
    FontScope(HDC dc, const LOGFONTW& font);
    ~FontScope();
    FontScope(const FontScope&) = delete;
    FontScope& operator=(const FontScope&) = delete;

private:
    HDC dc_;
    bool hadFont_;
    LOGFONTW previous_;
};

// Rectangle helpers.
ZPLAT_API bool intersect(const RECT& a, const RECT& b, RECT* out);
ZPLAT_API bool isEmpty(const RECT& r);

}  // namespace dui
