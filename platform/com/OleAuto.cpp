/*
 * Implements automation's counted strings, tagged values and multi-dimensional arrays on the C
 * heap, with owner classes for the first two. Strings and arrays both keep hidden data in front of
 * the pointer that callers see, so only pointers made by the allocators here may be passed back to
 * the functions that read or free them. Values and arrays call each other: clearing or copying a
 * value that holds an array walks its elements, and an element may itself be a value. Copies are
 * deep for strings and arrays, while objects are shared by one more reference. Conversions first
 * take an owned, dereferenced copy of the source, go through a 64-bit integer where numbers are
 * involved, and replace the target only once the result is complete.
 */
#include "platform/com/OleAuto.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <limits>
#include <new>
#include <vector>

namespace {

// A BSTR block: the byte length, then the characters and a closing 0. The BSTR points at the
// characters.
struct BstrHeader {
    uint64_t bytes;  // 8 bytes keep the characters aligned for wchar_t
};

BSTR allocBstr(size_t length) {
    // The limit keeps the byte length within a UINT, which is what SysStringByteLen returns, and
    // leaves room for the header and the closing 0.
    if (length > (std::numeric_limits<UINT>::max() / sizeof(OLECHAR)) - 16) return nullptr;
    void* block = std::malloc(sizeof(BstrHeader) + (length + 1) * sizeof(OLECHAR));
    if (block == nullptr) return nullptr;
    auto* header = static_cast<BstrHeader*>(block);
    // The closing 0 is not counted. With a 4-byte OLECHAR, a text of 3 characters takes 8 + 16 =
    // 24 bytes and records 12.
    header->bytes = length * sizeof(OLECHAR);
    BSTR text = reinterpret_cast<BSTR>(header + 1);
    text[length] = 0;
    return text;
}

BstrHeader* headerOf(BSTR text) { return reinterpret_cast<BstrHeader*>(text) - 1; }

// Gate for array element types. Each type accepted here needs a size in elementSize, because
// SafeArrayCreate takes cbElements from there without checking it for 0.
bool knownElementType(VARTYPE vt) {
    switch (vt) {
        case VT_UI1:
        case VT_I1:
        case VT_I2:
        case VT_UI2:
        case VT_I4:
        case VT_UI4:
        case VT_INT:
        case VT_UINT:
        case VT_I8:
        case VT_UI8:
        case VT_BOOL:
        case VT_BSTR:
        case VT_VARIANT:
        case VT_UNKNOWN:
        case VT_DISPATCH:
        case VT_R8:
        case VT_ERROR:
            return true;
        default:
            return false;
    }
}

// 0 means that the type has no element size; VariantCopyInd relies on that to refuse a reference
// it cannot read.
ULONG elementSize(VARTYPE vt) {
    switch (vt) {
        case VT_UI1:
        case VT_I1:
            return 1;
        case VT_I2:
        case VT_UI2:
        case VT_BOOL:
            return 2;
        case VT_I4:
        case VT_UI4:
        case VT_INT:
        case VT_UINT:
        case VT_ERROR:
            return 4;
        case VT_I8:
        case VT_UI8:
        case VT_R8:
            return 8;
        case VT_BSTR:
            return sizeof(BSTR);
        case VT_UNKNOWN:
        case VT_DISPATCH:
            return sizeof(IUnknown*);
        case VT_VARIANT:
            return sizeof(VARIANT);
        default:
            return 0;
    }
}

// The element type lives right before the array header (FADF_HAVEVARTYPE).
struct ArrayBlock {
    VARTYPE vt;
    SAFEARRAY array;  // followed by cDims - 1 more bounds
};

// Steps back from the array header to the block around it. This holds only for arrays made by
// SafeArrayCreate; for any other header it would read memory that is not an ArrayBlock.
ArrayBlock* blockOf(SAFEARRAY* array) {
    return reinterpret_cast<ArrayBlock*>(reinterpret_cast<char*>(array) - offsetof(ArrayBlock, array));
}

// Product of all dimensions, so one empty dimension makes it 0, which matches the null pvData of
// such an array.
size_t elementCount(const SAFEARRAY* array) {
    size_t count = 1;
    for (uint16_t i = 0; i < array->cDims; ++i) count *= array->rgsabound[i].cElements;
    return count;
}

// The element's offset for indices given leftmost dimension first; false outside the bounds.
bool elementOffset(SAFEARRAY* array, const LONG* indices, size_t* offset) {
    size_t at = 0;
    size_t stride = 1;
    // The bounds are kept rightmost first (rgsabound[cDims - 1] is the leftmost dimension); in
    // memory the leftmost index varies fastest, as automation lays arrays out.
    for (uint16_t d = 0; d < array->cDims; ++d) {
        // Reads the bounds from the far end, so that d = 0 is the leftmost dimension. For a 2 by 3
        // array with lower bounds 0, indices {1, 2} give 1 + 2 * 2 = 5, which is byte offset 20
        // for 4-byte elements. The caller must supply cDims indices.
        const SAFEARRAYBOUND& bound = array->rgsabound[array->cDims - 1 - d];
        const LONG index = indices[d];
        // The difference is taken in 64 bits, since two LONGs can lie further apart than a LONG
        // can hold. A dimension with no elements refuses every index, so the null pvData of an
        // empty array is not reached.
        if (index < bound.lLbound || static_cast<LONGLONG>(index) - bound.lLbound >= bound.cElements) return false;
        at += static_cast<size_t>(index - bound.lLbound) * stride;
        stride *= bound.cElements;
    }
    *offset = at * array->cbElements;
    return true;
}

// Releases what the element owns and leaves it null or empty, so that clearing it again does
// nothing. Plain numbers own nothing and keep their old bytes.
void clearElement(VARTYPE vt, void* element) {
    switch (vt) {
        case VT_BSTR:
            SysFreeString(*static_cast<BSTR*>(element));
            *static_cast<BSTR*>(element) = nullptr;
            break;
        case VT_UNKNOWN:
        case VT_DISPATCH: {
            IUnknown*& object = *static_cast<IUnknown**>(element);
            if (object != nullptr) object->Release();
            object = nullptr;
            break;
        }
        case VT_VARIANT:
            VariantClear(static_cast<VARIANT*>(element));
            break;
        default:
            break;
    }
}

// Copies one element into empty storage (texts copied, references counted).
HRESULT copyElement(VARTYPE vt, void* target, const void* source, ULONG size) {
    switch (vt) {
        case VT_BSTR: {
            BSTR text = *static_cast<const BSTR*>(source);
            BSTR copy = nullptr;
            if (text != nullptr) {
                // Copying by the stored length keeps characters after an embedded 0, and a null
                // text stays null instead of becoming an empty one.
                copy = SysAllocStringLen(text, SysStringLen(text));
                if (copy == nullptr) return E_OUTOFMEMORY;
            }
            *static_cast<BSTR*>(target) = copy;
            return S_OK;
        }
        case VT_UNKNOWN:
        case VT_DISPATCH: {
            IUnknown* object = *static_cast<IUnknown* const*>(source);
            if (object != nullptr) object->AddRef();
            *static_cast<IUnknown**>(target) = object;
            return S_OK;
        }
        case VT_VARIANT:
            // The target's bytes may be anything at this point, and VariantCopy clears its target
            // first, so without this it could free a garbage pointer.
            VariantInit(static_cast<VARIANT*>(target));
            return VariantCopy(static_cast<VARIANT*>(target), static_cast<const VARIANT*>(source));
        default:
            std::memcpy(target, source, size);
            return S_OK;
    }
}

bool knownVariantType(VARTYPE vt) {
    // A by-reference value holds an address it does not own. Whatever its base type, there is
    // nothing to free and a plain copy of the address is enough, so the base type is not checked.
    if (vt & VT_BYREF) return true;
    if (vt & VT_ARRAY) return knownElementType(static_cast<VARTYPE>(vt & VT_TYPEMASK));
    switch (vt) {
        case VT_EMPTY:
        case VT_NULL:
        case VT_DATE:
            return true;
        default:
            return knownElementType(vt);
    }
}

// ---- conversions ----
bool numberOf(const VARIANT& v, LONGLONG* n) {
    switch (v.vt) {
        case VT_EMPTY:
            *n = 0;
            return true;
        case VT_I1:
            *n = v.cVal;
            return true;
        case VT_UI1:
            *n = v.bVal;
            return true;
        case VT_I2:
            *n = v.iVal;
            return true;
        case VT_UI2:
            *n = v.uiVal;
            return true;
        case VT_I4:
        case VT_INT:
            *n = v.lVal;
            return true;
        case VT_UI4:
        case VT_UINT:
            *n = v.ulVal;
            return true;
        case VT_I8:
            *n = v.llVal;
            return true;
        case VT_UI8:
            // The upper half of the unsigned range has no LONGLONG value and would turn negative
            // in the cast.
            if (v.ullVal > static_cast<ULONGLONG>(std::numeric_limits<LONGLONG>::max())) return false;
            *n = static_cast<LONGLONG>(v.ullVal);
            return true;
        // Automation's true is -1, all bits set, so a true value becomes -1 as a number and not 1.
        case VT_BOOL:
            *n = v.boolVal ? -1 : 0;
            return true;
        default:
            return false;
    }
}

// Must be asked before storeNumber, whose casts would silently cut the value: 300 for VT_UI1 is
// refused here, where the cast alone would store 44. VT_I8 needs no test, as n already has that
// range.
bool inRange(LONGLONG n, VARTYPE vt) {
    switch (vt) {
        case VT_I1:
            return n >= SCHAR_MIN && n <= SCHAR_MAX;
        case VT_UI1:
            return n >= 0 && n <= UCHAR_MAX;
        case VT_I2:
            return n >= SHRT_MIN && n <= SHRT_MAX;
        case VT_UI2:
            return n >= 0 && n <= USHRT_MAX;
        case VT_I4:
        case VT_INT:
            return n >= INT32_MIN && n <= INT32_MAX;
        case VT_UI4:
        case VT_UINT:
            return n >= 0 && n <= static_cast<LONGLONG>(UINT32_MAX);
        case VT_UI8:
            return n >= 0;
        default:
            return true;
    }
}

void storeNumber(VARIANT* v, LONGLONG n, VARTYPE vt) {
    v->vt = vt;
    switch (vt) {
        case VT_I1:
            v->cVal = static_cast<char>(n);
            break;
        case VT_UI1:
            v->bVal = static_cast<BYTE>(n);
            break;
        case VT_I2:
            v->iVal = static_cast<int16_t>(n);
            break;
        case VT_UI2:
            v->uiVal = static_cast<uint16_t>(n);
            break;
        case VT_I4:
        case VT_INT:
            v->lVal = static_cast<LONG>(n);
            break;
        case VT_UI4:
        case VT_UINT:
            v->ulVal = static_cast<ULONG>(n);
            break;
        case VT_I8:
            v->llVal = n;
            break;
        case VT_UI8:
            v->ullVal = static_cast<ULONGLONG>(n);
            break;
        default:
            break;
    }
}

// The integer targets of a conversion. VT_BOOL is left out because it takes any nonzero number as
// true and so has no range to check.
bool isNumberType(VARTYPE vt) {
    switch (vt) {
        case VT_I1:
        case VT_UI1:
        case VT_I2:
        case VT_UI2:
        case VT_I4:
        case VT_UI4:
        case VT_INT:
        case VT_UINT:
        case VT_I8:
        case VT_UI8:
            return true;
        default:
            return false;
    }
}

}  // namespace

