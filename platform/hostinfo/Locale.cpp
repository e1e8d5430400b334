/*
 * Finds the Windows language number for a locale name by normalising its spelling and searching a
 * fixed table. The two Windows calls give the same answer: they take the name from the environment
 * and pass it to languageIdOfLocale, which tries language and country together, then the language
 * alone, then falls back to English. Nothing is cached, so a changed environment shows in the next
 * call.
 */
#include "platform/hostinfo/Locale.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

constexpr LANGID kEnglishUnitedStates = 1033;

struct LocaleRow {
    const char* name;  // language, or language_COUNTRY
    LANGID id;
};

// Languages with their primary form first: a name with an unknown country falls back to its
// language's row.
const LocaleRow kRows[] = {
    {"zh", 2052},    {"zh_CN", 2052},  {"zh_SG", 4100}, {"zh_TW", 1028}, {"zh_HK", 3076}, {"zh_MO", 5124},
    {"en", 1033},    {"en_US", 1033},  {"en_GB", 2057}, {"en_AU", 3081}, {"en_CA", 4105}, {"en_NZ", 5129},
    {"en_IE", 6153}, {"en_IN", 16393}, {"de", 1031},    {"de_DE", 1031}, {"de_AT", 3079}, {"de_CH", 2055},
    {"fr", 1036},    {"fr_FR", 1036},  {"fr_CA", 3084}, {"fr_BE", 2060}, {"fr_CH", 4108}, {"es", 3082},
    {"es_ES", 3082}, {"es_MX", 2058},  {"it", 1040},    {"it_IT", 1040}, {"ja", 1041},    {"ja_JP", 1041},
    {"ko", 1042},    {"ko_KR", 1042},  {"pt", 1046},    {"pt_BR", 1046}, {"pt_PT", 2070}, {"ru", 1049},
    {"ru_RU", 1049}, {"nl", 1043},     {"nl_NL", 1043}, {"pl", 1045},    {"pl_PL", 1045}, {"sv", 1053},
    {"sv_SE", 1053}, {"tr", 1055},     {"tr_TR", 1055}, {"ar", 1025},    {"ar_SA", 1025},
};

// Compares case-sensitively, so callers bring the name into the table's spelling first. 0 means no
// row and is no language of the table.
LANGID lookup(const std::string& name) {
    for (const LocaleRow& row : kRows) {
        if (name == row.name) return row.id;
    }
    return 0;
}

// A variable that is set but empty counts as unset: an empty LC_ALL with LANG=de_DE gives "de_DE".
// The text belongs to the environment and is not to be freed.
const char* processLocale() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return value;
    }
    return "";
}

}  // namespace

LANGID GetSystemDefaultUILanguage() { return zplat::languageIdOfLocale(processLocale()); }

LANGID GetUserDefaultUILanguage() { return GetSystemDefaultUILanguage(); }

namespace zplat {

LANGID languageIdOfLocale(const std::string& locale) {
    // "zh_CN.UTF-8@euro" -> language "zh", country "CN"; "en-GB" is read like "en_GB".
    std::string name = locale.substr(0, locale.find_first_of(".@"));
    // Has to come before the search for the separator, which looks for "_" alone.
    for (char& c : name) {
        if (c == '-') c = '_';
    }
    const size_t separator = name.find('_');
    std::string language = name.substr(0, separator);
    // The cast keeps bytes above 127 from reaching tolower as negative values, for which its
    // behaviour is undefined.
    for (char& c : language) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (language.empty() || language == "c" || language == "posix") return kEnglishUnitedStates;
    if (separator != std::string::npos) {
        std::string country = name.substr(separator + 1);
        for (char& c : country) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const LANGID exact = lookup(language + "_" + country);
        if (exact != 0) return exact;
    }
    // Reached without a country or with one that has no row: "de_LU" misses and takes the row of
    // "de", 1031.
    const LANGID primary = lookup(language);
    return primary != 0 ? primary : kEnglishUnitedStates;
}

}  // namespace zplat
