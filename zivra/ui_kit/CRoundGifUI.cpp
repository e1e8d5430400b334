/*
 * Paints a round progress button in layers: backdrop, background picture, a pie of the foreground
 * picture as wide as the angle, a ring and a state icon. Status comes from setStatus or a press on
 * the ring, progress from setAngle. While running, painting and the timer drive each other:
 * DoPaint turns the ring a step and sets the timer, whose event stops it and asks for the next
 * paint. DoPaint also stores where the ring lies, and the mouse handling depends on that.
 */
#include "zivra/ui_kit/CRoundGifUI.h"

#include <cwchar>
#include <string>

#include "platform/dui/Canvas.h"
#include "platform/dui/PaintManager.h"
#include "platform/messages/Cursor.h"

using namespace DuiLib;

namespace Vessa {

namespace {

const wchar_t kDefaultBackground[] = L"..\\image\\ic_backup_circle_gray.png";
const wchar_t kDefaultForeground[] = L"..\\image\\ic_backup_circle_gradient.png";
const wchar_t kDefaultRound[] = L"..\\image\\ic_backup_circle_refresh.png";
const wchar_t kDefaultRoundDisabled[] = L"..\\image\\ic_backup_circle_refresh__gray.png";
constexpr Gdiplus::ARGB kBackdrop = 0xFFF2F2F2;
// A press swaps statuses 1 and 2; status 5 uses the disabled ring and holds the angle at 0.
constexpr int kDisabled = 5;
constexpr int kRunning = 2;
constexpr int kReady = 1;

// The state icon of a status, empty for none.
const wchar_t* stateIcon(int status) {
    switch (status) {
        case 0:
        case 1:
            return L"..\\image\\ic_backup_circle_state_play.png";
        case 2:
            return L"..\\image\\ic_backup_circle_state_pause.png";
        case 3:
            return L"..\\image\\ic_backup_circle_state_finish.png";
        case 4:
            return L"..\\image\\ic_backup_circle_state_finish_erro.png";
        case 5:
            return L"..\\image\\ic_backup_circle_state_play_gray.png";
        default:
            return L"";
    }
}

// The cast keeps the subtraction signed: an outer size of 40 and a picture of 60 give -10, so a
// larger picture hangs over evenly on both sides.
int centred(int outer, UINT inner) { return (outer - static_cast<int>(inner)) / 2; }

}  // namespace

CRoundGifUI::CRoundGifUI() = default;

CRoundGifUI::~CRoundGifUI() {
    // The manager must not send a tick to a control that is gone.
    if (GetManager()) GetManager()->KillTimer(this, kTurnTimer);
}

LPCTSTR CRoundGifUI::GetClass() const { return L"CRoundGifUI"; }

LPVOID CRoundGifUI::GetInterface(LPCTSTR pstrName) {
    // The name is matched exactly as spelled here, so callers must ask for it in the same
    // spelling.
    if (pstrName && std::wcscmp(pstrName, L"RountGif") == 0) return this;
    return CControlUI::GetInterface(pstrName);
}

void CRoundGifUI::setPath(Picture& picture, LPCTSTR value) {
    const CDuiString path = value ? value : L"";
    // An unchanged path keeps the loaded picture. A new one drops it, and load() reads the new
    // file at the next paint.
    if (path == picture.path.GetData()) return;
    picture.path = path;
    picture.image.reset();
    Invalidate();
}

void CRoundGifUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    const std::wstring name = pstrName ? pstrName : L"";
    if (name == L"bkimage")
        setPath(background_, pstrValue);
    else if (name == L"foreimage")
        setPath(foreground_, pstrValue);
    else if (name == L"roundimage")
        setPath(round_, pstrValue);
    else if (name == L"roundimageenable")
        setPath(roundDisabled_, pstrValue);
    else
        CControlUI::SetAttribute(pstrName, pstrValue);
}

