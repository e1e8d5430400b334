#pragma once
// The desktop's metrics in their Windows names: the screen size (GetSystemMetrics, GetDeviceCaps),
// the task bar (SHAppBarMessage), the work area (SystemParametersInfoW) and the one monitor
// (MonitorFromWindow, GetMonitorInfoW).
//
// The desktop is the X screen's size when the process draws to an X server (backend x11), else a
// 1920 x 1080 screen; neither has a task bar. Tests script another desktop with dui::setDesktop
// (a task bar on an edge, of a thickness, hidden automatically or not); every call then answers
// from that desktop until dui::resetDesktop.
#include "platform/Export.h"
#include "platform/dui/Gdi.h"
#include "platform/messages/WindowTypes.h"

#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXFULLSCREEN 16
#define SM_CYFULLSCREEN 17
#define SM_CXVIRTUALSCREEN 78
#define SM_CYVIRTUALSCREEN 79
#define SM_CMONITORS 80

#define HORZRES 8
#define VERTRES 10

#define ABM_GETSTATE 0x00000004
#define ABM_GETTASKBARPOS 0x00000005
#define ABS_AUTOHIDE 0x0000001
#define ABS_ALWAYSONTOP 0x0000002
#define ABE_LEFT 0
#define ABE_TOP 1
#define ABE_RIGHT 2
#define ABE_BOTTOM 3

#define SPI_GETWORKAREA 0x0030

#define MONITOR_DEFAULTTONULL 0x00000000
#define MONITOR_DEFAULTTOPRIMARY 0x00000001
#define MONITOR_DEFAULTTONEAREST 0x00000002
#define MONITORINFOF_PRIMARY 0x00000001

struct HMONITOR__;
typedef HMONITOR__* HMONITOR;

struct APPBARDATA {
    DWORD cbSize;
    HWND hWnd;
    UINT uCallbackMessage;
    UINT uEdge;
    RECT rc;
    LPARAM lParam;
};
typedef APPBARDATA* PAPPBARDATA;

struct MONITORINFO {
    DWORD cbSize;
    RECT rcMonitor;
    RECT rcWork;
    DWORD dwFlags;
};
typedef MONITORINFO* LPMONITORINFO;

ZPLAT_API int GetSystemMetrics(int index);
// ABM_GETSTATE: ABS_AUTOHIDE when the bar hides itself, else 0 (the bar is always on top).
// ABM_GETTASKBARPOS: the bar's edge and rectangle into data; FALSE without a bar. Other messages
// answer 0.
ZPLAT_API UINT_PTR SHAppBarMessage(DWORD message, PAPPBARDATA data);
// SPI_GETWORKAREA: the screen without the task bar (all of it when the bar hides itself) into the
// RECT at parameter; other actions fail.
ZPLAT_API BOOL SystemParametersInfoW(UINT action, UINT uiParam, LPVOID parameter, UINT winIni);
ZPLAT_API int GetDeviceCaps(HDC dc, int index);
// The one monitor for any window (null only for MONITOR_DEFAULTTONULL and a window that does not
// exist).
ZPLAT_API HMONITOR MonitorFromWindow(HWND window, DWORD flags);
ZPLAT_API BOOL GetMonitorInfoW(HMONITOR monitor, LPMONITORINFO info);

namespace dui {

struct DesktopLayout {
    int screenWidth = 1920;
    int screenHeight = 1080;
    bool hasTaskBar = false;
    UINT taskBarEdge = ABE_BOTTOM;
    int taskBarThickness = 0;  // pixels across the edge
    bool taskBarAutoHide = false;
};

// The desktop the calls answer from now on (tests).
ZPLAT_API void setDesktop(const DesktopLayout& layout);
// Back to the process's own desktop (the X screen, else 1920 x 1080 without a task bar).
ZPLAT_API void resetDesktop();
ZPLAT_API DesktopLayout desktop();

}  // namespace dui
