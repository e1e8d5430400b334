/*
 * Converts text between UTF-8, UTF-16 and 32-bit wide strings, and builds the Windows-style
 * conversion and comparison functions on top. Most conversions go through a u32string of code
 * points: a decode function replaces ill-formed input with U+FFFD, and an encode function writes
 * the target form. UTF-8 to wide skips that middle step and decodes straight into the result. The
 * decoders' optional bad flag is what lets isValidUtf8 and the Windows-style functions tell
 * replaced input from good input. The comparisons work on wide text directly and share foldCase.
 */
#include "platform/text/Text.h"

#include <locale.h>
#include <wctype.h>

#include <cstddef>
#include <cstring>
#include <cwctype>
#include <vector>

#include "platform/win/LastError.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr DWORD kErrorNoUnicodeTranslation = 1113;

// A code point that may be encoded: up to U+10FFFF and outside the surrogate range D800 to DFFF.
// char32_t is unsigned, so there is no negative case.
bool isScalar(char32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

// Decodes UTF-8 onto the end of out (a u32string or a wstring: both hold UTF-32); every maximal
// ill-formed subsequence becomes one U+FFFD. Sets bad when any was seen.
template <class Out>
void decodeUtf8Into(Out& out, const char* p, size_t n, bool* bad) {
    using Unit = typename Out::value_type;
    // No input byte yields more than one output unit, so this reserve covers the worst case and
    // the loop never reallocates.
    out.reserve(out.size() + n);
    size_t i = 0;
    while (i < n) {
        unsigned char b = static_cast<unsigned char>(p[i]);
        if (b < 0x80) {
            // Runs of ASCII, the bulk of most text, are copied without the sequence checks.
            size_t end = i + 1;
            while (end < n && static_cast<unsigned char>(p[end]) < 0x80) ++end;
            const size_t at = out.size();
            out.resize(at + (end - i));
            Unit* to = &out[at];
            for (; i < end; ++i) *to++ = static_cast<Unit>(static_cast<unsigned char>(p[i]));
            continue;
        }
        int need;
        char32_t cp;
        // Allowed range of the next continuation byte. Only the second byte of a sequence can have
        // a narrower range; the loop resets it to 80..BF after that byte. E0 and F0 raise the
        // lower bound to refuse overlong forms, ED lowers the upper bound to refuse surrogates,
        // and F4 lowers it to refuse values past U+10FFFF.
        unsigned char lo = 0x80, hi = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            cp = b & 0x0F;
            if (b == 0xE0) lo = 0xA0;
            if (b == 0xED) hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            cp = b & 0x07;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;
        } else {
            // 80 to C1 and F5 to FF can't start a sequence, so each such byte is replaced on its
            // own.
            out.push_back(static_cast<Unit>(kReplacement));
            if (bad) *bad = true;
            ++i;
            continue;
        }
        size_t j = i + 1;
        int got = 0;
        bool ok = true;
        while (got < need) {
            if (j >= n) {
                ok = false;
                break;
            }
            unsigned char c = static_cast<unsigned char>(p[j]);
            if (c < lo || c > hi) {
                ok = false;
                break;
            }
            lo = 0x80;
            hi = 0xBF;
            // Each continuation byte adds six bits. For E2 82 AC, cp goes from 2 to 0x82 and then
            // to 0x20AC, the euro sign.
            cp = (cp << 6) | (c & 0x3F);
            ++j;
            ++got;
        }
        if (!ok) {
            out.push_back(static_cast<Unit>(kReplacement));
            if (bad) *bad = true;
            // The byte that broke the sequence is not consumed and is looked at again as a
            // possible start: E2 82 41 gives one U+FFFD and then the letter A. j is at least i +
            // 1, so the loop always advances.
            i = j;  // the valid prefix is consumed as one maximal subpart
            continue;
        }
        out.push_back(static_cast<Unit>(cp));
        i = j;
    }
}

std::u32string decodeUtf8(const char* p, size_t n, bool* bad) {
    std::u32string out;
    decodeUtf8Into(out, p, n, bad);
    return out;
}

