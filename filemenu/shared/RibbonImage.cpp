/*
 * Converts an icon resource into an OLE picture by way of the icon's colour bitmap, releasing each
 * intermediate handle on both the success and the failure path.
 */
#include "filemenu/shared/RibbonImage.h"

#include "platform/dui/Bitmap.h"
#include "platform/dui/Menu.h"
#include "platform/dui/OlePicture.h"
#include "platform/win/LastError.h"

namespace plugin {

HRESULT loadIconPicture(HMODULE module, UINT iconId, int size, IDispatch** picture) {
    if (picture == nullptr) return E_POINTER;
    *picture = nullptr;
    HICON icon = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(iconId), IMAGE_ICON, size, size, 0));
    ICONINFO parts{};
    if (icon == nullptr || !GetIconInfo(icon, &parts)) {
        // The error is read before DestroyIcon, because that call can overwrite the thread's last
        // error.
        const HRESULT failure = HRESULT_FROM_WIN32(GetLastError());
        if (icon != nullptr) DestroyIcon(icon);
        return failure;
    }
    // The mask is not needed: the picture is the colour bitmap alone.
    DeleteObject(parts.hbmMask);
    // GetIconInfo made its own copies of both bitmaps, so the colour one outlives the icon.
    DestroyIcon(icon);
    PICTDESC bitmap{};
    bitmap.cbSizeofstruct = sizeof bitmap;
    bitmap.picType = PICTYPE_BITMAP;
    bitmap.bmp.hbitmap = parts.hbmColor;
    const HRESULT made = OleCreatePictureIndirect(&bitmap, IID_IPictureDisp, TRUE, reinterpret_cast<void**>(picture));
    // TRUE above gives the bitmap to the picture only when one was made; after a failure it still
    // belongs to this function.
    if (FAILED(made)) DeleteObject(parts.hbmColor);
    return made;
}

}  // namespace plugin
