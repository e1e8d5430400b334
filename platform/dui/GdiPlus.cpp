/*
 * Draws onto either a device context's canvas or an image's own pixels, and loads, copies and
 * edits the pictures those steps use. Fills and image draws are turned into a draw item by
 * fillShape or drawPicture (an untransformed solid rectangle builds its own) and leave through
 * emit, which picks the target; Clear handles both targets itself. Each item takes a copy of the
 * transform and smoothing as they stand, so later changes affect later steps. Pixels are shared by
 * pointer between images, brushes and items, and whoever writes must go through writablePicture,
 * which separates them first.
 */
#include "platform/dui/GdiPlus.h"

#include <sys/stat.h>

#include <atomic>
#include <cmath>

#include "platform/dui/Picture.h"
#include "platform/dui/Raster.h"
#include "platform/fs/DriveMap.h"

namespace Gdiplus {

namespace {

// Starts at 1 so that the first token is not zero; atomic so that startups on several threads get
// different ones.
std::atomic<ULONG_PTR> nextToken{1};

// Sets the offsets alone and relies on a default Transform being the identity, as ResetTransform
// does.
dui::Transform translation(double dx, double dy) {
    dui::Transform t;
    t.x0 = dx;
    t.y0 = dy;
    return t;
}
dui::Transform scaling(double sx, double sy) {
    dui::Transform t;
    t.xx = sx;
    t.yy = sy;
    return t;
}
// With y growing downwards a positive angle turns clockwise: at 90 degrees xx = 0 and yx = 1, so
// the point (1, 0) lands on (0, 1), below the origin.
dui::Transform rotation(double degrees) {
    const double r = degrees * M_PI / 180.0;
    dui::Transform t;
    t.xx = std::cos(r);
    t.yx = std::sin(r);
    t.xy = -std::sin(r);
    t.yy = std::cos(r);
    return t;
}

// Prepend: the new step acts first, in the current coordinates; append: after everything else.
dui::Transform combined(const dui::Transform& current, const dui::Transform& op, MatrixOrder order) {
    // a.after(b) applies b first. With a current scale of 2 and a translation of 10, prepending
    // takes x = 0 to 10 and then 20; appending takes it to 0 and then 10.
    return order == MatrixOrderAppend ? op.after(current) : current.after(op);
}

// Sets the status on every path; a null result goes with a status other than Ok, and the image
// constructors keep both.
std::shared_ptr<const dui::Picture> loadImageFile(const WCHAR* filename, Status* status) {
    if (filename == nullptr || *filename == L'\0') {
        *status = InvalidParameter;
        return nullptr;
    }
    std::string path;
    struct stat st {};
    // Checked before decoding because a null picture alone could not tell a missing file from an
    // unreadable format. A directory or device counts as FileNotFound too.
    if (zplat::windowsToLinuxPath(filename, path) != 0 || ::stat(path.c_str(), &st) != 0 ||
        !S_ISREG(st.st_mode)) {
        *status = FileNotFound;
        return nullptr;
    }
    // The loader gets the Windows-form name again; the mapped path served the check above.
    std::shared_ptr<const dui::Picture> picture = dui::loadPicture(filename);
    *status = picture ? Ok : UnknownImageFormat;
    return picture;
}

}  // namespace

// Sets up no state: it checks the arguments, clears the optional output and hands out a token. On
// failure neither the token nor the output is touched.
Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output) {
    if (token == nullptr || input == nullptr) return InvalidParameter;
    if (input->GdiplusVersion != 1) return InvalidParameter;
    if (output) *output = GdiplusStartupOutput{};
    *token = nextToken++;
    return Ok;
}

// Nothing to release, since startup keeps no state; the token is not checked, and existing images
// stay usable.
void GdiplusShutdown(ULONG_PTR) {}

// ---- images ----

Image::Image(const WCHAR* filename, BOOL) { picture_ = loadImageFile(filename, &status_); }
Image::~Image() = default;