void appendUtf8(std::string& out, char32_t c) {
    // Replacing non-scalars first keeps the output well-formed UTF-8 whatever value is passed in.
    if (!isScalar(c)) c = kReplacement;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        // Three bytes carry 4, 6 and 6 bits: U+20AC becomes E2 82 AC.
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Wide text holds UTF-32; a surrogate pair stored as two wchar_t (text that came through UTF-16
// storage) is joined, lone surrogates and out-of-range values become U+FFFD.
std::u32string decodeWide(const wchar_t* p, size_t n, bool* bad) {
    std::u32string out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        // Going through uint32_t turns a negative wchar_t into a large value, which isScalar then
        // rejects.
        char32_t c = static_cast<char32_t>(static_cast<uint32_t>(p[i]));
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n) {
            char32_t d = static_cast<char32_t>(static_cast<uint32_t>(p[i + 1]));
            if (d >= 0xDC00 && d <= 0xDFFF) {
                // Joins two 10-bit halves: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. A
                // joined pair does not set bad.
                out.push_back(0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00));
                ++i;
                continue;
            }
        }
        if (!isScalar(c)) {
            c = kReplacement;
            if (bad) *bad = true;
        }
        out.push_back(c);
    }
    return out;
}

std::u32string decodeUtf16(const std::u16string& s) {
    std::u32string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            out.push_back(0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00));
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // Reached by a low surrogate with no high one before it, or a high one not followed by
            // a low one. Only this unit is replaced; the next is decoded by itself.
            out.push_back(kReplacement);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string encodeUtf8(const std::u32string& s) {
    std::string out;
    // A lower bound only: it is exact for ASCII, and the string grows when other characters need
    // more bytes.
    out.reserve(s.size());
    for (char32_t c : s) appendUtf8(out, c);
    return out;
}

std::wstring encodeWide(const std::u32string& s) {
    std::wstring out;
    out.reserve(s.size());
    for (char32_t c : s) out.push_back(static_cast<wchar_t>(isScalar(c) ? c : kReplacement));
    return out;
}

std::u16string encodeUtf16(const std::u32string& s) {
    std::u16string out;
    out.reserve(s.size());
    for (char32_t c : s) {
        if (!isScalar(c)) c = kReplacement;
        if (c < 0x10000) {
            out.push_back(static_cast<char16_t>(c));
        } else {
            // The reverse of the join in decodeUtf16: U+1F600 less 0x10000 is 0xF600, whose upper
            // ten bits 0x3D give D83D and whose lower ten bits 0x200 give DE00.
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        }
    }
    return out;
}

// All three accepted code pages take the same UTF-8 path; the number only decides whether the call
// is accepted and whether default-character arguments are allowed.
bool supportedCodePage(UINT cp) { return cp == CP_ACP || cp == CP_OEMCP || cp == CP_UTF8; }

}  // namespace

