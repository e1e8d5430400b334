/*
 * Lets the user hand a team space to another person. Text typed in the edit is searched in the
 * directory when Return is pressed, a clicked result row becomes chosen_, and OK turns that choice
 * into an admin membership, adding the person first when they are not yet a member. The edit's
 * text and chosen_ are separate state: the OK path reads only chosen_, so each handler that
 * changes the text has to keep the two in step. The small wrapper at the end owns the dialog and
 * runs it modally.
 */
#include <algorithm>
#include <cwctype>
#include <list>
#include <string>
#include <vector>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/resources/TeamspaceResMgr.h"
#include "common/session/UserContext.h"
#include "metastore/ProxyMgr.h"
#include "platform/dui/HtmlEscape.h"
#include "platform/messages/Messages.h"
#include "platform/messages/Window.h"
#include "platform/text/Text.h"
#include "zivra/controls/DialogBuilderCallbackImpl.h"
#include "zivra/controls/NoticeMgr.h"
#include "zivra/controls/PageRows.h"
#include "zivra/pages/teamspaces/TeamspaceDialogs.h"
#include "zivra/ui_kit/CommonLoadingFrame.h"
#include "zivra/ui_kit/LanguageHelper.h"

namespace Vessa {

namespace {

constexpr char kModule[] = "TeamspaceChangeOwnerFrame";
constexpr DWORD kPlaceholderColour = 0x99999999;
// Posted by the edit's loss of focus: the results go once the click that moved the focus (a
// click on a result among them) has been handled.
constexpr UINT kEmptyResults = WM_USER + 0x3A1;
// The member list is read a page at a time when the chosen user is looked for.
constexpr int32_t kMemberPage = 100;

// Lowers one character at a time with towlower, which follows the C locale. It serves only to
// compare the edit's text with the placeholder regardless of case.
std::wstring lowered(std::wstring text) {
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return std::towlower(c); });
    return text;
}

// Markup in a name or address from the directory shows as text.
std::wstring escaped(const std::string& utf8) { return dui::escapeHtmlText(zplat::utf8ToWide(utf8)); }

}  // namespace

TeamspaceChangeOwnerFrame::TeamspaceChangeOwnerFrame(HWND parent, UserContext* userContext,
                                                     const TeamspaceMembership& membership)
    : parent_(parent), userContext_(userContext), membership_(membership) {
    // Id 0 together with an empty login name means that nobody is chosen; changeOwner tests for
    // exactly this pair.
    chosen_.id = 0;
    // Each key is a control name, an underscore and the event type, as Notify builds it. The names
    // must match those in the skin, or the event is dropped silently. A single and a double click
    // on a row both choose it.
    handlers_ = {
        {L"teamspace_users_setfocus", &TeamspaceChangeOwnerFrame::onSetFocus},
        {L"teamspace_users_textchanged", &TeamspaceChangeOwnerFrame::onTextChanged},
        {L"teamspace_users_killfocus", &TeamspaceChangeOwnerFrame::onKillFocus},
        {L"teamspace_users_return", &TeamspaceChangeOwnerFrame::searchUsers},
        {L"listUserItem_itemclick", &TeamspaceChangeOwnerFrame::chooseUser},
        {L"listUserItem_itemdbclick", &TeamspaceChangeOwnerFrame::chooseUser},
    };
}

LPCTSTR TeamspaceChangeOwnerFrame::GetWindowClassName() const { return L"TeamspaceChangeOwnerFrame"; }
DuiLib::CDuiString TeamspaceChangeOwnerFrame::GetSkinFolder() {
    return processLanguage().getSkinFolder().c_str();
}
DuiLib::CDuiString TeamspaceChangeOwnerFrame::GetSkinFile() { return L"TeamspaceChangeOwnerFrame.xml"; }

// searchUsers passes this object to its builder as the callback, so element names in
// listUserItem.xml that DuiLib does not know are resolved here.
DuiLib::CControlUI* TeamspaceChangeOwnerFrame::CreateControl(LPCTSTR pstrClass) {
    return DialogBuilderCallbackImpl::getInstance()->CreateControl(pstrClass);
}

LRESULT TeamspaceChangeOwnerFrame::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    return WindowImplBase::OnSysCommand(uMsg, wParam, lParam, bHandled);
}

