#pragma once
// The small COM core the system's shell and UI pieces stand on: result codes, GUIDs, IUnknown,
// class factories, apartments and in-process classes. CoCreateInstance makes objects of the
// classes registered in this process (zplat::registerClassObject; the shell dialogs register
// theirs when loaded), else of the in-process server the class's registration names
// (HKEY_CLASSES_ROOT\CLSID\{...}\InprocServer32), loaded under the loader's rules (from the
// install folder only) and asked through its DllGetClassObject; other class ids give
// REGDB_E_CLASSNOTREG. Apartments are counted per thread: CoCreateInstance needs
// CoInitialize(Ex) on the calling thread (CO_E_NOTINITIALIZED otherwise).
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "platform/Export.h"
#include "platform/win/WinTypes.h"

typedef int32_t HRESULT;

#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define E_NOTIMPL ((HRESULT)0x80004001u)
#define E_NOINTERFACE ((HRESULT)0x80004002u)
#define E_POINTER ((HRESULT)0x80004003u)
#define E_ABORT ((HRESULT)0x80004004u)
#define E_FAIL ((HRESULT)0x80004005u)
#define E_UNEXPECTED ((HRESULT)0x8000FFFFu)
#define E_ACCESSDENIED ((HRESULT)0x80070005u)
#define E_OUTOFMEMORY ((HRESULT)0x8007000Eu)
#define E_INVALIDARG ((HRESULT)0x80070057u)
#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110u)
#define CLASS_E_CLASSNOTAVAILABLE ((HRESULT)0x80040111u)
#define CO_E_ERRORINDLL ((HRESULT)0x800401F9u)
#define CO_E_CLASSSTRING ((HRESULT)0x800401F3u)
#define SELFREG_E_TYPELIB ((HRESULT)0x80040200u)
#define SELFREG_E_CLASS ((HRESULT)0x80040201u)
#define TYPE_E_REGISTRYACCESS ((HRESULT)0x8002801Cu)
#define TYPE_E_LIBNOTREGISTERED ((HRESULT)0x8002801Du)
#define TYPE_E_CANTLOADLIBRARY ((HRESULT)0x80029C4Au)
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154u)
#define CO_E_NOTINITIALIZED ((HRESULT)0x800401F0u)
#define RPC_E_CHANGED_MODE ((HRESULT)0x80010106u)
#define DV_E_FORMATETC ((HRESULT)0x80040064u)
#define DV_E_TYMED ((HRESULT)0x80040069u)
#define OLE_E_ADVISENOTSUPPORTED ((HRESULT)0x80040003u)
#define DATA_S_SAMEFORMATETC ((HRESULT)0x00040130u)
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)
#define HRESULT_FROM_WIN32(x) \
    ((HRESULT)(x) <= 0 ? (HRESULT)(x) : (HRESULT)((((uint32_t)(x)) & 0x0000FFFFu) | 0x80070000u))

#define CLSCTX_INPROC_SERVER 0x1u
#define CLSCTX_INPROC_HANDLER 0x2u
#define CLSCTX_LOCAL_SERVER 0x4u
#define CLSCTX_ALL 0x17u
#define COINIT_MULTITHREADED 0x0u
#define COINIT_APARTMENTTHREADED 0x2u

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
typedef GUID IID;
typedef GUID CLSID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;
typedef DWORD LCID;
typedef wchar_t OLECHAR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;

inline bool IsEqualGUID(REFGUID a, REFGUID b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b); }
inline bool operator!=(REFGUID a, REFGUID b) { return !IsEqualGUID(a, b); }
#define IsEqualIID(a, b) IsEqualGUID(a, b)
#define IsEqualCLSID(a, b) IsEqualGUID(a, b)

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID riid, void** ppvObject) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

// {00000000-0000-0000-C000-000000000046}
constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
#define IID_NULL GUID_NULL
#define CLSID_NULL GUID_NULL

struct IClassFactory : IUnknown {
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppvObject) = 0;
    virtual HRESULT LockServer(BOOL lock) = 0;
};
// {00000001-0000-0000-C000-000000000046}
constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// The exports of an in-process server.
typedef HRESULT (*DllGetClassObjectFunction)(REFCLSID clsid, REFIID riid, void** ppv);
typedef HRESULT (*DllCanUnloadNowFunction)();
typedef HRESULT (*DllRegisterServerFunction)();
typedef HRESULT (*DllUnregisterServerFunction)();
typedef HRESULT (*DllInstallFunction)(BOOL install, LPCWSTR commandLine);

ZPLAT_API HRESULT CoInitialize(void* reserved);
ZPLAT_API HRESULT CoInitializeEx(void* reserved, DWORD coInit);
ZPLAT_API void CoUninitialize();
ZPLAT_API HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* outer, DWORD clsContext, REFIID riid, void** ppv);
// The class object of a class (an IClassFactory for iid IID_IClassFactory): of a class registered in
// this process, else of the registered in-process server, which stays loaded until
// CoFreeUnusedLibraries finds that it can go. REGDB_E_CLASSNOTREG without a registration, the
// loader's error as an HRESULT when the server cannot be loaded, CO_E_ERRORINDLL without the export.
ZPLAT_API HRESULT CoGetClassObject(REFCLSID rclsid, DWORD clsContext, void* serverInfo, REFIID riid, void** ppv);
// Asks each in-process server loaded for a class object whether it can go (DllCanUnloadNow) and
// unloads those that answer S_OK.
ZPLAT_API void CoFreeUnusedLibraries();
ZPLAT_API void* CoTaskMemAlloc(size_t size);
ZPLAT_API void CoTaskMemFree(void* pv);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" into a GUID; E_INVALIDARG for anything else.
ZPLAT_API HRESULT CLSIDFromString(const wchar_t* text, CLSID* out);
ZPLAT_API HRESULT IIDFromString(const wchar_t* text, IID* out);
// The class a ProgID names: the default value of <ProgID>\CLSID below the classes root;
// CO_E_CLASSSTRING when the ProgID is not registered or names no class id.
ZPLAT_API HRESULT CLSIDFromProgID(const wchar_t* progId, CLSID* out);
// The GUID as "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (upper case) into a buffer of size
// characters; the characters written with the end, 0 when the buffer is too small.
ZPLAT_API int StringFromGUID2(REFGUID guid, LPOLESTR text, int size);

namespace zplat {
// Makes an object of a class of this process: an interface pointer for iid, with one reference.
using ClassCreator = std::function<HRESULT(REFIID iid, void** out)>;
// Registers (or replaces, or with an empty creator removes) an in-process class.
ZPLAT_API void registerClassObject(REFCLSID clsid, ClassCreator creator);
// The GUID in its braced text form, as StringFromGUID2 writes it.
ZPLAT_API std::wstring guidText(REFGUID guid);
// The in-process servers CoGetClassObject has loaded and not yet unloaded, by module file name.
ZPLAT_API size_t loadedServerCount();
}  // namespace zplat
