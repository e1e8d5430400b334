#include <string>

#include "common/resources/TeamspaceResMgr.h"
#include "common/session/NotifyMgr.h"
#include "common/session/NotifyMsg.h"
#include "common/session/UserContext.h"
#include "platform/text/Text.h"
#include "zivra/controls/NoticeMgr.h"
#include "zivra/controls/SimpleNoticeFrame.h"
#include "zivra/pages/teamspaces/TeamspaceDialogs.h"
#include "zivra/ui_kit/LanguageHelper.h"

namespace Vessa {

namespace {

// Asks the main window to show the new team space on its page, selected but not opened.
constexpr int kShowTeamSpace = 225;

}  // namespace

TeamspaceCreateFrame::TeamspaceCreateFrame(HWND parent, UserContext* userContext,
                                           DuiLib::CPaintManagerUI* host)
    : parent_(parent), userContext_(userContext), host_(host) {}

LPCTSTR TeamspaceCreateFrame::GetWindowClassName() const { return L"TeamspaceCreateFrame"; }
DuiLib::CDuiString TeamspaceCreateFrame::GetSkinFolder() { return processLanguage().getSkinFolder().c_str(); }
DuiLib::CDuiString TeamspaceCreateFrame::GetSkinFile() { return L"TeamspaceCreateFrame.xml"; }

LRESULT TeamspaceCreateFrame::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    return WindowImplBase::OnSysCommand(uMsg, wParam, lParam, bHandled);
}

void TeamspaceCreateFrame::OnClick(DuiLib::TNotifyUI& msg) {
    if (msg.pSender == nullptr) return;
    const DuiLib::CDuiString name = msg.pSender->GetName();
    if (name == L"btn_close" || name == L"btn_cancel") {
        Close(0);
    } else if (name == L"btn_ok") {
        create();
    }
}

void TeamspaceCreateFrame::fail(int type, const wchar_t* textKey) {
    NoticeMgr notices(GetHWND(), userContext_);
    notices.showNotice(kButtonsOk, type, kShowModal, false, false, false, L"msg_failure_title", textKey);
}

void TeamspaceCreateFrame::create() {
    DuiLib::CControlUI* nameEdit = m_PaintManager.FindControl(L"teamspace_edit_name");
    if (nameEdit == nullptr) return;
    const std::wstring name = nameEdit->GetText().GetData();
    // A name of spaces is a name: it is not trimmed.
    if (name.empty()) {
        fail(3, L"msg_teamSpace_empty_name_setting");
        return;
    }
    DuiLib::CControlUI* descEdit = m_PaintManager.FindControl(L"teamspace_edit_desc");
    if (descEdit == nullptr) return;
    const std::string utf8Name = zplat::wideToUtf8(name);
    const std::string utf8Desc = zplat::wideToUtf8(descEdit->GetText().GetData());
    if (hasForbiddenTeamspaceChar(utf8Name)) {
        fail(3, L"msg_teamSpace_name_fail_setting");
        return;
    }
    TeamspaceResMgr* spaces = userContext_ != nullptr ? userContext_->getTeamspaceResMgr() : nullptr;
    TeamspaceNode created;
    const int32_t result = spaces != nullptr
                               ? spaces->createTeamspace(created, utf8Name, utf8Desc, -1,
                                                         static_cast<TeamspaceStatus>(0), -1, -1, -1)
                               : -1;
    // Only the id tells a creation: a node of id 0 failed whatever the code says.
    if (created.id == 0) {
        if (result == -1019) {
            fail(3, L"msg_teamSpace_create_exceed_quota");
        } else if (result == -1409) {
            fail(4, L"msg_teamSpace_create_fail_exist_key");
        } else if (result == 410) {
            fail(4, L"msg_teamSpace_create_fail_sam");
        } else {
            fail(3, L"msg_teamSpace_create_fail");
        }
        return;
    }
    if (auto* notice =
            dynamic_cast<DuiLib::CCheckBoxUI*>(m_PaintManager.FindControl(L"teamspace_chk_notice"))) {
        // The team space exists whatever this answers: the dialog closes with 1 all the same.
        spaces->setTeamspaceExtAttribute(created.id, "uploadNotice",
                                         notice->IsSelected() ? "enable" : "disable");
        if (NotifyMgr* notify = userContext_->getNotifyMgr())
            notify->notify(NotifyMsg(kShowTeamSpace, std::to_wstring(created.id),
                                     zplat::utf8ToWide(created.name), L"0", L"", L"", L"", L"", L""));
        if (host_ != nullptr) {
            SimpleNoticeFrame strip(host_);
            strip.showNotice(0, L"msg_operation_succeeded");
        }
    }
    Close(1);
}

TeamspaceCreate::TeamspaceCreate(HWND parent, UserContext* userContext, DuiLib::CPaintManagerUI* host)
    : parent_(parent), frame_(new TeamspaceCreateFrame(parent, userContext, host)) {}

TeamspaceCreate::~TeamspaceCreate() { delete frame_; }

int TeamspaceCreate::show() {
    if (frame_->Create(parent_, kTeamspaceCreateCaption, 0x80B, 0x100) == nullptr) return 0;
    frame_->CenterWindow();
    return static_cast<int>(frame_->ShowModal());
}

}  // namespace Vessa
