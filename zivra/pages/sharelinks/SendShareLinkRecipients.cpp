// The send-link dialog's recipients: the recipient edit, the directory search and list resolution
// (busy-window jobs), the result rows, the chips, and the sending of the mails.
#include <algorithm>

#include "cloudwire/model/LoginInfo.h"
#include "cloudwire/model/PageParam.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "platform/text/Text.h"
#include "common/resources/GroupResMgr.h"
#include "common/resources/ShareResMgr.h"
#include "common/session/UserContext.h"
#include "common/session/UserInfoMgr.h"
#include "metastore/ProxyMgr.h"
#include "platform/dui/HtmlEscape.h"
#include "zivra/controls/CUserListControlUI.h"
#include "zivra/controls/InputControls.h"
#include "zivra/controls/NoticeMgr.h"
#include "zivra/controls/PageRows.h"
#include "zivra/pages/sharelinks/MailAddress.h"
#include "zivra/pages/sharelinks/SendShareLinkDialog.h"
#include "zivra/ui_kit/CommonLoadingFrame.h"
#include "zivra/ui_kit/LanguageHelper.h"
#include "zivra/ui_kit/TextUtility.h"

namespace Vessa {

using namespace DuiLib;

namespace {

// These two go with each log entry of the sending, so entries written by sendTo carry the name of
// sendMail as well.
constexpr char kModule[] = "SendShareLink";
constexpr char kSendFunction[] = "Vessa::SendShareLinkDialog::sendMail";
constexpr DWORD kPlaceholderColour = 0x99999999;
constexpr wchar_t kRowSkin[] = L"sendShareLinkListItem.xml";
constexpr wchar_t kGroupIcon[] = L"..\\Image\\ic_popup_share_group.png";
constexpr int kResultListHeight = 115;
// Added to the height of the chips to get the height of the whole recipient area: chips 60 high
// make an area of 91.
constexpr int kUserAreaExtra = 31;
constexpr int kPageLimit = 100;
constexpr int kMemberDirectoryLimit = 100;

// Notice types of the dialog's boxes.
constexpr int kWarningNotice = 3;
constexpr int kFailureNotice = 4;
constexpr int kSuccessNotice = 0;

// Sorted by name and cut at kPageLimit, so a search offers no more than the first 100 groups. That
// is enough for resolveRecipients, which only has to tell none, one and several apart.
PageParam firstPageByName() {
    PageParam page;
    page.offset = 0;
    page.limit = kPageLimit;
    page.order.clear();
    page.order.emplace_back("name", "ASC");
    return page;
}

// The row label: the name in bold, then the second text in brackets, both escaped.
std::wstring rowLabel(const std::string& name, const std::string& second) {
    // The braces written here are markup, which is why the callers switch showhtml on for the
    // label. Escaping keeps braces inside a name from being read as markup too.
    return L"{b}{f 13}" + dui::escapeHtmlText(zplat::utf8ToWide(name)) + L"{/f}{/b}" + L"{f 12}(" +
           dui::escapeHtmlText(zplat::utf8ToWide(second)) + L")" + L"{/f}";
}

// A user's department as the row shows it: beyond two levels the first two are dropped.
std::wstring departmentText(const std::string& department) {
    // "A,B,C,D" becomes "C,D", while "A,B" stays as it is. An empty department, or one whose rest
    // is empty as in "A,B,", is shown as "-".
    std::wstring text = zplat::utf8ToWide(department);
    std::vector<std::wstring> parts;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(L',', start);
        parts.push_back(text.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start));
        if (comma == std::wstring::npos) break;
        start = comma + 1;
    }
    if (parts.size() > 2) {
        std::wstring rest;
        for (size_t i = 2; i < parts.size(); ++i) rest += (i > 2 ? L"," : L"") + parts[i];
        text = rest;
    }
    return text.empty() ? L"-" : text;
}


