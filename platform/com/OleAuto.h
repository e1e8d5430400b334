#pragma once
// Automation: BSTR texts, VARIANT values, SAFEARRAY arrays and IDispatch, the forms in which the
// office and mail object models and the plug-ins' callbacks pass values to each other.
//
// A BSTR is a run of wchar_t (32-bit here) with its length kept in front of it and a closing 0;
// its byte length counts bytes of wchar_t. A null BSTR is the empty text. Arrays hold elements of
// one type (VT_UI1, VT_I1, VT_I2, VT_UI2, VT_I4, VT_UI4, VT_INT, VT_UINT, VT_I8, VT_UI8, VT_BOOL,
// VT_BSTR, VT_VARIANT, VT_UNKNOWN, VT_DISPATCH); destroying one frees the texts, values and
// references it holds. VARIANT by reference (VT_BYREF) points into the caller's storage and owns
// nothing.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Export.h"
#include "platform/com/Com.h"

typedef OLECHAR* BSTR;
typedef int16_t VARIANT_BOOL;
typedef LONG DISPID;
typedef DISPID MEMBERID;
typedef HRESULT SCODE;
typedef uint16_t VARTYPE;
typedef double DATE;

#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)

#define DISPID_UNKNOWN (-1)
#define DISPID_VALUE 0
#define DISPID_PROPERTYPUT (-3)

#define DISPATCH_METHOD 0x1u
#define DISPATCH_PROPERTYGET 0x2u
#define DISPATCH_PROPERTYPUT 0x4u
#define DISPATCH_PROPERTYPUTREF 0x8u

#define DISP_E_UNKNOWNINTERFACE ((HRESULT)0x80020001u)
#define DISP_E_MEMBERNOTFOUND ((HRESULT)0x80020003u)
#define DISP_E_PARAMNOTFOUND ((HRESULT)0x80020004u)
#define DISP_E_TYPEMISMATCH ((HRESULT)0x80020005u)
#define DISP_E_UNKNOWNNAME ((HRESULT)0x80020006u)
#define DISP_E_NONAMEDARGS ((HRESULT)0x80020007u)
#define DISP_E_BADVARTYPE ((HRESULT)0x80020008u)
#define DISP_E_EXCEPTION ((HRESULT)0x80020009u)
#define DISP_E_OVERFLOW ((HRESULT)0x8002000Au)
#define DISP_E_BADINDEX ((HRESULT)0x8002000Bu)
#define DISP_E_ARRAYISLOCKED ((HRESULT)0x8002000Du)
#define DISP_E_BADPARAMCOUNT ((HRESULT)0x8002000Eu)

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R8 = 5,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_TYPEMASK = 0x0FFF,
};

struct IDispatch;

struct SAFEARRAYBOUND {
    ULONG cElements;
    LONG lLbound;
};

struct SAFEARRAY {
    uint16_t cDims;
    uint16_t fFeatures;
    ULONG cbElements;
    ULONG cLocks;
    void* pvData;
    SAFEARRAYBOUND rgsabound[1];  // cDims entries, the rightmost dimension first
};

#define FADF_BSTR 0x0100u
#define FADF_UNKNOWN 0x0200u
#define FADF_DISPATCH 0x0400u
#define FADF_VARIANT 0x0800u
#define FADF_HAVEVARTYPE 0x0080u

struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONGLONG llVal;
        ULONGLONG ullVal;
        LONG lVal;
        ULONG ulVal;
        int intVal;
        unsigned int uintVal;
        BYTE bVal;
        char cVal;
        int16_t iVal;
        uint16_t uiVal;
        double dblVal;
        DATE date;
        VARIANT_BOOL boolVal;
        SCODE scode;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        BYTE* pbVal;
        int16_t* piVal;
        LONG* plVal;
        int* pintVal;
        VARIANT_BOOL* pboolVal;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        SAFEARRAY** pparray;
        VARIANT* pvarVal;
        void* byref;
    };
};
typedef VARIANT VARIANTARG;

// Arguments of an Invoke: rgvarg holds them last first, as automation passes them.
struct DISPPARAMS {
    VARIANTARG* rgvarg;
    DISPID* rgdispidNamedArgs;
    UINT cArgs;
    UINT cNamedArgs;
};

struct EXCEPINFO {
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    void* pvReserved;
    HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
    SCODE scode;
};

// Type information is not offered by the objects here (GetTypeInfoCount answers 0).
struct ITypeInfo : IUnknown {};

