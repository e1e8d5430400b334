/*
 * Moves values between callers and one ini file, going back to the file on every call instead of
 * keeping values in the object. Each read or write holds the object's mutex throughout, so calls
 * on one object take turns; another object on the same file has its own mutex. Single values need
 * one profile call, while writeStrings reads a section, merges into it and writes it back whole.
 */
#include "common/foundation/CInIHelper.h"

#include <cwctype>
#include <locale>
#include <memory>
#include <new>
#include <sstream>

#include "platform/ini/Ini.h"

namespace {
const DWORD kStringBufferSize = 1024;
const DWORD kNumberBufferSize = 260;
}  // namespace

CInIHelper::CInIHelper(const std::wstring& iniPath) : iniPath_(iniPath) {}

CInIHelper::~CInIHelper() {}

int CInIHelper::readInt(const std::wstring& section, const std::wstring& key, int defaultValue) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The call returns an unsigned number and the cast restores the sign: a default of -1 comes
    // back as 4294967295 and becomes -1 again.
    return static_cast<int>(
        GetPrivateProfileIntW(section.c_str(), key.c_str(), defaultValue, iniPath_.c_str()));
}

int64_t CInIHelper::readInt64(const std::wstring& section, const std::wstring& key, int64_t defaultValue) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The classic locale: no digit-group separators, whatever the user's settings.
    std::wostringstream defaultText;
    defaultText.imbue(std::locale::classic());
    defaultText << defaultValue;

    wchar_t buffer[kNumberBufferSize] = {};
    // A missing key yields the default as text, which then takes the same parse and comes back
    // unchanged.
    GetPrivateProfileStringW(section.c_str(), key.c_str(), defaultText.str().c_str(), buffer,
                             kNumberBufferSize, iniPath_.c_str());

    std::wistringstream parse(buffer);
    parse.imbue(std::locale::classic());
    int64_t value = 0;
    parse >> value;
    // Overflow fails too, but trailing text does not: "12abc" gives 12. readValue answers its
    // default here, not 0.
    if (parse.fail()) return 0;
    return value;
}

std::wstring CInIHelper::readString(const std::wstring& section, const std::wstring& key,
                                    const std::wstring& defaultValue) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::unique_ptr<wchar_t[]> buffer(new (std::nothrow) wchar_t[kStringBufferSize]());
    if (!buffer) return defaultValue;
    GetPrivateProfileStringW(section.c_str(), key.c_str(), defaultValue.c_str(), buffer.get(),
                             kStringBufferSize, iniPath_.c_str());
    return std::wstring(buffer.get());
}

void CInIHelper::writeInt(const std::wstring& section, const std::wstring& key, int value) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::wostringstream text;
    text.imbue(std::locale::classic());
    text << value;
    WritePrivateProfileStringW(section.c_str(), key.c_str(), text.str().c_str(), iniPath_.c_str());
}

void CInIHelper::writeString(const std::wstring& section, const std::wstring& key,
                             const std::wstring& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    // An empty value still passes a non-null pointer, so the key stays with empty text; a null
    // pointer would delete it.
    WritePrivateProfileStringW(section.c_str(), key.c_str(), value.c_str(), iniPath_.c_str());
}

bool CInIHelper::writeStrings(const std::wstring& section,
                              const std::vector<std::pair<std::wstring, std::wstring>>& values) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The section as it is, read into a buffer that grows until the whole list fits.
    std::vector<wchar_t> buffer(4096);
    DWORD length = 0;
    while (true) {
        length = GetPrivateProfileSectionW(section.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()),
                                           iniPath_.c_str());
        // A cut-off list is reported as the size minus 2: 4094 for 4096 makes this test false, and
        // the buffer doubles to 8192.
        if (length + 2 < buffer.size()) break;
        buffer.assign(buffer.size() * 2, 0);
    }
    std::vector<std::pair<std::wstring, std::wstring>> lines;
    for (size_t at = 0; at < length && buffer[at] != 0;) {
        const std::wstring line(buffer.data() + at);
        at += line.size() + 1;
        const size_t equals = line.find(L'=');
        lines.emplace_back(line.substr(0, equals),
                           equals == std::wstring::npos ? std::wstring() : line.substr(equals + 1));
    }
    const auto sameName = [](const std::wstring& a, const std::wstring& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i) {
            if (std::towlower(a[i]) != std::towlower(b[i])) return false;
        }
        return true;
    };
    for (const auto& value : values) {
        bool replaced = false;
        // There is no early exit, so every duplicate of the name gets the new value and keeps its
        // own spelling. Names appended below are searched too, so the last of repeated names in
        // values wins.
        for (auto& line : lines) {
            if (sameName(line.first, value.first)) {
                line.second = value.second;
                replaced = true;
            }
        }
        if (!replaced) lines.push_back(value);
    }
    std::wstring list;
    for (const auto& line : lines) {
        list += line.first + L"=" + line.second;
        list.push_back(L'\0');
    }
    // Each entry carries its own null; this extra one ends the list.
    list.push_back(L'\0');
    return WritePrivateProfileSectionW(section.c_str(), list.c_str(), iniPath_.c_str()) != FALSE;
}