// A group has no mail address of its own, so its name also fills the login name and the email. The
// id is what counts later: sendMail lists the members by it and does not read this email.
ShareMemberItem groupItem(const GroupNode& group) {
    ShareMemberItem member;
    member.id = group.id;
    member.name = zplat::utf8ToWide(group.name);
    member.description = zplat::utf8ToWide(group.description);
    member.loginName = zplat::utf8ToWide(group.name);
    member.ownerId = group.ownedBy;
    member.value1 = group.accountId;
    member.value2 = group.maxMembers;
    member.value3 = group.createdAt;
    member.value4 = group.modifiedAt;
    member.email = zplat::utf8ToWide(group.name);
    member.department = zplat::utf8ToWide(group.type);
    member.role = zplat::utf8ToWide(group.status);
    return member;
}

}  // namespace

// ---- splitting ----

std::vector<std::wstring> splitRecipients(const std::wstring& text) {
    // Separators are first unified to ";", so one search finds them all. "a;b,,c" gives "a", "b",
    // "" and "c"; "a;" gives only "a", and an empty text gives nothing. Blanks are kept: "a; b"
    // has the entry " b".
    std::wstring joined = text;
    for (wchar_t& c : joined)
        if (c == L',' || c == 0xFF0C || c == 0xFF1B) c = L';';
    std::vector<std::wstring> entries;
    size_t start = 0;
    for (;;) {
        const size_t semicolon = joined.find(L';', start);
        if (semicolon == std::wstring::npos) {
            if (start < joined.size()) entries.push_back(joined.substr(start));
            break;
        }
        entries.push_back(joined.substr(start, semicolon - start));
        start = semicolon + 1;
    }
    return entries;
}

// ---- notices ----

void SendShareLinkDialog::showNotice(int type, const std::wstring& key) {
    // No notice manager exists when InitWindow stopped early, and the call is then dropped.
    if (notices == nullptr) return;
    notices->showNotice(0, type, 1, false, false, false, L"", key);
}

// ---- recipient edit ----

void SendShareLinkDialog::onUsersSetFocus() {
    if (usersEdit == nullptr) return;
    usersEdit->SetEnabled(true);
    // The edit is cleared only if it shows the placeholder or nothing. The qualified call goes to
    // the base class's SetText and so past whatever the search edit does in its own; the flag and
    // the colour are therefore set by hand.
    if (usersEdit->showingPlaceholder || usersEdit->GetText().IsEmpty()) {
        usersEdit->CEditUI::SetText(L"");
        usersEdit->showingPlaceholder = false;
        usersEdit->SetTextColor(0xFF000000);
    }
    // With no recipient yet there is nothing to send; addRecipients enables the button again once
    // chips give the area a height.
    if (chosen.empty() && sendButton != nullptr) sendButton->SetEnabled(false);
}

void SendShareLinkDialog::onUsersKillFocus() {
    // Typed text stays in the edit when the focus goes; only an empty edit returns to its
    // placeholder.
    if (usersEdit == nullptr || !usersEdit->GetText().IsEmpty()) return;
    usersEdit->showingPlaceholder = true;
    usersEdit->resetSearchText();
    usersEdit->SetTextColor(kPlaceholderColour);
}

void SendShareLinkDialog::onUsersTextChanged() {
    // A one-shot flag, set by addRecipients when it meets a recipient already chosen: the next
    // text notification is swallowed and clears it. Every other change of the text removes the
    // rows, since they belong to the text searched before.
    if (skipTextChange) {
        skipTextChange = false;
        return;
    }
    hideResultList();
}

void SendShareLinkDialog::emptyUsersEdit() {
    if (usersEdit == nullptr) return;
    if (!usersEdit->IsFocused()) {
        usersEdit->setSearchText(L"");
        return;
    }
    // The placeholder waits for the focus to go: what the user types next is the edit's text.
    usersEdit->CEditUI::SetText(L"");
    usersEdit->showingPlaceholder = false;
    usersEdit->SetTextColor(0xFF000000);
    // Sent by hand so that onUsersTextChanged runs and takes away the rows of the old text.
    m_PaintManager.SendNotify(usersEdit, DUI_MSGTYPE_TEXTCHANGED);
}

