#pragma once
// The drawing calls the UI code makes, in their Windows names: device contexts, fonts, text
// measuring and DrawTextW. A device context draws onto the display list of a canvas (see
// Canvas.h); text is measured with the text metric of the process (TextMetric.h), so widths are
// exact integers under the fixed metric of the tests.
#include "platform/Export.h"
#include "platform/messages/WindowTypes.h"

struct HDC__;
typedef HDC__* HDC;
struct HGDIOBJ__;
typedef HGDIOBJ__* HGDIOBJ;
struct HFONT__;
typedef HFONT__* HFONT;
typedef DWORD COLORREF;

#define RGB(r, g, b)                                                                                  \
    (static_cast<COLORREF>((static_cast<BYTE>(r)) | (static_cast<DWORD>(static_cast<BYTE>(g)) << 8) | \
                           (static_cast<DWORD>(static_cast<BYTE>(b)) << 16)))
#define GetRValue(c) (static_cast<BYTE>((c)&0xFF))
#define GetGValue(c) (static_cast<BYTE>(((c) >> 8) & 0xFF))
#define GetBValue(c) (static_cast<BYTE>(((c) >> 16) & 0xFF))

#define LF_FACESIZE 32
#define FW_NORMAL 400
#define FW_BOLD 700
#define DEFAULT_CHARSET 1

struct LOGFONTW {
    LONG lfHeight;  // negative: the character height in pixels
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    WCHAR lfFaceName[LF_FACESIZE];
};
typedef LOGFONTW LOGFONT;

struct TEXTMETRICW {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    WCHAR tmFirstChar;
    WCHAR tmLastChar;
    WCHAR tmDefaultChar;
    WCHAR tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};
typedef TEXTMETRICW TEXTMETRIC;

// DrawTextW formats.
#define DT_TOP 0x00000000u
#define DT_LEFT 0x00000000u
#define DT_CENTER 0x00000001u
#define DT_RIGHT 0x00000002u
#define DT_VCENTER 0x00000004u
#define DT_BOTTOM 0x00000008u
#define DT_WORDBREAK 0x00000010u
#define DT_SINGLELINE 0x00000020u
#define DT_EXPANDTABS 0x00000040u
#define DT_NOCLIP 0x00000100u
#define DT_CALCRECT 0x00000400u
#define DT_NOPREFIX 0x00000800u
#define DT_EDITCONTROL 0x00002000u
#define DT_PATH_ELLIPSIS 0x00004000u
#define DT_END_ELLIPSIS 0x00008000u
#define DT_WORD_ELLIPSIS 0x00040000u

// ---- device contexts ----
// A memory context of its own canvas; screen contexts of windows come from the UI library.
ZPLAT_API HDC CreateCompatibleDC(HDC other);
ZPLAT_API BOOL DeleteDC(HDC dc);

// ---- fonts ----
// A font from its description; the face is only a name here.
ZPLAT_API HFONT CreateFontIndirectW(const LOGFONTW* font);
ZPLAT_API int GetObjectW(HGDIOBJ object, int size, LPVOID buffer);
// Frees a font (FALSE for one still selected into a context, or no font).
ZPLAT_API BOOL DeleteObject(HGDIOBJ object);
// Selects a font into the context; returns the previous one (null for none).
ZPLAT_API HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);

// ---- text ----
// The width and line height of the first count characters in the selected font (or the default
// one); FALSE for no context.
ZPLAT_API BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, SIZE* size);
ZPLAT_API BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* metrics);
// The next character position (the end stays the end).
ZPLAT_API LPWSTR CharNextW(LPCWSTR text);
ZPLAT_API COLORREF SetTextColor(HDC dc, COLORREF color);
// Draws or, with DT_CALCRECT, measures text in the rectangle: lines break at "\n" unless
// DT_SINGLELINE, and with DT_WORDBREAK after blanks and between wide characters (a word wider than
// the rectangle breaks between characters). With DT_CALCRECT a single line sets the right edge to
// the text's end, several keep the width (or widen to the widest line) and the bottom bounds the
// last line. Returns the height of the text.
ZPLAT_API int DrawTextW(HDC dc, LPCWSTR text, int count, LPRECT rect, UINT format);

inline HFONT CreateFontIndirect(const LOGFONTW* font) { return CreateFontIndirectW(font); }
inline BOOL GetTextExtentPoint32(HDC dc, LPCWSTR text, int count, SIZE* size) {
    return GetTextExtentPoint32W(dc, text, count, size);
}
inline BOOL GetTextMetrics(HDC dc, TEXTMETRICW* metrics) { return GetTextMetricsW(dc, metrics); }
inline int DrawText(HDC dc, LPCWSTR text, int count, LPRECT rect, UINT format) {
    return DrawTextW(dc, text, count, rect, format);
}
