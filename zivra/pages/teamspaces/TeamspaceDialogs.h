#pragma once
// The modal dialogs the team-space page opens over one team space: create, delete, details and
// the change of its owner.
// The opener constructs a handle, calls show (1 when something changed on the server, 0 else),
// reloads its list on 1 and deletes the handle with its frame. Every request is a synchronous
// call of the signed-in session's TeamspaceResMgr from a click, on the UI thread.
#include <map>
#include <string>

#include "cloudwire/model/ShareNode.h"
#include "cloudwire/model/TeamspaceNode.h"
#include "platform/dui/Dui.h"

class UserContext;

namespace Vessa {

// The caption the create, delete and change-owner windows share.
extern const wchar_t* const kTeamspaceCreateCaption;
// True when the UTF-8 name holds a character a team-space name may not hold.
bool hasForbiddenTeamspaceChar(const std::string& utf8Name);
// The width of the label's text as the label draws it (the HTML renderer when it shows HTML),
// measured in a rectangle of the label's fixed size.
int measuredLabelWidth(DuiLib::CLabelUI& label);

class TeamspaceCreateFrame : public DuiLib::WindowImplBase {
public:
    TeamspaceCreateFrame(HWND parent, UserContext* userContext, DuiLib::CPaintManagerUI* host);

protected:
    LPCTSTR GetWindowClassName() const override;
    DuiLib::CDuiString GetSkinFolder() override;
    DuiLib::CDuiString GetSkinFile() override;
    LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    void OnClick(DuiLib::TNotifyUI& msg) override;

private:
    void create();
    void fail(int type, const wchar_t* textKey);

    HWND parent_;
    UserContext* userContext_;
    DuiLib::CPaintManagerUI* host_;
};

class TeamspaceCreate {
public:
    TeamspaceCreate(HWND parent, UserContext* userContext, DuiLib::CPaintManagerUI* host);
    virtual ~TeamspaceCreate();
    TeamspaceCreate(const TeamspaceCreate&) = delete;
    TeamspaceCreate& operator=(const TeamspaceCreate&) = delete;
    // 1 when a team space was created, 0 when the dialog was closed or could not be made.
    int show();
    TeamspaceCreateFrame* frame() { return frame_; }

private:
    HWND parent_;
    TeamspaceCreateFrame* frame_;
};

class TeamspaceDeleteFrame : public DuiLib::WindowImplBase {
public:
    TeamspaceDeleteFrame(HWND parent, UserContext* userContext, const TeamspaceMembership& membership);
    // Fits the two labels of the question to their texts (nothing for a membership of id 0).
    void layOutLabels();

protected:
    LPCTSTR GetWindowClassName() const override;
    DuiLib::CDuiString GetSkinFolder() override;
    DuiLib::CDuiString GetSkinFile() override;
    LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    void OnClick(DuiLib::TNotifyUI& msg) override;

private:
    void remove();

    HWND parent_;
    UserContext* userContext_;
    TeamspaceMembership membership_;
};

class TeamspaceDelete {
public:
    TeamspaceDelete(HWND parent, UserContext* userContext, const TeamspaceMembership& membership);
    virtual ~TeamspaceDelete();
    TeamspaceDelete(const TeamspaceDelete&) = delete;
    TeamspaceDelete& operator=(const TeamspaceDelete&) = delete;
    // 1 when the team space was deleted, else 0.
    int show();
    TeamspaceDeleteFrame* frame() { return frame_; }

private:
    HWND parent_;
    TeamspaceDeleteFrame* frame_;
};

class TeamspaceDetailFrame : public DuiLib::WindowImplBase {
public:
    TeamspaceDetailFrame(HWND parent, UserContext* userContext, const TeamspaceMembership& membership);
    // Reads the team space and fills the controls; the owner's fields become editable.
    void load();
    bool isOwner() const;

protected:
    LPCTSTR GetWindowClassName() const override;
    DuiLib::CDuiString GetSkinFolder() override;
    DuiLib::CDuiString GetSkinFile() override;
    LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    void OnClick(DuiLib::TNotifyUI& msg) override;

private:
    void save();
    void fail(int type, const wchar_t* textKey);

