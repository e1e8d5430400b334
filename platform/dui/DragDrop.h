#pragma once
// Files dragged onto a window: the data object the shell hands a drop target (CF_HDROP as an
// HDROP block read with DragQueryFileW), and the window's paint manager as that target (see
// CPaintManagerUI::DragEnter). The control under the point that accepts drops ("droptarget", or
// the nearest such parent) gets OnDragEnter/OnDragOver/OnDragLeave/OnDrop; points reach it in
// the window's client coordinates. dui::injectDrop plays a whole drop on a window (tests, and the
// X11 backend has no drag protocol here).
#include <string>
#include <vector>

#include "platform/Export.h"
#include "platform/com/Com.h"
#include "platform/messages/WindowTypes.h"
#include "platform/win/WinTypes.h"

typedef WORD CLIPFORMAT;
#ifndef CF_HDROP
#define CF_TEXT 1
#define CF_UNICODETEXT 13
#define CF_HDROP 15
#endif
#define TYMED_NULL 0u
#define TYMED_HGLOBAL 1u
#define DVASPECT_CONTENT 1u
#define DATADIR_GET 1u
#define DATADIR_SET 2u
#define DROPEFFECT_NONE 0u
#define DROPEFFECT_COPY 1u
#define DROPEFFECT_MOVE 2u
#define DROPEFFECT_LINK 4u

struct POINTL {
    LONG x;
    LONG y;
};
struct DVTARGETDEVICE;
struct FORMATETC {
    CLIPFORMAT cfFormat;
    DVTARGETDEVICE* ptd;
    DWORD dwAspect;
    LONG lindex;
    DWORD tymed;
};
typedef void* HGLOBAL;
struct HDROP__;
typedef HDROP__* HDROP;
struct STGMEDIUM {
    DWORD tymed;
    HGLOBAL hGlobal;
    IUnknown* pUnkForRelease;
};
// The block behind an HDROP: this header, then the paths, each ending with 0, then one more 0.
struct DROPFILES {
    DWORD pFiles;  // offset of the first path from the start of the block
    POINT pt;
    BOOL fNC;
    BOOL fWide;
};

struct IEnumFORMATETC : IUnknown {
    virtual HRESULT Next(ULONG celt, FORMATETC* rgelt, ULONG* pceltFetched) = 0;
    virtual HRESULT Skip(ULONG celt) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumFORMATETC** ppenum) = 0;
};

// The advise sinks are not offered here (no data object of ours changes after it is made); their
// calls answer OLE_E_ADVISENOTSUPPORTED.
struct IDataObject : IUnknown {
    virtual HRESULT GetData(FORMATETC* pformatetcIn, STGMEDIUM* pmedium) = 0;
    virtual HRESULT GetDataHere(FORMATETC* pformatetc, STGMEDIUM* pmedium) = 0;
    virtual HRESULT QueryGetData(FORMATETC* pformatetc) = 0;
    virtual HRESULT GetCanonicalFormatEtc(FORMATETC* pformatectIn, FORMATETC* pformatetcOut) = 0;
    virtual HRESULT SetData(FORMATETC* pformatetc, STGMEDIUM* pmedium, BOOL fRelease) = 0;
    virtual HRESULT EnumFormatEtc(DWORD dwDirection, IEnumFORMATETC** ppenumFormatEtc) = 0;
    virtual HRESULT DAdvise(FORMATETC* pformatetc, DWORD advf, IUnknown* pAdvSink, DWORD* pdwConnection) = 0;
    virtual HRESULT DUnadvise(DWORD dwConnection) = 0;
    virtual HRESULT EnumDAdvise(IUnknown** ppenumAdvise) = 0;
};

// {0000010E-0000-0000-C000-000000000046}
constexpr IID IID_IDataObject = {0x0000010E, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {00000103-0000-0000-C000-000000000046}
constexpr IID IID_IEnumFORMATETC = {0x00000103, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// iFile 0xFFFFFFFF: the number of paths. Else the length of path iFile without its end (buffer
// null), or the characters copied into a buffer of cch (cut to cch - 1, always ended); 0 for an
// index past the end.
ZPLAT_API UINT DragQueryFileW(HDROP hDrop, UINT iFile, LPWSTR lpszFile, UINT cch);
// Frees the block (it must not be used after).
ZPLAT_API void DragFinish(HDROP hDrop);
ZPLAT_API void ReleaseStgMedium(STGMEDIUM* pmedium);

namespace dui {
// The message injectDrop sends the window (lParam a DropRequest*).
#define DUI_WM_DROP (WM_APP + 0x3F1)
struct DropRequest {
    POINT client;
    std::vector<std::wstring> paths;
    DWORD keys;
    DWORD effect;  // what the target chose
};
// A data object holding the paths as CF_HDROP (what the shell gives for files dragged from it),
// with one reference. Each GetData hands out a block of its own.
ZPLAT_API IDataObject* createFileDataObject(const std::vector<std::wstring>& paths);
// Plays enter, move and drop of the files at the client point of the window (on the window's
// thread, waiting for it); keys as MK_CONTROL/MK_SHIFT. The effect the target chose comes back
// (DROPEFFECT_NONE when no control took it).
ZPLAT_API DWORD injectDrop(HWND window, POINT client, const std::vector<std::wstring>& paths, DWORD keys = 0);
}  // namespace dui
