/*
 * Shows the details of one team space and lets its owner change the name, the description and the
 * upload notice. load reads the record into read_, fills the controls from it and unlocks the
 * fields for the owner; accept checks the typed text, sends the update and closes the window with
 * 1. The two share read_ and readOk_: accept sends back the limits that load read, so a save needs
 * a successful load before it. A failed request leaves the window open behind a notice.
 */
#include <string>

#include "common/resources/TeamspaceResMgr.h"
#include "common/session/UserContext.h"
#include "platform/text/Text.h"
#include "zivra/pages/teamspaces/TeamspaceDialogs.h"
#include "zivra/ui_kit/LanguageHelper.h"
#include "zivra/ui_kit/TextUtility.h"

namespace Vessa {

namespace {

// Read-only is a property of the two edit classes, not of the base control, so each is tried by
// cast. A null control is ignored, which lets load pass FindControl results straight in.
void makeEditable(DuiLib::CControlUI* control) {
    if (control == nullptr) return;
    control->SetEnabled(true);
    if (auto* edit = dynamic_cast<DuiLib::CEditUI*>(control)) edit->SetReadOnly(false);
    if (auto* rich = dynamic_cast<DuiLib::CRichEditUI*>(control)) rich->SetReadOnly(false);
    control->SetVisible(true);
    control->SetMouseEnabled(true);
}

}  // namespace

TeamspaceDetailFrame::TeamspaceDetailFrame(HWND parent, UserContext* userContext,
                                           const TeamspaceMembership& membership)
    : TeamspaceFormFrame(parent, userContext, L"TeamspaceDetailFrame", L"TeamspaceDetailFrame.xml"),
      membership_(membership) {}

// Both conditions must hold: a membership with role "auther" but teamRole 1 is not the owner's.
bool TeamspaceDetailFrame::isOwner() const {
    return membership_.role == "auther" && membership_.teamRole == 0;
}

void TeamspaceDetailFrame::load() {
    TeamspaceResMgr* spaces = userContext_ != nullptr ? userContext_->getTeamspaceResMgr() : nullptr;
    const int64_t team = membership_.teamspace.id;
    // A failed read shows the record's defaults.
    read_ = TeamspaceNode();
    readOk_ = spaces != nullptr && spaces->getTeamspace(read_, team) == 0;
    // Resets the record again because a failed call may already have filled part of it.
    if (!readOk_) read_ = TeamspaceNode();
    const std::wstring unlimited = processLanguage().getCommonText(L"lookTeamSpace_numDescription");
    auto set = [this](const wchar_t* name, const std::wstring& text) {
        if (DuiLib::CControlUI* control = m_PaintManager.FindControl(name)) control->SetText(text.c_str());
    };
    set(L"teamspace_edit_name", zplat::utf8ToWide(read_.name));
    set(L"teamspace_edit_desc", zplat::utf8ToWide(read_.description));
    set(L"teamspace_lb_maxmembers", read_.maxMembers == -1 ? unlimited : std::to_wstring(read_.maxMembers));
    set(L"teamspace_lb_curnumbers", std::to_wstring(read_.curNumbers));
    set(L"teamspace_lb_spacequota",
        read_.spaceQuota == -1 || read_.spaceQuota == 0 ? unlimited : formatFileSize(read_.spaceQuota));
    set(L"teamspace_lb_spaceused", formatFileSize(read_.spaceUsed < 0 ? 0 : read_.spaceUsed));
    if (isOwner()) {
        makeEditable(m_PaintManager.FindControl(L"teamspace_edit_name"));
        makeEditable(m_PaintManager.FindControl(L"teamspace_edit_desc"));
        if (DuiLib::CControlUI* notice = m_PaintManager.FindControl(L"teamspace_layout_notice"))
            notice->SetVisible(true);
        if (DuiLib::CControlUI* ok = m_PaintManager.FindControl(L"btn_ok")) ok->SetVisible(true);
    }
    std::string uploadNotice;
    // A failed read clears the value, so the box is ticked for a stored "enable" and for nothing
    // else.
    if (spaces != nullptr && spaces->getTeamspaceExtAttribute(uploadNotice, team, "uploadNotice") != 0)
        uploadNotice.clear();
    if (auto* check = dynamic_cast<DuiLib::CCheckBoxUI*>(m_PaintManager.FindControl(L"teamspace_chk_notice")))
        check->SetCheck(uploadNotice == "enable");
}

void TeamspaceDetailFrame::accept() {
    // Only the owner has an OK button; a click from anyone else changes nothing.
    if (!isOwner()) return;
    std::string utf8Name, utf8Desc;
    if (!typedNameAndDescription(utf8Name, utf8Desc)) return;
    // The update writes every limit: unless they are the ones the opening read, it would take
    // away the quota and limits an administrator set.
    if (!readOk_) {
        fail(4, L"msg_teamSpace_manager_fail_setting");
        return;
    }
    // readOk_ is true only if load had a session and a manager, so neither is tested for null
    // here.
    TeamspaceResMgr* spaces = userContext_->getTeamspaceResMgr();
    TeamspaceNode updated;
    int32_t result = spaces->updateTeamspace(updated, membership_.teamspace.id, utf8Name, utf8Desc,
                                             read_.spaceQuota, static_cast<TeamspaceStatus>(read_.status),
                                             read_.maxVersions, read_.maxMembers, read_.regionId);
    // The notice setting is a second request, sent once the update has succeeded. If it fails, the
    // name is already saved, and another click on OK sends both again.
    if (result == 0) {
        if (auto* check =
                dynamic_cast<DuiLib::CCheckBoxUI*>(m_PaintManager.FindControl(L"teamspace_chk_notice")))
            result = spaces->setTeamspaceExtAttribute(membership_.teamspace.id, "uploadNotice",
                                                      check->IsSelected() ? "enable" : "disable");
    }
    if (result != 0) {
        fail(4, result == -1409 ? L"msg_teamSpace_create_fail_exist_key"
                                : L"msg_teamSpace_manager_fail_setting");
        return;
    }
    Close(1);
}

TeamspaceDetail::TeamspaceDetail(HWND parent, UserContext* userContext, const TeamspaceMembership& membership)
    : TeamspaceDialog(parent, new TeamspaceDetailFrame(parent, userContext, membership)) {}

// load is passed on instead of called here because its FindControl lookups find nothing until the
// window has built its skin.
int TeamspaceDetail::show() { return run(L"VessaTeamspaceDetailFrame", &TeamspaceDetailFrame::load); }

}  // namespace Vessa