// Returns an object even when loading fails, so callers test GetLastStatus rather than the
// pointer, and they own the result.
Image* Image::FromFile(const WCHAR* filename, BOOL useEmbeddedColorManagement) {
    return new Image(filename, useEmbeddedColorManagement);
}

// An empty image measures 0 x 0 instead of failing.
UINT Image::GetWidth() const { return picture_ ? static_cast<UINT>(picture_->width) : 0; }
UINT Image::GetHeight() const { return picture_ ? static_cast<UINT>(picture_->height) : 0; }

// Cheap, as both images share one picture until either is written, when writablePicture gives the
// writer its own copy. The caller owns the clone.
Image* Image::Clone() const {
    auto* copy = new Image();
    copy->picture_ = picture_;
    copy->status_ = status_;
    return copy;
}

// Null for an empty image. Use the pointer at once: if the picture has been shared again by the
// next call, that call moves this image to a new copy and the old pointer no longer leads to its
// pixels.
dui::Picture* Image::writablePicture() {
    if (!picture_) return nullptr;
    // Pictures are shared with the file cache and with steps already recorded: writing copies.
    if (picture_.use_count() > 1) picture_ = std::make_shared<dui::Picture>(*picture_);
    // The cast comes after the copy above, so the write does not show through to other holders of
    // the old picture.
    return const_cast<dui::Picture*>(picture_.get());
}

Bitmap::Bitmap(INT width, INT height, PixelFormat) {
    // The sides are tested first, then the product in 64 bits, where it cannot overflow. A refused
    // size leaves the bitmap empty, so GetPixel and SetPixel then return WrongState.
    if (width <= 0 || height <= 0 || width > dui::kMaxPictureSide || height > dui::kMaxPictureSide ||
        static_cast<long long>(width) * height > dui::kMaxPicturePixels) {
        status_ = InvalidParameter;
        return;
    }
    auto picture = std::make_shared<dui::Picture>();
    picture->width = width;
    picture->height = height;
    // Zero is alpha 0 with no colour, which is fully transparent in premultiplied form.
    picture->pixels.assign(static_cast<size_t>(width) * height, 0);
    picture_ = picture;
}

Bitmap::Bitmap(const WCHAR* filename, BOOL) { picture_ = loadImageFile(filename, &status_); }

Bitmap* Bitmap::FromFile(const WCHAR* filename, BOOL useEmbeddedColorManagement) {
    return new Bitmap(filename, useEmbeddedColorManagement);
}

// Pixels are stored premultiplied, so the colour read can differ from the one set: red 100 at
// alpha 1 is stored as 0 and cannot be recovered.
Status Bitmap::GetPixel(INT x, INT y, Color* color) const {
    if (!picture_) return WrongState;
    if (color == nullptr || x < 0 || y < 0 || x >= picture_->width || y >= picture_->height)
        return InvalidParameter;
    *color = Color(picture_->straightAt(x, y));
    return Ok;
}

Status Bitmap::SetPixel(INT x, INT y, const Color& color) {
    dui::Picture* picture = writablePicture();
    if (!picture) return WrongState;
    if (x < 0 || y < 0 || x >= picture->width || y >= picture->height) return InvalidParameter;
    const uint32_t a = color.GetA();
    // Premultiplies with rounding to the nearest: 255 at alpha 128 gives (32640 + 127) / 255 =
    // 128. The largest case, 255 at 255, gives 255, so no channel spills into its neighbour.
    auto pre = [a](uint32_t c) { return (c * a + 127) / 255; };
    picture->pixels[static_cast<size_t>(y) * picture->width + x] =
        (a << 24) | (pre(color.GetR()) << 16) | (pre(color.GetG()) << 8) | pre(color.GetB());
    return Ok;
}

// ---- brushes ----

TextureBrush::TextureBrush(Image* image, WrapMode) {
    // The brush stays without a picture, and fillShape later refuses it with InvalidParameter.
    if (image == nullptr || !image->picture()) {
        status_ = InvalidParameter;
        return;
    }
    // Holding the pointer is enough to freeze the pixels: it raises the share count, so a later
    // write to the image goes to a copy.
    picture_ = image->picture();
}