// ---- BSTR ----

BSTR SysAllocString(const OLECHAR* text) {
    if (text == nullptr) return nullptr;
    // The length stops at the first 0 character. A text with embedded zeros has to go through
    // SysAllocStringLen.
    return SysAllocStringLen(text, static_cast<UINT>(std::wcslen(text)));
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
    BSTR copy = allocBstr(length);
    // With a null text the characters stay unset, apart from the closing 0, and the caller fills
    // them in. A length of 0 still gives a real, empty BSTR, not null.
    if (copy != nullptr && text != nullptr && length > 0) std::wmemcpy(copy, text, length);
    return copy;
}

void SysFreeString(BSTR text) {
    if (text != nullptr) std::free(headerOf(text));
}

UINT SysStringLen(BSTR text) {
    return text == nullptr ? 0 : static_cast<UINT>(headerOf(text)->bytes / sizeof(OLECHAR));
}

UINT SysStringByteLen(BSTR text) { return text == nullptr ? 0 : static_cast<UINT>(headerOf(text)->bytes); }

BOOL SysReAllocString(BSTR* target, const OLECHAR* text) {
    if (target == nullptr) return FALSE;
    // The copy is made before the old text is freed, so text may point into *target, and a failed
    // allocation leaves the old text in place. A null text succeeds and leaves *target null.
    BSTR copy = SysAllocString(text);
    if (copy == nullptr && text != nullptr) return FALSE;
    SysFreeString(*target);
    *target = copy;
    return TRUE;
}