    HWND parent_;
    UserContext* userContext_;
    TeamspaceMembership membership_;
    // The team space as the opening read it, and whether that read succeeded: a save keeps its
    // limits, and sends nothing when they are not known.
    TeamspaceNode read_;
    bool readOk_ = false;
};

class TeamspaceDetail {
public:
    TeamspaceDetail(HWND parent, UserContext* userContext, const TeamspaceMembership& membership);
    virtual ~TeamspaceDetail();
    TeamspaceDetail(const TeamspaceDetail&) = delete;
    TeamspaceDetail& operator=(const TeamspaceDetail&) = delete;
    // 1 after a successful save, else 0.
    int show();
    TeamspaceDetailFrame* frame() { return frame_; }

private:
    HWND parent_;
    TeamspaceDetailFrame* frame_;
};

// The owner of a team space hands it to another user of the directory: a search by name or
// employee number, one user picked from the results, a confirmation. A user who is not a member
// yet is added as an editor first.
class TeamspaceChangeOwnerFrame : public DuiLib::WindowImplBase {
public:
    TeamspaceChangeOwnerFrame(HWND parent, UserContext* userContext, const TeamspaceMembership& membership);

    void Notify(DuiLib::TNotifyUI& msg) override;
    // The user picked from the results; empty (id 0) while none is.
    const SystemUserInfo& chosenUser() const { return chosen_; }

protected:
    LPCTSTR GetWindowClassName() const override;
    DuiLib::CDuiString GetSkinFolder() override;
    DuiLib::CDuiString GetSkinFile() override;
    LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    void OnClick(DuiLib::TNotifyUI& msg) override;
    DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

private:
    using Handler = void (TeamspaceChangeOwnerFrame::*)(DuiLib::TNotifyUI&);
    void onSetFocus(DuiLib::TNotifyUI& msg);
    void onTextChanged(DuiLib::TNotifyUI& msg);
    void onKillFocus(DuiLib::TNotifyUI& msg);
    void searchUsers(DuiLib::TNotifyUI& msg);
    void chooseUser(DuiLib::TNotifyUI& msg);
    void changeOwner();
    void showPlaceholder();
    void emptyResults();
    // A modal notice of the dialog; true when it was answered with OK.
    bool notice(int buttons, int type, const wchar_t* titleKey, const wchar_t* textKey);
    // The chosen user's membership, looked for through every page of the member list; false when
    // the listing failed.
    bool findMembership(TeamspaceMembership& found, bool& listed);

    HWND parent_;
    UserContext* userContext_;
    TeamspaceMembership membership_;
    SystemUserInfo chosen_;
    std::map<std::wstring, Handler> handlers_;
    std::wstring placeholder_;
    DuiLib::CEditUI* userEdit_ = nullptr;
    DuiLib::CControlUI* userLayout_ = nullptr;
    DuiLib::CListUI* results_ = nullptr;
    DuiLib::CControlUI* clearChoice_ = nullptr;
};

class TeamspaceChangeOwner {
public:
    TeamspaceChangeOwner(HWND parent, UserContext* userContext, const TeamspaceMembership& membership);
    virtual ~TeamspaceChangeOwner();
    TeamspaceChangeOwner(const TeamspaceChangeOwner&) = delete;
    TeamspaceChangeOwner& operator=(const TeamspaceChangeOwner&) = delete;
    // 1 after the owner was changed, else 0.
    int show();
    TeamspaceChangeOwnerFrame* frame() { return frame_; }

private:
    HWND parent_;
    TeamspaceChangeOwnerFrame* frame_;
};

}  // namespace Vessa
