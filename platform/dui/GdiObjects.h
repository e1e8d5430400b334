#pragma once
// The objects behind the GDI handles of Gdi.h and Bitmap.h (inside the library only). Handles are
// the objects' addresses, checked against the live set so that a freed or foreign handle is
// refused instead of followed.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/dui/Bitmap.h"
#include "platform/dui/Canvas.h"

struct HGDIOBJ__ {
    virtual ~HGDIOBJ__() = default;
    int selections = 0;  // device contexts it is selected into
    bool stock = false;  // never deleted
};

struct HFONT__ : HGDIOBJ__ {
    LOGFONTW description{};
};

// A solid brush (what a control's colour message hands the system to fill with).
struct HBRUSH__ : HGDIOBJ__ {
    COLORREF color = 0;
};

// Pixels row after row from the top, 0xAARRGGBB; the alpha counts only where the bitmap was
// made with one (a 32-bit icon image), otherwise every pixel is opaque.
struct HBITMAP__ : HGDIOBJ__ {
    int width = 0;
    int height = 0;
    int bitsPixel = 32;
    bool hasAlpha = false;
    std::vector<uint32_t> pixels;
};

struct HDC__ {
    dui::Canvas* canvas = nullptr;
    std::unique_ptr<dui::Canvas> own;
    HFONT font = nullptr;
    COLORREF textColor = 0;
    bool hasScopedFont = false;
    LOGFONTW scopedFont{};
    // A memory context draws into the bitmap selected into it (at first a 1 x 1 monochrome one).
    bool memory = false;
    HBITMAP bitmap = nullptr;
    COLORREF backColor = RGB(255, 255, 255);
    int backMode = OPAQUE;
};

namespace dui {
namespace gdi {
void enter(const void* object);
void leave(const void* object);
bool alive(const void* object);
size_t liveCount();
HBITMAP asBitmap(HGDIOBJ object);
// The bitmap's parts of GetObjectW, DeleteObject and SelectObject (Gdi.cpp keeps the fonts').
int describeBitmap(HBITMAP bitmap, int size, void* buffer);
BOOL deleteBitmap(HBITMAP bitmap);
HGDIOBJ selectBitmap(HDC dc, HBITMAP bitmap);
// What a memory context holds when nothing else is selected.
HBITMAP stockBitmap();
}  // namespace gdi
}  // namespace dui