// ---- VARIANT ----

void VariantInit(VARIANTARG* value) {
    if (value == nullptr) return;
    std::memset(value, 0, sizeof(VARIANT));
    value->vt = VT_EMPTY;
}

// Frees by the type tag, so vt and the matching member must agree. On an unknown type or a locked
// array the value stays as it was and still owns its content; otherwise it ends as VT_EMPTY and
// may be cleared again.
HRESULT VariantClear(VARIANTARG* value) {
    if (value == nullptr) return E_INVALIDARG;
    if (!knownVariantType(value->vt)) return DISP_E_BADVARTYPE;
    if (!(value->vt & VT_BYREF)) {
        if (value->vt & VT_ARRAY) {
            if (value->parray != nullptr) {
                const HRESULT hr = SafeArrayDestroy(value->parray);
                if (FAILED(hr)) return hr;
            }
        } else if (value->vt == VT_BSTR) {
            SysFreeString(value->bstrVal);
        } else if ((value->vt == VT_UNKNOWN || value->vt == VT_DISPATCH) && value->punkVal != nullptr) {
            value->punkVal->Release();
        }
    }
    VariantInit(value);
    return S_OK;
}

HRESULT VariantCopy(VARIANTARG* target, const VARIANTARG* source) {
    if (target == nullptr || source == nullptr) return E_INVALIDARG;
    if (target == source) return S_OK;
    if (!knownVariantType(source->vt)) return DISP_E_BADVARTYPE;
    VARIANT copy;
    VariantInit(&copy);
    // Takes over every field, including pointers that the source still owns. The branches below
    // replace each owned pointer with a copy or add a reference, and plain numbers are finished
    // with this line.
    copy = *source;
    if (!(source->vt & VT_BYREF)) {
        if (source->vt & VT_ARRAY) {
            // Nulled first so that copy does not carry the source's own array when that array is
            // null or its copy fails.
            copy.parray = nullptr;
            if (source->parray != nullptr) {
                const HRESULT hr = SafeArrayCopy(source->parray, &copy.parray);
                if (FAILED(hr)) return hr;
            }
        } else if (source->vt == VT_BSTR) {
            copy.bstrVal = nullptr;
            if (source->bstrVal != nullptr) {
                copy.bstrVal = SysAllocStringLen(source->bstrVal, SysStringLen(source->bstrVal));
                if (copy.bstrVal == nullptr) return E_OUTOFMEMORY;
            }
        } else if ((source->vt == VT_UNKNOWN || source->vt == VT_DISPATCH) && source->punkVal != nullptr) {
            source->punkVal->AddRef();
        }
    }
    // The target is cleared only after the copy is complete. A failure above therefore leaves it
    // untouched, and the source may lie inside what the target owns, such as an element of its
    // array, because it is not read again.
    const HRESULT cleared = VariantClear(target);
    if (FAILED(cleared)) {
        // A target that cannot be cleared, for example because its array is locked, keeps its
        // value, and the new copy is given up so that it does not leak.
        VariantClear(&copy);
        return cleared;
    }
    *target = copy;
    return S_OK;
}

