/*
 * Creates a team space from the typed name and description. After a creation it stores the
 * upload-notice setting, tells the main window about the new space and shows a short success
 * strip, then closes with 1. A failed creation shows a message chosen by the result code and
 * leaves the dialog open.
 */
#include <string>

#include "common/resources/TeamspaceResMgr.h"
#include "common/session/NotifyMgr.h"
#include "common/session/NotifyMsg.h"
#include "common/session/UserContext.h"
#include "platform/text/Text.h"
#include "zivra/controls/SimpleNoticeFrame.h"
#include "zivra/pages/teamspaces/TeamspaceDialogs.h"

namespace Vessa {

namespace {

// Asks the main window to show the new team space on its page, selected but not opened.
constexpr int kShowTeamSpace = 225;

}  // namespace

TeamspaceCreateFrame::TeamspaceCreateFrame(HWND parent, UserContext* userContext,
                                           DuiLib::CPaintManagerUI* host)
    : TeamspaceFormFrame(parent, userContext, L"TeamspaceCreateFrame", L"TeamspaceCreateFrame.xml"),
      host_(host) {}

void TeamspaceCreateFrame::accept() {
    std::string utf8Name, utf8Desc;
    // Without a usable name and description nothing is sent, and the dialog stays open.
    if (!typedNameAndDescription(utf8Name, utf8Desc)) return;
    TeamspaceResMgr* spaces = userContext_ != nullptr ? userContext_->getTeamspaceResMgr() : nullptr;
    TeamspaceNode created;
    // Without a manager the result is -1, which matches none of the codes singled out below and so
    // belongs to the general failure message.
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
    // The setting, the notification and the strip all hang on this checkbox; if the skin has none,
    // the dialog goes straight to closing with 1.
    if (auto* notice =
            dynamic_cast<DuiLib::CCheckBoxUI*>(m_PaintManager.FindControl(L"teamspace_chk_notice"))) {
        // The team space exists whatever this answers: the dialog closes with 1 all the same.
        spaces->setTeamspaceExtAttribute(created.id, "uploadNotice",
                                         notice->IsSelected() ? "enable" : "disable");
        // The context needs no null check here, because a created team space means its manager was
        // reached through it.
        if (NotifyMgr* notify = userContext_->getNotifyMgr())
            notify->notify(NotifyMsg(kShowTeamSpace, std::to_wstring(created.id),
                                     zplat::utf8ToWide(created.name), L"0", L"", L"", L"", L"", L""));
        // The strip is drawn in the host window and not in this dialog, which closes right
        // afterwards; without a host it is left out.
        if (host_ != nullptr) {
            SimpleNoticeFrame strip(host_);
            strip.showNotice(0, L"msg_operation_succeeded");
        }
    }
    Close(1);
}

TeamspaceCreate::TeamspaceCreate(HWND parent, UserContext* userContext, DuiLib::CPaintManagerUI* host)
    : TeamspaceDialog(parent, new TeamspaceCreateFrame(parent, userContext, host)) {}

int TeamspaceCreate::show() { return run(kTeamspaceCreateCaption); }

}  // namespace Vessa
