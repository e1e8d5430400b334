#pragma once
// Small helpers the login window's source files share: texts compared as the window compares
// them, and controls shown or enabled when the skin has them.
#include <cwctype>
#include <string>

#include "platform/dui/Dui.h"

class UserContext;

namespace Vessa {
namespace loginparts {

// The configured server address without its last 6 characters ("/api/v2" leaves "<base>/"): the
// root of the server's own pages. Empty without a configuration.
std::wstring serverPageRoot(UserContext* context);

inline bool sameText(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towlower(a[i]) != std::towlower(b[i])) return false;
    return true;
}

inline std::wstring textOf(const DuiLib::CControlUI* control) {
    return control != nullptr ? std::wstring(control->GetText().GetData()) : std::wstring();
}

inline void show(DuiLib::CControlUI* control, bool visible) {
    if (control != nullptr) control->SetVisible(visible);
}

inline void enable(DuiLib::CControlUI* control, bool enabled = true) {
    if (control != nullptr) control->SetEnabled(enabled);
}

inline bool visible(const DuiLib::CControlUI* control) { return control != nullptr && control->IsVisible(); }

}  // namespace loginparts
}  // namespace Vessa