HRESULT VariantCopyInd(VARIANT* target, const VARIANTARG* source) {
    if (target == nullptr || source == nullptr) return E_INVALIDARG;
    if (!(source->vt & VT_BYREF)) return VariantCopy(target, source);
    if (source->byref == nullptr) return E_INVALIDARG;
    const VARTYPE vt = static_cast<VARTYPE>(source->vt & ~VT_BYREF);
    // A reference to a whole VARIANT may lead to a value that is itself a reference, so the call
    // repeats until it reaches a direct value.
    if (vt == VT_VARIANT) return VariantCopyInd(target, source->pvarVal);
    VARIANT direct;
    VariantInit(&direct);
    direct.vt = vt;
    if (vt & VT_ARRAY) {
        direct.parray = *source->pparray;
    } else {
        const ULONG size = elementSize(vt);
        if (size == 0) return DISP_E_BADVARTYPE;
        // The members of the union share one address, so writing the first bytes at llVal fills
        // whichever member vt names. A VT_I2 reference copies 2 bytes, and the rest stay 0 from
        // VariantInit.
        std::memcpy(&direct.llVal, source->byref, size);
    }
    // `direct` borrows what source points at; VariantCopy makes the owned copy.
    return VariantCopy(target, &direct);
}

HRESULT VariantChangeType(VARIANTARG* target, const VARIANTARG* source, WORD, VARTYPE vt) {
    if (target == nullptr || source == nullptr) return E_INVALIDARG;
    VARIANT from;
    VariantInit(&from);
    // Works on an owned copy with references resolved. This lets target and source be the same
    // variable and leaves the source unchanged when the conversion fails.
    HRESULT hr = VariantCopyInd(&from, source);
    if (FAILED(hr)) return hr;
    VARIANT result;
    VariantInit(&result);
    LONGLONG n = 0;
    if (from.vt == vt) {
        result = from;
        // The content has moved to result with the assignment. Emptying from keeps the
        // VariantClear below from freeing the same text, array or reference a second time.
        VariantInit(&from);
    } else if (vt == VT_BSTR) {
        std::wstring text;
        if (from.vt == VT_BOOL) {
            text = from.boolVal ? L"True" : L"False";
        } else if (numberOf(from, &n)) {
            text = from.vt == VT_UI8 ? std::to_wstring(from.ullVal) : std::to_wstring(n);
        } else {
            hr = DISP_E_TYPEMISMATCH;
        }
        if (SUCCEEDED(hr)) {
            result.vt = VT_BSTR;
            result.bstrVal = SysAllocString(text.c_str());
            if (result.bstrVal == nullptr) hr = E_OUTOFMEMORY;
        }
    } else if (vt == VT_BOOL || isNumberType(vt)) {
        // Words are recognised only for a VT_BOOL target and only in these spellings. Other text
        // must be a decimal integer, so "5" becomes true for VT_BOOL, while "yes" or "3.5" is a
        // type mismatch.
        if (from.vt == VT_BSTR) {
            const std::wstring text = zplat::bstrText(from.bstrVal);
            if (vt == VT_BOOL && (text == L"True" || text == L"true" || text == L"#TRUE#")) {
                n = -1;
            } else if (vt == VT_BOOL && (text == L"False" || text == L"false" || text == L"#FALSE#")) {
                n = 0;
            } else {
                wchar_t* end = nullptr;
                // wcstoll sets errno on overflow but does not reset it on success, so an old
                // ERANGE would be taken for a failure of this text.
                errno = 0;
                n = std::wcstoll(text.c_str(), &end, 10);
                while (end != nullptr && *end == L' ') ++end;
                // Unread characters are tested before the range: "42x" is a mismatch, "42 " passes
                // since trailing spaces were skipped, and a number of twenty nines reaches the
                // overflow answer.
                if (text.empty() || end == nullptr || *end != 0) hr = DISP_E_TYPEMISMATCH;
                else if (errno == ERANGE) hr = DISP_E_OVERFLOW;
            }
        } else if (!numberOf(from, &n)) {
            hr = DISP_E_TYPEMISMATCH;
        }
        if (SUCCEEDED(hr)) {
            if (vt == VT_BOOL) {
                result.vt = VT_BOOL;
                result.boolVal = n != 0 ? VARIANT_TRUE : VARIANT_FALSE;
            } else if (!inRange(n, vt)) {
                hr = DISP_E_OVERFLOW;
            } else {
                storeNumber(&result, n, vt);
            }
        }
    } else {
        // Types such as VT_R8 or VT_DISPATCH are reached only from a value that already has that
        // type, which the first branch handled.
        hr = DISP_E_TYPEMISMATCH;
    }
    VariantClear(&from);
    if (FAILED(hr)) {
        VariantClear(&result);
        return hr;
    }
    if (target == source) {
        VariantClear(target);
    } else {
        // When the old content cannot be released, the target keeps it and the finished result is
        // dropped instead.
        hr = VariantClear(target);
        if (FAILED(hr)) {
            VariantClear(&result);
            return hr;
        }
    }
    *target = result;
    return S_OK;
}