// Moves the texture, not the shape being filled. Fills already recorded keep the brush transform
// they copied.
Status TextureBrush::TranslateTransform(REAL dx, REAL dy, MatrixOrder order) {
    transform_ = combined(transform_, translation(dx, dy), order);
    return Ok;
}
Status TextureBrush::ScaleTransform(REAL sx, REAL sy, MatrixOrder order) {
    transform_ = combined(transform_, scaling(sx, sy), order);
    return Ok;
}
Status TextureBrush::RotateTransform(REAL angle, MatrixOrder order) {
    transform_ = combined(transform_, rotation(angle), order);
    return Ok;
}
Status TextureBrush::ResetTransform() {
    transform_ = dui::Transform();
    return Ok;
}

// ---- graphics ----

Graphics::Graphics(HDC hdc) : hdc_(hdc) {
    // The constructors alone set this status and nothing clears it, so a graphics that starts out
    // bad refuses every drawing step.
    if (dui::canvasOf(hdc) == nullptr) status_ = InvalidParameter;
}

// Holds a plain pointer without owning it, so the image must outlive the graphics.
Graphics::Graphics(Image* image) : image_(image) {
    if (image == nullptr || !image->picture()) status_ = InvalidParameter;
}

Graphics::~Graphics() = default;

// Not null even for a context without a canvas; the caller owns the object and checks
// GetLastStatus.
Graphics* Graphics::FromHDC(HDC hdc) { return new Graphics(hdc); }
Graphics* Graphics::FromImage(Image* image) { return new Graphics(image); }

// Later steps are smoothed for AntiAlias and HighQuality; the other accepted modes, the default
// included, leave smoothing off.
Status Graphics::SetSmoothingMode(SmoothingMode mode) {
    if (mode == SmoothingModeInvalid) return InvalidParameter;
    smoothing_ = mode;
    return Ok;
}

// Accepted without effect: drawPicture decides smoothing from the smoothing mode.
Status Graphics::SetInterpolationMode(InterpolationMode) { return Ok; }

Status Graphics::apply(const dui::Transform& op, MatrixOrder order) {
    transform_ = combined(transform_, op, order);
    return Ok;
}
Status Graphics::TranslateTransform(REAL dx, REAL dy, MatrixOrder order) {
    return apply(translation(dx, dy), order);
}
Status Graphics::ScaleTransform(REAL sx, REAL sy, MatrixOrder order) { return apply(scaling(sx, sy), order); }
Status Graphics::RotateTransform(REAL angle, MatrixOrder order) { return apply(rotation(angle), order); }
Status Graphics::ResetTransform() {
    transform_ = dui::Transform();
    return Ok;
}

// Checks the constructor's status first, because with a null image both targets are null.
Status Graphics::emit(dui::DrawItem item) {
    if (status_ != Ok) return status_;
    if (image_) {
        // Asked for anew at each step, since the pixels may have been shared since the last one.
        // If the item's own picture is the target's, as with a clone or a texture made from it,
        // the target is copied first and the source stays unchanged while drawing.
        dui::Picture* target = image_->writablePicture();
        if (!target) return WrongState;
        // Limits the drawing to the image's pixels, replacing any clip the item had.
        item.clip = RECT{0, 0, target->width, target->height};
        dui::drawItems(*target, {item});
        return Ok;
    }
    // Looked up at each step instead of being kept from the constructor.
    dui::Canvas* canvas = dui::canvasOf(hdc_);
    if (!canvas) return InvalidParameter;
    canvas->add(std::move(item));
    return Ok;
}

