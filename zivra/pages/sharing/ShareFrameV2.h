#pragma once
// The older share dialog, opened from the share-link list: the user shares one cloud file or
// folder with people and groups typed into one edit. One name is searched in the directory and its
// candidates listed under the edit; a list of names ("," ";" and their full-width forms between)
// is resolved at once. The chosen recipients show as chips above the edit; one role from the role
// menu and an optional message go with the invitation. Below, the node's current members with
// their roles: a row's role changes through its combo, a row or all rows go, and all names can be
// copied to the clipboard.
//
// The dialog has two states: the invitation area closed (members, "remove all", "close") and open
// (role menu, message, "invite", "cancel"), 80 pixels higher. Every server call runs on the UI
// thread except the searches, the batch resolution, the invitation and the role change, which run
// as busy-window jobs that only collect their answers; rows are built after the job has ended.
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "cloudwire/model/AccessNode.h"
#include "cloudwire/model/GroupNode.h"
#include "cloudwire/model/ShareNode.h"
#include "platform/dui/Dui.h"
#include "zivra/ui_kit/UIRecords.h"

class UserContext;

namespace Vessa {

class NoticeMgr;
class ShareFrameListContainerElement;

class ShareFrameV2 : public DuiLib::WindowImplBase {
public:
    // Opens the share-link list of the node over the opener's paint manager (runs modally).
    using ShareLinkOpener =
        std::function<void(DuiLib::CPaintManagerUI* opener, UserContext* context, const UIFileNode& node)>;
    // The timer that defers a row's role change out of the combo's own notification.
    static constexpr UINT_PTR kRoleChangeTimer = 10010;

    ShareFrameV2(UserContext* userContext, const UIFileNode& node,
                 DuiLib::CPaintManagerUI* openerPaintManager);

    // ---- the window ----
    LPCTSTR GetWindowClassName() const override;
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    // Asks the data facade to refresh the node's cached record.
    ~ShareFrameV2() override;
    void OnClick(DuiLib::TNotifyUI& msg) override;
    DuiLib::CDuiString GetSkinFolder() override;
    DuiLib::CDuiString GetSkinFile() override;
    LRESULT OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    // Runs the handler stored under the sender's name, "_" and the type; other keys do nothing.
    virtual void dispatchEvent(DuiLib::TNotifyUI& msg);
    // Creates the window over the opener's, loads the stored message, centres and runs it: 1 after
    // the buttons, 0 after the system menu's close.
    virtual unsigned doModal();
    void Notify(DuiLib::TNotifyUI& msg) override;
    DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;

    // The program's share-link list; without one the dialog's share-link button stays hidden.
    static void setShareLinkOpener(ShareLinkOpener opener);
    void setShowShareLinkButton(bool show) { showShareLinkButton = show; }

    // ---- recipients ----
    // The names of a recipient text: every separator is ";", each part before one counts (also an
    // empty one), what follows the last counts when it is not empty.
    static std::vector<std::wstring> splitRecipients(const std::wstring& text);
    // Chooses the users, then the groups; -1 at the first one refused (chosen already, or the
    // signed-in user), those before it stay chosen. Redraws the chips and the window's height.
    int addRecipients(const std::vector<ShareUserInfo>& users, const std::vector<ShareMemberItem>& groups,
                      bool afterDelete);
    bool isChosen(const ShareNode& entry) const;

    // ---- message and roles ----
    void loadMailMessage();
    int fillMenuRoles(DuiLib::CComboUI* menu);
    int fillItemRoles(DuiLib::CComboUI* combo);
    // The short text of a role: its display text, or else the identifier itself.
    std::wstring roleDisplay(const std::string& role) const;

    // ---- members ----
    void loadSharedUsersList(bool readFromServer);
    void updateSharedCount(int count);
    int addSharedUserList(const ShareUserInfo& user, const std::string& type);
    bool isShared(DuiLib::CListUI* list, const ShareUserInfo& user, const std::string& type) const;

    // ---- what the dialog holds (read by tests and openers) ----
    const std::vector<std::string>& roles() const { return roleNames; }
    const std::list<ShareNode>& chosen() const { return chosenEntries; }
    const std::vector<ShareUserInfo>& chosenUserList() const { return chosenUsers; }
    const std::vector<ShareMemberItem>& chosenGroupList() const { return chosenGroups; }
    NoticeMgr* noticeManager() const { return notices; }

protected:
    DUI_DECLARE_MESSAGE_MAP()

private:
    using Handler = std::function<void(DuiLib::TNotifyUI&)>;

    // What a search job brings back to the UI thread.
    struct SearchAnswer {
        std::vector<GroupNode> groups;
        std::vector<ShareUserInfo> users;
    };
    struct ResolveAnswer {
        std::vector<std::wstring> notFound;
        std::vector<ShareUserInfo> users;
        std::vector<GroupNode> groups;
    };