LRESULT TeamspaceChangeOwnerFrame::OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    // The base class loads the skin, so it has to run before the lookups below. A control that is
    // missing or of another type leaves a null pointer, which the other methods check for.
    WindowImplBase::OnCreate(uMsg, wParam, lParam, bHandled);
    userEdit_ = dynamic_cast<DuiLib::CEditUI*>(m_PaintManager.FindControl(L"teamspace_users"));
    userLayout_ = m_PaintManager.FindControl(L"teamspace_user_Layout");
    results_ = dynamic_cast<DuiLib::CListUI*>(m_PaintManager.FindControl(L"teamspace_listUserView"));
    clearChoice_ = m_PaintManager.FindControl(L"btn_del_user");
    placeholder_ = processLanguage().getCommonText(L"comment_inputemployeeid_or_username");
    if (userEdit_ != nullptr && userLayout_ != nullptr && clearChoice_ != nullptr) showPlaceholder();
    return 0;
}

void TeamspaceChangeOwnerFrame::Notify(DuiLib::TNotifyUI& msg) {
    if (msg.sType == L"click") {
        OnClick(msg);
        return;
    }
    if (msg.pSender == nullptr) return;
    // A Return in the edit named teamspace_users gives "teamspace_users_return", which leads to
    // searchUsers. Clicks have already gone to OnClick and never reach this table.
    const std::wstring key = std::wstring(msg.pSender->GetName().GetData()) + L"_" + msg.sType.GetData();
    auto handler = handlers_.find(key);
    if (handler != handlers_.end()) (this->*(handler->second))(msg);
}

void TeamspaceChangeOwnerFrame::OnClick(DuiLib::TNotifyUI& msg) {
    if (msg.pSender == nullptr) return;
    const DuiLib::CDuiString name = msg.pSender->GetName();
    if (name == L"btn_cancel" || name == L"btn_close") {
        Close(0);
    } else if (name == L"btn_ok") {
        changeOwner();
    } else if (name == L"btn_del_user") {
        // The choice stays until new search text is typed.
        if (userEdit_ != nullptr) userEdit_->SetEnabled(true);
        showPlaceholder();
        if (clearChoice_ != nullptr) clearChoice_->SetVisible(false);
    }
}

// The placeholder is real text in the edit, not a hint drawn over it. Code that reads the edit
// must therefore compare with placeholder_ before taking the text as input.
void TeamspaceChangeOwnerFrame::showPlaceholder() {
    if (userEdit_ == nullptr) return;
    userEdit_->SetText(placeholder_.c_str());
    userEdit_->SetTextColor(kPlaceholderColour);
}

void TeamspaceChangeOwnerFrame::emptyResults() {
    if (results_ == nullptr) return;
    // A row whose own click is being handled is only detached here and goes when that click ends.
    results_->RemoveAll();
    results_->SetVisible(false);
}

void TeamspaceChangeOwnerFrame::onSetFocus(DuiLib::TNotifyUI&) {
    if (userEdit_ == nullptr) return;
    const std::wstring text = userEdit_->GetText().GetData();
    // Only an empty edit or the placeholder is wiped, so a search text typed earlier survives when
    // the focus comes back.
    if (text.empty() || lowered(text) == lowered(placeholder_)) {
        userEdit_->SetText(L"");
        userEdit_->SetTextColor(0xFF333333);
    }
}

void TeamspaceChangeOwnerFrame::onTextChanged(DuiLib::TNotifyUI&) {
    if (userEdit_ == nullptr) return;
    const std::wstring text = userEdit_->GetText().GetData();
    // New text drops the earlier choice, so OK cannot act on a person whose name is no longer
    // shown. Empty text, or text with a comma or semicolon, leaves the choice alone.
    if (!text.empty() && text.find_first_of(L",;") == std::wstring::npos) {
        chosen_ = SystemUserInfo();
        chosen_.id = 0;
    }
}

void TeamspaceChangeOwnerFrame::onKillFocus(DuiLib::TNotifyUI&) {
    if (userEdit_ != nullptr && userEdit_->GetText().IsEmpty()) showPlaceholder();
    // Posted rather than called, because emptying the list at once would remove the row under the
    // mouse before its click arrived.
    PostMessageW(GetHWND(), kEmptyResults, 0, 0);
}

LRESULT TeamspaceChangeOwnerFrame::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam,
                                                       BOOL& bHandled) {
    if (uMsg == kEmptyResults) {
        emptyResults();
        bHandled = TRUE;
        return 0;
    }
    return WindowImplBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}