Gdiplus::Image* CRoundGifUI::load(Picture& picture, const wchar_t* defaultPath) {
    // The file is opened on first need and kept until setPath drops it. An unset path has the
    // default written into it, so a later setPath compares against that default.
    if (!picture.image) {
        if (picture.path.IsEmpty()) picture.path = defaultPath;
        const CDuiString file = CPaintManagerUI::GetResourcePath() + picture.path;
        picture.image = std::make_unique<Gdiplus::Image>(file.GetData());
    }
    return picture.image->GetLastStatus() == Gdiplus::Ok ? picture.image.get() : nullptr;
}

void CRoundGifUI::setStatus(int status) {
    status_ = status;
    // Without a manager only the value is kept; neither timer nor repaint is started.
    if (GetManager() == nullptr) return;
    if (status == kRunning) {
        // No repaint is asked for here: the first tick does that, and the paint then keeps the
        // turn going.
        GetManager()->SetTimer(this, kTurnTimer, kTurnMs);
    } else {
        GetManager()->KillTimer(this, kTurnTimer);
        Invalidate();
    }
}

void CRoundGifUI::setAngle(int angle) {
    // A negative or unchanged angle is dropped without a repaint; no upper bound is applied.
    if (angle < 0 || angle == angle_) return;
    angle_ = angle;
    Invalidate();
}

RECT CRoundGifUI::getRoundRect() const {
    return RECT{roundX_, roundY_, roundX_ + roundWidth_, roundY_ + roundHeight_};
}

// Turns the point into one relative to the control, since the ring's place is stored that way. The
// right and bottom edges are outside: with roundX_ 10 and a width of 20, x from 10 to 29 is
// inside.
bool CRoundGifUI::insideRound(POINT pt) const {
    const int x = pt.x - GetPos().left;
    const int y = pt.y - GetPos().top;
    return x >= roundX_ && x < roundX_ + roundWidth_ && y >= roundY_ && y < roundY_ + roundHeight_;
}

// ---- events ----

void CRoundGifUI::DoEvent(TEventUI& event) {
    switch (event.Type) {
        case UIEVENT_TIMER:
            if (event.wParam == kTurnTimer) {
                // Stopping after one tick makes the timer a one-shot. DoPaint sets it again while
                // the status is running, so a control that is no longer painted stops ticking.
                if (GetManager()) GetManager()->KillTimer(this, kTurnTimer);
                Invalidate();
            }
            break;
        case UIEVENT_BUTTONDOWN: {
            // A press beside the ring ends here and does not reach the base class.
            if (!insideRound(event.ptMouse)) return;
            Notify(DUI_MSGTYPE_CLICK, event.wParam, event.lParam);
            // Read after the notification, so if a handler has already called setStatus, the
            // switch below starts from the handler's value.
            const int was = status_;
            if (was == kReady) {
                status_ = kRunning;
                if (GetManager()) GetManager()->SetTimer(this, kTurnTimer, kTurnMs);
            } else {
                // Statuses other than 1 and 2 keep their value, though the click has been notified
                // for them too.
                if (was == kRunning) status_ = kReady;
                if (GetManager()) GetManager()->KillTimer(this, kTurnTimer);
                Invalidate();
            }
            break;
        }
        case UIEVENT_MOUSEMOVE: {
            if (!tooltipSaved_) {
                savedTooltip_ = GetToolTip();
                tooltipSaved_ = true;
            } else if (!GetToolTip().IsEmpty()) {
                // The tooltip is blanked while the pointer is off the ring, so an empty one must
                // not overwrite the saved text; a non-empty one may be new and is taken over.
                savedTooltip_ = GetToolTip();
            }
            if (insideRound(event.ptMouse)) {
                SetToolTip(savedTooltip_);
                SetCursor(LoadCursorW(nullptr, IDC_HAND));
            } else {
                SetToolTip(L"");
                SetCursor(LoadCursorW(nullptr, IDC_ARROW));
            }
            break;
        }
        default:
            break;
    }
    CControlUI::DoEvent(event);
}

// ---- painting ----

