#pragma once
// Vessa::CBalloonFrame: the program's own reminder (class "DUI_BALLOON_CLS_NAME", skin
// "balloon.xml"): it slides up at the bottom right of the work area, stays about five seconds
// (longer while the mouse is over it) and slides down again. Its texts are shown as text, never
// as markup; when the reminder belongs to a server message, a click on its text brings the shared
// item or team space up, once per showing.
#include <cstdint>
#include <memory>

#include "platform/dui/Dui.h"

class UserContext;
struct MsgNode;

namespace Vessa {

// The balloon's timers and their step.
constexpr UINT kBalloonRiseTimer = 1;
constexpr UINT kBalloonFallTimer = 2;
constexpr UINT kBalloonTickMs = 10;
constexpr int kBalloonStep = 5;

class CBalloonFrame : public DuiLib::WindowImplBase {
public:
    CBalloonFrame(UserContext* userContext, DuiLib::CPaintManagerUI* paintManager, DuiLib::CNotifyIconUI* trayControl,
                  int kind, std::shared_ptr<MsgNode> message);
    ~CBalloonFrame() override;

    void setMessage(std::shared_ptr<MsgNode> message);
    void setContent(const DuiLib::CDuiString& text, const DuiLib::CDuiString& secondLine);
    void show();

    int shownHeight() const { return height; }

    DuiLib::CDuiString systemCaption;
    DuiLib::CDuiString resourceCaption;

protected:
    LPCTSTR GetWindowClassName() const override;
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    void OnFinalMessage(HWND hWnd) override;
    void InitWindow() override;
    void OnClick(DuiLib::TNotifyUI& msg) override;
    DuiLib::CDuiString GetSkinFolder() override;
    DuiLib::CDuiString GetSkinFile() override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;

private:
    void slideUp();
    void slideDown();
    void followMessageLink();

    UserContext* userContext;
    std::shared_ptr<MsgNode> message;
    bool linkUsed;
    DuiLib::CDuiString text;
    DuiLib::CDuiString secondLine;
    DuiLib::CNotifyIconUI* trayControl;
    DuiLib::CPaintManagerUI* paintManager;
    int kind;
    int displayMs;
    int height;
    RECT windowRect;
    RECT workArea;
    int screenWidth;
    int screenHeight;
    int64_t shownAt;
    bool hover;
    int moveCount;
};

}  // namespace Vessa