// Return in the recipient edit takes one of two ways. Text without a separator is one search term
// whose hits become rows to choose from; text with a separator is a list, in which each entry must
// lead to exactly one user or group. Both collect their findings in a job behind the busy window
// and touch the controls only afterwards.
void SendShareLinkDialog::onUsersReturn() {
    if (usersEdit == nullptr || resultList == nullptr) return;
    std::wstring text = usersEdit->GetText().GetData();
    if (text.empty()) {
        showNotice(kWarningNotice, L"msg_share_not_set_valid_user");
        return;
    }
    while (!text.empty() && text.back() == L' ') text.pop_back();
    const std::wstring skinFolder = GetSkinFolder().GetData();
    // The facade is made on the UI thread; the jobs only use it.
    ProxyMgr::getInstance(userContext);

    if (text.find_first_of(L",;\uFF0C\uFF1B") == std::wstring::npos) {
        // Rows of an earlier search have to go first, because the row count below decides what
        // happens with the hits.
        resultList->RemoveAll();
        SearchResult found;
        // The job writes into found, a local variable captured by reference, and the next lines
        // read it. This relies on create returning only after the job has ended.
        CommonLoadingFrame::create(skinFolder, GetHWND(), [this, text, &found] { searchRecipients(text, found); });
        for (const UserGroupNodeInfo& membership : found.groups) addGroupItem(membership);
        for (const ShareUserInfo& user : found.users) addUserItem(user);
        const int rows = resultList->GetCount();
        // Groups and users are counted together: a single hit is chosen as if it had been clicked,
        // several are offered in the list.
        if (rows == 1) {
            onResultItemClick(resultList->GetItemAt(0));
        } else if (rows > 1) {
            showResultList();
        } else if (isValidEmail(text)) {
            // A typed address unknown to the directory has no id and no name. The address also
            // serves as its login name, because isRecipientSelected compares login names when the
            // id is 0.
            ShareUserInfo typed;
            typed.email = zplat::wideToUtf8(text);
            typed.loginName = typed.email;
            addRecipients({typed}, {}, false);
            emptyUsersEdit();
        } else {
            showNotice(kFailureNotice, L"msg_share_not_found");
            hideResultList();
        }
        return;
    }

    ResolveResult resolved;
    CommonLoadingFrame::create(skinFolder, GetHWND(),
                               [this, text, &resolved] { resolveRecipients(text, resolved); });
    std::vector<ShareMemberItem> groups;
    for (const GroupNode& group : resolved.groups) groups.push_back(groupItem(group));
    addRecipients(resolved.users, groups, false);
    hideResultList();
    std::wstring rest;
    // What could not be resolved goes back into the edit for correction: if "zed" is the only
    // failure in "ann;bob;zed", the edit then shows "zed". Rest can be empty although an entry
    // failed, as with the empty middle entry of "ann,,bob"; so the notice below asks the list of
    // entries and not this text.
    for (size_t i = 0; i < resolved.unresolved.size(); ++i) rest += (i > 0 ? L";" : L"") + resolved.unresolved[i];
    if (rest.empty()) {
        emptyUsersEdit();
    } else {
        usersEdit->setSearchText(rest);
    }
    m_PaintManager.SetFocus(usersEdit);
    if (!resolved.unresolved.empty()) showNotice(kFailureNotice, L"msg_share_batch_add");
}

void SendShareLinkDialog::onResultItemClick(CControlUI* sender) {
    // The route matches by name prefix, which an inner control of a row has as well; the cast lets
    // only the row itself through.
    auto* row = dynamic_cast<ShareFrameListContainerElement*>(sender);
    if (row == nullptr || usersEdit == nullptr) return;
    bool empty = true;
    // addUserItem fills only the user record and addGroupItem only the group record, so the filled
    // one tells the kind of row. The braces copy the record into a new vector, which matters
    // because the row may be removed before this method ends.
    if (!row->shareUserInfo.name.empty()) {
        empty = addRecipients({row->shareUserInfo}, {}, false) == 0;
    } else if (row->memberItem.id != 0) {
        empty = addRecipients({}, {row->memberItem}, false) == 0;
    }
    // Clearing the edit sends a text change, and that removes the rows; row must not be used from
    // here on. After a repeated recipient the text stays in the edit.
    if (empty) emptyUsersEdit();
    hideResultList();
    m_PaintManager.SetFocus(usersEdit);
}

