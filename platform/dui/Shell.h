#pragma once
// The notification-area icon and the tooltip window.
//
// CNotifyIconUI: there is no desktop tray here, so the icon is recorded (dui::trayIcons()) with
// its file, tip, balloons and re-adds; clicks reach it as DUI_WM_TRAYICON messages posted to its
// window (dui::injectTrayClick posts them, as the shell would), and it sends "notifyiconevent"
// with lParam 0 click, 1 right click, 2 double click, 3 balloon click. A right click on an icon
// with a "menufile" runs that menu as a context menu (menuadded, menu, menuitemclick).
//
// "tooltips_class32": a window class that keeps the tools added with TTM_ADDTOOLW, updates them
// with TTM_SETTOOLINFOW/TTM_UPDATETIPTEXTW, and shows one with TTM_TRACKACTIVATE at
// TTM_TRACKPOSITION; dui::tooltipShown tells what it shows.
#include <string>
#include <vector>

#include "platform/Export.h"
#include "platform/dui/Control.h"

#define DUI_WM_TRAYICON (WM_APP + 0x3F0)

#ifndef TTM_ADDTOOLW
#define TTM_TRACKACTIVATE (WM_USER + 17)
#define TTM_TRACKPOSITION (WM_USER + 18)
#define TTM_SETMAXTIPWIDTH (WM_USER + 24)
#define TTM_ADDTOOLW (WM_USER + 50)
#define TTM_DELTOOLW (WM_USER + 51)
#define TTM_SETTOOLINFOW (WM_USER + 54)
#define TTM_UPDATETIPTEXTW (WM_USER + 57)
#define TTF_IDISHWND 0x0001u
#define TTF_CENTERTIP 0x0002u
#define TTF_TRACK 0x0020u
#define TTF_ABSOLUTE 0x0080u
#define TTS_ALWAYSTIP 0x01u
#define TTS_NOPREFIX 0x02u
#define TOOLTIPS_CLASSW L"tooltips_class32"
#endif

struct TOOLINFOW {
    UINT cbSize;
    UINT uFlags;
    HWND hwnd;
    UINT_PTR uId;
    RECT rect;
    HINSTANCE hinst;
    LPWSTR lpszText;
    LPARAM lParam;
    void* lpReserved;
};
typedef TOOLINFOW* LPTOOLINFOW;
typedef TOOLINFOW TTTOOLINFOW;

namespace dui {

enum class TrayClick { Click = 0, RightClick = 1, DoubleClick = 2, BalloonClick = 3 };

struct TrayIconRecord {
    HWND window;
    UINT id;
    std::wstring iconFile;
    std::wstring tip;
    std::vector<std::pair<std::wstring, std::wstring>> balloons;  // (title, text)
    int reInits;
    std::vector<UINT> balloonTypes;  // of each balloon: 0 none, 1 information, 2 warning, 3 error
};

// The icons shown now, oldest first (a copy).
ZPLAT_API std::vector<TrayIconRecord> trayIcons();
// Posts a click of that kind to the newest icon (to the icon of that window and id when given);
// false when there is none.
ZPLAT_API bool injectTrayClick(TrayClick kind, HWND window = nullptr, UINT id = 0);

// What a tooltip window shows: false when it shows nothing.
ZPLAT_API bool tooltipShown(HWND tooltip, std::wstring* text, POINT* where);
// Registers "tooltips_class32" (once; windows created before need it done).
ZPLAT_API void registerTooltipClass();

}  // namespace dui

namespace DuiLib {

class ZPLAT_API CNotifyIconUI : public CControlUI, public IMessageFilterUI {
public:
    CNotifyIconUI();
    ~CNotifyIconUI() override;
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;
    void SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit = true) override;

    // Shows the icon with that picture and tip (again with new values when shown); without a tip
    // the one given before (else the control's tooltip) stays.
    bool SetNotifyIcon(LPCTSTR pstrIconFile, LPCTSTR pstrTip = nullptr);
    bool ShowBalloon(LPCTSTR pstrTitle, LPCTSTR pstrText, UINT uTimeoutMs = 0);
    // A balloon with its message type (1 information, 2 warning, 3 error; others count as none).
    bool ShowBalloon(UINT uType, LPCTSTR pstrTitle, LPCTSTR pstrText);
    // The captions of the reminder check box the program's own balloon shows for resource and
    // for system reminders ("checkboxtitleresource", "checkboxtitlesystem"), so that each
    // language's skin words them.
    CDuiString GetCheckboxTitleResource() const { return m_sCheckboxTitleResource; }
    CDuiString GetCheckboxTitleSystem() const { return m_sCheckboxTitleSystem; }
    void SetCheckboxTitleResource(LPCTSTR pstrTitle) { m_sCheckboxTitleResource = pstrTitle; }
    void SetCheckboxTitleSystem(LPCTSTR pstrTitle) { m_sCheckboxTitleSystem = pstrTitle; }
    // Adds the icon again (after the shell came back).
    bool ReInit();
    void RemoveIcon();
    bool IsIconShown() const { return m_bShown; }
    UINT GetIconId() const { return m_uId; }

    LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;

private:
    UINT m_uId;
    bool m_bShown = false;
    CPaintManagerUI* m_pFiltered = nullptr;
    CDuiString m_sIcon;
    CDuiString m_sTip;
    CDuiString m_sCheckboxTitleResource;
    CDuiString m_sCheckboxTitleSystem;
};

}  // namespace DuiLib
