/*
 * Deletes a team space once the user has typed the word "yes". The labels are fitted to the
 * space's name when the dialog is set up, and OK then checks the word, sends the deletion and
 * closes with 1 on success.
 */
#include <string>

#include "common/resources/TeamspaceResMgr.h"
#include "common/session/UserContext.h"
#include "platform/text/Text.h"
#include "zivra/pages/teamspaces/TeamspaceDialogs.h"

namespace Vessa {

namespace {

// The confirmation word less its surrounding spaces and with A-Z lowered.
std::wstring normalisedWord(std::wstring word) {
    // For " YES " first is 1 and the last non-space is 3, so three characters are kept and lowered
    // to "yes". Only plain spaces are trimmed; a tab stays and makes the word differ.
    const size_t first = word.find_first_not_of(L' ');
    if (first == std::wstring::npos) return L"";
    word = word.substr(first, word.find_last_not_of(L' ') - first + 1);
    for (wchar_t& c : word)
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    return word;
}

}  // namespace

TeamspaceDeleteFrame::TeamspaceDeleteFrame(HWND parent, UserContext* userContext,
                                           const TeamspaceMembership& membership)
    : TeamspaceFormFrame(parent, userContext, L"TeamspaceDeleteFrame", L"TeamspaceDeleteFrame.xml"),
      membership_(membership) {}

// Needs the loaded skin, since it looks the labels up by name. With a membership id of 0 the
// skin's own texts and widths stay.
void TeamspaceDeleteFrame::layOutLabels() {
    if (membership_.id == 0) return;
    if (auto* before = dynamic_cast<DuiLib::CLabelUI*>(
            m_PaintManager.FindControl(L"teamspace_delete_confirm_desc_part1")))
        before->SetFixedWidth(measuredLabelWidth(*before));
    if (auto* name =
            dynamic_cast<DuiLib::CLabelUI*>(m_PaintManager.FindControl(L"teamspace_delete_confirm_desc"))) {
        // The text must be set before the width is measured. In a label 200 wide, a name measuring
        // 120 shrinks it to 120, while one measuring 260 leaves it at 200 and is read in full from
        // the tooltip.
        name->SetText(zplat::utf8ToWide(membership_.teamspace.name).c_str());
        // A shorter name pulls the label in; a longer one keeps the skin's width and is cut.
        const int width = measuredLabelWidth(*name);
        if (width < name->GetFixedWidth()) name->SetFixedWidth(width);
        name->SetToolTip(name->GetText());
    }
}

void TeamspaceDeleteFrame::accept() {
    DuiLib::CControlUI* edit = m_PaintManager.FindControl(L"teamspace_delete_edit_yes");
    const std::wstring typed = edit != nullptr ? edit->GetText().GetData() : L"";
    // Any other word is ignored without a message: the dialog waits for "yes".
    if (normalisedWord(typed) != L"yes") return;
    TeamspaceResMgr* spaces = userContext_ != nullptr ? userContext_->getTeamspaceResMgr() : nullptr;
    // A missing manager counts as a failed deletion. After a failure the dialog stays open, so the
    // user can try again or cancel.
    const int32_t result = spaces != nullptr ? spaces->deleteTeamspace(membership_.teamspace.id) : -1;
    if (result != 0) {
        fail(3, L"msg_teamSpace_delete_fail");
        return;
    }
    Close(1);
}

TeamspaceDelete::TeamspaceDelete(HWND parent, UserContext* userContext, const TeamspaceMembership& membership)
    : TeamspaceDialog(parent, new TeamspaceDeleteFrame(parent, userContext, membership)) {}

int TeamspaceDelete::show() { return run(kTeamspaceCreateCaption, &TeamspaceDeleteFrame::layOutLabels); }

}  // namespace Vessa