// Runs on Return in the edit. Trailing spaces are cut but leading ones stay, so " Ann  " is
// searched as " Ann"; text of spaces alone starts no search.
void TeamspaceChangeOwnerFrame::searchUsers(DuiLib::TNotifyUI&) {
    if (userEdit_ == nullptr) return;
    std::wstring text = userEdit_->GetText().GetData();
    if (text.empty() || lowered(text) == lowered(placeholder_)) return;
    while (!text.empty() && text.back() == L' ') text.pop_back();
    if (text.empty()) return;
    const std::string keyword = zplat::wideToUtf8(text);
    ProxyMgr* proxy = ProxyMgr::getInstance(userContext_);
    // The job writes into this local by reference, so it must stay alive until the job has
    // finished.
    std::vector<SystemUserInfo> found;
    // The job only fetches; the rows are built here once the busy window has closed.
    auto searchJob = [proxy, keyword, &found] {
        if (proxy != nullptr) proxy->listDomainUsers(keyword, found, false);
    };
    CommonLoadingFrame::create(processLanguage().getSkinFolder(), GetHWND(), searchJob);
    if (results_ == nullptr) return;
    results_->RemoveAll();
    for (const SystemUserInfo& user : found) {
        DuiLib::CDialogBuilder builder;
        DuiLib::CControlUI* built = builder.Create(L"listUserItem.xml", nullptr, this, &m_PaintManager);
        // Only a row of this type can carry the user. Anything else the builder made is deleted
        // here, and deleting a null result does nothing.
        auto* row = dynamic_cast<UserListContainerElement*>(built);
        if (row == nullptr) {
            delete built;
            continue;
        }
        // The row keeps the whole record, from which chooseUser later takes the id, login name and
        // name.
        row->userInfo = user;
        if (auto* label = dynamic_cast<DuiLib::CLabelUI*>(row->FindSubControl(L"listUser_username"))) {
            // Markup has to be on for the bold name and the smaller address. That is why both
            // values are escaped before they are joined with the tags.
            label->SetShowHtml(true);
            label->SetText((L"{b}{f 13}" + escaped(user.name) + L"{/f}{/b}" + L"{f 12}(" +
                            escaped(user.email) + L")" + L"{/f}")
                               .c_str());
        }
        // Once added, the row belongs to the list; a row the list refuses is still ours and has to
        // be deleted.
        if (!results_->Add(row)) delete row;
    }
    if (results_->GetCount() > 0) results_->SetVisible(true);
}

// Copies the user out of the row before emptyResults detaches it. The edit is then disabled so
// that the name cannot be typed over, until btn_del_user enables it again.
void TeamspaceChangeOwnerFrame::chooseUser(DuiLib::TNotifyUI& msg) {
    auto* row = dynamic_cast<UserListContainerElement*>(msg.pSender);
    if (row == nullptr) return;
    chosen_ = row->userInfo;
    if (userEdit_ != nullptr) {
        userEdit_->SetText(zplat::utf8ToWide(chosen_.name).c_str());
        userEdit_->SetTextColor(0xFF333333);
        userEdit_->SetEnabled(false);
    }
    emptyResults();
    if (clearChoice_ != nullptr) clearChoice_->SetVisible(true);
}

bool TeamspaceChangeOwnerFrame::notice(int buttons, int type, const wchar_t* titleKey,
                                       const wchar_t* textKey) {
    NoticeMgr notices(GetHWND(), userContext_);
    // The answer is a static member shared by all notices. It is cleared first so that a notice
    // closed without an answer counts as a refusal and not as the previous notice's yes.
    NoticeFrame::answer_ = false;
    notices.showNotice(buttons, type, kShowModal, false, false, false, titleKey, textKey);
    return NoticeFrame::answer_;
}

