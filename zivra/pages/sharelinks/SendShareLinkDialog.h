#pragma once
// The modal dialog that mails an existing share link to chosen directory users, user groups and
// typed mail addresses, together with a message (window class "SendShareLinkDialog", skin
// "SendShareLinkDialog.xml"). The opener creates it over its own window with a copy of the link
// and of the linked item, centres it, runs it modally and deletes it; it hands back no result.
//
// Directory searches run off the UI thread as busy-window jobs that only call the managers and
// collect what they answer; rows and chips are built on the UI thread afterwards. Sending runs on
// the UI thread. Whatever the server says about users and groups reaches the shown markup only
// escaped, and every address a mail goes to is one plain address.
#include <string>
#include <vector>

#include "cloudwire/model/GroupNode.h"
#include "cloudwire/model/ShareLinkNode.h"
#include "cloudwire/model/ShareNode.h"
#include "platform/dui/Dui.h"
#include "zivra/ui_kit/UIRecords.h"

class UserContext;

namespace Vessa {

class CSearchTxtUI;
class NoticeMgr;

class SendShareLinkDialog : public DuiLib::WindowImplBase {
public:
    SendShareLinkDialog(UserContext* userContext, const ShareLinkNode* link, const UIFileNode* item);
    ~SendShareLinkDialog() override;

    LPCTSTR GetWindowClassName() const override;
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    void InitWindow() override;
    DuiLib::CDuiString GetSkinFolder() override;
    DuiLib::CDuiString GetSkinFile() override;
    LRESULT OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;

    // ---- the link's description ----
    // The description of the link in markup (rich) and as plain text (the tooltip).
    void composeLinkText(std::wstring& rich, std::wstring& plain) const;

    // ---- what the dialog holds (read by tests and openers after the run) ----
    const std::vector<ShareUserInfo>& chosenUserList() const { return chosenUsers; }
    const std::vector<ShareMemberItem>& chosenGroupList() const { return chosenGroups; }
    const std::vector<ShareNode>& chosenRecipients() const { return chosen; }

    // One line per address that was refused before sending, for the log and the tests.
    const std::vector<std::string>& refusedAddresses() const { return refused_; }

protected:
    // ---- notification routes of the map (by type; the sender decides inside) ----
    void onClickRoute(DuiLib::TNotifyUI& msg);
    void onSetFocusRoute(DuiLib::TNotifyUI& msg);
    void onKillFocusRoute(DuiLib::TNotifyUI& msg);
    void onReturnRoute(DuiLib::TNotifyUI& msg);
    void onTextChangedRoute(DuiLib::TNotifyUI& msg);
    void onItemClickRoute(DuiLib::TNotifyUI& msg);

    DUI_DECLARE_MESSAGE_MAP()

private:
    // ---- message edit ----
    void onMessageSetFocus();
    void onMessageKillFocus();
    void onMessageReturn();
    std::wstring messagePlaceholder() const;

    // ---- recipient edit ----
    void onUsersSetFocus();
    void onUsersKillFocus();
    void onUsersTextChanged();
    void onUsersReturn();
    // Empties the recipient edit: the placeholder shows unless the edit has the focus.
    void emptyUsersEdit();
    void onResultItemClick(DuiLib::CControlUI* row);
    // Removes the recipient at the 1-based position of a chip.
    void removeRecipientAt(int position);

    // ---- directory search (run inside busy-window jobs: managers only, no controls) ----
    struct SearchResult {
        std::vector<UserGroupNodeInfo> groups;
        std::vector<ShareUserInfo> users;
    };
    struct ResolveResult {
        std::vector<ShareUserInfo> users;
        std::vector<GroupNode> groups;
        std::vector<std::wstring> unresolved;
    };
    void searchRecipients(const std::wstring& keyword, SearchResult& result) const;
    void searchGroups(const std::wstring& keyword, SearchResult& result) const;
    void searchUsers(const std::wstring& keyword, SearchResult& result) const;
    void resolveRecipients(const std::wstring& text, ResolveResult& result) const;

    // ---- result rows and chips (UI thread) ----
    void addGroupItem(const UserGroupNodeInfo& membership);
    void addUserItem(const ShareUserInfo& user);
    void showResultList();
    void hideResultList();
    int addRecipients(const std::vector<ShareUserInfo>& users, const std::vector<ShareMemberItem>& groups,
                      bool removal);
    bool isRecipientSelected(const ShareNode& record) const;
    ShareNode makeRecipientShare(const ShareUserInfo& user) const;
    ShareNode makeRecipientShare(const ShareMemberItem& group) const;
    void showNotice(int type, const std::wstring& key);

    // ---- sending ----
    void sendMail();
    // Sends the mail to one address and stores the message after a successful send; false when the
    // address is unusable (refused, logged) or the send failed.
    bool sendTo(EmailNode& mail, const std::string& address, const std::string& message);

    DuiLib::CButtonUI* closeButton;
    DuiLib::CButtonUI* sendButton;
    DuiLib::CButtonUI* cancelButton;
    UserContext* userContext;
    ShareLinkNode link;
    UIFileNode item;
    NoticeMgr* notices;
    bool skipTextChange;
    std::vector<ShareUserInfo> chosenUsers;
    std::vector<ShareMemberItem> chosenGroups;
    CSearchTxtUI* usersEdit;
    DuiLib::CListUI* resultList;
    DuiLib::CRichEditUI* messageEdit;
    std::vector<ShareNode> chosen;

    std::vector<std::string> refused_;
};

// The entries of a typed recipient list: the text cut at ",", ";", "，" and "；", one entry per
// part (empty parts between two separators included, a non-empty rest after the last one).
std::vector<std::wstring> splitRecipients(const std::wstring& text);

}  // namespace Vessa
