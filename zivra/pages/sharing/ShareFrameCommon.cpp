/*
 * Small free functions with no shared state, called while a share window opens, fills its rows and
 * shows its search results. Role identifiers pass through roleText on their way into a combo, and
 * a group's name passes through escapedText before it reaches a label that reads markup. The row
 * steps look their controls up by name with findInRow and pass over a part that a row lacks. The
 * tree and result steps place or select controls that already exist.
 */
#include "zivra/pages/sharing/ShareFrameCommon.h"

#include <algorithm>
#include <cwctype>

#include "common/foundation/Utility.h"
#include "platform/dui/HtmlEscape.h"
#include "platform/messages/Messages.h"
#include "platform/messages/Window.h"
#include "zivra/ui_kit/LanguageHelper.h"

using namespace DuiLib;

namespace Vessa {
namespace sharedialog {

namespace {

// The maximise a double click on the caption sends.
constexpr WPARAM kCaptionMaximize = 0xF032;
// Where the search's results float: this far below the search area, and this high.
constexpr int kResultGapPx = 10;
constexpr int kResultHeightPx = 405;

}  // namespace

bool createShareWindow(CWindowWnd& frame, CPaintManagerUI* opener) {
    HWND parent = opener != nullptr ? opener->GetPaintWindow() : nullptr;
    const std::wstring title = LanguageHelper().getWindowName(L"windowname_share_key");
    return frame.Create(parent, title.c_str(), 0x80B, 0x100, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, nullptr) != nullptr;
}

// True tells the caller to drop the command. The value is compared whole, low four bits included,
// so a plain SC_MAXIMIZE (0xF030) gives false and stays with the window.
bool takeSystemCommand(CWindowWnd& frame, WPARAM command) {
    if (command == SC_CLOSE) {
        frame.Close(0);
        return true;
    }
    return command == kCaptionMaximize;
}

// For example "editor" is looked up as "teamSpace_editor"; when the language has no such text,
// "editor" itself is shown.
std::wstring roleText(const std::string& role) {
    const std::wstring wide = utf8ToWString(role);
    const std::wstring text = LanguageHelper().getCommonText(L"teamSpace_" + wide);
    return text.empty() ? wide : text;
}

bool addComboText(CComboUI* combo, const std::wstring& text) {
    auto* element = new CListLabelElementUI;
    element->SetText(text.c_str());
    // Once added, the entry belongs to the combo, which deletes it; a refused one still belongs
    // here and has to be deleted.
    if (combo->Add(element)) return true;
    delete element;
    return false;
}

// Entries follow the order of the roles. An entry's index is its role's index only if the combo
// was empty before and refused none, which the returned count lets the caller check.
int addRoleItems(CComboUI* combo, const std::vector<std::string>& roles) {
    if (combo == nullptr) return 0;
    int added = 0;
    for (const std::string& role : roles)
        if (addComboText(combo, roleText(role))) ++added;
    return added;
}

CControlUI* findInRow(CControlUI* row, const wchar_t* name) {
    auto* container = dynamic_cast<CContainerUI*>(row);
    return container != nullptr ? container->FindSubControl(name) : nullptr;
}

void setTextAndTip(CControlUI* control, const std::wstring& text) {
    if (control == nullptr) return;
    control->SetText(text.c_str());
    control->SetToolTip(text.c_str());
}

void showRoleLabel(CControlUI* scaleButton, const std::wstring& label) {
    scaleButton->SetVisible(false);
    setTextAndTip(scaleButton, label);
    scaleButton->SetVisible(true);
}

std::wstring escapedText(const std::string& utf8) { return dui::escapeHtmlText(utf8ToWString(utf8)); }

void showGroupCandidate(CControlUI* row, const GroupNode& group) {
    if (auto* title = dynamic_cast<CLabelUI*>(findInRow(row, L"shareFrame_Team_user"))) {
        // With markup switched on the label reads the braces as tags, so the name is escaped both
        // times it is put in.
        title->SetShowHtml(true);
        title->SetText((L"{b}{f 13}" + escapedText(group.name) + L"{/f}{/b}" + L"{f 12}(" +
                        escapedText(group.name) + L")" + L"{/f}")
                           .c_str());
    }
    setTextAndTip(findInRow(row, L"shareFrame_Team_itemUser_dept"),
                  group.description.empty() ? std::wstring(L"-") : utf8ToWString(group.description));
    if (CControlUI* icon = findInRow(row, L"shareFrame_Team_user_icon"))
        icon->SetBkImage(L"..\\Image\\ic_popup_share_group.png");
}

// Cuts the path at its commas and joins the parts from the third on: "a,b,c,d" gives "c,d", while
// "a,b" has fewer than three parts and comes back unchanged. Empty parts count, so "a,b," gives an
// empty text.
std::string departmentShown(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t comma = path.find(',', start);
        parts.push_back(path.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (parts.size() < 3) return path;
    std::string shown;
    for (size_t i = 2; i < parts.size(); ++i) shown += (i > 2 ? "," : "") + parts[i];
    return shown;
}

// Only the control's class is lowered, so the name passed in must already be in lower case.
bool classIs(CControlUI* control, const std::wstring& lowerName) {
    std::wstring cls = control->GetClass();
    std::transform(cls.begin(), cls.end(), cls.begin(), [](wchar_t c) { return std::towlower(c); });
    return cls == lowerName;
}

void selectInTree(CTreeNodeUI* node) {
    if (node == nullptr || node->GetTreeView() == nullptr) return;
    CTreeViewUI* view = node->GetTreeView();
    const int index = view->GetItemIndex(node);
    if (index >= 0) view->SelectItem(index, false, false);
}

void showResultsBelow(CListUI* results, CControlUI* searchArea) {
    if (results == nullptr || searchArea == nullptr) return;
    const RECT area = searchArea->GetPos();
    CControlUI* parent = results->GetParent();
    const RECT origin = parent != nullptr ? parent->GetPos() : RECT{0, 0, 0, 0};
    results->SetFloat(true);
    // The fixed place is relative to the parent and serves later layouts, while SetPos below takes
    // window coordinates and acts at once. With an area of left 100, right 400, bottom 80 and a
    // parent at 20,10, the fixed place is 80,80, the width 300, and SetPos gets 100,90,400,495.
    results->SetFixedXY(SIZE{area.left - origin.left, area.bottom + kResultGapPx - origin.top});
    results->SetFixedWidth(area.right - area.left);
    results->SetFixedHeight(kResultHeightPx);
    results->SetPos(RECT{area.left, area.bottom + kResultGapPx, area.right,
                         area.bottom + kResultGapPx + kResultHeightPx});
    results->SetVisible(true);
    results->SetFocus();
    if (results->GetCount() > 0) results->SelectItem(0, false, false);
}

}  // namespace sharedialog
}  // namespace Vessa
