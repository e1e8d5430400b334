#include "common/foundation/CInIHelper.h"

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
    GetPrivateProfileStringW(section.c_str(), key.c_str(), defaultText.str().c_str(), buffer,
                             kNumberBufferSize, iniPath_.c_str());

    std::wistringstream parse(buffer);
    parse.imbue(std::locale::classic());
    int64_t value = 0;
    parse >> value;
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
    WritePrivateProfileStringW(section.c_str(), key.c_str(), value.c_str(), iniPath_.c_str());
}
