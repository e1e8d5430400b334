/*
 * Turns the text of skin attributes into numbers, rectangles, sizes and colours, and splits lists
 * of quoted pairs. The numeric parsers share readNumber, which moves a pointer through the text,
 * and parseSize is built on parseRect. Results are gathered in locals and written out at the end,
 * so a call that returns false leaves the caller's value as it was.
 */
#include "platform/dui/AttributeValues.h"

#include <cerrno>
#include <climits>
#include <cwchar>
#include <cwctype>

namespace dui {

namespace {

// Reads one number at p; moves p past it.
bool readNumber(const wchar_t*& p, long* out) {
    while (*p == L' ') ++p;
    const wchar_t* start = p;
    if (*p == L'-' || *p == L'+') ++p;
    if (!std::iswdigit(static_cast<wint_t>(*p))) {
        // Back to the start, so that parseRect still finds the comma after an empty field.
        p = start;
        return false;
    }
    long v = 0;
    bool negative = *start == L'-';
    while (std::iswdigit(static_cast<wint_t>(*p))) {
        const long digit = *p - L'0';
        // Tested before multiplying, since signed overflow is undefined.
        if (v > (LONG_MAX - digit) / 10) return false;
        v = v * 10 + digit;
        ++p;
    }
    while (*p == L' ') ++p;
    *out = negative ? -v : v;
    return true;
}

// No attribute needs more; sums of a few coordinates then stay far inside int.
constexpr long kLargest = 1L << 24;
bool inIntRange(long v) { return v >= -kLargest && v <= kLargest; }

}  // namespace

// Exact match: "True", "1" and null all give false.
bool parseBool(LPCTSTR value) { return value != nullptr && std::wcscmp(value, L"true") == 0; }

// What follows the number is not looked at: "12px" gives 12.
bool parseInt(LPCTSTR value, int* out) {
    if (value == nullptr) return false;
    const wchar_t* p = value;
    long v;
    if (!readNumber(p, &v) || !inIntRange(v)) return false;
    *out = static_cast<int>(v);
    return true;
}

bool parseRect(LPCTSTR value, RECT* out) {
    if (value == nullptr) return false;
    long parts[4] = {0, 0, 0, 0};
    const wchar_t* p = value;
    for (int i = 0; i < 4; ++i) {
        if (!readNumber(p, &parts[i])) {
            // Only the first number is required: "10,,30" gives 10, 0, 30, 0.
            if (i == 0) return false;
            parts[i] = 0;
        }
        if (!inIntRange(parts[i])) return false;
        if (*p != L',') break;
        ++p;
    }
    *out = RECT{static_cast<LONG>(parts[0]), static_cast<LONG>(parts[1]), static_cast<LONG>(parts[2]),
                static_cast<LONG>(parts[3])};
    return true;
}

bool parseSize(LPCTSTR value, SIZE* out) {
    RECT r;
    // The width arrives as left and the height as top.
    if (!parseRect(value, &r)) return false;
    *out = SIZE{r.left, r.top};
    return true;
}

bool parseColor(LPCTSTR value, DWORD* out) {
    if (value == nullptr) return false;
    const wchar_t* p = value;
    while (*p == L' ') ++p;
    if (*p == L'#')
        ++p;
    else if (p[0] == L'0' && (p[1] == L'x' || p[1] == L'X'))
        p += 2;
    unsigned long v = 0;
    int digits = 0;
    while (std::iswxdigit(static_cast<wint_t>(*p)) && digits < 8) {
        const wchar_t c = *p;
        const unsigned d = std::iswdigit(static_cast<wint_t>(c))
                               ? static_cast<unsigned>(c - L'0')
                               : static_cast<unsigned>(std::towlower(static_cast<wint_t>(c)) - L'a' + 10);
        v = (v << 4) | d;
        ++digits;
        ++p;
    }
    if (digits == 0) return false;
    // Up to six digits carry no alpha, so "112233" becomes 0xFF112233, while "80112233" keeps its
    // 80.
    if (digits <= 6) v |= 0xFF000000ul;
    *out = static_cast<DWORD>(v);
    return true;
}

// False also means a malformed pair, and *position then stays put. For file='a.png' x='1' the
// first call moves it from 0 to 12, just past the closing quote.
bool nextQuotedPair(const std::wstring& list, size_t* position, std::wstring* name, std::wstring* value) {
    size_t p = *position;
    while (p < list.size() && (std::iswspace(static_cast<wint_t>(list[p])) != 0)) ++p;
    if (p >= list.size()) return false;
    const size_t nameStart = p;
    while (p < list.size() && list[p] != L'=' && std::iswspace(static_cast<wint_t>(list[p])) == 0) ++p;
    if (p == nameStart) return false;
    *name = list.substr(nameStart, p - nameStart);
    while (p < list.size() && std::iswspace(static_cast<wint_t>(list[p])) != 0) ++p;
    if (p >= list.size() || list[p] != L'=') return false;
    ++p;
    while (p < list.size() && std::iswspace(static_cast<wint_t>(list[p])) != 0) ++p;
    if (p >= list.size() || (list[p] != L'\'' && list[p] != L'"')) return false;
    // The value ends at the same kind of quote that opened it, so the other kind may stand inside.
    const wchar_t quote = list[p++];
    const size_t valueStart = p;
    while (p < list.size() && list[p] != quote) ++p;
    if (p >= list.size()) return false;
    *value = list.substr(valueStart, p - valueStart);
    *position = p + 1;
    return true;
}

}  // namespace dui