// ---- SAFEARRAY ----

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, SAFEARRAYBOUND* bounds) {
    // The dimension count is stored in 16 bits, hence the upper limit; dims - 1 below also needs
    // at least one dimension.
    if (dims == 0 || dims > 0xFFFF || bounds == nullptr || !knownElementType(vt)) return nullptr;
    // SAFEARRAY already contains room for one bound, so only the others are added: a 3-dimensional
    // array gets two more.
    const size_t blockSize = sizeof(ArrayBlock) + (dims - 1) * sizeof(SAFEARRAYBOUND);
    auto* block = static_cast<ArrayBlock*>(std::calloc(1, blockSize));
    if (block == nullptr) return nullptr;
    block->vt = vt;
    SAFEARRAY* array = &block->array;
    array->cDims = static_cast<uint16_t>(dims);
    array->cbElements = elementSize(vt);
    array->fFeatures = FADF_HAVEVARTYPE;
    if (vt == VT_BSTR) array->fFeatures |= FADF_BSTR;
    if (vt == VT_UNKNOWN) array->fFeatures |= FADF_UNKNOWN;
    if (vt == VT_DISPATCH) array->fFeatures |= FADF_DISPATCH;
    if (vt == VT_VARIANT) array->fFeatures |= FADF_VARIANT;
    // Callers give the bounds leftmost first; they are kept rightmost first.
    size_t count = 1;
    for (UINT i = 0; i < dims; ++i) {
        array->rgsabound[dims - 1 - i] = bounds[i];
        count *= bounds[i].cElements;
        // Checked after each factor and not just at the end. The running count is at most 2^30
        // before it is multiplied by a 32-bit bound, so the product stays below 2^62 and cannot
        // wrap in a 64-bit size_t.
        if (count > (1u << 30)) {
            std::free(block);
            return nullptr;
        }
    }
    // An array without elements is valid and keeps pvData null. The zeroed storage makes texts and
    // object pointers start as null, which clearElement accepts.
    if (count > 0) {
        array->pvData = std::calloc(count, array->cbElements);
        if (array->pvData == nullptr) {
            std::free(block);
            return nullptr;
        }
        if (vt == VT_VARIANT) {
            for (size_t i = 0; i < count; ++i) VariantInit(static_cast<VARIANT*>(array->pvData) + i);
        }
    }
    return array;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements) {
    SAFEARRAYBOUND bound{elements, lowerBound};
    return SafeArrayCreate(vt, 1, &bound);
}