    void init();
    void refreshButtons();
    void fillRoleTables();
    std::wstring skinFolder() const;
    // Notices of the dialog's own boxes (none before the set-up has made them).
    void showMessage(int type, int showMode, const wchar_t* key);
    // The window's height changed by delta pixels, or set; left, top and width stay.
    void resizeBy(int delta);
    void setHeight(int height);
    int windowHeight() const;
    void showPlaceholder();
    std::wstring placeholder() const;
    std::wstring messagePlaceholder() const;

    // ---- recipients ----
    void usersSetFocus(DuiLib::TNotifyUI& msg);
    void usersTextChanged(DuiLib::TNotifyUI& msg);
    void usersKillFocus(DuiLib::TNotifyUI& msg);
    void usersReturn(DuiLib::TNotifyUI& msg);
    void listUserItemClick(DuiLib::TNotifyUI& msg);
    void searchSingle(const std::wstring& text);
    void resolveBatch(const std::wstring& text);
    // The jobs: they read the server and fill only their answer.
    void searchCandidates(const std::wstring& keyword, SearchAnswer& answer) const;
    void batchResolve(const std::wstring& text, int roleIndex, ResolveAnswer& answer) const;
    void addGroupCandidate(const GroupNode& group);
    void addUserCandidate(const ShareUserInfo& user);
    void showCandidates();
    void hideCandidates();
    ShareNode chosenEntry(const ShareUserInfo& user, const std::string& type) const;
    void removeChip(int position);

    // ---- message, menu and invitation ----
    void menuItemSelect(DuiLib::TNotifyUI& msg);
    void messageSetFocus(DuiLib::TNotifyUI& msg);
    void messageKillFocus(DuiLib::TNotifyUI& msg);
    void messageReturn(DuiLib::TNotifyUI& msg);
    void inviteClick(DuiLib::TNotifyUI& msg);

    // ---- members ----
    DuiLib::CControlUI* buildMemberRow(const ShareNode& member, bool& skinComplete);
    void itemComboSelect(DuiLib::TNotifyUI& msg);
    void openItemCombo(DuiLib::TNotifyUI& msg);
    void applyRoleChange();
    void deleteShareUserList(DuiLib::TNotifyUI& msg);
    void deleteAllClick(DuiLib::TNotifyUI& msg);
    void copyallClick(DuiLib::TNotifyUI& msg);
    // The member row a control of it sits in (null when none of the list's rows holds it).
    ShareFrameListContainerElement* rowOf(DuiLib::CControlUI* control) const;

    // ---- closing ----
    void shareLinkClick(DuiLib::TNotifyUI& msg);
    void completeClick(DuiLib::TNotifyUI& msg);
    void cancelInvitation();

    UserContext* userContext;
    UIFileNode fileNode;
    DuiLib::CPaintManagerUI* openerPaintManager;
    DuiLib::CEditUI* m_editSharedUsers = nullptr;
    DuiLib::CRichEditUI* m_editSharedMessage = nullptr;
    DuiLib::CControlUI* closeButton = nullptr;
    DuiLib::CControlUI* m_btnSharedCancel = nullptr;
    DuiLib::CControlUI* inviteButton = nullptr;
    DuiLib::CControlUI* deleteAllButton = nullptr;
    DuiLib::CControlUI* shareLinkButton = nullptr;
    DuiLib::CControlUI* countLabel = nullptr;
    DuiLib::CListUI* sharedList = nullptr;
    DuiLib::CListUI* candidateList = nullptr;
    DuiLib::CComboUI* shareMenu = nullptr;
    DuiLib::CControlUI* titleLabel = nullptr;
    DuiLib::CControlUI* recipientsLayout = nullptr;
    DuiLib::CControlUI* menuLayout = nullptr;
    DuiLib::CControlUI* messageLayout = nullptr;
    NoticeMgr* notices = nullptr;
    bool ignoreTextChange = false;
    bool menuFilled = false;
    std::vector<ShareUserInfo> chosenUsers;
    std::vector<ShareMemberItem> chosenGroups;
    std::vector<SysRoleInfo> systemRoles;
    std::list<ShareNode> chosenEntries;
    std::vector<std::string> roleNames;
    std::map<std::wstring, std::wstring> roleTexts;
    std::map<std::wstring, Handler> handlers;
    DuiLib::TNotifyUI pendingComboEvent{};
    // The row of the pending role change, checked against the list's rows before it is used:
    // a reload between the selection and the timer leaves nothing to change.
    ShareFrameListContainerElement* pendingRow = nullptr;
    bool showShareLinkButton = true;
    bool candidatesTakingFocus = false;
    std::wstring countText;
};

}  // namespace Vessa
