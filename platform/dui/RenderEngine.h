#pragma once
// CRenderEngine: the drawing steps of controls, recorded on the canvas of the context (see
// Canvas.h). Text is laid out with the window's fonts and the text metric; with DT_CALCRECT the
// text is only measured and the rectangle set to its size.
#include "platform/Export.h"
#include "platform/dui/DuiString.h"
#include "platform/dui/Gdi.h"

namespace DuiLib {

class CPaintManagerUI;

class ZPLAT_API CRenderEngine {
public:
    static void DrawColor(HDC hDC, const RECT& rc, DWORD color);
    static void DrawGradient(HDC hDC, const RECT& rc, DWORD dwFirst, DWORD dwSecond, bool bVertical,
                             int nSteps);
    static void DrawLine(HDC hDC, const RECT& rc, int nSize, DWORD dwPenColor);
    static void DrawRect(HDC hDC, const RECT& rc, int nSize, DWORD dwPenColor);
    // Text in font iFont of the window (-1 the default), DrawTextW's formats.
    static void DrawText(HDC hDC, CPaintManagerUI* pManager, RECT& rc, LPCTSTR pstrText, DWORD dwTextColor,
                         int iFont, UINT uStyle);
    // Text with the showhtml markup (HtmlText.h). prcLinks and sLinks (room for nLinkRects
    // entries) receive the rectangles of the links and what they stand for; nLinkRects becomes
    // the number filled.
    static void DrawHtmlText(HDC hDC, CPaintManagerUI* pManager, RECT& rc, LPCTSTR pstrText,
                             DWORD dwTextColor, RECT* prcLinks, CDuiString* sLinks, int& nLinkRects,
                             UINT uStyle);
    // An image string in rcItem; false when it names no existing file or nothing of it shows.
    static bool DrawImageString(HDC hDC, CPaintManagerUI* pManager, const RECT& rcItem, const RECT& rcPaint,
                                LPCTSTR pStrImage, LPCTSTR pStrModify = nullptr);
    static SIZE GetTextSize(HDC hDC, CPaintManagerUI* pManager, LPCTSTR pstrText, int iFont, UINT uStyle);
};

// Clips the drawing of a context to a rectangle for the life of the object.
class ZPLAT_API CRenderClip {
public:
    CRenderClip(HDC hDC, const RECT& rc);
    ~CRenderClip();
    CRenderClip(const CRenderClip&) = delete;
    CRenderClip& operator=(const CRenderClip&) = delete;

private:
    HDC hDC_;
};

}  // namespace DuiLib