// ---- directory search (busy-window jobs) ----

void SendShareLinkDialog::searchRecipients(const std::wstring& keyword, SearchResult& result) const {
    // The two searches are independent: if one fails it adds nothing, and the hits of the other
    // are still shown. Runs inside the job, so neither may touch a control.
    searchGroups(keyword, result);
    searchUsers(keyword, result);
}

void SendShareLinkDialog::searchGroups(const std::wstring& keyword, SearchResult& result) const {
    ShareResMgr* shares = userContext != nullptr ? userContext->getShareResMgr() : nullptr;
    UserInfoMgr* account = userContext != nullptr ? userContext->getUserInfoMgr() : nullptr;
    if (shares == nullptr || account == nullptr) return;
    int64_t total = 0;
    // Collected in a local list and appended only after success, so a failed call leaves no
    // partial groups in the result.
    std::vector<UserGroupNodeInfo> memberships;
    if (shares->getGroupListUser(account->getCloudUserId(), firstPageByName(), zplat::wideToUtf8(keyword), "private",
                                 "true", total, memberships) != 0)
        return;
    result.groups.insert(result.groups.end(), memberships.begin(), memberships.end());
}

void SendShareLinkDialog::searchUsers(const std::wstring& keyword, SearchResult& result) const {
    ProxyMgr* proxy = ProxyMgr::getInstance(userContext);
    if (proxy == nullptr) return;
    std::vector<ShareUserInfo> users;
    if (proxy->listDomainUsers(zplat::wideToUtf8(keyword), users, false) != 0) return;
    result.users.insert(result.users.end(), users.begin(), users.end());
}

void SendShareLinkDialog::resolveRecipients(const std::wstring& text, ResolveResult& result) const {
    ShareResMgr* shares = userContext != nullptr ? userContext->getShareResMgr() : nullptr;
    UserInfoMgr* account = userContext != nullptr ? userContext->getUserInfoMgr() : nullptr;
    ProxyMgr* proxy = ProxyMgr::getInstance(userContext);
    // The signed-in user is known by the session's cloud id: a display name or login name of
    // someone else may well be the same text.
    const int64_t self = account != nullptr ? account->getCloudUserId() : -1;
    // Each entry ends in exactly one of the result's three lists. Without the managers every entry
    // comes back as unresolved, so nothing that was typed gets lost.
    for (const std::wstring& entry : splitRecipients(text)) {
        if (entry.empty() || shares == nullptr || proxy == nullptr) {
            result.unresolved.push_back(entry);
            continue;
        }
        const std::string keyword = zplat::wideToUtf8(entry);
        int64_t total = 0;
        std::vector<GroupNode> groups;
        // Two groups already make the entry ambiguous, so the user search is saved.
        if (shares->listGroups(keyword, "private", firstPageByName(), total, groups) != 0 || groups.size() >= 2) {
            result.unresolved.push_back(entry);
            continue;
        }
        std::vector<ShareUserInfo> users;
        // Exactly one hit over both kinds is accepted. One group and no user gives the group, no
        // group and one user gives the user; one of each adds up to 2 and none to 0, and both are
        // unresolved. The sum also guarantees that front() below has an element.
        if (proxy->listDomainUsers(keyword, users, false) != 0 || users.size() >= 2 ||
            groups.size() + users.size() != 1) {
            result.unresolved.push_back(entry);
            continue;
        }
        if (!groups.empty()) {
            result.groups.push_back(groups.front());
        } else if (users.front().id == self) {
            result.unresolved.push_back(entry);
        } else {
            result.users.push_back(users.front());
        }
    }
}

// ---- result rows ----