// Looks for the chosen user among the members. The return value tells whether the list could be
// read and listed whether the user is in it, so true with listed false means "not a member yet".
// found is filled only when listed is true.
bool TeamspaceChangeOwnerFrame::findMembership(TeamspaceMembership& found, bool& listed) {
    listed = false;
    TeamspaceResMgr* spaces = userContext_ != nullptr ? userContext_->getTeamspaceResMgr() : nullptr;
    if (spaces == nullptr) return false;
    const int64_t team = membership_.teamspace.id;
    // With 250 members the offsets are 0, 100 and 200; the third page holds 50, and 200 + 50
    // reaches the total, which ends the loop.
    for (int64_t offset = 0;; offset += kMemberPage) {
        std::list<TeamspaceMembership> page;
        int64_t total = 0;
        const int32_t result = spaces->listTeamspaceMembers(page, total, team, "", TEAMSPACE_ROLE_ALL, offset,
                                                            kMemberPage, "teamRole", "ASC");
        if (result != 0) {
            CLogAssist::WriteLog("Vessa::TeamspaceChangeOwnerFrame::changeOwner", __LINE__, kModule,
                                 loglevel::kError, result, "listTeamspaceMembers failed.");
            return false;
        }
        for (const TeamspaceMembership& m : page) {
            // Ids are compared for user entries only, so an entry of another type with the same
            // number is not taken for the person.
            if (m.member.type != TEAMSPACE_MEMBER_USER) continue;
            // Either the id or the login name is enough. The tests for 0 and for empty keep two
            // unset values from counting as a match.
            if ((chosen_.id != 0 && m.member.id == chosen_.id) ||
                (!chosen_.loginName.empty() && m.member.loginName == chosen_.loginName)) {
                found = m;
                listed = true;
                return true;
            }
        }
        // The last page, or a server that pages no further: the user is no member.
        if (page.empty() || offset + static_cast<int64_t>(page.size()) >= total) return true;
    }
}

// Refuses a missing choice and the user's own account, asks for confirmation, then finds or
// creates the target membership and raises its role. After any failure the dialog stays open for
// another try.
void TeamspaceChangeOwnerFrame::changeOwner() {
    if (userEdit_ == nullptr) return;
    // Without a chosen user there is nobody to hand the team space to.
    if (chosen_.id == 0 && chosen_.loginName.empty()) {
        notice(kButtonsOk, kNoticeWarning, L"msg_failure_title", L"msg_share_not_set_valid_user");
        return;
    }
    const TeamspaceMember& me = membership_.member;
    if ((!chosen_.loginName.empty() && chosen_.loginName == me.loginName) ||
        (me.type == TEAMSPACE_MEMBER_USER && chosen_.id != 0 && chosen_.id == me.id)) {
        notice(kButtonsOkCancel, kNoticeConfirm, L"msg_warning_title",
               L"msg_teamSpace_change_owner_not_myself");
        return;
    }
    if (!notice(kButtonsOkCancel, kNoticeConfirm, L"msg_warning_title",
                L"msg_teamSpace_change_auther_warning"))
        return;
    TeamspaceResMgr* spaces = userContext_ != nullptr ? userContext_->getTeamspaceResMgr() : nullptr;
    TeamspaceMembership target;
    bool listed = false;
    // Stays -1 when there is no manager or the member list could not be read, so both cases end in
    // the failure notice below.
    int32_t result = -1;
    if (spaces != nullptr && findMembership(target, listed)) {
        result = 0;
        // A person who is not a member yet is added as one first, because the role change below
        // needs a membership id; the call fills target with the new membership.
        if (!listed)
            result = spaces->addTeamspaceMember(target, membership_.teamspace.id, TEAMSPACE_ROLE_MEMBER,
                                                "editor", chosen_.id, TEAMSPACE_MEMBER_USER);
        // A membership that could not be read or made is never sent for the change.
        if (result == 0 && target.id != 0) {
            TeamspaceMembership updated;
            // A person added just above stays a member if this call fails; a second try then finds
            // them through findMembership.
            result = spaces->updateTeamspaceMembership(updated, membership_.teamspace.id, target.id,
                                                       TEAMSPACE_ROLE_ADMIN, target.role);
        } else if (result == 0) {
            result = -1;
        }
    }
    if (result != 0) {
        notice(kButtonsOk, kNoticeWarning, L"msg_failure_title", L"msg_teamSpace_change_owner_fail");
        return;
    }
    Close(1);
}

TeamspaceChangeOwner::TeamspaceChangeOwner(HWND parent, UserContext* userContext,
                                           const TeamspaceMembership& membership)
    : parent_(parent), frame_(new TeamspaceChangeOwnerFrame(parent, userContext, membership)) {}

// The frame is created in the constructor and deleted here, so this object must outlive the modal
// loop in show.
TeamspaceChangeOwner::~TeamspaceChangeOwner() { delete frame_; }

// Returns 1 after a completed change, and 0 on cancel or when the window could not be created.
int TeamspaceChangeOwner::show() {
    if (frame_->Create(parent_, kTeamspaceCreateCaption, 0x80B, 0x100) == nullptr) return 0;
    frame_->CenterWindow();
    return static_cast<int>(frame_->ShowModal());
}

}  // namespace Vessa
