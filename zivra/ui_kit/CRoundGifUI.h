#pragma once
// The round progress picture of the full-backup page (skins: "RoundGif"): a background circle, a
// progress sector painted with the foreground image as a texture from the top, a round button in
// the middle that turns while the backup runs, and a state icon on top. A press on the round
// button sends "click" and switches ready (1) and running (2).
//
// Statuses: 0 idle and 1 ready (play icon; only 1 starts turning on a click), 2 running (pause
// icon, the round image turns 5 degrees every 100 ms on timer 1000), 3 finished, 4 finished with
// errors, 5 disabled (the sector is empty and the round image is the disabled one).
// Attributes: "bkimage", "foreimage", "roundimage", "roundimageenable", paths relative to the
// resource path; missing ones take the defaults under "..\image\".
#include <memory>

#include "platform/dui/Control.h"
#include "platform/dui/GdiPlus.h"

namespace Vessa {

class CRoundGifUI : public DuiLib::CControlUI {
public:
    static constexpr UINT kTurnTimer = 1000;
    static constexpr UINT kTurnMs = 100;
    static constexpr int kTurnStep = 5;

    CRoundGifUI();
    ~CRoundGifUI() override;

    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void DoEvent(DuiLib::TEventUI& event) override;
    void DoPaint(HDC hDC, const RECT& rcPaint) override;

    // Status 2 starts the turning timer; any other stops it and repaints.
    void setStatus(int status);
    int getStatus() const { return status_; }
    // The sweep of the progress sector in degrees; negative values are ignored.
    void setAngle(int angle);
    int getAngle() const { return angle_; }
    int getRotation() const { return rotation_; }
    // Where the round image was last drawn, relative to the control (empty before a paint).
    RECT getRoundRect() const;

private:
    struct Picture {
        DuiLib::CDuiString path;
        std::unique_ptr<Gdiplus::Image> image;
    };
    void setPath(Picture& picture, LPCTSTR value);
    // The picture, loaded from the resource path on first need; null when it cannot be read.
    Gdiplus::Image* load(Picture& picture, const wchar_t* defaultPath);
    bool insideRound(POINT pt) const;

    Picture background_;
    Picture foreground_;
    int angle_ = 0;
    Picture round_;
    Picture roundDisabled_;
    int rotation_ = 0;
    int status_ = 1;
    int roundX_ = 0, roundY_ = 0, roundWidth_ = 0, roundHeight_ = 0;
    bool tooltipSaved_ = false;
    DuiLib::CDuiString savedTooltip_;
};

}  // namespace Vessa
