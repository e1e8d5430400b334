// The older share dialog's sending half: the role menu, the message box with its placeholder and
// its stored text, and the invitation of every chosen recipient in one call.
#include <algorithm>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/Utility.h"
#include "common/resources/ShareResMgr.h"
#include "common/session/UserContext.h"
#include "zivra/controls/CUserListControlUI.h"
#include "zivra/controls/NoticeMgr.h"
#include "zivra/pages/sharing/ShareFrameV2.h"
#include "zivra/ui_kit/CommonLoadingFrame.h"
#include "zivra/ui_kit/LanguageHelper.h"

using namespace DuiLib;

namespace Vessa {

namespace {

constexpr DWORD kPlaceholderColour = 0x99999999;
constexpr int kClosedHeightPx = 400;
// The height the recipients area returns to once its chips are gone: the row of the edit alone.
constexpr int kEditRowPx = 31;

}  // namespace

// The placeholder is put into the edit as ordinary text, so comparing with this string is how
// messageSetFocus and inviteClick tell it from a typed message. A message typed exactly like the
// placeholder therefore counts as none.
std::wstring ShareFrameV2::messagePlaceholder() const {
    return LanguageHelper().getCommonText(L"descriptionDescription_b");
}

// Returns how many entries the combo took. menuItemSelect and inviteClick use the combo's position
// as an index into roleNames, so the entries must be added in the order of roleNames.
int ShareFrameV2::fillMenuRoles(CComboUI* menu) {
    if (menu == nullptr) return 0;
    const LanguageHelper texts;
    int added = 0;
    for (const std::string& role : roleNames) {
        const std::wstring wide = utf8ToWString(role);
        // The role with what it allows; a role without a long text by its short one, a role without
        // any text under its identifier.
        const std::wstring shortText = texts.getCommonText(L"teamSpace_" + wide);
        std::wstring text = shortText.empty() ? wide : texts.getCommonText(L"teamSpace_" + wide + L"_detail");
        if (text.empty()) text = shortText;
        auto* element = new CListLabelElementUI;
        element->SetText(text.c_str());
        // An accepted element belongs to the combo from here on; a refused one still belongs to
        // this loop and is deleted.
        if (menu->Add(element))
            ++added;
        else
            delete element;
    }
    return added;
}

// The roles are filled in once, guarded by menuFilled, while the message is read anew on each
// call. Without a session, or without a stored message, the edit shows the placeholder in its own
// colour.
void ShareFrameV2::loadMailMessage() {
    if (shareMenu == nullptr || m_editSharedMessage == nullptr) return;
    if (!menuFilled) {
        const int added = fillMenuRoles(shareMenu);
        // Past the end: the combo takes its last entry.
        shareMenu->SelectItem(added, false, false);
        shareMenu->SetToolTip(shareMenu->GetText().GetData());
        menuFilled = true;
    }
    EmailInfoNode stored;
    ShareResMgr* shares = userContext != nullptr ? userContext->getShareResMgr() : nullptr;
    if (shares != nullptr) shares->getMailInfo(fileNode.fileInfo.id, "share", stored);
    if (!stored.message.empty()) {
        m_editSharedMessage->SetText(utf8ToWString(stored.message).c_str());
        m_editSharedMessage->SetTextColor(0xFF000000);
    } else {
        m_editSharedMessage->SetText(messagePlaceholder().c_str());
        m_editSharedMessage->SetTextColor(kPlaceholderColour);
    }
}

// Only the tooltip follows the selection here; the role itself is read from the combo when
// inviteClick runs. An index outside roleNames, such as -1 for no selection, is ignored.
void ShareFrameV2::menuItemSelect(TNotifyUI& msg) {
    if (shareMenu == nullptr) return;
    const int index = static_cast<int>(msg.wParam);
    if (index < 0 || index >= static_cast<int>(roleNames.size())) return;
    const auto known = roleTexts.find(utf8ToWString(roleNames[static_cast<size_t>(index)]));
    if (known != roleTexts.end()) shareMenu->SetToolTip(known->second.c_str());
}

// Clears the edit only when it holds the placeholder, so a typed or stored message survives a
// change of focus. messageKillFocus is the counterpart and restores the placeholder in an edit
// left empty.
void ShareFrameV2::messageSetFocus(TNotifyUI&) {
    if (m_editSharedMessage == nullptr) return;
    if (std::wstring(m_editSharedMessage->GetText().GetData()) != messagePlaceholder()) return;
    m_editSharedMessage->SetText(L"");
    m_editSharedMessage->SetTextColor(0);
    m_editSharedMessage->SetAttribute(L"maxchar", L"2000");
}

void ShareFrameV2::messageKillFocus(TNotifyUI&) {
    if (m_editSharedMessage == nullptr || !m_editSharedMessage->GetText().IsEmpty()) return;
    m_editSharedMessage->SetText(messagePlaceholder().c_str());
    m_editSharedMessage->SetTextColor(kPlaceholderColour);
}

// Inserts a line break by splitting the text at the selection's end, rebuilding it whole and
// setting it again. Selected text is not replaced: it stays in front of the break.
void ShareFrameV2::messageReturn(TNotifyUI&) {
    if (m_editSharedMessage == nullptr) return;
    long start = 0, end = 0;
    m_editSharedMessage->GetSel(start, end);
    const std::wstring text = m_editSharedMessage->GetText().GetData();
    // The split point is held between 0 and the text's length, so substr cannot throw and the
    // indexing below stays inside the text.
    const size_t c = std::min(static_cast<size_t>(std::max(end, 0L)), text.size());
    std::wstring head = text.substr(0, c);
    std::wstring tail;
    if (!text.empty()) {
        if (c < text.size()) tail = text.substr(c);
        std::wstring suffix;
        // Bare carriage returns at the end of the head become full line breaks: "a\r\r" turns into
        // "a\r\n\r\n".
        while (!head.empty() && head.back() == L'\r') {
            head.pop_back();
            suffix += L"\r\n";
        }
        head += suffix;
        while (!tail.empty() && tail.back() == L'\r') tail.pop_back();
    }
    std::wstring next = head;
    // At the end of the text two breaks are written: "ab" with the caret at 2 becomes
    // "ab\r\n\r\n". Inside a line one is enough: "ab" with the caret at 1 becomes "a\r\nb". The
    // length is compared first, so text[c] is not read past the end.
    if (c == text.size() || text[c] == L'\r') {
        if (next.empty() || next.back() != L'\n') next += L"\r\n";
        next += L"\r\n";
    } else if (c == 0 || text[c - 1] != L'\r') {
        next += L"\r\n";
    }
    // Covers a caret at the start of a line, which the branch above leaves out: "a\rb" with the
    // caret at 2 becomes "a\r\n\r\nb".
    if (c != 0 && text[c - 1] == L'\r') next += L"\r\n";
    next += tail;
    m_editSharedMessage->SetText(next.c_str());
    // The caret moves by one although two characters were inserted, because a rich edit counts a
    // paragraph end as one position.
    m_editSharedMessage->SetSel(start + 1, end + 1);
}

// Checks the role and the recipients, sends all entries in one call, then resets the dialog to its
// closed state whatever the answer was. A failure is reported at the very end, over the dialog
// already reset.
void ShareFrameV2::inviteClick(TNotifyUI&) {
    if (m_editSharedUsers == nullptr || m_editSharedMessage == nullptr || shareMenu == nullptr ||
        m_btnSharedCancel == nullptr) {
        CLogAssist::WriteLog(
            "Vessa::ShareFrameV2::inviteClick", __LINE__, "ShareFrameV2", loglevel::kTrace, 0,
            "m_editSharedUsers:%d | m_editSharedMessage:%d | shareMenu:%d | m_btnSharedCancel:%d",
            m_editSharedUsers != nullptr, m_editSharedMessage != nullptr, shareMenu != nullptr,
            m_btnSharedCancel != nullptr);
        return;
    }
    m_editSharedUsers->SetEnabled(false);
    m_editSharedMessage->SetEnabled(false);
    // Needed on each early return after the edits were disabled. It uses the pointers without a
    // check, so it must stay below the null test above.
    auto enableAgain = [this] {
        m_editSharedUsers->SetEnabled(true);
        m_editSharedMessage->SetEnabled(true);
        m_btnSharedCancel->SetEnabled(true);
    };
    const int selected = shareMenu->GetCurSel();
    // Without a role there is nothing the server could grant: nothing is sent.
    if (selected < 0 || selected >= static_cast<int>(roleNames.size())) {
        showMessage(kNoticeWarning, kShowModeless, L"msg_share_no_role_to_offer");
        enableAgain();
        return;
    }
    // One role goes to every recipient of this invitation: the one selected in the menu now, not
    // the role a recipient was resolved with.
    const std::string role = roleNames[static_cast<size_t>(selected)];
    if (chosenUsers.empty() && chosenGroups.empty()) {
        showMessage(kNoticeWarning, kShowModeless, L"msg_share_not_set_valid_user");
        enableAgain();
        return;
    }
    std::vector<ShareNodeEx> entries;
    for (const ShareUserInfo& user : chosenUsers) {
        ShareNodeEx entry;
        entry.sharedUserId = user.id;
        entry.loginName = user.loginName;
        entry.email = user.email;
        entry.type = "user";
        entry.roleName = role;
        entries.push_back(entry);
    }
    // A group is named by id and type alone; its login name and email stay unset.
    for (const ShareMemberItem& group : chosenGroups) {
        ShareNodeEx entry;
        entry.sharedUserId = group.id;
        entry.type = "group";
        entry.roleName = role;
        entries.push_back(entry);
    }
    const std::wstring shown = m_editSharedMessage->GetText().GetData();
    // An untouched placeholder must not reach the recipients as a message, so it is sent as an
    // empty one.
    const std::string message = shown == messagePlaceholder() ? std::string() : wstringToUtf8(shown);
    ShareResMgr* shares = userContext != nullptr ? userContext->getShareResMgr() : nullptr;
    const int64_t nodeId = fileNode.fileInfo.id;
    const int32_t nodeType = fileNode.fileInfo.type;
    const std::wstring nodeName = fileNode.fileInfo.name;
    // Starts as a failure, so that a missing session, where the job returns at once, is reported
    // too. The job holds a reference to this local, which relies on create returning only after
    // the job has ended.
    int32_t result = -1;
    // The job works on its own copies and writes only the result.
    CommonLoadingFrame::create(skinFolder(), GetHWND(),
                               [shares, nodeId, entries, nodeType, nodeName, message, &result]() mutable {
                                   if (shares == nullptr) return;
                                   int32_t answer = -1;
                                   shares->setShareV2(nodeId, entries, nodeType, nodeName, message, answer);
                                   result = answer;
                               });

    chosenGroups.clear();
    chosenUsers.clear();
    if (auto* chips = dynamic_cast<CUserListControlUI*>(
            m_PaintManager.FindControl(L"shareFrame_tileLayout_listView"))) {
        int height = 0;
        // An empty list removes the chips. The height reported back is not needed, since the area
        // is set to the edit's row below.
        chips->addUsers({}, &height);
        chips->SetVisible(false);
    }
    if (recipientsLayout != nullptr) recipientsLayout->SetFixedHeight(kEditRowPx);
    loadSharedUsersList(true);
    // The message edit stays disabled here; usersSetFocus enables it when the invitation area is
    // opened again.
    m_editSharedUsers->SetEnabled(true);
    // updateSharedCount takes this button's visibility as the sign of an open invitation area and
    // keeps "remove all" hidden meanwhile, so the button is hidden before the buttons are
    // refreshed.
    if (inviteButton != nullptr) inviteButton->SetVisible(false);
    m_btnSharedCancel->SetVisible(false);
    // "Remove all" only over rows to remove.
    refreshButtons();
    chosenEntries.clear();
    m_editSharedMessage->SetText(messagePlaceholder().c_str());
    m_editSharedMessage->SetTextColor(kPlaceholderColour);
    if (menuLayout != nullptr) menuLayout->SetVisible(false);
    if (messageLayout != nullptr) messageLayout->SetVisible(false);
    setHeight(kClosedHeightPx);
    if (result != 0) showMessage(kNoticeFailure, kShowModal, L"msg_share_share_failed");
}

}  // namespace Vessa
