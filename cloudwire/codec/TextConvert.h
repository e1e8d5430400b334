#pragma once
// Conversions between the ANSI code page, UTF-8 and wide text, and the decimal text of 64-bit
// numbers. A conversion stops at the first zero character of its input; failures give "".
#include <cstdint>
#include <string>

std::wstring ansiToUnicode(const std::string& text);
std::string unicodeToAnsi(const std::wstring& text);
std::wstring utf8ToUnicode(const std::string& text);
std::string unicodeToUtf8(const std::wstring& text);

std::string int64ToString(int64_t value);
// Leading white space, an optional sign and the digits up to the first other character; 0 when no
// number can be read or it lies outside the signed 64-bit range.
int64_t stringToInt64(const std::string& text);