namespace zplat {

std::string wideToUtf8(const std::wstring& s) { return encodeUtf8(decodeWide(s.data(), s.size(), nullptr)); }
// Decoded straight into the result: every value decodeUtf8 gives is a scalar or U+FFFD, which is
// what encodeWide would leave of it.
std::wstring utf8ToWide(const std::string& s) { return utf8ToWide(s.data(), s.size()); }
std::wstring utf8ToWide(const char* p, size_t n) {
    if (p == nullptr) return std::wstring();
    // Most names are ASCII: that prefix is copied in one step, with one allocation of its size.
    size_t ascii = 0;
    while (ascii < n && static_cast<unsigned char>(p[ascii]) < 0x80) ++ascii;
    // The prefix holds only bytes below 0x80, so widening each char gives the right value whether
    // char is signed or not.
    std::wstring out(p, p + ascii);
    if (ascii < n) decodeUtf8Into(out, p + ascii, n - ascii, nullptr);
    return out;
}
void utf8ToWideInto(const char* p, size_t n, std::wstring& out) {
    // clear keeps the capacity, and the decoder then reserves n units, so the storage is reused
    // when the capacity is at least the byte count, not just the decoded length.
    out.clear();
    if (p != nullptr) decodeUtf8Into(out, p, n, nullptr);
}
std::string wideToAnsi(const std::wstring& s) { return wideToUtf8(s); }
std::wstring ansiToWide(const std::string& s) { return utf8ToWide(s); }
std::u16string wideToUtf16(const std::wstring& s) {
    return encodeUtf16(decodeWide(s.data(), s.size(), nullptr));
}
std::wstring utf16ToWide(const std::u16string& s) { return encodeWide(decodeUtf16(s)); }
std::string utf16ToUtf8(const std::u16string& s) { return encodeUtf8(decodeUtf16(s)); }
std::u16string utf8ToUtf16(const std::string& s) {
    return encodeUtf16(decodeUtf8(s.data(), s.size(), nullptr));
}

bool isValidUtf8(const std::string& s) {
    bool bad = false;
    // The flag is needed because the decoded text can't tell: a U+FFFD properly encoded in the
    // input is valid and looks the same as a replacement.
    decodeUtf8(s.data(), s.size(), &bad);
    return !bad;
}

std::string formatInt64(int64_t v) { return std::to_string(static_cast<long long>(v)); }
std::string formatUInt64(uint64_t v) { return std::to_string(static_cast<unsigned long long>(v)); }
std::wstring formatInt64W(int64_t v) { return std::to_wstring(static_cast<long long>(v)); }
std::wstring formatUInt64W(uint64_t v) { return std::to_wstring(static_cast<unsigned long long>(v)); }

// Folds towards upper case, which decides where characters between the two ASCII letter ranges
// sort: an underscore (5F) comes after every folded letter (41 to 5A).
wchar_t foldCase(wchar_t c) {
    if (c < 0x80) return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 32) : c;
    // The process locale may be "C", whose case tables stop at ASCII; the Unicode tables of C.UTF-8
    // make the comparison the same whatever locale the program runs in.
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (unicode != static_cast<locale_t>(0))
        return static_cast<wchar_t>(towupper_l(static_cast<wint_t>(c), unicode));
    // Fallback when the locale can't be made: Latin-1 small letters lie 0x20 above their capitals,
    // so E9 becomes C9. F7 is the division sign, and FF is left out because its capital lies
    // outside Latin-1.
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return static_cast<wchar_t>(c - 0x20);
    return c;
}

}  // namespace zplat

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int cbMultiByte, LPWSTR wideChar,
                        int cchWideChar) {
    if (!supportedCodePage(codePage) || multiByte == nullptr || cbMultiByte == 0 || cbMultiByte < -1 ||
        cchWideChar < 0 || (cchWideChar > 0 && wideChar == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // With -1 the terminator is converted like any other character, so "ab" gives 3. With an
    // explicit count nothing is added, and the output ends in NUL only if the input did.
    size_t n =
        cbMultiByte == -1 ? std::char_traits<char>::length(multiByte) + 1 : static_cast<size_t>(cbMultiByte);
    bool bad = false;
    std::u32string decoded = decodeUtf8(multiByte, n, &bad);
    // Checked before the size query, so invalid input under this flag fails even when only the
    // size is asked for.
    if (bad && (flags & MB_ERR_INVALID_CHARS)) {
        SetLastError(kErrorNoUnicodeTranslation);
        return 0;
    }
    // The result is returned as an int, so a longer text can't be reported.
    if (decoded.size() > static_cast<size_t>(INT32_MAX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int needed = static_cast<int>(decoded.size());
    if (cchWideChar == 0) {
        SetLastError(ERROR_SUCCESS);
        return needed;
    }
    // Nothing is written to the buffer when it is too small; there is no partial output.
    if (needed > cchWideChar) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    for (int i = 0; i < needed; ++i) wideChar[i] = static_cast<wchar_t>(decoded[i]);
    SetLastError(ERROR_SUCCESS);
    return needed;
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wideChar, int cchWideChar, LPSTR multiByte,
                        int cbMultiByte, LPCSTR defaultChar, BOOL* usedDefaultChar) {
    if (!supportedCodePage(codePage) || wideChar == nullptr || cchWideChar == 0 || cchWideChar < -1 ||
        cbMultiByte < 0 || (cbMultiByte > 0 && multiByte == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // As on Windows, UTF-8 takes neither a default character nor reports its use.
    if (codePage == CP_UTF8 && (defaultChar != nullptr || usedDefaultChar != nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Cleared before conversion, so the caller reads FALSE unless a replacement below sets it.
    if (usedDefaultChar) *usedDefaultChar = FALSE;
    size_t n = cchWideChar == -1 ? std::char_traits<wchar_t>::length(wideChar) + 1
                                 : static_cast<size_t>(cchWideChar);
    bool bad = false;
    std::u32string decoded = decodeWide(wideChar, n, &bad);
    if (bad && (flags & WC_ERR_INVALID_CHARS)) {
        SetLastError(kErrorNoUnicodeTranslation);
        return 0;
    }
    std::string out;
    if (bad && defaultChar != nullptr) {
        for (char32_t c : decoded) {
            if (c == kReplacement) {
                // defaultChar is appended as a whole string, so one replaced value may take
                // several bytes; needed is taken from the finished text and includes them.
                out += defaultChar;
                if (usedDefaultChar) *usedDefaultChar = TRUE;
            } else {
                appendUtf8(out, c);
            }
        }
    } else {
        // Without a default character each replaced value is written as U+FFFD, three bytes in
        // UTF-8.
        if (bad && usedDefaultChar) *usedDefaultChar = TRUE;
        out = encodeUtf8(decoded);
    }
    if (out.size() > static_cast<size_t>(INT32_MAX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int needed = static_cast<int>(out.size());
    if (cbMultiByte == 0) {
        SetLastError(ERROR_SUCCESS);
        return needed;
    }
    if (needed > cbMultiByte) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    out.copy(multiByte, out.size());
    SetLastError(ERROR_SUCCESS);
    return needed;
}

int StrCmpIW(LPCWSTR a, LPCWSTR b) {
    // Two null pointers are equal, and a null sorts before any string, even an empty one.
    if (a == nullptr || b == nullptr) return a == b ? 0 : (a == nullptr ? -1 : 1);
    for (;; ++a, ++b) {
        wchar_t x = zplat::foldCase(*a), y = zplat::foldCase(*b);
        // Also settles strings of different length: the terminator of the shorter one differs from
        // the other's character and is smaller, so a prefix sorts first.
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
}

namespace {
// ASCII digits only; digits of other scripts are compared as ordinary characters.
bool isDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// 0 space and punctuation, 1 digit, 2 letter (and anything else that is not punctuation).
int charClass(wchar_t c) {
    if (isDigit(c)) return 1;
    if (c < 0x80) return ((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z')) ? 2 : 0;
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (unicode != static_cast<locale_t>(0)) {
        const wint_t w = static_cast<wint_t>(c);
        if (iswpunct_l(w, unicode) || iswspace_l(w, unicode)) return 0;
    }
    // Also the answer for every non-ASCII character when the locale could not be created.
    return 2;
}
}  // namespace

int StrCmpLogicalW(LPCWSTR a, LPCWSTR b) {
    if (a == nullptr || b == nullptr) return a == b ? 0 : (a == nullptr ? -1 : 1);
    // Tie-break kept aside: when names differ only in leading zeros, the one with more zeros sorts
    // first, so that the order is total and stable.
    int zeroTie = 0;
    while (*a && *b) {
        if (isDigit(*a) && isDigit(*b)) {
            const wchar_t* sa = a;
            const wchar_t* sb = b;
            while (*sa == L'0') ++sa;
            while (*sb == L'0') ++sb;
            const wchar_t* ea = sa;
            const wchar_t* eb = sb;
            while (isDigit(*ea)) ++ea;
            while (isDigit(*eb)) ++eb;
            // With leading zeros stripped, the longer run is the larger number, and equal lengths
            // are decided by the first differing digit. "img12" against "img9" compares lengths 2
            // and 1, so 12 is larger. No number is ever computed, so runs of any length can't
            // overflow.
            std::ptrdiff_t la = ea - sa, lb = eb - sb;
            if (la != lb) return la < lb ? -1 : 1;
            for (std::ptrdiff_t i = 0; i < la; ++i) {
                if (sa[i] != sb[i]) return sa[i] < sb[i] ? -1 : 1;
            }
            // Only the first run with a different count of zeros sets the tie. "a01b2" against
            // "a1b02" gives -1 at the first run, and the second can't change it. A run of zeros
            // alone has length 0 here, so "00" and "0" are equal in value and "00" sorts first.
            if (zeroTie == 0) {
                std::ptrdiff_t za = sa - a, zb = sb - b;
                if (za != zb) zeroTie = za > zb ? -1 : 1;
            }
            a = ea;
            b = eb;
            continue;
        }
        wchar_t x = zplat::foldCase(*a), y = zplat::foldCase(*b);
        if (x != y) {
            // As the shell sorts: spaces and punctuation first, then digits, then letters.
            const int cx = charClass(*a), cy = charClass(*b);
            // The class outranks the character code: "a_b" sorts before "ab" here, while StrCmpIW
            // puts it after.
            if (cx != cy) return cx < cy ? -1 : 1;
            return x < y ? -1 : 1;
        }
        ++a;
        ++b;
    }
    // Leftover text outranks the zero tie: "1" sorts before "01a" although the extra zero alone
    // would have put the second first.
    if (*a) return 1;
    if (*b) return -1;
    return zeroTie;
}
