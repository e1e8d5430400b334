#pragma once
// Small text operations, random identifiers and codes, and the size texts of the lists.
#include <cstdint>
#include <string>

namespace Vessa {

std::wstring removePrefix(const std::wstring& text, const std::wstring& prefix);
// The value of an attribute in a line of the program's own tables (Name="value"): the text between
// the first double quote at or after the first occurrence of the name and the next double quote
// (the rest of the line when it is not closed); empty when the name or a quote is missing. The
// search is a plain one, so a name found inside a longer one ("IconPath" in "BigIconPath") counts.
std::wstring findAttributeValue(const std::wstring& line, const std::wstring& name);
// Without leading and trailing white space (as the global locale classifies it).
std::wstring trimString(const std::wstring& text);
// Only the Latin letters a to z become capitals; everything else stays.
std::wstring toUpperCase(const std::wstring& text);

// A new random (version 4) UUID in lower-case text form, 36 characters.
std::wstring createGuid();
std::string createGuidA();
// An 8-character code of digits, letters and the symbols "-+.!@#$^&*", holding at least one of
// each class, from the kernel's random source; empty when no memory.
std::wstring generateRandomString();

// "- -" for a negative count; "n B" below 1 KiB, then "x.xx KB", "MB", "GB", "TB".
std::wstring formatFileSize(int64_t bytes);

bool isValidEmail(const std::wstring& text);

std::wstring int64ToWString(int64_t number);
std::wstring toWString(const std::wstring& text);
std::string intToString(int number);
// The second argument is not used; callers pass it for the sake of older call forms.
std::wstring intToWstring(int number, const std::wstring& unused = std::wstring());

}  // namespace Vessa