void SendShareLinkDialog::addGroupItem(const UserGroupNodeInfo& membership) {
    if (resultList == nullptr) return;
    CDialogBuilder builder;
    // The dialog is passed as the builder's callback, so its CreateControl makes the classes of
    // the skin that DuiLib does not know itself. A result of another class, or none, is deleted
    // and the group gets no row.
    CControlUI* built = builder.Create(kRowSkin, nullptr, this, &m_PaintManager);
    auto* row = dynamic_cast<ShareFrameListContainerElement*>(built);
    if (row == nullptr) {
        delete built;
        return;
    }
    const GroupNode& group = membership.group;
    row->memberItem = groupItem(group);
    // Searched below the row and not in the whole window, because every row is built from the same
    // skin and repeats these names.
    if (CControlUI* label = m_PaintManager.FindSubControlByName(row, L"sendShareLink_listItem_user")) {
        label->SetAttribute(L"showhtml", L"true");
        label->SetText(rowLabel(group.name, group.name).c_str());
    }
    if (CControlUI* dept = m_PaintManager.FindSubControlByName(row, L"sendShareLink_listItem_dept")) {
        const std::wstring text = group.description.empty() ? L"-" : zplat::utf8ToWide(group.description);
        dept->SetText(text.c_str());
        dept->SetToolTip(text.c_str());
    }
    if (CControlUI* icon = m_PaintManager.FindSubControlByName(row, L"sendShareLink_listItem_user_icon"))
        icon->SetBkImage(kGroupIcon);
    // Once added, the row belongs to the list, which removes it in RemoveAll; if Add refuses it,
    // it is still owned here and has to be deleted.
    if (!resultList->Add(row)) delete row;
}

void SendShareLinkDialog::addUserItem(const ShareUserInfo& user) {
    if (resultList == nullptr) return;
    CDialogBuilder builder;
    CControlUI* built = builder.Create(kRowSkin, nullptr, this, &m_PaintManager);
    auto* row = dynamic_cast<ShareFrameListContainerElement*>(built);
    if (row == nullptr) {
        delete built;
        return;
    }
    // The full record stays with the row, so that a click can add the user without asking the
    // directory again. The icon is the one from the skin; only group rows replace it.
    row->shareUserInfo = user;
    if (CControlUI* label = m_PaintManager.FindSubControlByName(row, L"sendShareLink_listItem_user")) {
        label->SetAttribute(L"showhtml", L"true");
        label->SetText(rowLabel(user.name, user.email).c_str());
    }
    if (CControlUI* dept = m_PaintManager.FindSubControlByName(row, L"sendShareLink_listItem_dept")) {
        // The same shortened text serves as label and tooltip, unlike a group's row, which shows
        // the description in full.
        const std::wstring text = departmentText(user.department);
        dept->SetText(text.c_str());
        dept->SetToolTip(text.c_str());
    }
    if (!resultList->Add(row)) delete row;
}

void SendShareLinkDialog::showResultList() {
    CControlUI* area = m_PaintManager.FindControl(L"SendShareLink_userArea");
    if (resultList == nullptr || area == nullptr) return;
    const RECT& place = area->GetPos();
    RECT origin{};
    if (CControlUI* parent = resultList->GetParent()) origin = parent->GetPos();
    resultList->SetFloat(true);
    // The fixed position of a floating control is relative to its parent, while SetPos below takes
    // window coordinates. With the area's left at 20 and bottom at 120 and the parent at 10 and
    // 40, the fixed position is 10 and 80, and SetPos still gets 20 and 120. Both describe the
    // same place, directly under the recipient area.
    resultList->SetFixedXY(SIZE{place.left - origin.left, place.bottom - origin.top});
    resultList->SetFixedWidth(place.right - place.left);
    resultList->SetFixedHeight(kResultListHeight);
    resultList->SetVisible(true);
    resultList->SetPos(RECT{place.left, place.bottom, place.right, place.bottom + kResultListHeight});
    // The recipient edit loses the focus here, but its text stays, since onUsersKillFocus changes
    // only an empty edit.
    m_PaintManager.SetFocus(resultList);
    if (resultList->GetCount() > 0) resultList->SelectItem(0);
}

