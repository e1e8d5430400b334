#pragma once
// Data handed between objects: formats (FORMATETC), storage media (STGMEDIUM on global memory),
// the data object and its format list, and the block behind CF_HDROP. Global memory is fixed:
// a handle is the address of its bytes (GlobalLock gives it back and counts the lock); a handle
// that was never handed out or was freed is refused with 6.
#include <cstddef>

#include "platform/Export.h"
#include "platform/com/Com.h"
#include "platform/messages/WindowTypes.h"
#include "platform/win/WinTypes.h"

struct POINTL {
    LONG x;
    LONG y;
};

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

#define GMEM_FIXED 0x0000u
#define GMEM_MOVEABLE 0x0002u
#define GMEM_ZEROINIT 0x0040u
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

ZPLAT_API HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
// The block's address (null with 6 for a handle that is not a live block); counts one lock.
ZPLAT_API void* GlobalLock(HGLOBAL memory);
// One lock less: TRUE while locks remain, FALSE (last error 0) when none does.
ZPLAT_API BOOL GlobalUnlock(HGLOBAL memory);
ZPLAT_API size_t GlobalSize(HGLOBAL memory);
// Null when freed, else the handle (last error 6).
ZPLAT_API HGLOBAL GlobalFree(HGLOBAL memory);
// Frees what the medium holds: its release object when it has one, else its global memory.
ZPLAT_API void ReleaseStgMedium(STGMEDIUM* pmedium);
// Global blocks alive in this process (tests of leaks).
namespace zplat {
ZPLAT_API size_t globalBlockCount();
}
