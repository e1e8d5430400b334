/*
 * Turns text into the inside of an SQL literal or LIKE pattern, and LIKE patterns back into text,
 * by plain replacement; the surrounding quotes are the caller's part. Narrow and wide forms of the
 * LIKE functions share two templates, and the wide ones convert to UTF-8 only at the end.
 */
#include "common/foundation/CppSQLiteUtility.h"

#include "common/foundation/Utility.h"

namespace {

// The escape character comes first, so that the slashes added by the later steps stay single.
template <typename Text>
Text likeEscaped(Text text, const Text& slash, const Text& specials, const Text& quote, const Text& doubled) {
    // Traced for 50%/a'b: the slash step gives 50%//a'b, the specials step 50/%//a'b and the quote
    // step 50/%//a''b.
    text = replaceAll(text, slash, slash + slash);
    for (const auto c : specials) text = replaceAll(text, Text(1, c), slash + Text(1, c));
    return replaceAll(text, quote, doubled);
}

template <typename Text>
Text likeUnescaped(Text text, const Text& slash, const Text& specials, const Text& quote,
                   const Text& doubled) {
    // One left-to-right pass: a '/' takes the next character literally, so "//%" is "/" then "%".
    Text out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A '/' before an ordinary character, or at the very end, is kept as it is: "a/b" stays
        // "a/b".
        if (text[i] == slash[0] && i + 1 < text.size() &&
            (text[i + 1] == slash[0] || specials.find(text[i + 1]) != Text::npos)) {
            out.push_back(text[++i]);
        } else {
            out.push_back(text[i]);
        }
    }
    return replaceAll(out, doubled, quote);
}

}  // namespace

std::string CppSQLiteUtility::formatSqlStr(const std::string& text) { return replaceAll(text, "'", "''"); }

std::string CppSQLiteUtility::formatSqlStr(const std::wstring& text) {
    return wstringToUtf8(replaceAll(text, L"'", L"''"));
}

std::string CppSQLiteUtility::formaSqlLikeStr(const std::string& text) {
    return likeEscaped<std::string>(text, "/", "%[]^_&()", "'", "''");
}

std::string CppSQLiteUtility::formaSqlLikeStr(const std::wstring& text) {
    return wstringToUtf8(likeEscaped<std::wstring>(text, L"/", L"%[]^_&()", L"'", L"''"));
}

std::string CppSQLiteUtility::unformaSqlLikeStr(const std::string& text) {
    return likeUnescaped<std::string>(text, "/", "%[]^_&()", "'", "''");
}

std::string CppSQLiteUtility::unformaSqlLikeStr(const std::wstring& text) {
    return wstringToUtf8(likeUnescaped<std::wstring>(text, L"/", L"%[]^_&()", L"'", L"''"));
}