void CRoundGifUI::DoPaint(HDC hDC, const RECT& rcPaint) {
    RECT meet{};
    if (!dui::intersect(GetPos(), rcPaint, &meet)) return;
    Gdiplus::Image* background = load(background_, kDefaultBackground);
    Gdiplus::Image* foreground = load(foreground_, kDefaultForeground);
    if (background == nullptr || foreground == nullptr) return;
    const int width = GetWidth();
    const int height = GetHeight();
    if (width <= 0 || height <= 0) return;

    // Drawn off-screen, then copied over the control's place.
    Gdiplus::Bitmap picture(width, height);
    Gdiplus::Graphics g(&picture);
    g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    Gdiplus::SolidBrush backdrop{Gdiplus::Color(kBackdrop)};
    g.FillRectangle(&backdrop, 0, 0, width, height);
    g.DrawImage(background, centred(width, background->GetWidth()), centred(height, background->GetHeight()));

    // The progress sector: the foreground image, where it would sit centred, shows through a pie
    // from the top.
    if (status_ == kDisabled) angle_ = 0;
    const int fx = centred(width, foreground->GetWidth());
    const int fy = centred(height, foreground->GetHeight());
    Gdiplus::TextureBrush texture(foreground);
    // A texture brush tiles from the bitmap's origin; without this shift the pie would show the
    // wrong part of the picture.
    texture.TranslateTransform(static_cast<Gdiplus::REAL>(fx), static_cast<Gdiplus::REAL>(fy));
    // GDI+ counts degrees clockwise from the right, so -90 starts at the top; an angle of 90 fills
    // the top right quarter.
    g.FillPie(&texture, fx, fy, static_cast<int>(foreground->GetWidth()),
              static_cast<int>(foreground->GetHeight()), -90.0f, static_cast<Gdiplus::REAL>(angle_));

    Gdiplus::Image* round =
        status_ == kDisabled ? load(roundDisabled_, kDefaultRoundDisabled) : load(round_, kDefaultRound);
    if (round != nullptr) {
        // Size and place are stored for insideRound and getRoundRect, which therefore follow the
        // ring last painted.
        roundWidth_ = static_cast<int>(round->GetWidth());
        roundHeight_ = static_cast<int>(round->GetHeight());
        roundX_ = centred(width, round->GetWidth());
        roundY_ = centred(height, round->GetHeight());
        if (status_ == kRunning) {
            // The ring moves on per paint, not per tick, so repaints from other causes turn it as
            // well.
            rotation_ += kTurnStep;
            if (rotation_ >= 360) rotation_ = 0;
            const Gdiplus::REAL cx = roundX_ + roundWidth_ / 2.0f;
            const Gdiplus::REAL cy = roundY_ + roundHeight_ / 2.0f;
            // Each transform is put in front of the earlier ones, so they act on the picture in
            // reverse: its centre goes to the origin, it is turned, and it goes back.
            g.TranslateTransform(cx, cy);
            g.RotateTransform(static_cast<Gdiplus::REAL>(rotation_));
            g.TranslateTransform(-cx, -cy);
            g.DrawImage(round, roundX_, roundY_);
            // Without this reset the state icon below would be drawn turned as well.
            g.ResetTransform();
            if (GetManager()) GetManager()->SetTimer(this, kTurnTimer, kTurnMs);
        } else {
            g.DrawImage(round, roundX_, roundY_);
        }
    }

    const std::wstring icon = stateIcon(status_);
    if (!icon.empty()) {
        const CDuiString file = CPaintManagerUI::GetResourcePath() + icon.c_str();
        // Unlike the other pictures, the icon is read from its file at each paint and released at
        // the end of this block.
        Gdiplus::Image state(file.GetData());
        if (state.GetLastStatus() == Gdiplus::Ok)
            g.DrawImage(&state, centred(width, state.GetWidth()), centred(height, state.GetHeight()));
    }

    Gdiplus::Graphics screen(hDC);
    // The bitmap starts at 0, 0 while hDC uses the window's coordinates, hence the control's
    // corner as the target.
    screen.DrawImage(&picture, GetPos().left, GetPos().top);
}

}  // namespace Vessa
