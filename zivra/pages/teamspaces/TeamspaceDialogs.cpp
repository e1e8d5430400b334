#include "zivra/pages/teamspaces/TeamspaceDialogs.h"

#include <algorithm>

#include "platform/text/Text.h"
#include "zivra/ui_kit/LanguageHelper.h"

namespace Vessa {

const wchar_t* const kTeamspaceCreateCaption = L"VessaTeamspaceCreateFrame";

bool hasForbiddenTeamspaceChar(const std::string& utf8Name) {
    return utf8Name.find_first_of("!#/\\&*.%?'\",;<>") != std::string::npos;
}

int measuredLabelWidth(DuiLib::CLabelUI& label) {
    DuiLib::CPaintManagerUI* manager = label.GetManager();
    if (manager == nullptr) return 0;
    RECT rc{0, 0, label.GetFixedWidth(), label.GetFixedHeight()};
    const DuiLib::CDuiString text = label.GetText();
    if (label.IsShowHtml()) {
        int links = 0;
        DuiLib::CRenderEngine::DrawHtmlText(manager->GetPaintDC(), manager, rc, text, label.GetTextColor(),
                                            nullptr, nullptr, links, DT_CALCRECT | label.GetTextStyle());
    } else {
        DuiLib::CRenderEngine::DrawText(manager->GetPaintDC(), manager, rc, text, label.GetTextColor(),
                                        label.GetFont(), DT_CALCRECT | label.GetTextStyle());
    }
    return rc.right;
}

}  // namespace Vessa
