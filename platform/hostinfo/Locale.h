#pragma once
// The language of the user interface as Windows numbers it (LANGID), from the process locale.
//
// The locale is read as the C library reads it for messages: LC_ALL, then LC_MESSAGES, then LANG
// (LANGUAGE is a list of fallbacks for translations, not the locale, and is not read). "zh_CN"
// gives 2052, "zh_TW" 1028, "en_US" 1033, "en_GB" 2057, "de_DE" 1031; a language without its
// country takes the language's primary form ("zh" 2052, "en" 1033), and "C", "POSIX", an empty
// locale or an unknown one gives 1033 (English, United States), as a system without a chosen
// language does.
#include <string>

#include "platform/Export.h"
#include "platform/win/WinTypes.h"

typedef WORD LANGID;

ZPLAT_API LANGID GetSystemDefaultUILanguage();
ZPLAT_API LANGID GetUserDefaultUILanguage();

namespace zplat {
// The LANGID of a locale name ("zh_CN.UTF-8", "en-GB", "de"); 1033 for names it does not know.
ZPLAT_API LANGID languageIdOfLocale(const std::string& locale);
}  // namespace zplat
