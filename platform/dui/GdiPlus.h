#pragma once
// The GDI+ facade: images from files (PNG, JPEG, BMP), off-screen bitmaps, and graphics on a
// device context or on an image with a world transform, scaled and rotated images and pies
// filled with a colour or a texture. A graphics on a device context adds its steps to that
// context's canvas (so every backend shows them); one on an image draws into its pixels at once.
#include <memory>

#include "platform/Export.h"
#include "platform/dui/Canvas.h"
#include "platform/dui/Gdi.h"

namespace dui {
struct Picture;
}

namespace Gdiplus {

typedef float REAL;
typedef DWORD ARGB;
typedef int INT;

enum Status {
    Ok = 0,
    GenericError = 1,
    InvalidParameter = 2,
    OutOfMemory = 3,
    ObjectBusy = 4,
    InsufficientBuffer = 5,
    NotImplemented = 6,
    Win32Error = 7,
    WrongState = 8,
    Aborted = 9,
    FileNotFound = 10,
    ValueOverflow = 11,
    AccessDenied = 12,
    UnknownImageFormat = 13,
    GdiplusNotInitialized = 18,
};

enum SmoothingMode {
    SmoothingModeInvalid = -1,
    SmoothingModeDefault = 0,
    SmoothingModeHighSpeed = 1,
    SmoothingModeHighQuality = 2,
    SmoothingModeNone = 3,
    SmoothingModeAntiAlias = 4,
};
enum InterpolationMode {
    InterpolationModeDefault = 0,
    InterpolationModeLowQuality = 1,
    InterpolationModeHighQuality = 2,
    InterpolationModeBilinear = 3,
    InterpolationModeBicubic = 4,
    InterpolationModeNearestNeighbor = 5,
    InterpolationModeHighQualityBilinear = 6,
    InterpolationModeHighQualityBicubic = 7,
};
enum MatrixOrder { MatrixOrderPrepend = 0, MatrixOrderAppend = 1 };
enum WrapMode { WrapModeTile = 0, WrapModeTileFlipX, WrapModeTileFlipY, WrapModeTileFlipXY, WrapModeClamp };
enum Unit { UnitWorld = 0, UnitDisplay = 1, UnitPixel = 2 };
typedef INT PixelFormat;
constexpr PixelFormat PixelFormat32bppARGB = 0x26200A;
constexpr PixelFormat PixelFormat32bppPARGB = 0xE200B;
constexpr PixelFormat PixelFormat24bppRGB = 0x21808;

struct GdiplusStartupInput {
    uint32_t GdiplusVersion = 1;
    void* DebugEventCallback = nullptr;
    BOOL SuppressBackgroundThread = FALSE;
    BOOL SuppressExternalCodecs = FALSE;
};
struct GdiplusStartupOutput {
    void* NotificationHook = nullptr;
    void* NotificationUnhook = nullptr;
};
// Version 1 only; the token goes back to GdiplusShutdown.
ZPLAT_API Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input,
                                GdiplusStartupOutput* output);
ZPLAT_API void GdiplusShutdown(ULONG_PTR token);

class ZPLAT_API Color {
public:
    Color() : argb_(0xFF000000u) {}
    Color(BYTE r, BYTE g, BYTE b) : argb_(MakeARGB(255, r, g, b)) {}
    Color(BYTE a, BYTE r, BYTE g, BYTE b) : argb_(MakeARGB(a, r, g, b)) {}
    Color(ARGB argb) : argb_(argb) {}  // NOLINT: converts as the original does
    ARGB GetValue() const { return argb_; }
    BYTE GetA() const { return static_cast<BYTE>(argb_ >> 24); }
    BYTE GetR() const { return static_cast<BYTE>(argb_ >> 16); }
    BYTE GetG() const { return static_cast<BYTE>(argb_ >> 8); }
    BYTE GetB() const { return static_cast<BYTE>(argb_); }
    static ARGB MakeARGB(BYTE a, BYTE r, BYTE g, BYTE b) {
        return (static_cast<ARGB>(a) << 24) | (static_cast<ARGB>(r) << 16) | (static_cast<ARGB>(g) << 8) | b;
    }

private:
    ARGB argb_;
};

struct Rect {
    INT X = 0, Y = 0, Width = 0, Height = 0;
    Rect() = default;
    Rect(INT x, INT y, INT w, INT h) : X(x), Y(y), Width(w), Height(h) {}
};
struct RectF {
    REAL X = 0, Y = 0, Width = 0, Height = 0;
    RectF() = default;
    RectF(REAL x, REAL y, REAL w, REAL h) : X(x), Y(y), Width(w), Height(h) {}
};

class ZPLAT_API Image {
public:
    // Reads the file (Windows-form path); a missing or undecodable file leaves the image empty
    // with FileNotFound or UnknownImageFormat as its status.
    explicit Image(const WCHAR* filename, BOOL useEmbeddedColorManagement = FALSE);
    virtual ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    static Image* FromFile(const WCHAR* filename, BOOL useEmbeddedColorManagement = FALSE);

