#pragma once
// Pictures as automation objects (IPicture and its dispatch face IPictureDisp): how a plug-in hands
// a host the image of a ribbon button. OleCreatePictureIndirect wraps a bitmap or an icon; a
// picture that owns its handle deletes it when its last reference goes.
//
// Handles are pointers here, so OLE_HANDLE has the width of a pointer (on Windows it is 32 bits,
// which the handles there fit in).
#include <cstdint>

#include "platform/Export.h"
#include "platform/com/OleAuto.h"
#include "platform/dui/Bitmap.h"

typedef uintptr_t OLE_HANDLE;
typedef LONG OLE_XSIZE_HIMETRIC;
typedef LONG OLE_YSIZE_HIMETRIC;
struct HPALETTE__;
typedef HPALETTE__* HPALETTE;

#define PICTYPE_UNINITIALIZED (-1)
#define PICTYPE_NONE 0
#define PICTYPE_BITMAP 1
#define PICTYPE_ICON 3

#define DISPID_PICT_HANDLE 0
#define DISPID_PICT_HPAL 2
#define DISPID_PICT_TYPE 3
#define DISPID_PICT_WIDTH 4
#define DISPID_PICT_HEIGHT 5

struct PICTDESC {
    UINT cbSizeofstruct;
    UINT picType;
    union {
        struct {
            HBITMAP hbitmap;
            HPALETTE hpal;
        } bmp;
        struct {
            HICON hicon;
        } icon;
    };
};

struct IPicture : IUnknown {
    virtual HRESULT get_Handle(OLE_HANDLE* handle) = 0;
    virtual HRESULT get_hPal(OLE_HANDLE* palette) = 0;
    virtual HRESULT get_Type(int16_t* type) = 0;
    // In hundredths of a millimetre, at 96 pixels an inch.
    virtual HRESULT get_Width(OLE_XSIZE_HIMETRIC* width) = 0;
    virtual HRESULT get_Height(OLE_YSIZE_HIMETRIC* height) = 0;
};
// {7BF80980-BF32-101A-8BBB-00AA00300CAB}
constexpr IID IID_IPicture = {0x7BF80980, 0xBF32, 0x101A, {0x8B, 0xBB, 0x00, 0xAA, 0x00, 0x30, 0x0C, 0xAB}};

// The same properties through Invoke (DISPATCH_PROPERTYGET of the DISPID_PICT_ numbers; handles
// come back as VT_I8, the rest as VT_I4 or VT_I2).
struct IPictureDisp : IDispatch {};
// {7BF80981-BF32-101A-8BBB-00AA00300CAB}
constexpr IID IID_IPictureDisp = {0x7BF80981, 0xBF32, 0x101A, {0x8B, 0xBB, 0x00, 0xAA, 0x00, 0x30, 0x0C, 0xAB}};

// A picture of the bitmap or icon the description names (PICTYPE_NONE for an empty one), as the
// interface riid (IPicture, IPictureDisp, IDispatch or IUnknown). With own the picture deletes the
// handle when it goes. E_INVALIDARG for a bad description or a handle that is no live bitmap or
// icon, E_NOINTERFACE for another interface (nothing is taken over then).
ZPLAT_API HRESULT OleCreatePictureIndirect(PICTDESC* description, REFIID riid, BOOL own, void** ppv);

namespace dui {
// Pictures alive in the process, for tests of leaks.
ZPLAT_API size_t olePictureCount();
// The bitmap a picture shows (the icon's colour image for an icon picture) as pixels to draw; null
// for an empty picture or an object that is no picture.
ZPLAT_API std::shared_ptr<const Picture> picturePixels(IUnknown* picture);
}  // namespace dui
