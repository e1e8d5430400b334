/*
 * Holds free functions without shared changing state: searching and trimming text, making random
 * codes and UUIDs, and turning numbers and sizes into text. The random code is drawn from a table
 * of character classes and then shuffled. Two of the functions turn a lack of memory into an empty
 * result, so their callers must take empty as a failure.
 */
#include "zivra/ui_kit/TextUtility.h"

#include <boost/algorithm/string/trim.hpp>
#include <boost/regex.hpp>
#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_generators.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <cstdio>
#include <new>
#include <sstream>
#include <utility>

#include "platform/win/Random.h"

namespace Vessa {

namespace {

const wchar_t kDigits[] = L"0123456789";
const wchar_t kLetters[] = L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
const wchar_t kSymbols[] = L"-+.!@#$^&*";

struct CharacterClass {
    const wchar_t* characters;
    unsigned int length;
};
// The lengths leave out the terminating null and must follow any change to the strings.
// generateRandomString relies on there being three classes.
const CharacterClass kClasses[] = {{kDigits, 10}, {kLetters, 52}, {kSymbols, 10}};

unsigned int randomNumber() {
    unsigned int value = 0;
    rand_s(&value);
    return value;
}

wchar_t randomOf(const CharacterClass& characterClass) {
    return characterClass.characters[randomNumber() % characterClass.length];
}

std::string uuidText() {
    // The generator draws from the system's entropy, so no two generators (threads, processes)
    // ever share a sequence.
    boost::uuids::random_generator generator;
    std::ostringstream out;
    out << generator();
    return out.str();
}

}  // namespace

std::wstring findAttributeValue(const std::wstring& line, const std::wstring& name) {
    const size_t at = line.find(name);
    if (at == std::wstring::npos) return std::wstring();
    const size_t open = line.find(L'"', at);
    if (open == std::wstring::npos) return std::wstring();
    const size_t close = line.find(L'"', open + 1);
    // For IconPath="a.png" the quotes stand at 9 and 15, so 5 characters are taken from position
    // 10.
    return line.substr(open + 1, close == std::wstring::npos ? std::wstring::npos : close - open - 1);
}

std::wstring removePrefix(const std::wstring& text, const std::wstring& prefix) {
    // compare stops at the end of a text shorter than the prefix and reports a difference, so
    // short texts come back unchanged.
    if (text.compare(0, prefix.size(), prefix) == 0) return text.substr(prefix.size());
    return text;
}

std::wstring trimString(const std::wstring& text) { return boost::algorithm::trim_copy(text); }

std::wstring toUpperCase(const std::wstring& text) {
    try {
        std::wstring upper = text;
        for (wchar_t& c : upper) {
            if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
        }
        return upper;
    } catch (const std::bad_alloc&) {
        return std::wstring();
    }
}

std::wstring createGuid() {
    const std::string text = uuidText();
    return std::wstring(text.begin(), text.end());
}

std::string createGuidA() { return uuidText(); }

std::wstring generateRandomString() {
    try {
        std::wstring code(8, L' ');
        // The first three places secure one character of each class whatever the later draws
        // bring.
        code[0] = randomOf(kClasses[0]);
        code[1] = randomOf(kClasses[1]);
        code[2] = randomOf(kClasses[2]);
        // The class is drawn before the character, so the 52 letters do not crowd out the digits
        // and symbols.
        for (size_t i = 3; i < code.size(); ++i) code[i] = randomOf(kClasses[randomNumber() % 3]);
        for (int pass = 0; pass < 50; ++pass) {
            // The mask gives an index from 0 to 7 and thus depends on the code's length of 8.
            // Swapping moves the secured characters from their fixed places without losing any.
            for (size_t i = 0; i < code.size(); ++i) std::swap(code[i], code[randomNumber() & 7u]);
        }
        return code;
    } catch (const std::bad_alloc&) {
        return std::wstring();
    }
}

std::wstring formatFileSize(int64_t bytes) {
    if (bytes < 0) return L"- -";
    if (bytes < 1024) return std::to_wstring(bytes) + L" B";
    // The unit is chosen from the exact integer and the value rounded afterwards: 1536 gives "1.50
    // KB", while 1048575 is still below the limit and gives "1024.00 KB".
    const float count = static_cast<float>(bytes);
    float scaled;
    const wchar_t* unit;
    if (bytes < 1048576LL) {
        scaled = count * (1.0f / 1024.0f);
        unit = L" KB";
    } else if (bytes < 1073741824LL) {
        scaled = count * (1.0f / 1048576.0f);
        unit = L" MB";
    } else if (bytes < 1099511627776LL) {
        scaled = count * (1.0f / 1073741824.0f);
        unit = L" GB";
    } else {
        scaled = count * (1.0f / 1099511627776.0f);
        unit = L" TB";
    }
    wchar_t text[64] = {};
    swprintf(text, 64, L"%0.2f", static_cast<double>(scaled));
    return std::wstring(text) + unit;
}

bool isValidEmail(const std::wstring& text) {
    const boost::wregex pattern(L"([0-9A-Za-z\\-_\\.]+)@([0-9a-z]+\\.[a-z]{2,3}(\\.[a-z]{2})?)");
    return boost::regex_match(text, pattern);
}

std::wstring int64ToWString(int64_t number) {
    // Plain digits whatever the global locale (a stream would group them under some).
    return std::to_wstring(number);
}

std::wstring toWString(const std::wstring& text) {
    std::wostringstream out;
    out << text;
    return out.str();
}

std::string intToString(int number) {
    std::ostringstream out;
    out << number;
    return out.str();
}

std::wstring intToWstring(int number, const std::wstring&) {
    std::wostringstream out;
    out << number;
    return out.str();
}

}  // namespace Vessa