HRESULT SafeArrayDestroy(SAFEARRAY* array) {
    if (array == nullptr) return S_OK;
    // A caller may still hold the data pointer from SafeArrayAccessData, so nothing is freed until
    // each access has been ended. VariantClear passes this failure on.
    if (array->cLocks > 0) return DISP_E_ARRAYISLOCKED;
    ArrayBlock* block = blockOf(array);
    const size_t count = elementCount(array);
    if (array->pvData != nullptr) {
        for (size_t i = 0; i < count; ++i)
            clearElement(block->vt, static_cast<char*>(array->pvData) + i * array->cbElements);
        std::free(array->pvData);
    }
    std::free(block);
    return S_OK;
}

// Hands out the storage itself, without a copy, and raises the lock count. Each success needs one
// SafeArrayUnaccessData before the array can be destroyed. For an empty array the pointer is null
// although the call succeeds.
HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data) {
    if (array == nullptr || data == nullptr) return E_INVALIDARG;
    ++array->cLocks;
    *data = array->pvData;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* array) {
    if (array == nullptr) return E_INVALIDARG;
    // Refusing here keeps the count from dropping below 0, which would wrap it if it is unsigned.
    if (array->cLocks == 0) return E_UNEXPECTED;
    --array->cLocks;
    return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* array) { return array == nullptr ? 0 : array->cDims; }