// Ignores the world transform on both kinds of target.
Status Graphics::Clear(const Color& color) {
    if (status_ != Ok) return status_;
    if (image_) {
        dui::Picture* target = image_->writablePicture();
        if (!target) return WrongState;
        const uint32_t a = color.GetA();
        auto pre = [a](uint32_t c) { return (c * a + 127) / 255; };
        const uint32_t p =
            (a << 24) | (pre(color.GetR()) << 16) | (pre(color.GetG()) << 8) | pre(color.GetB());
        // Stores instead of blending, so a transparent colour erases. 0x80FF0000 is stored
        // premultiplied as 0x80800000.
        std::fill(target->pixels.begin(), target->pixels.end(), p);
        return Ok;
    }
    dui::Canvas* canvas = dui::canvasOf(hdc_);
    if (!canvas) return InvalidParameter;
    dui::DrawItem item;
    item.kind = dui::DrawItem::Kind::Fill;
    // The clip as it is at the time of this call; the colour goes in straight, not premultiplied.
    item.rect = canvas->clip();
    item.color = color.GetValue();
    canvas->add(std::move(item));
    return Ok;
}

// REAL is a float, so whole numbers pass exactly up to 16777216.
Status Graphics::FillRectangle(const Brush* brush, INT x, INT y, INT width, INT height) {
    return FillRectangle(brush, static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(width),
                         static_cast<REAL>(height));
}

Status Graphics::FillRectangle(const Brush* brush, REAL x, REAL y, REAL width, REAL height) {
    // A cast of a null brush gives null, so it may stand before the null check.
    const auto* solid = dynamic_cast<const SolidBrush*>(brush);
    if (brush == nullptr || width < 0 || height < 0) return InvalidParameter;
    if (width == 0 || height == 0) return Ok;
    if (solid && transform_.isIdentity()) {
        dui::DrawItem item;
        item.kind = dui::DrawItem::Kind::Fill;
        // Each edge is rounded by itself, so neighbours meet without gap or overlap: 0.5 to 1.5
        // becomes 1 to 2, and 1.5 to 2.5 becomes 2 to 3. A narrow one may vanish: 0.6 to 0.9
        // becomes 1 to 1.
        item.rect =
            RECT{static_cast<LONG>(std::lround(x)), static_cast<LONG>(std::lround(y)),
                 static_cast<LONG>(std::lround(x + width)), static_cast<LONG>(std::lround(y + height))};
        item.color = solid->GetColor().GetValue();
        return emit(std::move(item));
    }
    // Textures and transformed fills take the shape path: the area's rectangle as the shape.
    return fillShape(brush, x, y, width, height, 0, 0, true);
}

// Keeps the area in untransformed coordinates and sends the transform along with it. Negative
// sizes are refused here, while drawPicture mirrors them.
Status Graphics::fillShape(const Brush* brush, double x, double y, double w, double h, double start,
                           double sweep, bool rectangle) {
    if (brush == nullptr || w < 0 || h < 0) return InvalidParameter;
    // An empty shape succeeds without a step. The rectangle flag is needed because FillRectangle
    // passes a sweep of 0.
    if (w == 0 || h == 0 || (!rectangle && sweep == 0)) return Ok;
    dui::DrawItem item;
    item.kind = dui::DrawItem::Kind::Pie;
    item.areaX = x;
    item.areaY = y;
    item.areaWidth = w;
    item.areaHeight = h;
    item.startAngle = start;
    item.sweepAngle = sweep;
    item.rectangleShape = rectangle;
    item.transform = transform_;
    item.smooth = smoothing_ == SmoothingModeAntiAlias || smoothing_ == SmoothingModeHighQuality;
    // The area's bounds after the transform, unlike the area fields above.
    item.rect = transform_.bounds(x, y, w, h);
    if (const auto* solid = dynamic_cast<const SolidBrush*>(brush)) {
        item.color = solid->GetColor().GetValue();
    } else if (const auto* texture = dynamic_cast<const TextureBrush*>(brush)) {
        if (!texture->picture()) return InvalidParameter;
        // Shares the brush's picture, so the step keeps its pixels even if the brush is destroyed
        // before the canvas is drawn.
        item.picture = texture->picture();
        item.textureTransform = texture->transform();
    } else {
        return InvalidParameter;
    }
    return emit(std::move(item));
}

