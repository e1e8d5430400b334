// The older share dialog's member list: one row per user or group the node is shared with, the
// count label, a row's role change (deferred by a timer out of the combo's own notification),
// the removal of one member or of all, and the copy of every member's name to the clipboard.
#include <algorithm>
#include <cstring>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/Utility.h"
#include "common/resources/ShareResMgr.h"
#include "common/session/UserContext.h"
#include "common/session/UserInfoMgr.h"
#include "metastore/ProxyMgr.h"
#include "platform/clipboard/Clipboard.h"
#include "platform/messages/Messages.h"
#include "platform/text/Text.h"
#include "zivra/controls/NoticeFrame.h"
#include "zivra/controls/NoticeMgr.h"
#include "zivra/controls/PageRows.h"
#include "zivra/pages/sharing/ShareFrameV2.h"
#include "zivra/ui_kit/CommonLoadingFrame.h"
#include "zivra/ui_kit/InstallPath.h"

using namespace DuiLib;

namespace Vessa {

namespace {

constexpr char kModule[] = "ShareFrame";
// Long enough to leave the combo's notification; SetTimer raises shorter intervals to 10 ms
// anyway.
constexpr UINT kRoleChangeDelayMs = 10;

// Gives null for a null row, for a control that is no container and for an unknown name, so
// callers can pass the result straight to a dynamic_cast or to setTextAndTip.
CControlUI* findIn(CControlUI* row, const wchar_t* name) {
    auto* container = dynamic_cast<CContainerUI*>(row);
    return container != nullptr ? container->FindSubControl(name) : nullptr;
}

// A null control is ignored: a skin without one of the labels loses that label and nothing else.
void setTextAndTip(CControlUI* control, const std::wstring& text) {
    if (control == nullptr) return;
    control->SetText(text.c_str());
    control->SetToolTip(text.c_str());
}

// Hidden and shown again so that the button measures its new text.
void showRoleLabel(CControlUI* scaleButton, const std::wstring& label) {
    // The button is used without a null check; buildMemberRow and applyRoleChange both test it
    // before calling.
    scaleButton->SetVisible(false);
    setTextAndTip(scaleButton, label);
    scaleButton->SetVisible(true);
}

// The comparison is exact, and a type other than "user" or "group" clears the image, so no icon of
// the skin file is left standing for it.
void setMemberIcon(CControlUI* row, const std::string& type) {
    CControlUI* icon = findIn(row, L"shareFrame_item_icon");
    if (icon == nullptr) return;
    const std::wstring install = getInstallPath();
    if (type == "user")
        icon->SetBkImage((install + L"skin\\Image\\ic_popup_share_person.png").c_str());
    else if (type == "group")
        icon->SetBkImage((install + L"skin\\IMage\\ic_popup_share_group.png").c_str());
    else
        icon->SetBkImage(L"");
}

// A removal names the member by id, type and role; login name and email stay unset.
ShareNodeEx removalOf(const ShareNode& member) {
    ShareNodeEx entry;
    entry.sharedUserId = member.sharedUserId;
    entry.type = member.sharedUserType;
    entry.roleName = member.roleName;
    return entry;
}

}  // namespace

// Finds the member row around a control inside it by climbing the parents. The index test matters
// because candidate rows are of the same class: a row counts only when it is an item of
// sharedList.
ShareFrameListContainerElement* ShareFrameV2::rowOf(CControlUI* control) const {
    if (sharedList == nullptr || control == nullptr) return nullptr;
    for (CControlUI* at = control; at != nullptr; at = at->GetParent()) {
        // The topmost control has no parent and so cannot be an item of the list; the climb ends
        // before testing it.
        if (at->GetParent() == nullptr) break;
        auto* row = dynamic_cast<ShareFrameListContainerElement*>(at);
        if (row != nullptr && sharedList->GetItemIndex(row) >= 0) return row;
    }
    return nullptr;
}

// Null has two meanings, told apart by skinComplete. While it is true, no row of the expected
// class came out of the skin file; when it is false, the row lacked its role button or its combo.
// A row that is returned belongs to the caller until a list accepts it.
CControlUI* ShareFrameV2::buildMemberRow(const ShareNode& member, bool& skinComplete) {
    skinComplete = true;
    CDialogBuilder builder;
    // The dialog passes itself as the builder's callback, through which the builder asks for
    // control classes it does not know itself.
    CControlUI* built = builder.Create(L"shareFrameListItemEx.xml", nullptr, this, &m_PaintManager);
    auto* row = dynamic_cast<ShareFrameListContainerElement*>(built);
    if (row == nullptr) {
        delete built;
        return nullptr;
    }
    // The row carries its own copy of the member. isShared, applyRoleChange and
    // deleteShareUserList read the id, type and role from here, not from the labels.
    row->shareNode = member;
    // The rows are the newer dialog's: this dialog has no checked rows.
    if (CControlUI* check = findIn(row, L"shareFrame_Item_check")) check->SetVisible(false);
    setMemberIcon(row, member.sharedUserType);
    setTextAndTip(findIn(row, L"shareFrame_userName"), utf8ToWString(member.sharedUserName));
    setTextAndTip(findIn(row, L"shareFrame_account"), utf8ToWString(member.sharedUserLoginName));
    // The department wins over the description. Rows made by addSharedUserList have no departName,
    // so they show the description, where that method stores the user's department.
    setTextAndTip(
        findIn(row, L"shareFrame_userNamePath"),
        utf8ToWString(member.departName.empty() ? member.sharedUserDescription : member.departName));
    CControlUI* scaleButton = findIn(row, L"shareFrame_scale_button");
    auto* combo = dynamic_cast<CComboUI*>(findIn(row, L"shareFrame_item_combo"));
    if (scaleButton == nullptr || combo == nullptr) {
        skinComplete = false;
        // Deleting the row deletes its child controls as well, so the pointers found above end
        // with it.
        delete row;
        return nullptr;
    }
    fillItemRoles(combo);
    // A role this dialog has no text for is shown by its identifier; the row stays.
    showRoleLabel(scaleButton, roleDisplay(member.roleName));
    return row;
}

// Rebuilds the list from nothing. With readFromServer false, without a session or after a failed
// request, the list ends empty and the count shows 0; a failure is only logged. Rows added locally
// by addSharedUserList are lost too, so a caller that needs them must add them again.
void ShareFrameV2::loadSharedUsersList(bool readFromServer) {
    if (sharedList == nullptr) return;
    if (recipientsLayout != nullptr) recipientsLayout->SetVisible(true);
    std::vector<ShareNode> members;
    if (readFromServer) {
        ShareResMgr* shares = userContext != nullptr ? userContext->getShareResMgr() : nullptr;
        const int32_t result =
            shares != nullptr ? shares->listShareMember(fileNode.fileInfo.id, members) : -1;
        if (result != 0) {
            CLogAssist::WriteLog("Vessa::ShareFrameV2::loadSharedUsersList", __LINE__, kModule,
                                 loglevel::kError, result, "listShareMember failed.");
            members.clear();
        }
    }
    // RemoveAll destroys the rows, and a role change may still be waiting for its timer. With the
    // pointer cleared first, applyRoleChange finds no row and does nothing.
    pendingRow = nullptr;
    sharedList->RemoveAll();
    for (const ShareNode& member : members) {
        bool skinComplete = true;
        CControlUI* row = buildMemberRow(member, skinComplete);
        // The same skin file serves each row, so one without its role button or combo would fail
        // for the following members as well.
        if (!skinComplete) return;
        if (row == nullptr) continue;
        if (!sharedList->Add(row)) {
            CLogAssist::WriteLog("Vessa::ShareFrameV2::loadSharedUsersList", __LINE__, kModule,
                                 loglevel::kError, -1, "add node failed.");
            delete row;
        }
    }
    // The label counts the members the server returned, not the rows: a member whose row could not
    // be built is still counted.
    updateSharedCount(static_cast<int>(members.size()));
}

// Sets the label to the count text and the number, as in "text (3)", and decides on "remove all".
// The button depends on the rows really in the list, not on the count passed in.
void ShareFrameV2::updateSharedCount(int count) {
    if (countLabel != nullptr)
        countLabel->SetText((countText + L" (" + std::to_wstring(count) + L")").c_str());
    // While the invitation area is open "remove all" stays hidden.
    const bool inviting = inviteButton != nullptr && inviteButton->IsVisible();
    if (deleteAllButton != nullptr)
        deleteAllButton->SetVisible(!inviting && sharedList != nullptr && sharedList->GetCount() > 0);
}

// Compares by id when the user has one and by login name when the id is 0. The type must match in
// both cases: user 7 and group 7 are two different members.
bool ShareFrameV2::isShared(CListUI* list, const ShareUserInfo& user, const std::string& type) const {
    if (list == nullptr) return false;
    for (int i = 0; i < list->GetCount(); ++i) {
        auto* row = dynamic_cast<ShareFrameListContainerElement*>(list->GetItemAt(i));
        if (row == nullptr || row->shareNode.sharedUserType != type) continue;
        if (user.id != 0 ? row->shareNode.sharedUserId == user.id
                         : row->shareNode.sharedUserLoginName == user.loginName)
            return true;
    }
    return false;
}

// Adds a row to the dialog without telling the server; the invitation itself is sent by
// inviteClick. Returns 0 when the row was added and -1 for a duplicate, a missing list or a row
// that could not be built or added.
int ShareFrameV2::addSharedUserList(const ShareUserInfo& user, const std::string& type) {
    if (sharedList == nullptr) return -1;
    if (type == "user") {
        // Runs before the duplicate test, so a user who is already listed is handed over as well.
        // Groups are left out.
        if (ProxyMgr* proxy = ProxyMgr::getInstance(userContext)) proxy->addUser(user);
    }
    if (isShared(sharedList, user, type)) {
        showMessage(kNoticeFailure, kShowModal, L"msg_share_has_shared");
        // A one-time flag: the next usersTextChanged resets it and returns without touching the
        // candidates. It is set after a success too.
        ignoreTextChange = true;
        return -1;
    }
    ShareNode member;
    member.nodeId = fileNode.fileInfo.id;
    member.type = fileNode.fileInfo.type;
    member.name = wstringToUtf8(fileNode.fileInfo.name);
    // The signed-in account is entered as the owner. Without one the owner fields keep their
    // initial values.
    if (UserInfoMgr* account = userContext != nullptr ? userContext->getUserInfoMgr() : nullptr) {
        member.ownerId = account->getCloudUserId();
        member.ownerName = wstringToUtf8(account->getDisplayName());
    }
    member.sharedUserId = user.id;
    member.sharedUserType = type;
    member.sharedUserName = user.name;
    member.sharedUserLoginName = user.loginName;
    member.sharedUserDescription = user.department;
    member.modifiedAt = fileNode.fileInfo.modifiedAt;
    member.size = fileNode.fileInfo.size;
    member.roleName = user.role;
    CLogAssist::WriteLog("Vessa::ShareFrameV2::addSharedUserList", __LINE__, kModule, loglevel::kEvent, 0,
                         "node->nodeData.shareNode.sharedUserId %lld",
                         static_cast<long long>(member.sharedUserId));
    CLogAssist::WriteLog("Vessa::ShareFrameV2::addSharedUserList", __LINE__, kModule, loglevel::kEvent, 0,
                         "shareUserInfo.roleName() %s", member.roleName.c_str());
    bool skinComplete = true;
    CControlUI* row = buildMemberRow(member, skinComplete);
    if (row == nullptr) return -1;
    // The new row goes to the top, above the members read from the server.
    if (!sharedList->AddAt(row, 0)) {
        CLogAssist::WriteLog("Vessa::ShareFrameV2::addSharedUserList", __LINE__, kModule, loglevel::kError,
                             -1, "add node failed.");
        delete row;
        return -1;
    }
    ignoreTextChange = true;
    return 0;
}

// ---- role change ----

void ShareFrameV2::openItemCombo(TNotifyUI& msg) {
    // The pressed button and the combo it opens are looked up under the same parent, so the combo
    // of the right row drops down.
    if (msg.pSender == nullptr) return;
    auto* combo = dynamic_cast<CComboUI*>(findIn(msg.pSender->GetParent(), L"shareFrame_item_combo"));
    if (combo != nullptr) combo->ShowDropDown();
}

// First half of a role change: it remembers the event and the row and leaves the work to
// applyRoleChange. The busy window runs a message loop, which must not start while the combo is
// still inside its own notification. Setting a timer with the same id again replaces the earlier
// one, so after two quick selections the later one counts.
void ShareFrameV2::itemComboSelect(TNotifyUI& msg) {
    // Only wParam of this copy is read later. Its pSender must not be used, since the control may
    // be gone by then.
    pendingComboEvent = msg;
    pendingRow = rowOf(msg.pSender);
    SetTimer(GetHWND(), kRoleChangeTimer, kRoleChangeDelayMs, nullptr);
}

// Second half of a role change. The pending row is taken and cleared first, so a further call
// without a new selection ends without sending anything.
void ShareFrameV2::applyRoleChange() {
    ShareFrameListContainerElement* row = pendingRow;
    pendingRow = nullptr;
    const int index = static_cast<int>(pendingComboEvent.wParam);
    if (index < 0 || index >= static_cast<int>(roleNames.size())) return;
    // The row must still be one of the list's: a reload in between took the selection with it.
    if (row == nullptr || sharedList == nullptr || sharedList->GetItemIndex(row) < 0) return;
    auto* combo = dynamic_cast<CComboUI*>(findIn(row, L"shareFrame_item_combo"));
    CControlUI* scaleButton = findIn(row, L"shareFrame_scale_button");
    if (combo == nullptr || scaleButton == nullptr) return;

    const std::string role = roleNames[static_cast<size_t>(index)];
    // A role change uses the same call as an invitation, with a single entry and an empty message.
    std::vector<ShareNodeEx> entries(1);
    entries[0].sharedUserId = row->shareNode.sharedUserId;
    entries[0].type = row->shareNode.sharedUserType;
    entries[0].loginName = row->shareNode.sharedUserLoginName;
    entries[0].roleName = role;
    ShareResMgr* shares = userContext != nullptr ? userContext->getShareResMgr() : nullptr;
    const int64_t nodeId = fileNode.fileInfo.id;
    const int32_t nodeType = fileNode.fileInfo.type;
    const std::wstring nodeName = fileNode.fileInfo.name;
    // Stays a failure unless the job gets an answer, so a missing session ends in the failure
    // notice and the row keeps its old role.
    int32_t result = -1;
    CommonLoadingFrame::create(
        skinFolder(), GetHWND(), [shares, nodeId, entries, nodeType, nodeName, &result]() mutable {
            if (shares == nullptr) return;
            int32_t answer = -1;
            shares->setShareV2(nodeId, entries, nodeType, nodeName, std::string(), answer);
            result = answer;
        });
    // The busy window's loop may have run anything: the row is looked for again.
    if (sharedList->GetItemIndex(row) < 0) return;
    // The combo and the button are children of the row, so they are used again only after the row
    // was found in the list once more.
    if (result != 0) {
        showMessage(kNoticeFailure, kShowModal, L"msg_teamSpace_manager_fail_setting");
    } else {
        // A refused change keeps the role the server still holds.
        row->shareNode.roleName = role;
        showRoleLabel(scaleButton, roleDisplay(role));
    }
    // Cleared, so that choosing the same role again is a new selection.
    combo->SelectItem(-1, false, false);
}

// ---- removal ----

void ShareFrameV2::deleteShareUserList(TNotifyUI& msg) {
    // Removes one member on the server, then rebuilds the list from the server's answer. A click
    // that does not come from a row of the list is ignored.
    ShareFrameListContainerElement* row = rowOf(msg.pSender);
    if (row == nullptr) return;
    // A copy, because the reload below destroys the row while the member is still needed.
    const ShareNode member = row->shareNode;
    const ShareNodeEx gone = removalOf(member);
    CLogAssist::WriteLog("Vessa::ShareFrameV2::deleteShareUserList", __LINE__, kModule, loglevel::kEvent, 0,
                         "sharedUserId:%lld, sharedUserType:%s, roleName:%s",
                         static_cast<long long>(gone.sharedUserId), gone.type.c_str(), gone.roleName.c_str());
    ShareResMgr* shares = userContext != nullptr ? userContext->getShareResMgr() : nullptr;
    if (shares == nullptr) return;
    const int32_t result = shares->delShareMember(fileNode.fileInfo.id, gone);
    // This answer counts as a removal: the member is taken out of the recipients waiting for an
    // invitation and the method goes on. With another error the list stays as it is.
    if (result == -1404) {
        // Gone from the server already: nor is it waiting to be invited.
        auto user = std::find_if(chosenUsers.begin(), chosenUsers.end(), [&member](const ShareUserInfo& u) {
            return u.loginName == member.sharedUserLoginName;
        });
        if (user != chosenUsers.end()) chosenUsers.erase(user);
        auto group =
            std::find_if(chosenGroups.begin(), chosenGroups.end(),
                         [&member](const ShareMemberItem& g) { return g.id == member.sharedUserId; });
        if (group != chosenGroups.end()) chosenGroups.erase(group);
    } else if (result != 0) {
        showMessage(kNoticeFailure, kShowModeless, L"msg_share_delete_failed");
        return;
    }
    // The member just removed was the last one: the node is no longer shared at all.
    if (sharedList->GetCount() == 1) shares->cancelShare(fileNode.fileInfo.id);
    // The row count was tested before this reload, while the removed row was still in the list,
    // which is why 1 meant the last member. The reload also drops the rows of recipients not yet
    // invited, and the loops below put them back.
    loadSharedUsersList(true);
    for (const ShareUserInfo& user : chosenUsers) addSharedUserList(user, "user");
    // Each row is put at the top, so the order turns round: users A and B and group G end up as G,
    // B, A above the server's members. The group's wide texts are converted to UTF-8; its login
    // name stays empty, since isShared compares a group with an id by that id.
    for (const ShareMemberItem& group : chosenGroups) {
        ShareUserInfo record;
        record.id = group.id;
        record.name = wstringToUtf8(group.name);
        record.department = wstringToUtf8(group.description);
        record.role = wstringToUtf8(group.role);
        addSharedUserList(record, "group");
    }
}

void ShareFrameV2::deleteAllClick(TNotifyUI&) {
    ShareResMgr* shares = userContext != nullptr ? userContext->getShareResMgr() : nullptr;
    if (notices == nullptr || sharedList == nullptr || shares == nullptr) return;
    // The answer is static and so outlives a notice. It is reset first, so that an earlier OK
    // cannot stand for this question when the notice is closed without one.
    NoticeFrame::answer_ = false;
    notices->showNotice(kButtonsOkCancel, kNoticeConfirm, kShowModal, false, false, false,
                        L"msg_share_delete_allsharer_title", L"msg_share_delete_allsharer");
    if (!NoticeFrame::answer_) return;
    sharedList->RemoveAll();
    // The members are asked from the server again instead of being taken from the rows, so members
    // without a row are removed too.
    std::vector<ShareNode> members;
    shares->listShareMember(fileNode.fileInfo.id, members);
    // A refusal does not stop the loop. With the answers 0, -1404, 7 and 0 one member is refused:
    // the share is not cancelled and the notice appears.
    int refused = 0;
    for (const ShareNode& member : members) {
        const int32_t result = shares->delShareMember(fileNode.fileInfo.id, removalOf(member));
        if (result != 0 && result != -1404) ++refused;
    }
    // The share as a whole is cancelled only when no member was refused. An empty list, which a
    // failed request leaves as well, cancels nothing.
    if (refused == 0 && !members.empty()) shares->cancelShare(fileNode.fileInfo.id);
    // What the server still holds is listed again, and the user learns that some stayed.
    loadSharedUsersList(true);
    if (refused > 0) showMessage(kNoticeFailure, kShowModeless, L"msg_share_delete_some_failed");
}

// ---- copy ----

void ShareFrameV2::copyallClick(TNotifyUI&) {
    // Copies the names of the server's members, not of the rows, joined by semicolons without one
    // at the end: "A;B". With no members the clipboard stays as it was.
    ShareResMgr* shares = userContext != nullptr ? userContext->getShareResMgr() : nullptr;
    if (notices == nullptr || shares == nullptr) return;
    std::vector<ShareNode> members;
    shares->listShareMember(fileNode.fileInfo.id, members);
    if (members.empty()) return;
    std::wstring text;
    for (size_t i = 0; i < members.size(); ++i)
        text += (i > 0 ? L";" : L"") + utf8ToWString(members[i].sharedUserName);

    // The clipboard's text is UTF-16, as the system's other programs read it.
    const std::u16string units = zplat::wideToUtf16(text);
    if (OpenClipboard(nullptr)) {
        // Emptying comes before SetClipboardData, so that no older format of the previous content
        // remains beside the new text.
        EmptyClipboard();
        // One unit more for the closing zero that CF_UNICODETEXT requires: "A;B" has three units
        // and takes 8 bytes.
        const size_t bytes = (units.size() + 1) * sizeof(char16_t);
        // The clipboard requires a movable block, which is why it has to be locked before it can
        // be written.
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
        if (block == nullptr) {
            // An open clipboard shuts out the other programs, so each way out after a successful
            // OpenClipboard has to close it.
            CloseClipboard();
            return;
        }
        if (void* at = GlobalLock(block)) {
            std::memcpy(at, units.c_str(), bytes);
            GlobalUnlock(block);
            // The block belongs to the clipboard from here on.
            if (SetClipboardData(CF_UNICODETEXT, block) == nullptr) GlobalFree(block);
        } else {
            // A block that could not be locked was not handed over, so it is still ours to free.
            GlobalFree(block);
        }
        CloseClipboard();
    }
    showMessage(kNoticeSuccess, kShowModeless, L"msg_share_copy_success");
    if (!OpenClipboard(nullptr)) return;
    // This handle belongs to the clipboard: it is locked and unlocked here but must not be freed.
    HANDLE stored = GetClipboardData(CF_UNICODETEXT);
    const auto* at = stored != nullptr ? static_cast<const char16_t*>(GlobalLock(stored)) : nullptr;
    bool same = false;
    if (at != nullptr) {
        // The block may be larger than the size requested, so the text's end is found by its zero.
        // The block's size bounds the search in case there is none.
        const size_t most = GlobalSize(stored) / sizeof(char16_t);
        size_t length = 0;
        while (length < most && at[length] != 0) ++length;
        // The comparison copies the text out of the block, so it has to come before the unlock.
        same = std::u16string(at, length) == units;
        GlobalUnlock(stored);
    }
    if (same)
        showMessage(kNoticeSuccess, kShowModeless, L"msg_share_copy_success");
    else
        CLogAssist::WriteLog("Vessa::ShareFrameV2::copyallClick", __LINE__, kModule, loglevel::kError, -1,
                             "copy to clipboard error");
    CloseClipboard();
}

}  // namespace Vessa