UINT SafeArrayGetElemsize(SAFEARRAY* array) { return array == nullptr ? 0 : array->cbElements; }

HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt) {
    if (array == nullptr || vt == nullptr) return E_INVALIDARG;
    *vt = blockOf(array)->vt;
    return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dim, LONG* bound) {
    if (array == nullptr || bound == nullptr) return E_INVALIDARG;
    // Dimensions are counted from 1, leftmost first, while storage is rightmost first: in a
    // 2-dimensional array, dim 1 reads rgsabound[1] and dim 2 reads rgsabound[0].
    if (dim < 1 || dim > array->cDims) return DISP_E_BADINDEX;
    *bound = array->rgsabound[array->cDims - dim].lLbound;
    return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dim, LONG* bound) {
    if (array == nullptr || bound == nullptr) return E_INVALIDARG;
    if (dim < 1 || dim > array->cDims) return DISP_E_BADINDEX;
    // The upper bound is inclusive: lower bound 1 with 3 elements gives 3. With no elements it is
    // one below the lower bound, so a loop from lower to upper does not run.
    const SAFEARRAYBOUND& b = array->rgsabound[array->cDims - dim];
    *bound = static_cast<LONG>(static_cast<LONGLONG>(b.lLbound) + b.cElements - 1);
    return S_OK;
}

// The caller receives its own copy and must free the text, release the object or clear the value.
// Whatever value pointed at is overwritten without being freed, so it should hold nothing owned.
HRESULT SafeArrayGetElement(SAFEARRAY* array, LONG* indices, void* value) {
    if (array == nullptr || indices == nullptr || value == nullptr) return E_INVALIDARG;
    size_t offset = 0;
    if (!elementOffset(array, indices, &offset)) return DISP_E_BADINDEX;
    return copyElement(blockOf(array)->vt, value, static_cast<char*>(array->pvData) + offset, array->cbElements);
}

HRESULT SafeArrayPutElement(SAFEARRAY* array, LONG* indices, void* value) {
    if (array == nullptr || indices == nullptr) return E_INVALIDARG;
    const VARTYPE vt = blockOf(array)->vt;
    // Texts and references are passed as the BSTR or the pointer itself, not its address.
    const void* source = value;
    BSTR text = nullptr;
    IUnknown* object = nullptr;
    // Wrapping the pointer in a local gives copyElement the address it expects for the other types
    // too. A null text or object is a legal value and stores null; for the remaining types a null
    // value is refused.
    if (vt == VT_BSTR) {
        text = static_cast<BSTR>(value);
        source = &text;
    } else if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
        object = static_cast<IUnknown*>(value);
        source = &object;
    } else if (value == nullptr) {
        return E_INVALIDARG;
    }
    size_t offset = 0;
    // Bad indices are found before the old element is cleared, so a refused call changes nothing.
    if (!elementOffset(array, indices, &offset)) return DISP_E_BADINDEX;
    void* element = static_cast<char*>(array->pvData) + offset;
    // copyElement overwrites without freeing, so the old content has to go first. If copying a
    // text then fails, the element is left null and the array can still be destroyed.
    clearElement(vt, element);
    return copyElement(vt, element, source, array->cbElements);
}

