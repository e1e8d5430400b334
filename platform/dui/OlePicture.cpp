/*
 * Wraps a bitmap or icon handle in a reference-counted COM object that offers the same properties
 * through IPicture and through IDispatch, and turns such objects back into pixels.
 * OleCreatePictureIndirect checks the description and measures the image before it creates the
 * object, so a refused call leaves the handle with the caller. From then on the reference count
 * decides: the last Release deletes the object, and with it a handle it owns. picturePixels goes
 * the other way and asks for nothing but IPicture, so it also takes pictures implemented
 * elsewhere.
 */
#include "platform/dui/OlePicture.h"

#include <atomic>
#include <cwchar>

#include "platform/dui/GdiObjects.h"

namespace {

std::atomic<size_t> g_pictures{0};

// Converts pixels at 96 to the inch into hundredths of a millimetre, 2540 to the inch. Adding 48,
// half the divisor, rounds to the nearest: 16 pixels give (40640 + 48) / 96 = 423. The product is
// formed as long long, so a large width does not overflow int.
constexpr LONG himetric(int pixels) { return static_cast<LONG>((pixels * 2540LL + 48) / 96); }

class OlePicture final : public IPicture, public IPictureDisp {
public:
    OlePicture(int type, HBITMAP bitmap, HICON icon, bool own, int width, int height)
        : type_(type), bitmap_(bitmap), icon_(icon), own_(own), width_(width), height_(height) {
        ++g_pictures;
    }

    // IUnknown, shared by both faces.
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        // IUnknown must come from one fixed base, because COM compares IUnknown pointers to tell
        // whether two interfaces belong to the same object. IDispatch has to come from the
        // IPictureDisp side, as IPicture does not derive from it.
        if (riid == IID_IUnknown || riid == IID_IPicture) {
            *ppv = static_cast<IPicture*>(this);
        } else if (riid == IID_IPictureDisp || riid == IID_IDispatch) {
            *ppv = static_cast<IPictureDisp*>(this);
        } else {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    HRESULT get_Handle(OLE_HANDLE* handle) override {
        if (handle == nullptr) return E_POINTER;
        *handle = type_ == PICTYPE_ICON ? reinterpret_cast<OLE_HANDLE>(icon_) : reinterpret_cast<OLE_HANDLE>(bitmap_);
        return S_OK;
    }
    HRESULT get_hPal(OLE_HANDLE* palette) override {
        if (palette == nullptr) return E_POINTER;
        *palette = 0;
        return S_OK;
    }
    HRESULT get_Type(int16_t* type) override {
        if (type == nullptr) return E_POINTER;
        *type = static_cast<int16_t>(type_);
        return S_OK;
    }
    HRESULT get_Width(OLE_XSIZE_HIMETRIC* width) override {
        if (width == nullptr) return E_POINTER;
        *width = himetric(width_);
        return S_OK;
    }
    HRESULT get_Height(OLE_YSIZE_HIMETRIC* height) override {
        if (height == nullptr) return E_POINTER;
        *height = himetric(height_);
        return S_OK;
    }

    // IDispatch: the properties by their numbers, read only.
    HRESULT GetTypeInfoCount(UINT* count) override {
        if (count == nullptr) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        if (info != nullptr) *info = nullptr;
        return DISP_E_BADINDEX;
    }
    // Names match without regard to case. The first name is the member; the names after it would
    // be argument names, and as properties take no arguments those stay DISPID_UNKNOWN and make
    // the call return DISP_E_UNKNOWNNAME.
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        if (names == nullptr || ids == nullptr) return E_POINTER;
        static const struct {
            const wchar_t* name;
            DISPID id;
        } kNames[] = {{L"Handle", DISPID_PICT_HANDLE}, {L"hPal", DISPID_PICT_HPAL}, {L"Type", DISPID_PICT_TYPE},
                      {L"Width", DISPID_PICT_WIDTH},   {L"Height", DISPID_PICT_HEIGHT}};
        HRESULT result = S_OK;
        for (UINT i = 0; i < count; ++i) {
            ids[i] = DISPID_UNKNOWN;
            for (const auto& entry : kNames) {
                if (i == 0 && names[i] != nullptr && wcscasecmp(names[i], entry.name) == 0) ids[i] = entry.id;
            }
            if (ids[i] == DISPID_UNKNOWN) result = DISP_E_UNKNOWNNAME;
        }
        return result;
    }
    HRESULT Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                   UINT*) override {
        if ((flags & DISPATCH_PROPERTYGET) == 0) return DISP_E_MEMBERNOTFOUND;
        if (params != nullptr && params->cArgs != 0) return DISP_E_BADPARAMCOUNT;
        if (result == nullptr) return E_POINTER;
        VariantInit(result);
        switch (member) {
            case DISPID_PICT_HANDLE:
            case DISPID_PICT_HPAL: {
                // The palette shares this branch and leaves the handle at 0, the same answer that
                // get_hPal gives. VT_I8 is wide enough for a handle that is a pointer.
                OLE_HANDLE handle = 0;
                if (member == DISPID_PICT_HANDLE) get_Handle(&handle);
                result->vt = VT_I8;
                result->llVal = static_cast<LONGLONG>(handle);
                return S_OK;
            }
            case DISPID_PICT_TYPE:
                result->vt = VT_I2;
                result->iVal = static_cast<int16_t>(type_);
                return S_OK;
            case DISPID_PICT_WIDTH:
                result->vt = VT_I4;
                result->lVal = himetric(width_);
                return S_OK;
            case DISPID_PICT_HEIGHT:
                result->vt = VT_I4;
                result->lVal = himetric(height_);
                return S_OK;
            default:
                return DISP_E_MEMBERNOTFOUND;
        }
    }

private:
    // Private, so that the object can end through Release but not on the stack or by an outside
    // delete. Without own_ the handle stays alive and remains the caller's to delete.
    ~OlePicture() {
        if (own_) {
            if (bitmap_ != nullptr) DeleteObject(bitmap_);
            if (icon_ != nullptr) DestroyIcon(icon_);
        }
        --g_pictures;
    }

