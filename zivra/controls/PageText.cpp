/*
 * Free functions over names, keys, controls and result codes, none of which keeps state between
 * calls. Missing input gives an empty result instead of a failure: a zero rectangle, an empty
 * string or a single empty part.
 */
#include "zivra/controls/PageText.h"

#include <algorithm>
#include <cwctype>

#include "zivra/ui_kit/ErrorConfMgr.h"

namespace Vessa {

bool sameTextIgnoringCase(const std::wstring& a, const std::wstring& b) {
    // Also keeps b[i] in range in the loop below, which counts by the size of a.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::towlower(a[i]) != std::towlower(b[i])) return false;
    }
    return true;
}

std::wstring trimmedTypedName(std::wstring text, IdeographicSpace ideographic) {
    // Must come before the search, since the blank sets do not contain the carriage return.
    std::replace(text.begin(), text.end(), L'\r', L' ');
    const wchar_t* blanks = ideographic == IdeographicSpace::kTrimmed ? L" \t\n\v\f\u3000" : L" \t\n\v\f";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::wstring::npos) return L"";
    const size_t last = text.find_last_not_of(blanks);
    // For "  a b " first is 2 and last is 4, so 3 characters stay: "a b", with the inner blank
    // kept.
    return text.substr(first, last - first + 1);
}

const wchar_t* keyForNameShape(const std::wstring& name, const wchar_t* empty, const wchar_t* dotFirst,
                               const wchar_t* dotLast, const wchar_t* other) {
    if (name.empty()) return empty;
    // A name that is just "." gets dotFirst, because this test comes first.
    if (name.front() == L'.') return dotFirst;
    if (name.back() == L'.') return dotLast;
    return other;
}

RECT screenPlaceOf(DuiLib::CControlUI* control) {
    if (control == nullptr || control->GetManager() == nullptr) return RECT{0, 0, 0, 0};
    const RECT place = control->GetPos();
    POINT topLeft{place.left, place.top};
    POINT bottomRight{place.right, place.bottom};
    ClientToScreen(control->GetManager()->GetPaintWindow(), &topLeft);
    ClientToScreen(control->GetManager()->GetPaintWindow(), &bottomRight);
    return RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

std::vector<std::wstring> splitAtUnderscores(const std::wstring& key) {
    std::vector<std::wstring> parts;
    size_t start = 0;
    while (true) {
        const size_t end = key.find(L'_', start);
        // "a_" gives "a" and "": after the last underscore start equals the size, where substr is
        // still valid.
        parts.push_back(key.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
        if (end == std::wstring::npos) break;
        start = end + 1;
    }
    return parts;
}

std::wstring errorDescription(int result) {
    ErrorConfMgr* errors = ErrorConfMgr::getInstance();
    return errors != nullptr ? errors->getDescription(result) : std::wstring();
}

}  // namespace Vessa