HRESULT SafeArrayCopy(SAFEARRAY* source, SAFEARRAY** copy) {
    if (source == nullptr || copy == nullptr) return E_INVALIDARG;
    *copy = nullptr;
    const VARTYPE vt = blockOf(source)->vt;
    std::vector<SAFEARRAYBOUND> bounds(source->cDims);
    // Turns the stored order back into leftmost first, the order SafeArrayCreate expects. Passing
    // the stored bounds directly would swap the dimensions of the copy.
    for (uint16_t i = 0; i < source->cDims; ++i) bounds[i] = source->rgsabound[source->cDims - 1 - i];
    SAFEARRAY* made = SafeArrayCreate(vt, source->cDims, bounds.data());
    if (made == nullptr) return E_OUTOFMEMORY;
    // Both arrays have the same bounds and so the same layout, which lets the elements be copied
    // in memory order without computing indices. The copy starts with no locks, even when the
    // source is locked.
    const size_t count = elementCount(source);
    for (size_t i = 0; i < count; ++i) {
        const size_t at = i * source->cbElements;
        if (vt == VT_VARIANT) VariantInit(reinterpret_cast<VARIANT*>(static_cast<char*>(made->pvData) + at));
        const HRESULT hr = copyElement(vt, static_cast<char*>(made->pvData) + at,
                                       static_cast<char*>(source->pvData) + at, source->cbElements);
        if (FAILED(hr)) {
            // Elements not reached yet are still null or empty from SafeArrayCreate, so destroying
            // the partial copy frees just what was copied.
            SafeArrayDestroy(made);
            return hr;
        }
    }
    *copy = made;
    return S_OK;
}

// ---- owners ----

namespace zplat {

// Uses the stored length, so embedded zeros survive; null and empty texts both give an empty
// string.
std::wstring bstrText(BSTR text) { return text == nullptr ? std::wstring() : std::wstring(text, SysStringLen(text)); }

Bstr::Bstr(const std::wstring& text) : text_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
Bstr::~Bstr() { SysFreeString(text_); }
Bstr::Bstr(Bstr&& other) noexcept : text_(other.text_) { other.text_ = nullptr; }
Bstr& Bstr::operator=(Bstr&& other) noexcept {
    // Moving an object onto itself would otherwise free the text and then keep the dangling
    // pointer.
    if (this != &other) {
        SysFreeString(text_);
        text_ = other.text_;
        other.text_ = nullptr;
    }
    return *this;
}
// For functions that write a new BSTR through a pointer. The old text is freed first, since the
// callee's write would lose it; what is written then belongs to this object.
BSTR* Bstr::out() {
    SysFreeString(text_);
    text_ = nullptr;
    return &text_;
}
// Hands the text over to the caller, who must free it with SysFreeString; the destructor then
// finds null.
BSTR Bstr::release() {
    BSTR text = text_;
    text_ = nullptr;
    return text;
}
std::wstring Bstr::str() const { return bstrText(text_); }

Variant::Variant() { VariantInit(&value_); }
Variant::~Variant() { VariantClear(&value_); }
VARIANT* Variant::out() {
    VariantClear(&value_);
    return &value_;
}
void Variant::setText(const std::wstring& text) {
    VariantClear(&value_);
    value_.vt = VT_BSTR;
    // If the allocation fails, the value stays VT_BSTR with a null text, which reads as empty.
    value_.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}
void Variant::setBool(bool on) {
    VariantClear(&value_);
    value_.vt = VT_BOOL;
    value_.boolVal = on ? VARIANT_TRUE : VARIANT_FALSE;
}
void Variant::setInt(LONG value) {
    VariantClear(&value_);
    value_.vt = VT_I4;
    value_.lVal = value;
}
void Variant::setDispatch(IDispatch* object) {
    VariantClear(&value_);
    value_.vt = VT_DISPATCH;
    value_.pdispVal = object;
    // The value takes a reference of its own, released when it is next cleared or destroyed, so
    // the caller keeps the one it had.
    if (object != nullptr) object->AddRef();
}

}  // namespace zplat
