#include "zivra/ui_kit/ClientVersion.h"

#include <climits>
#include <exception>

#include "common/foundation/Utility.h"
#include "zivra/ui_kit/RegistryAccess.h"

namespace Vessa {

namespace {

constexpr int kEntries = 5;
// Dots farther into the text end the parsing.
constexpr size_t kLastDotPosition = 100;

// The leading decimal digits of the text from position start, as the runtime's wide atoi reads
// them: conversion stops at the first other character, and a number past the int range reads as
// INT_MAX.
int leadingNumber(const std::wstring& text, size_t start, size_t end) {
    long long value = 0;
    for (size_t i = start; i < end && i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + (text[i] - L'0');
        if (value > INT_MAX) return INT_MAX;
    }
    return static_cast<int>(value);
}

}  // namespace

ClientVersion::ClientVersion(const std::wstring& versionText) : text(versionText) { parse(); }

bool ClientVersion::isDigitsAndDots() const {
    return !text.empty() && text.find_first_not_of(L"0123456789.") == std::wstring::npos;
}

int ClientVersion::parse() {
    if (!isDigitsAndDots()) return -1;
    try {
        uint32_t entries[kEntries] = {0, 0, 0, 0, 0};
        size_t at = 0;
        for (int filled = 0; filled < kEntries;) {
            const size_t dot = text.find(L'.', at);
            entries[filled++] = static_cast<uint32_t>(leadingNumber(text, at, dot));
            if (dot == std::wstring::npos || dot > kLastDotPosition) break;
            at = dot + 1;
        }
        major = entries[0];
        minor = entries[1];
        patch = entries[2];
        uint32_t build = entries[3];
        while (build > 9999) build /= 10;
        buildHigh = build / 100;
        buildLow = build % 100;
        extra = entries[4];
        return 0;
    } catch (const std::exception&) {
        return -1;
    }
}

bool operator<(const ClientVersion& left, const ClientVersion& right) {
    const uint32_t a[] = {left.major, left.minor, left.patch, left.buildHigh, left.buildLow, left.extra};
    const uint32_t b[] = {right.major,     right.minor,    right.patch,
                          right.buildHigh, right.buildLow, right.extra};
    for (int i = 0; i < 6; ++i)
        if (a[i] != b[i]) return a[i] < b[i];
    return false;
}

bool getMainVersion(const std::string& offeredVersion) {
    std::string offered = offeredVersion;
    if (!offered.empty() && offered[0] == 'v') offered.erase(0, 1);
    const std::wstring offeredText = ansiToWString(offered);
    std::wstring installed;
    if (readRegistryString(HKEY_LOCAL_MACHINE, kSettingKey, L"MainVersion", installed) != ERROR_SUCCESS) {
        installed.clear();
        if (readRegistryString(HKEY_CURRENT_USER, kSettingKey, L"MainVersion", installed) != ERROR_SUCCESS)
            return false;
    }
    if (offeredText.empty() && installed.empty()) return false;
    const ClientVersion offeredVersionNumbers(offeredText);
    const ClientVersion installedVersion(installed);
    // Newer: the two differ and the offered one is not the lower.
    return installedVersion < offeredVersionNumbers;
}

}  // namespace Vessa
