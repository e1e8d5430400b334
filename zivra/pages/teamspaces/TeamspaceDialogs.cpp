/*
 * Holds what the team-space dialogs share: a check of names, a text measurement, a builder of user
 * rows and the base frame of the form windows. The base frame turns button clicks into Close(0) or
 * accept, and the detail frame supplies its own accept. There typedNameAndDescription comes before
 * any request, and bad input is reported through fail, which leaves the window open.
 */
#include "zivra/pages/teamspaces/TeamspaceDialogs.h"

#include <algorithm>

#include "platform/text/Text.h"
#include "zivra/controls/NoticeMgr.h"
#include "zivra/controls/PageRows.h"
#include "zivra/ui_kit/LanguageHelper.h"

namespace Vessa {

const wchar_t* const kTeamspaceCreateCaption = L"VessaTeamspaceCreateFrame";

// The listed characters are ASCII, and UTF-8 uses no ASCII byte inside a longer character, so the
// byte search cannot hit part of one. "R.D" is refused, "R-D" passes.
bool hasForbiddenTeamspaceChar(const std::string& utf8Name) {
    return utf8Name.find_first_of("!#/\\&*.%?'\",;<>") != std::string::npos;
}

int measuredLabelWidth(DuiLib::CLabelUI& label) {
    DuiLib::CPaintManagerUI* manager = label.GetManager();
    if (manager == nullptr) return 0;
    // DT_CALCRECT makes the draw calls resize this rectangle instead of painting. Its left edge
    // starts at 0, so the right edge is returned as the width.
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

// The caller owns the returned row until a list accepts it. A root control of another class is
// deleted here and null is returned.
UserListContainerElement* buildUserListRow(DuiLib::IDialogBuilderCallback* callback,
                                           DuiLib::CPaintManagerUI& manager) {
    DuiLib::CDialogBuilder builder;
    DuiLib::CControlUI* built = builder.Create(L"listUserItem.xml", nullptr, callback, &manager);
    auto* row = dynamic_cast<UserListContainerElement*>(built);
    if (row == nullptr) delete built;
    return row;
}

TeamspaceFormFrame::TeamspaceFormFrame(HWND parent, UserContext* userContext, const wchar_t* className,
                                       const wchar_t* skinFile)
    : parent_(parent), userContext_(userContext), className_(className), skinFile_(skinFile) {}

LPCTSTR TeamspaceFormFrame::GetWindowClassName() const { return className_; }
DuiLib::CDuiString TeamspaceFormFrame::GetSkinFolder() { return processLanguage().getSkinFolder().c_str(); }
DuiLib::CDuiString TeamspaceFormFrame::GetSkinFile() { return skinFile_; }

void TeamspaceFormFrame::OnClick(DuiLib::TNotifyUI& msg) {
    if (msg.pSender == nullptr) return;
    const DuiLib::CDuiString name = msg.pSender->GetName();
    if (name == L"btn_close" || name == L"btn_cancel") {
        Close(0);
    } else if (name == L"btn_ok") {
        accept();
    }
}

void TeamspaceFormFrame::fail(int type, const wchar_t* textKey) {
    NoticeMgr notices(GetHWND(), userContext_);
    notices.showNotice(kButtonsOk, type, kShowModal, false, false, false, L"msg_failure_title", textKey);
}

// Use the two strings only after a true result: they are filled before the character check, so a
// refused name is in them too. A missing control gives false without a notice.
bool TeamspaceFormFrame::typedNameAndDescription(std::string& utf8Name, std::string& utf8Desc) {
    DuiLib::CControlUI* nameEdit = m_PaintManager.FindControl(L"teamspace_edit_name");
    if (nameEdit == nullptr) return false;
    const std::wstring name = nameEdit->GetText().GetData();
    // A name of spaces is a name: it is not trimmed.
    if (name.empty()) {
        fail(3, L"msg_teamSpace_empty_name_setting");
        return false;
    }
    DuiLib::CControlUI* descEdit = m_PaintManager.FindControl(L"teamspace_edit_desc");
    if (descEdit == nullptr) return false;
    utf8Name = zplat::wideToUtf8(name);
    utf8Desc = zplat::wideToUtf8(descEdit->GetText().GetData());
    if (hasForbiddenTeamspaceChar(utf8Name)) {
        fail(3, L"msg_teamSpace_name_fail_setting");
        return false;
    }
    return true;
}

}  // namespace Vessa
