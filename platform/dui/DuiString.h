#pragma once
// The library's text and array types: CDuiString (a wide string), CStdPtrArray (pointers) and
// CStdValArray (fixed-size values).
#include <string>
#include <vector>

#include "platform/Export.h"
#include "platform/win/WinTypes.h"

typedef wchar_t TCHAR;
typedef LPCWSTR LPCTSTR;
typedef LPWSTR LPTSTR;
#ifndef _T
#define _T(x) L##x
#endif

namespace DuiLib {

class ZPLAT_API CDuiString {
public:
    CDuiString();
    CDuiString(TCHAR ch);
    CDuiString(const CDuiString& src);
    // A null text is the empty text; length -1 takes the whole text.
    CDuiString(LPCTSTR text, int length = -1);
    CDuiString(const std::wstring& text);
    ~CDuiString();

    // ---- content ----
    void Empty();
    int GetLength() const;
    bool IsEmpty() const;
    TCHAR GetAt(int index) const;  // 0 past the end
    void Append(LPCTSTR text);
    void Assign(LPCTSTR text, int length = -1);
    LPCTSTR GetData() const;
    const std::wstring& str() const { return text_; }
    void SetAt(int index, TCHAR ch);
    operator LPCTSTR() const;

    // ---- operators ----
    TCHAR operator[](int index) const;
    const CDuiString& operator=(const CDuiString& src);
    const CDuiString& operator=(TCHAR ch);
    const CDuiString& operator=(LPCTSTR text);
    CDuiString operator+(const CDuiString& src) const;
    CDuiString operator+(LPCTSTR text) const;
    const CDuiString& operator+=(const CDuiString& src);
    const CDuiString& operator+=(LPCTSTR text);
    const CDuiString& operator+=(TCHAR ch);
    bool operator==(LPCTSTR text) const;
    bool operator!=(LPCTSTR text) const;
    bool operator<=(LPCTSTR text) const;
    bool operator<(LPCTSTR text) const;
    bool operator>=(LPCTSTR text) const;
    bool operator>(LPCTSTR text) const;

    // ---- comparison and case ----
    int Compare(LPCTSTR text) const;
    // Case-insensitive.
    int CompareNoCase(LPCTSTR text) const;
    void MakeUpper();
    void MakeLower();

    // ---- parts and search (-1 when not found) ----
    CDuiString Left(int length) const;
    CDuiString Mid(int position, int length = -1) const;
    CDuiString Right(int length) const;
    int Find(TCHAR ch, int position = 0) const;
    int Find(LPCTSTR text, int position = 0) const;
    int ReverseFind(TCHAR ch) const;
    // Replaces every occurrence; returns how many there were.
    int Replace(LPCTSTR from, LPCTSTR to);

    // printf-style, as swprintf reads formats here (%ls for a wide text); the text is replaced.
    int Format(LPCTSTR format, ...);
    int SmallFormat(LPCTSTR format, ...);

private:
    std::wstring text_;
};

inline CDuiString operator+(LPCTSTR text, const CDuiString& s) { return CDuiString(text) + s; }

// An array of pointers; the array owns none of them.
class ZPLAT_API CStdPtrArray {
public:
    explicit CStdPtrArray(int preallocate = 0);
    CStdPtrArray(const CStdPtrArray& src);
    ~CStdPtrArray();
    CStdPtrArray& operator=(const CStdPtrArray& src);

    void Empty();
    void Resize(int size);
    bool IsEmpty() const;
    // Position of the pointer, -1 when absent.
    int Find(LPVOID item) const;
    bool Add(LPVOID item);
    bool SetAt(int index, LPVOID item);
    bool InsertAt(int index, LPVOID item);
    bool Remove(int index);
    int GetSize() const;
    LPVOID* GetData();
    // Null outside the array.
    LPVOID GetAt(int index) const;
    LPVOID operator[](int index) const;

private:
    std::vector<LPVOID> items_;
};

// An array of values of one size, copied in and out by address.
class ZPLAT_API CStdValArray {
public:
    explicit CStdValArray(int elementSize, int preallocate = 0);
    ~CStdValArray();

    void Empty();
    bool IsEmpty() const;
    bool Add(LPCVOID data);
    bool Remove(int index);
    int GetSize() const;
    LPVOID GetData();
    // Null outside the array.
    LPVOID GetAt(int index) const;
    LPVOID operator[](int index) const;

private:
    int elementSize_;
    std::vector<unsigned char> bytes_;
};

}  // namespace DuiLib
