#pragma once
// What the two share dialogs do alike: the creation of their window, the system commands they take
// over, the role texts of their combos and the small steps of filling their rows and their member
// tree. The team-space member window, which shows the same tree, uses the row and tree steps too.
#include <string>
#include <vector>

#include "cloudwire/model/GroupNode.h"
#include "platform/dui/Dui.h"

namespace Vessa {
namespace sharedialog {

// Creates the dialog's window owned by the opener's window (none without an opener), titled as the
// language names the share window; false where no window was made.
bool createShareWindow(DuiLib::CWindowWnd& frame, DuiLib::CPaintManagerUI* opener);

// The system commands the dialogs take over: the close closes the dialog with 0, the maximise a
// double click on the caption sends does nothing. False for any other command, which stays the
// window's own.
bool takeSystemCommand(DuiLib::CWindowWnd& frame, WPARAM command);

// A role's text in the combos: the language's text of the role, else its identifier.
std::wstring roleText(const std::string& role);
// One entry of the text at the end of the combo; false (and nothing kept) where the combo refuses it.
bool addComboText(DuiLib::CComboUI* combo, const std::wstring& text);
// Every role into the combo by its text; the number added.
int addRoleItems(DuiLib::CComboUI* combo, const std::vector<std::string>& roles);

// The control of that name inside a row; null where the row is no container or lacks it.
DuiLib::CControlUI* findInRow(DuiLib::CControlUI* row, const wchar_t* name);
// The text as the control's text and its tip; nothing without a control.
void setTextAndTip(DuiLib::CControlUI* control, const std::wstring& text);
// A row's role button with the role's text, hidden and shown again so that it measures the text.
void showRoleLabel(DuiLib::CControlUI* scaleButton, const std::wstring& label);
// Names, mail addresses, mobiles and descriptions come from other users: markup in them is text.
std::wstring escapedText(const std::string& utf8);
// A group's row among the search's candidates: its name in bold with the name again in brackets,
// its description (a dash without one) and the group icon.
void showGroupCandidate(DuiLib::CControlUI* row, const GroupNode& group);
// A department path "a,b,c,d" as a row shows it: without its first two parts; shorter paths whole.
std::string departmentShown(const std::string& path);

// True when the control's class name, lowered, is that name.
bool classIs(DuiLib::CControlUI* control, const std::wstring& lowerName);
// The node selected in its tree without a notification; nothing for a node outside a tree.
void selectInTree(DuiLib::CTreeNodeUI* node);
// The search's results shown floating under its search area, as wide as it, focused and with their
// first row selected; nothing without either.
void showResultsBelow(DuiLib::CListUI* results, DuiLib::CControlUI* searchArea);

}  // namespace sharedialog
}  // namespace Vessa