void SendShareLinkDialog::hideResultList() {
    if (resultList == nullptr) return;
    // The rows are removed and not just hidden, so pointers to them must not be kept beyond this
    // call.
    resultList->RemoveAll();
    resultList->SetVisible(false);
}

// ---- chosen recipients ----

ShareNode SendShareLinkDialog::makeRecipientShare(const ShareUserInfo& user) const {
    ShareNode record;
    record.sharedUserType = "user";
    record.sharedUserId = user.id;
    record.sharedUserName = user.name;
    record.sharedUserEmail = user.email;
    record.sharedUserLoginName = user.loginName;
    record.departName = user.department;
    record.sharedUserDescription = user.department;
    record.inodeId = item.fileInfo.id;
    record.type = item.fileInfo.type;
    record.name = zplat::wideToUtf8(item.fileInfo.name);
    // Without a session the owner fields keep their defaults; the rest of the record is still
    // usable for the chips and the comparison.
    if (UserInfoMgr* account = userContext != nullptr ? userContext->getUserInfoMgr() : nullptr) {
        record.ownerId = account->getCloudUserId();
        record.ownerName = zplat::wideToUtf8(account->getDisplayName());
    }
    return record;
}

ShareNode SendShareLinkDialog::makeRecipientShare(const ShareMemberItem& group) const {
    // Goes through the user form so that both kinds fill the record in the same way; the type must
    // be set afterwards because the user form writes "user". The group's name stands in for the
    // address and becomes the text of its chip.
    ShareUserInfo asUser;
    asUser.id = group.id;
    asUser.name = zplat::wideToUtf8(group.name);
    asUser.email = asUser.name;
    asUser.loginName = asUser.name;
    asUser.department = zplat::wideToUtf8(group.description);
    ShareNode record = makeRecipientShare(asUser);
    record.sharedUserType = "group";
    return record;
}

bool SendShareLinkDialog::isRecipientSelected(const ShareNode& record) const {
    for (const ShareNode& other : chosen) {
        // A record with id 0 is a typed address. Its login name is compared with that of every
        // chosen record, directory users included, so an address equal to a chosen user's login
        // name counts as repeated. The comparison is exact, with regard to case.
        if (record.sharedUserId != 0) {
            // Users and groups are counted apart: a group may carry the id of a user.
            if (other.sharedUserId == record.sharedUserId && other.sharedUserType == record.sharedUserType)
                return true;
        } else if (other.sharedUserLoginName == record.sharedUserLoginName) {
            return true;
        }
    }
    return false;
}

// Adds to the chosen recipients, then rebuilds the chips and fits the window to them. With two
// empty lists nothing is added and only the second half takes effect, which is how
// removeRecipientAt uses it. Returns 0 when every entry was added and -1 when one was repeated or
// a needed control is missing.
int SendShareLinkDialog::addRecipients(const std::vector<ShareUserInfo>& users,
                                       const std::vector<ShareMemberItem>& groups, bool) {
    auto* chips = dynamic_cast<CUserListControlUI*>(m_PaintManager.FindControl(L"SendShareLink_list"));
    if (chips == nullptr) return -1;
    std::vector<std::string> texts;
    // Starts with the recipients chosen before, because the chips are given the complete list each
    // time and not just the new ones.
    for (const ShareNode& record : chosen) texts.push_back(record.sharedUserEmail);
    // Users first, then groups; the first one chosen already ends the adding.
    auto addAll = [this, &texts](const auto& entries, auto& kept) {
        for (const auto& entry : entries) {
            // chosen and the list of the entry's own kind grow together and in the same order.
            // removeRecipientAt finds its entry by that order, so no path may add to one without
            // the other.
            ShareNode record = makeRecipientShare(entry);
            if (isRecipientSelected(record)) return false;
            texts.push_back(record.sharedUserEmail);
            chosen.push_back(record);
            kept.push_back(entry);
        }
        return true;
    };
    // The && stops at the first failure: after a repeated user no group is added either. With B
    // already chosen, adding A, B and C keeps A and leaves out C.
    const int result = addAll(users, chosenUsers) && addAll(groups, chosenGroups) ? 0 : -1;
    if (result != 0) {
        showNotice(kFailureNotice, L"msg_share_has_shared");
        skipTextChange = true;
    }

    // Recipients of this call added before a repeated one stay, and get their chips too.
    int height = 0;
    chips->addUsers(texts, &height);
    CControlUI* area = m_PaintManager.FindControl(L"SendShareLink_userArea");
    if (area == nullptr) return -1;
    const int wanted = height + kUserAreaExtra;
    // The window grows or shrinks by just as much as the area: from 31 to 91 adds 60 to the
    // window's height, and its upper left corner stays in place.
    const int change = wanted - area->GetFixedHeight();
    if (change != 0) {
        area->SetFixedHeight(wanted);
        chips->SetVisible(height != 0);
        RECT window{};
        GetWindowRect(GetHWND(), &window);
        MoveWindow(GetHWND(), window.left, window.top, window.right - window.left,
                   window.bottom - window.top + change, TRUE);
        m_PaintManager.Invalidate();
        if (sendButton != nullptr) sendButton->SetEnabled(height != 0);
    }
    return result;
}