Status Graphics::FillPie(const Brush* brush, INT x, INT y, INT width, INT height, REAL startAngle,
                         REAL sweepAngle) {
    return fillShape(brush, x, y, width, height, startAngle, sweepAngle, false);
}
Status Graphics::FillPie(const Brush* brush, REAL x, REAL y, REAL width, REAL height, REAL startAngle,
                         REAL sweepAngle) {
    return fillShape(brush, x, y, width, height, startAngle, sweepAngle, false);
}
Status Graphics::FillPie(const Brush* brush, const Rect& rect, REAL startAngle, REAL sweepAngle) {
    return fillShape(brush, rect.X, rect.Y, rect.Width, rect.Height, startAngle, sweepAngle, false);
}

Status Graphics::drawPicture(Image* image, double x, double y, double w, double h, RECT source) {
    if (image == nullptr) return InvalidParameter;
    // Passes on why the image is empty, such as FileNotFound from loading.
    if (!image->picture()) return image->GetLastStatus() == Ok ? InvalidParameter : image->GetLastStatus();
    // An image cannot be drawn onto itself through its own graphics.
    if (image == image_) return ObjectBusy;
    if (w == 0 || h == 0) return Ok;
    dui::DrawItem item;
    item.kind = dui::DrawItem::Kind::Bitmap;
    item.picture = image->picture();
    item.source = source;
    // A negative size mirrors, as a negative scale does.
    dui::Transform placed = transform_;
    if (w < 0 || h < 0) {
        // The innermost step acts first: flip, move to (x, y), then the world transform. With x =
        // 100 and w = -40, local 0 to 40 becomes 0 to -40 and then 100 to 60, so the picture's
        // left edge lies at 100.
        placed = transform_.after(translation(x, y)).after(scaling(w < 0 ? -1 : 1, h < 0 ? -1 : 1));
        // The position is now part of the transform; leaving it here would apply it twice.
        x = 0;
        y = 0;
        w = std::fabs(w);
        h = std::fabs(h);
    }
    item.areaX = x;
    item.areaY = y;
    item.areaWidth = w;
    item.areaHeight = h;
    item.transform = placed;
    item.smooth = smoothing_ == SmoothingModeAntiAlias || smoothing_ == SmoothingModeHighQuality;
    item.rect = placed.bounds(x, y, w, h);
    return emit(std::move(item));
}

// Null is tested here because the size is read before drawPicture can check. One pixel becomes one
// world unit.
Status Graphics::DrawImage(Image* image, INT x, INT y) {
    if (image == nullptr) return InvalidParameter;
    return drawPicture(
        image, x, y, image->GetWidth(), image->GetHeight(),
        RECT{0, 0, static_cast<LONG>(image->GetWidth()), static_cast<LONG>(image->GetHeight())});
}
Status Graphics::DrawImage(Image* image, INT x, INT y, INT width, INT height) {
    return DrawImage(image, static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(width),
                     static_cast<REAL>(height));
}
Status Graphics::DrawImage(Image* image, REAL x, REAL y, REAL width, REAL height) {
    if (image == nullptr) return InvalidParameter;
    return drawPicture(
        image, x, y, width, height,
        RECT{0, 0, static_cast<LONG>(image->GetWidth()), static_cast<LONG>(image->GetHeight())});
}
Status Graphics::DrawImage(Image* image, const Rect& dest) {
    return DrawImage(image, dest.X, dest.Y, dest.Width, dest.Height);
}
Status Graphics::DrawImage(Image* image, const RectF& dest) {
    return DrawImage(image, dest.X, dest.Y, dest.Width, dest.Height);
}
// The source part is in pixels whatever the unit, with right and bottom exclusive: srcX 10 and
// srcWidth 5 cover 10 to 14. Mirroring comes from a negative destination size, as the source size
// must be positive.
Status Graphics::DrawImage(Image* image, const Rect& dest, INT srcX, INT srcY, INT srcWidth, INT srcHeight,
                           Unit) {
    if (srcWidth <= 0 || srcHeight <= 0) return InvalidParameter;
    return drawPicture(image, dest.X, dest.Y, dest.Width, dest.Height,
                       RECT{srcX, srcY, srcX + srcWidth, srcY + srcHeight});
}

}  // namespace Gdiplus
