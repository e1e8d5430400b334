#pragma once
// Reads and writes single values of one ini file through the private-profile calls.
#include <cstdint>
#include <locale>
#include <memory>
#include <mutex>
#include <new>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/foundation/FoundationExport.h"
#include "platform/ini/Ini.h"

// A value as a wide stream in the classic "C" locale writes it: no grouping, no local digits,
// whatever the program's global locale is.
template <typename T>
std::wstring valueToWString(const T& value) {
    std::wostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}

// Texts of typed ini values, written and read through wide streams in the "C" locale so that no
// grouping or local digits ever reach the file.
namespace ini_value {
inline std::wstring toText(const std::wstring& value) { return value; }
inline std::wstring toText(const wchar_t* value) { return value != nullptr ? value : L""; }
inline std::wstring toText(bool value) { return value ? L"1" : L"0"; }
template <typename Number, typename = std::enable_if_t<std::is_integral<Number>::value>>
std::wstring toText(Number value) {
    return valueToWString(value);
}

// False (and the value untouched) when the text does not read as the type.
inline bool fromText(const std::wstring& text, std::wstring& value) {
    value = text;
    return true;
}
inline bool fromText(const std::wstring& text, bool& value) {
    if (text != L"1" && text != L"0") return false;
    value = text == L"1";
    return true;
}
template <typename Number, typename = std::enable_if_t<std::is_integral<Number>::value>>
bool fromText(const std::wstring& text, Number& value) {
    std::wistringstream in(text);
    in.imbue(std::locale::classic());
    Number read{};
    if (!(in >> read)) return false;
    value = read;
    return true;
}
}  // namespace ini_value

class FOUNDATION_API CInIHelper {
public:
    explicit CInIHelper(const std::wstring& iniPath);
    virtual ~CInIHelper();
    CInIHelper(const CInIHelper&) = delete;
    CInIHelper& operator=(const CInIHelper&) = delete;

    // The number at the start of the value; the default when the key or the file is missing.
    int readInt(const std::wstring& section, const std::wstring& key, int defaultValue);
    // 0 for a value that is no number or out of range; the default when the key is missing.
    int64_t readInt64(const std::wstring& section, const std::wstring& key, int64_t defaultValue);
    // At most 1023 characters of the value.
    std::wstring readString(const std::wstring& section, const std::wstring& key,
                            const std::wstring& defaultValue);
    void writeInt(const std::wstring& section, const std::wstring& key, int value);
    void writeString(const std::wstring& section, const std::wstring& key, const std::wstring& value);
    // Sets the keys of one section in a single replacement of the file, so that a reader or a
    // crash sees all of them changed or none; the section's other keys stay. False when the file
    // could not be written.
    bool writeStrings(const std::wstring& section,
                      const std::vector<std::pair<std::wstring, std::wstring>>& values);

    // Typed values (int, unsigned, 64-bit, bool as "1"/"0", wide text). A missing key, or a text
    // that does not read as the type, answers the default; at most 1023 characters are read.
    template <typename T>
    T readValue(const std::wstring& section, const std::wstring& key, const T& defaultValue) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::unique_ptr<wchar_t[]> buffer(new (std::nothrow) wchar_t[kValueBufferSize]());
        if (!buffer) return defaultValue;
        const std::wstring defaultText = ini_value::toText(defaultValue);
        GetPrivateProfileStringW(section.c_str(), key.c_str(), defaultText.c_str(), buffer.get(), kValueBufferSize,
                                 iniPath_.c_str());
        T value = defaultValue;
        if (!ini_value::fromText(std::wstring(buffer.get()), value)) return defaultValue;
        return value;
    }
    // "1" or "0".
    void writeBool(const std::wstring& section, const std::wstring& key, bool value) {
        writeValue(section, key, value);
    }
    // Failures are not reported: a setting that cannot be stored keeps its old value. An empty
    // text leaves the key with an empty value.
    template <typename T>
    void writeValue(const std::wstring& section, const std::wstring& key, const T& value) {
        std::lock_guard<std::mutex> lock(mutex_);
        const std::wstring text = ini_value::toText(value);
        WritePrivateProfileStringW(section.c_str(), key.c_str(), text.c_str(), iniPath_.c_str());
    }

private:
    static constexpr DWORD kValueBufferSize = 1024;
    const std::wstring iniPath_;
    std::mutex mutex_;
};