    // Starts at 1 for the creator, who has to give that reference back.
    std::atomic<ULONG> refs_{1};
    const int type_;
    HBITMAP bitmap_;
    HICON icon_;
    const bool own_;
    const int width_;
    const int height_;
};

}  // namespace

HRESULT OleCreatePictureIndirect(PICTDESC* description, REFIID riid, BOOL own, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    // The interface is checked before anything else, so the QueryInterface at the end cannot fail
    // after the object has taken the handle over.
    if (!(riid == IID_IUnknown || riid == IID_IPicture || riid == IID_IPictureDisp || riid == IID_IDispatch)) {
        return E_NOINTERFACE;
    }
    int type = PICTYPE_NONE;
    HBITMAP bitmap = nullptr;
    HICON icon = nullptr;
    int width = 0;
    int height = 0;
    // A null description is allowed and gives an empty picture of type PICTYPE_NONE and size 0 by
    // 0.
    if (description != nullptr) {
        if (description->cbSizeofstruct < sizeof(PICTDESC)) return E_INVALIDARG;
        type = static_cast<int>(description->picType);
        if (type == PICTYPE_BITMAP) {
            bitmap = description->bmp.hbitmap;
            BITMAP info{};
            // The handle must be a live bitmap before it is measured; another kind of GDI object
            // is refused here and stays with the caller.
            if (dui::gdi::asBitmap(bitmap) == nullptr || GetObjectW(bitmap, sizeof info, &info) == 0) {
                return E_INVALIDARG;
            }
            width = info.bmWidth;
            height = info.bmHeight;
        } else if (type == PICTYPE_ICON) {
            icon = description->icon.hicon;
            ICONINFO info{};
            // GetIconInfo hands out new bitmaps for colour and mask that belong to the caller, so
            // both are deleted once the colour one has given the size.
            if (GetIconInfo(icon, &info) == FALSE) return E_INVALIDARG;
            BITMAP colour{};
            GetObjectW(info.hbmColor, sizeof colour, &colour);
            width = colour.bmWidth;
            height = colour.bmHeight;
            DeleteObject(info.hbmColor);
            DeleteObject(info.hbmMask);
        } else if (type != PICTYPE_NONE) {
            // PICTYPE_UNINITIALIZED also ends here, since -1 stored in the unsigned picType comes
            // back as -1 from the cast.
            return E_INVALIDARG;
        }
    }
    // The object starts with one reference, QueryInterface adds the one for the caller, and
    // Release drops the first, which leaves exactly the caller's.
    auto* picture = new OlePicture(type, bitmap, icon, own != FALSE, width, height);
    const HRESULT hr = picture->QueryInterface(riid, ppv);
    static_cast<IPicture*>(picture)->Release();
    return hr;
}

namespace dui {

size_t olePictureCount() { return g_pictures.load(); }

std::shared_ptr<const Picture> picturePixels(IUnknown* object) {
    if (object == nullptr) return nullptr;
    IPicture* picture = nullptr;
    if (FAILED(object->QueryInterface(IID_IPicture, reinterpret_cast<void**>(&picture))) || picture == nullptr) {
        return nullptr;
    }
    // These defaults stand when a getter fails without writing: a picture that reports no type
    // ends as null below.
    int16_t type = PICTYPE_NONE;
    OLE_HANDLE handle = 0;
    picture->get_Type(&type);
    picture->get_Handle(&handle);
    // The handle is used after this Release, so the caller's own reference to object has to keep
    // the picture and its handle alive during the call.
    picture->Release();
    if (type == PICTYPE_BITMAP) return bitmapPicture(reinterpret_cast<HBITMAP>(handle));
    if (type == PICTYPE_ICON) {
        ICONINFO info{};
        if (GetIconInfo(reinterpret_cast<HICON>(handle), &info) == FALSE) return nullptr;
        auto pixels = bitmapPicture(info.hbmColor);
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        return pixels;
    }
    return nullptr;
}

}  // namespace dui
