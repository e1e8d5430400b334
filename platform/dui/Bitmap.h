#pragma once
// Bitmaps and the contexts that draw on them, in their Windows names: bitmaps of pixels that tests
// can read (GetPixel), memory contexts with a bitmap selected, opaque text (ExtTextOutW), copies
// with and without a transparent colour (BitBlt, TransparentBlt), the system colours, the screen's
// context, and images loaded from a module's resources or a file (LoadImageW: bitmaps and icons).
//
// A memory context starts with a 1 x 1 monochrome bitmap selected, as on Windows: a bitmap made
// compatible with it is monochrome (pixels come out black or white), one made compatible with the
// screen's context has 32 bits. A bitmap is selected into one context at a time and cannot be
// deleted while it is. Text drawn onto a bitmap uses the process's text metric (a solid bar per
// character under the tests' fixed metric). The screen's context draws nowhere (there is no
// screen to keep), but is what compatible bitmaps take their depth from.
#include <memory>

#include "platform/Export.h"
#include "platform/dui/Gdi.h"
#include "platform/dui/Picture.h"
#include "platform/loader/Resources.h"
#include "platform/messages/WindowTypes.h"

struct HBITMAP__;
typedef HBITMAP__* HBITMAP;

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};

struct ICONINFO {
    BOOL fIcon;
    DWORD xHotspot;
    DWORD yHotspot;
    HBITMAP hbmMask;
    HBITMAP hbmColor;
};

#define TRANSPARENT 1
#define OPAQUE 2
#define ETO_OPAQUE 0x0002u
#define ETO_CLIPPED 0x0004u
#define SRCCOPY 0x00CC0020u
#define CLR_INVALID 0xFFFFFFFFu

#define COLOR_SCROLLBAR 0
#define COLOR_BACKGROUND 1
#define COLOR_MENU 4
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6
#define COLOR_MENUTEXT 7
#define COLOR_WINDOWTEXT 8
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_BTNSHADOW 16
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18

#define IMAGE_BITMAP 0u
#define IMAGE_ICON 1u
#define LR_DEFAULTCOLOR 0x0000u
#define LR_LOADFROMFILE 0x0010u
#define LR_DEFAULTSIZE 0x0040u
#define LR_CREATEDIBSECTION 0x2000u
#define LR_SHARED 0x8000u

// ---- bitmaps ----
// The context's depth: 32 bits for the screen's (or a null context), the selected bitmap's for a
// memory context. Black at first.
ZPLAT_API HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// bitCount 1 or 32 (24 is kept as 32 without alpha); bits, when given, are rows from the top in
// that format (1-bit rows padded to 16 bits).
ZPLAT_API HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitCount, const void* bits);

// A bitmap handle stands for a GDI object wherever one is taken, as the Windows headers let it.
inline HGDIOBJ bitmapObject(HBITMAP bitmap) { return reinterpret_cast<HGDIOBJ>(bitmap); }
inline HGDIOBJ SelectObject(HDC dc, HBITMAP bitmap) { return SelectObject(dc, bitmapObject(bitmap)); }
inline BOOL DeleteObject(HBITMAP bitmap) { return DeleteObject(bitmapObject(bitmap)); }
inline int GetObjectW(HBITMAP bitmap, int size, LPVOID buffer) { return GetObjectW(bitmapObject(bitmap), size, buffer); }

// ---- contexts ----
ZPLAT_API COLORREF SetBkColor(HDC dc, COLORREF color);
ZPLAT_API COLORREF GetBkColor(HDC dc);
ZPLAT_API int SetBkMode(HDC dc, int mode);
ZPLAT_API COLORREF GetTextColor(HDC dc);
// ETO_OPAQUE fills the rectangle with the background colour first; the text (count characters,
// dx ignored) goes at x, y in the text colour, cut to the rectangle with ETO_CLIPPED.
ZPLAT_API BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                           const int* dx);
// SRCCOPY only (87 for other operations).
ZPLAT_API BOOL BitBlt(HDC target, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                      DWORD operation);
// Copies the source part into the target part (stretched to it when the sizes differ), leaving out
// every source pixel of the transparent colour.
ZPLAT_API BOOL TransparentBlt(HDC target, int x, int y, int width, int height, HDC source, int sourceX,
                              int sourceY, int sourceWidth, int sourceHeight, UINT transparent);
// CLR_INVALID outside the bitmap or for a context without pixels.
ZPLAT_API COLORREF GetPixel(HDC dc, int x, int y);
ZPLAT_API COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);
// The colours of the one flat look the stand-in draws (COLOR_BTNFACE is RGB(240, 240, 240)).
ZPLAT_API DWORD GetSysColor(int index);
// The screen's context for the desktop window or null; null with 1400 for other windows.
ZPLAT_API HDC GetDC(HWND window);
ZPLAT_API int ReleaseDC(HWND window, HDC dc);

// ---- images ----
// IMAGE_BITMAP from a BITMAP resource (a DIB of 1, 4, 8, 24 or 32 bits) or a .bmp file;
// IMAGE_ICON from an icon group (the image of the asked size, else the nearest larger one, else
// the largest, scaled to the size; 0 x 0 without LR_DEFAULTSIZE takes the first image's size,
// LR_DEFAULTSIZE 32 x 32) or an .ico file. With LR_LOADFROMFILE the name is a file path. Null
// with the resource's error, 2 for a missing file, or 13 for data that is no image.
ZPLAT_API HANDLE LoadImageW(HINSTANCE module, LPCWSTR name, UINT type, int width, int height, UINT flags);
// Copies of the icon's bitmaps for the caller to delete: a colour bitmap of 32 bits with the
// icon's alpha, and its 1-bit mask.
ZPLAT_API BOOL GetIconInfo(HICON icon, ICONINFO* info);
ZPLAT_API BOOL DestroyIcon(HICON icon);

namespace dui {
// The bitmap as a picture to draw (its alpha where it has one, else opaque); null for no bitmap.
ZPLAT_API std::shared_ptr<const Picture> bitmapPicture(HBITMAP bitmap);
// Live GDI objects (fonts, bitmaps, contexts) and icons of the process, for tests of leaks.
ZPLAT_API size_t gdiObjectCount();
ZPLAT_API size_t iconCount();
}  // namespace dui