void SendShareLinkDialog::removeRecipientAt(int position) {
    // Positions start at 1. Zero and anything beyond the list are ignored, as the number comes
    // from a control's name.
    if (position < 1 || static_cast<size_t>(position) > chosen.size()) return;
    const size_t index = static_cast<size_t>(position - 1);
    // The users and groups keep the order of the chosen records: the removed record's place among
    // those of its kind names the one to remove, whatever names others share with it.
    const bool isGroup = chosen[index].sharedUserType == "group";
    // With a user, a group and a second user chosen, position 3 is index 2. One user stands before
    // it, so the entry at index 1 of chosenUsers goes; for position 2 the count is 0 and the first
    // group goes.
    size_t sameKindBefore = 0;
    for (size_t i = 0; i < index; ++i)
        if ((chosen[i].sharedUserType == "group") == isGroup) ++sameKindBefore;
    chosen.erase(chosen.begin() + static_cast<std::ptrdiff_t>(index));
    if (isGroup) {
        if (sameKindBefore < chosenGroups.size())
            chosenGroups.erase(chosenGroups.begin() + static_cast<std::ptrdiff_t>(sameKindBefore));
    } else if (sameKindBefore < chosenUsers.size()) {
        chosenUsers.erase(chosenUsers.begin() + static_cast<std::ptrdiff_t>(sameKindBefore));
    }
    // Rebuilds the chips from the shortened list, which also renews the positions that their
    // delete buttons stand for, and shrinks the window if the area needs less room.
    addRecipients({}, {}, true);
}

// ---- sending ----

bool SendShareLinkDialog::sendTo(EmailNode& mail, const std::string& address, const std::string& message) {
    // Checked before anything else, whether the address was typed or came from the directory. A
    // refused one is remembered and logged but not repeated in the log text.
    if (!isSingleMailAddress(address)) {
        refused_.push_back(address);
        CLogAssist::WriteLog(kSendFunction, __LINE__, kModule, loglevel::kError, resultcode::kFailed,
                             "mailto is not one address; not sent.");
        return false;
    }
    ShareResMgr* shares = userContext != nullptr ? userContext->getShareResMgr() : nullptr;
    UserInfoMgr* account = userContext != nullptr ? userContext->getUserInfoMgr() : nullptr;
    if (shares == nullptr) return false;
    // The caller uses one mail for all recipients; only the address changes from call to call.
    mail.email = address;
    if (shares->sendEmail(mail) != 0) return false;
    EmailInfoNode stored;
    stored.sender = account != nullptr ? account->getCloudUserId() : 0;
    stored.source = "link";
    stored.ownedBy = 0;
    stored.nodeId = item.fileInfo.id;
    stored.message = message;
    // The return value tells about the mail alone, so the result of storing is not looked at. The
    // message is kept under the item's id, where InitWindow reads it when the dialog is opened for
    // this item again.
    shares->setMailInfo(item.fileInfo.id, stored);
    return true;
}