    UINT GetWidth() const;
    UINT GetHeight() const;
    Status GetLastStatus() const { return status_; }
    Image* Clone() const;

    // Ours: the pixels as they are now (shared, never changed afterwards), and for writing.
    std::shared_ptr<const dui::Picture> picture() const { return picture_; }
    dui::Picture* writablePicture();

protected:
    Image() = default;
    std::shared_ptr<const dui::Picture> picture_;
    Status status_ = Ok;
};

class ZPLAT_API Bitmap : public Image {
public:
    // Transparent, width x height (any format is kept as 32-bit ARGB).
    Bitmap(INT width, INT height, PixelFormat format = PixelFormat32bppARGB);
    explicit Bitmap(const WCHAR* filename, BOOL useEmbeddedColorManagement = FALSE);
    static Bitmap* FromFile(const WCHAR* filename, BOOL useEmbeddedColorManagement = FALSE);
    Status GetPixel(INT x, INT y, Color* color) const;
    Status SetPixel(INT x, INT y, const Color& color);
};

class ZPLAT_API Brush {
public:
    virtual ~Brush() = default;
};

class ZPLAT_API SolidBrush : public Brush {
public:
    explicit SolidBrush(const Color& color) : color_(color) {}
    Color GetColor() const { return color_; }
    void SetColor(const Color& color) { color_ = color; }

private:
    Color color_;
};

class ZPLAT_API TextureBrush : public Brush {
public:
    // Keeps the image's pixels as they are now.
    explicit TextureBrush(Image* image, WrapMode wrapMode = WrapModeTile);
    Status TranslateTransform(REAL dx, REAL dy, MatrixOrder order = MatrixOrderPrepend);
    Status ScaleTransform(REAL sx, REAL sy, MatrixOrder order = MatrixOrderPrepend);
    Status RotateTransform(REAL angle, MatrixOrder order = MatrixOrderPrepend);
    Status ResetTransform();
    Status GetLastStatus() const { return status_; }
    std::shared_ptr<const dui::Picture> picture() const { return picture_; }
    const dui::Transform& transform() const { return transform_; }

private:
    std::shared_ptr<const dui::Picture> picture_;
    dui::Transform transform_;
    Status status_ = Ok;
};

class ZPLAT_API Graphics {
public:
    explicit Graphics(HDC hdc);
    explicit Graphics(Image* image);
    ~Graphics();
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;
    static Graphics* FromHDC(HDC hdc);
    static Graphics* FromImage(Image* image);

    Status GetLastStatus() const { return status_; }
    Status SetSmoothingMode(SmoothingMode mode);
    SmoothingMode GetSmoothingMode() const { return smoothing_; }
    Status SetInterpolationMode(InterpolationMode mode);

    // ---- the world transform ----
    Status TranslateTransform(REAL dx, REAL dy, MatrixOrder order = MatrixOrderPrepend);
    Status ScaleTransform(REAL sx, REAL sy, MatrixOrder order = MatrixOrderPrepend);
    // Degrees, clockwise on the screen.
    Status RotateTransform(REAL angle, MatrixOrder order = MatrixOrderPrepend);
    Status ResetTransform();

    // ---- drawing ----
    // Fills the whole target (an image: replaces its pixels; a device context: its clip).
    Status Clear(const Color& color);
    Status FillRectangle(const Brush* brush, INT x, INT y, INT width, INT height);
    Status FillRectangle(const Brush* brush, REAL x, REAL y, REAL width, REAL height);
    // Angles in degrees, clockwise from the x axis.
    Status FillPie(const Brush* brush, INT x, INT y, INT width, INT height, REAL startAngle, REAL sweepAngle);
    Status FillPie(const Brush* brush, REAL x, REAL y, REAL width, REAL height, REAL startAngle,
                   REAL sweepAngle);
    Status FillPie(const Brush* brush, const Rect& rect, REAL startAngle, REAL sweepAngle);
    // At its own size, or scaled into the rectangle, or a part of it scaled into the rectangle.
    Status DrawImage(Image* image, INT x, INT y);
    Status DrawImage(Image* image, INT x, INT y, INT width, INT height);
    Status DrawImage(Image* image, REAL x, REAL y, REAL width, REAL height);
    Status DrawImage(Image* image, const Rect& dest);
    Status DrawImage(Image* image, const RectF& dest);
    Status DrawImage(Image* image, const Rect& dest, INT srcX, INT srcY, INT srcWidth, INT srcHeight,
                     Unit srcUnit);

private:
    Status apply(const dui::Transform& op, MatrixOrder order);
    Status emit(dui::DrawItem item);
    Status drawPicture(Image* image, double x, double y, double w, double h, RECT source);
    Status fillShape(const Brush* brush, double x, double y, double w, double h, double start, double sweep,
                     bool rectangle);

    HDC hdc_ = nullptr;
    Image* image_ = nullptr;
    dui::Transform transform_;
    SmoothingMode smoothing_ = SmoothingModeDefault;
    Status status_ = Ok;
};

}  // namespace Gdiplus