struct IDispatch : IUnknown {
    virtual HRESULT GetTypeInfoCount(UINT* pctinfo) = 0;
    virtual HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) = 0;
    virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) = 0;
    virtual HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                           VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) = 0;
};
// {00020400-0000-0000-C000-000000000046}
constexpr IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

#define LOCALE_SYSTEM_DEFAULT 0x0800u
#define LOCALE_USER_DEFAULT 0x0400u

// ---- BSTR ----
// Null for a null text (SysAllocString) or when memory runs out.
ZPLAT_API BSTR SysAllocString(const OLECHAR* text);
// length characters of text (uninitialised, but ended, when text is null).
ZPLAT_API BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
ZPLAT_API void SysFreeString(BSTR text);
ZPLAT_API UINT SysStringLen(BSTR text);
ZPLAT_API UINT SysStringByteLen(BSTR text);
// Replaces *target with a copy of text (FALSE, target kept, when memory runs out).
ZPLAT_API BOOL SysReAllocString(BSTR* target, const OLECHAR* text);

// ---- VARIANT ----
ZPLAT_API void VariantInit(VARIANTARG* value);
// Frees what the value owns (text, array, reference) and leaves it VT_EMPTY; DISP_E_BADVARTYPE for
// a type it does not know (the value is left as it was).
ZPLAT_API HRESULT VariantClear(VARIANTARG* value);
// A deep copy: texts and arrays copied, references counted once more. The target is cleared first.
ZPLAT_API HRESULT VariantCopy(VARIANTARG* target, const VARIANTARG* source);
// Like VariantCopy, but a by-reference source gives the value it points at.
ZPLAT_API HRESULT VariantCopyInd(VARIANT* target, const VARIANTARG* source);
// Converts between the number, boolean and text types (texts in the classic decimal form,
// "True"/"False" for booleans both ways, -1/0 for VARIANT_BOOL); DISP_E_TYPEMISMATCH for a text
// that is no number or a type without a conversion, DISP_E_OVERFLOW for a number that does not
// fit. target may be source.
ZPLAT_API HRESULT VariantChangeType(VARIANTARG* target, const VARIANTARG* source, WORD flags, VARTYPE vt);

// ---- SAFEARRAY ----
ZPLAT_API SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, SAFEARRAYBOUND* bounds);
ZPLAT_API SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements);
// DISP_E_ARRAYISLOCKED while its data is accessed.
ZPLAT_API HRESULT SafeArrayDestroy(SAFEARRAY* array);
ZPLAT_API HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data);
ZPLAT_API HRESULT SafeArrayUnaccessData(SAFEARRAY* array);
ZPLAT_API UINT SafeArrayGetDim(SAFEARRAY* array);
ZPLAT_API UINT SafeArrayGetElemsize(SAFEARRAY* array);
ZPLAT_API HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt);
// dim counts from 1 (the leftmost dimension); DISP_E_BADINDEX outside.
ZPLAT_API HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dim, LONG* bound);
ZPLAT_API HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dim, LONG* bound);
// indices one per dimension, leftmost first. Texts, values and references are copied in and out.
ZPLAT_API HRESULT SafeArrayGetElement(SAFEARRAY* array, LONG* indices, void* value);
ZPLAT_API HRESULT SafeArrayPutElement(SAFEARRAY* array, LONG* indices, void* value);
ZPLAT_API HRESULT SafeArrayCopy(SAFEARRAY* source, SAFEARRAY** copy);

namespace zplat {

// Owns one BSTR: freed when it goes.
class ZPLAT_API Bstr {
public:
    Bstr() = default;
    explicit Bstr(const std::wstring& text);
    ~Bstr();
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    Bstr(Bstr&& other) noexcept;
    Bstr& operator=(Bstr&& other) noexcept;

    BSTR get() const { return text_; }
    // The place for an out parameter (the text held before is freed).
    BSTR* out();
    // Hands the text over to the caller.
    BSTR release();
    std::wstring str() const;

private:
    BSTR text_ = nullptr;
};

// The text of a BSTR (empty for null).
ZPLAT_API std::wstring bstrText(BSTR text);

// Owns one VARIANT: cleared when it goes.
class ZPLAT_API Variant {
public:
    Variant();
    ~Variant();
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;

    VARIANT* get() { return &value_; }
    const VARIANT* get() const { return &value_; }
    VARIANT* operator->() { return &value_; }
    // Cleared first, for an out parameter.
    VARIANT* out();
    void setText(const std::wstring& text);
    void setBool(bool on);
    void setInt(LONG value);
    // Takes one more reference.
    void setDispatch(IDispatch* object);

private:
    VARIANT value_;
};

}  // namespace zplat
