#pragma once
// The small texts the file pages work with: names compared without regard to case, a typed name
// cleaned of the blanks around it, the description of a result code, the list row a control
// sits in, and a control's place on the screen.
#include <string>
#include <vector>

#include "platform/dui/Dui.h"

namespace Vessa {

// The control's place in screen coordinates, where a busy window over it is put; empty without
// the control or its window.
RECT screenPlaceOf(DuiLib::CControlUI* control);

// Equal length and every character equal after towlower.
bool sameTextIgnoringCase(const std::wstring& a, const std::wstring& b);

// Whether the text begins with the prefix.
inline bool startsWithText(const std::wstring& text, const wchar_t* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// The parts of a control's key between its underscores, in order ("a__b" has an empty middle
// part; a key without one is its only part).
std::vector<std::wstring> splitAtUnderscores(const std::wstring& key);

// Whether the ideographic space (U+3000) counts as a blank around a typed name.
enum class IdeographicSpace { kKept, kTrimmed };

// A name as typed into an edit: carriage returns become blanks, then the blanks (space, tab, line
// feed, vertical tab, form feed, and U+3000 when asked) at both ends go. Only blanks: "".
std::wstring trimmedTypedName(std::wstring text, IdeographicSpace ideographic = IdeographicSpace::kKept);

// Of the failure texts of a typed name, the one for its shape: empty, starting with a dot,
// ending with a dot (in that order), or any other.
const wchar_t* keyForNameShape(const std::wstring& name, const wchar_t* empty, const wchar_t* dotFirst,
                               const wchar_t* dotLast, const wchar_t* other);

// The error table's description of a result code; "" while no table is loaded.
std::wstring errorDescription(int result);

// The nearest control of type Row that holds the control (or is it), or null.
template <class Row>
Row* rowAbove(DuiLib::CControlUI* control) {
    for (DuiLib::CControlUI* up = control; up != nullptr; up = up->GetParent()) {
        if (auto* row = dynamic_cast<Row*>(up)) return row;
    }
    return nullptr;
}

}  // namespace Vessa
