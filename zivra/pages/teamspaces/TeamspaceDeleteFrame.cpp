#include <string>

#include "common/resources/TeamspaceResMgr.h"
#include "common/session/UserContext.h"
#include "platform/text/Text.h"
#include "zivra/controls/NoticeMgr.h"
#include "zivra/pages/teamspaces/TeamspaceDialogs.h"
#include "zivra/ui_kit/LanguageHelper.h"

namespace Vessa {

namespace {

// The confirmation word less its surrounding spaces and with A-Z lowered.
std::wstring normalisedWord(std::wstring word) {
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
    : parent_(parent), userContext_(userContext), membership_(membership) {}

LPCTSTR TeamspaceDeleteFrame::GetWindowClassName() const { return L"TeamspaceDeleteFrame"; }
DuiLib::CDuiString TeamspaceDeleteFrame::GetSkinFolder() { return processLanguage().getSkinFolder().c_str(); }
DuiLib::CDuiString TeamspaceDeleteFrame::GetSkinFile() { return L"TeamspaceDeleteFrame.xml"; }

LRESULT TeamspaceDeleteFrame::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    return WindowImplBase::OnSysCommand(uMsg, wParam, lParam, bHandled);
}

void TeamspaceDeleteFrame::layOutLabels() {
    if (membership_.id == 0) return;
    if (auto* before = dynamic_cast<DuiLib::CLabelUI*>(
            m_PaintManager.FindControl(L"teamspace_delete_confirm_desc_part1")))
        before->SetFixedWidth(measuredLabelWidth(*before));
    if (auto* name =
            dynamic_cast<DuiLib::CLabelUI*>(m_PaintManager.FindControl(L"teamspace_delete_confirm_desc"))) {
        name->SetText(zplat::utf8ToWide(membership_.teamspace.name).c_str());
        // A shorter name pulls the label in; a longer one keeps the skin's width and is cut.
        const int width = measuredLabelWidth(*name);
        if (width < name->GetFixedWidth()) name->SetFixedWidth(width);
        name->SetToolTip(name->GetText());
    }
}

void TeamspaceDeleteFrame::OnClick(DuiLib::TNotifyUI& msg) {
    if (msg.pSender == nullptr) return;
    const DuiLib::CDuiString name = msg.pSender->GetName();
    if (name == L"btn_close" || name == L"btn_cancel") {
        Close(0);
    } else if (name == L"btn_ok") {
        remove();
    }
}

void TeamspaceDeleteFrame::remove() {
    DuiLib::CControlUI* edit = m_PaintManager.FindControl(L"teamspace_delete_edit_yes");
    const std::wstring typed = edit != nullptr ? edit->GetText().GetData() : L"";
    // Any other word is ignored without a message: the dialog waits for "yes".
    if (normalisedWord(typed) != L"yes") return;
    TeamspaceResMgr* spaces = userContext_ != nullptr ? userContext_->getTeamspaceResMgr() : nullptr;
    const int32_t result = spaces != nullptr ? spaces->deleteTeamspace(membership_.teamspace.id) : -1;
    if (result != 0) {
        NoticeMgr notices(GetHWND(), userContext_);
        notices.showNotice(kButtonsOk, 3, kShowModal, false, false, false, L"msg_failure_title",
                           L"msg_teamSpace_delete_fail");
        return;
    }
    Close(1);
}

TeamspaceDelete::TeamspaceDelete(HWND parent, UserContext* userContext, const TeamspaceMembership& membership)
    : parent_(parent), frame_(new TeamspaceDeleteFrame(parent, userContext, membership)) {}

TeamspaceDelete::~TeamspaceDelete() { delete frame_; }

int TeamspaceDelete::show() {
    if (frame_->Create(parent_, kTeamspaceCreateCaption, 0x80B, 0x100) == nullptr) return 0;
    frame_->layOutLabels();
    frame_->CenterWindow();
    return static_cast<int>(frame_->ShowModal());
}

}  // namespace Vessa
