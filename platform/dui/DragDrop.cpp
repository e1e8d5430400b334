/*
 * Turns a list of file paths into a CF_HDROP block and reads such a block back. FileDataObject
 * keeps the paths, builds a block through makeDropBlock when asked for data, and announces its
 * single format through FormatEnum. DragQueryFileW walks the layout makeDropBlock writes, and
 * DragFinish releases it. injectDrop takes another way: it sends the paths to a window in a
 * DropRequest and reads the chosen effect from the same struct.
 */
#include "platform/dui/DragDrop.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/dui/ComObject.h"
#include "platform/dui/PaintManager.h"
#include "platform/messages/Messages.h"
#include "platform/messages/Window.h"

namespace {

// Layout: the header, each path with its ending zero, then one more zero that closes the list. For
// "a" and "bc" chars is 1 + 2 + 3 = 6. Paths must not be empty, because a zero where a path should
// start ends the list for the reader.
HGLOBAL makeDropBlock(const std::vector<std::wstring>& paths) {
    size_t chars = 1;
    for (const std::wstring& p : paths) chars += p.size() + 1;
    const size_t size = sizeof(DROPFILES) + chars * sizeof(wchar_t);
    // GPTR gives fixed, zeroed memory, so the handle is the address itself and needs no
    // GlobalLock; header fields not set below stay zero.
    auto* block = static_cast<unsigned char*>(GlobalAlloc(GPTR, size));
    if (block == nullptr) return nullptr;
    auto* header = reinterpret_cast<DROPFILES*>(block);
    header->pFiles = sizeof(DROPFILES);
    header->fWide = TRUE;
    auto* at = reinterpret_cast<wchar_t*>(block + sizeof(DROPFILES));
    for (const std::wstring& p : paths) {
        std::memcpy(at, p.c_str(), (p.size() + 1) * sizeof(wchar_t));
        at += p.size() + 1;
    }
    *at = 0;
    return block;
}

bool isFileFormat(const FORMATETC* f) {
    return f && f->cfFormat == CF_HDROP && (f->tymed & TYMED_HGLOBAL) && f->dwAspect == DVASPECT_CONTENT;
}

class FormatEnum : public dui::ComObject<IEnumFORMATETC> {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        return offer(riid, ppv, {&IID_IEnumFORMATETC});
    }
    // at_ is 0 before the single format and 1 after it. Next(3) from the start yields one entry
    // and S_FALSE. fetched may be null only when at most one entry is asked for, since the caller
    // could not tell the count otherwise.
    HRESULT Next(ULONG celt, FORMATETC* rgelt, ULONG* fetched) override {
        if (rgelt == nullptr || (celt > 1 && fetched == nullptr)) return E_POINTER;
        ULONG n = 0;
        if (celt > 0 && at_ == 0) {
            rgelt[0] = FORMATETC{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
            at_ = 1;
            n = 1;
        }
        if (fetched) *fetched = n;
        return n == celt ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG celt) override {
        const ULONG left = 1 - at_;
        // Testing celt against what is left first keeps a huge celt from overflowing the sum.
        at_ = celt >= left ? 1 : at_ + celt;
        return celt <= left ? S_OK : S_FALSE;
    }
    HRESULT Reset() override {
        at_ = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumFORMATETC** out) override {
        if (out == nullptr) return E_POINTER;
        auto* copy = new FormatEnum;
        copy->at_ = at_;
        *out = copy;
        return S_OK;
    }

private:
    ULONG at_ = 0;
};

class FileDataObject : public dui::ComObject<IDataObject> {
public:
    explicit FileDataObject(std::vector<std::wstring> paths) : paths_(std::move(paths)) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override { return offer(riid, ppv, {&IID_IDataObject}); }
    HRESULT GetData(FORMATETC* f, STGMEDIUM* medium) override {
        if (f == nullptr || medium == nullptr) return E_INVALIDARG;
        if (f->cfFormat != CF_HDROP || f->dwAspect != DVASPECT_CONTENT) return DV_E_FORMATETC;
        if (!(f->tymed & TYMED_HGLOBAL)) return DV_E_TYMED;
        // The receiver owns this block: the medium's release pointer is null, so ReleaseStgMedium
        // frees the memory itself.
        HGLOBAL block = makeDropBlock(paths_);
        if (block == nullptr) return E_OUTOFMEMORY;
        *medium = STGMEDIUM{TYMED_HGLOBAL, block, nullptr};
        return S_OK;
    }
    HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT QueryGetData(FORMATETC* f) override {
        if (f == nullptr) return E_INVALIDARG;
        return isFileFormat(f) ? S_OK : DV_E_FORMATETC;
    }
    HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
        if (out) out->ptd = nullptr;
        return DATA_S_SAMEFORMATETC;
    }
    HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    // The out pointer is cleared before the direction test, so a refused call leaves null behind.
    HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (direction != DATADIR_GET) return E_NOTIMPL;
        *out = new FormatEnum;
        return S_OK;
    }
    HRESULT DAdvise(FORMATETC*, DWORD, IUnknown*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT EnumDAdvise(IUnknown**) override { return OLE_E_ADVISENOTSUPPORTED; }

private:
    std::vector<std::wstring> paths_;
};

}  // namespace

UINT DragQueryFileW(HDROP hDrop, UINT iFile, LPWSTR lpszFile, UINT cch) {
    if (hDrop == nullptr) return 0;
    const auto* block = reinterpret_cast<const unsigned char*>(hDrop);
    const auto* header = reinterpret_cast<const DROPFILES*>(block);
    const auto* at = reinterpret_cast<const wchar_t*>(block + header->pFiles);
    UINT index = 0;
    // An empty string marks the end of the list. 0xFFFFFFFF matches no index on the way, so the
    // loop runs through and index ends as the count.
    while (*at) {
        const size_t length = std::wcslen(at);
        if (index == iFile) {
            if (lpszFile == nullptr) return static_cast<UINT>(length);
            // Without this test cch - 1 would wrap around to a huge size.
            if (cch == 0) return 0;
            const size_t copied = std::min<size_t>(length, cch - 1);
            std::memcpy(lpszFile, at, copied * sizeof(wchar_t));
            lpszFile[copied] = 0;
            return static_cast<UINT>(copied);
        }
        at += length + 1;
        ++index;
    }
    return iFile == 0xFFFFFFFFu ? index : 0;
}

void DragFinish(HDROP hDrop) { GlobalFree(hDrop); }

namespace dui {

IDataObject* createFileDataObject(const std::vector<std::wstring>& paths) { return new FileDataObject(paths); }

DWORD injectDrop(HWND window, POINT client, const std::vector<std::wstring>& paths, DWORD keys) {
    // The request lives on this stack frame, which works because SendMessageW returns only after
    // the window has handled it; a posted message would find it gone.
    DropRequest request{client, paths, keys, DROPEFFECT_NONE};
    if (!IsWindow(window)) return DROPEFFECT_NONE;
    SendMessageW(window, DUI_WM_DROP, 0, reinterpret_cast<LPARAM>(&request));
    return request.effect;
}

}  // namespace dui