void SendShareLinkDialog::sendMail() {
    if (messageEdit == nullptr) return;
    std::wstring shown = messageEdit->GetText().GetData();
    // An untouched message box holds the placeholder as its text, which must not be mailed as a
    // message.
    if (shown == messagePlaceholder()) shown.clear();
    const std::string message = zplat::wideToUtf8(shown);
    UserInfoMgr* account = userContext != nullptr ? userContext->getUserInfoMgr() : nullptr;
    ShareResMgr* shares = userContext != nullptr ? userContext->getShareResMgr() : nullptr;
    GroupResMgr* groupMgr = userContext != nullptr ? userContext->getGroupMgr() : nullptr;

    // Everything but the recipient is filled in once here and is the same for each mail.
    EmailNode mail;
    mail.type = "link";
    mail.params.message = message;
    mail.params.sender = account != nullptr ? zplat::wideToUtf8(account->getDisplayName()) : std::string();
    mail.params.nodeName = zplat::wideToUtf8(item.fileInfo.name);
    mail.params.linkUrl = link.url;
    if (!link.plainAccessCode.empty()) mail.params.plainAccessCode = link.plainAccessCode;
    mail.params.start = link.effectiveAt;
    mail.params.end = link.expireAt;

    // Success is told only when every mail went out.
    bool allSent = true;
    for (const ShareUserInfo& user : chosenUsers) {
        // A chosen user without an address ends the sending at this point with a notice of its
        // own. The dialog stays open, as Close is not reached.
        if (user.email.empty()) {
            showNotice(kFailureNotice, L"msg_share_mail_is_invalid");
            return;
        }
        // A failure is only noted, so the remaining recipients still get their mail.
        if (!sendTo(mail, user.email, message)) allSent = false;
    }
    for (const ShareMemberItem& group : chosenGroups) {
        // Without the managers no group can be served, so the loop ends and the failure is
        // reported; the mails to single users have been handled by then.
        if (groupMgr == nullptr || shares == nullptr) {
            allSent = false;
            break;
        }
        PageParam page;
        page.limit = kPageLimit;
        int64_t total = 0;
        std::vector<UserGroupNodeInfo> members;
        // A group whose members cannot be listed got no mail: the send did not succeed.
        if (groupMgr->getGroupListMemberInfo(group.id, std::string(), "all", page, total, members) != 0) {
            allSent = false;
            continue;
        }
        for (const UserGroupNodeInfo& member : members) {
            std::vector<ShareUserInfo> found;
            // A membership supplies only the login name here; the address is taken from the first
            // record that the directory returns for it. A failed lookup counts against the send,
            // and the loop goes on with the next member.
            if (shares->listDomainUsers(member.member.loginName, found, kMemberDirectoryLimit) != 0) {
                CLogAssist::WriteLog(kSendFunction, __LINE__, kModule, loglevel::kError, resultcode::kFailed,
                                     "listDomainUsers is failed.");
                allSent = false;
                continue;
            }
            if (found.empty()) {
                CLogAssist::WriteLog(kSendFunction, __LINE__, kModule, loglevel::kError, resultcode::kFailed,
                                     "shareUserInfos is NULL.");
                continue;
            }
            if (found.front().email.empty()) {
                CLogAssist::WriteLog(kSendFunction, __LINE__, kModule, loglevel::kError, resultcode::kFailed,
                                     "mailto is empty.");
                continue;
            }
            if (!sendTo(mail, found.front().email, message)) allSent = false;
        }
    }
    // A single outcome is told for the whole send, and the dialog closes either way; the addresses
    // turned down can be read afterwards through refusedAddresses().
    if (allSent) {
        showNotice(kSuccessNotice, L"msg_share_mail_send_success");
    } else {
        showNotice(kFailureNotice, L"msg_share_mail_send_failed");
    }
    Close(1);
}

}  // namespace Vessa
