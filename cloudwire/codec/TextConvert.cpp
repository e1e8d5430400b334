/*
 * Converts text between code pages and wide characters, and 64-bit numbers to and from decimal.
 * The public conversions only pick the code page; toWide and fromWide do the work with one call
 * that measures and a second that converts. Failure is not reported, so callers cannot tell it
 * from an empty input.
 */
#include "cloudwire/codec/TextConvert.h"

#include <cstring>
#include <new>
#include <sstream>
#include <vector>

#include "platform/text/Text.h"

namespace {

// Sizes the output with the input given as zero-terminated, converts into a zero-filled array and
// keeps the text up to its first zero; any failure gives the empty text.
std::wstring toWide(const std::string& text, UINT codePage) {
    if (text.empty()) return std::wstring();
    // Length -1 makes the count include the terminator: "abc" needs 4 elements. The return below
    // relies on that zero to find the end.
    const int needed = MultiByteToWideChar(codePage, 0, text.c_str(), -1, nullptr, 0);
    if (needed <= 0) return std::wstring();
    std::vector<wchar_t> out;
    try {
        out.assign(static_cast<size_t>(needed), L'\0');
    } catch (const std::bad_alloc&) {
        return std::wstring();
    }
    if (MultiByteToWideChar(codePage, 0, text.c_str(), -1, out.data(), needed) <= 0) return std::wstring();
    return std::wstring(out.data());
}

std::string fromWide(const std::wstring& text, UINT codePage) {
    if (text.empty()) return std::string();
    // The Windows API requires the last two arguments to be null for CP_UTF8, so this shared call
    // cannot ask whether characters were replaced.
    const int needed = WideCharToMultiByte(codePage, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return std::string();
    std::vector<char> out;
    try {
        out.assign(static_cast<size_t>(needed), '\0');
    } catch (const std::bad_alloc&) {
        return std::string();
    }
    if (WideCharToMultiByte(codePage, 0, text.c_str(), -1, out.data(), needed, nullptr, nullptr) <= 0) {
        return std::string();
    }
    return std::string(out.data());
}

}  // namespace

std::wstring ansiToUnicode(const std::string& text) { return toWide(text, CP_ACP); }
std::string unicodeToAnsi(const std::wstring& text) { return fromWide(text, CP_ACP); }
std::wstring utf8ToUnicode(const std::string& text) { return toWide(text, CP_UTF8); }
std::string unicodeToUtf8(const std::wstring& text) { return fromWide(text, CP_UTF8); }

std::string int64ToString(int64_t value) {
    std::stringstream stream;
    stream << value;
    return stream.str();
}

int64_t stringToInt64(const std::string& text) {
    std::stringstream stream(text);
    long long value = 0;
    stream >> value;
    // An out-of-range number leaves the nearest limit in value and sets fail, so
    // "9223372036854775808" gives 0 here, not the maximum; "12 x" gives 12.
    if (stream.fail()) return 0;
    return static_cast<int64_t>(value);
}
