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

class UserListContainerElement;

// The caption the create, delete and change-owner windows share.
extern const wchar_t* const kTeamspaceCreateCaption;
// True when the UTF-8 name holds a character a team-space name may not hold.
bool hasForbiddenTeamspaceChar(const std::string& utf8Name);
// The width of the label's text as the label draws it (the HTML renderer when it shows HTML),
// measured in a rectangle of the label's fixed size.
int measuredLabelWidth(DuiLib::CLabelUI& label);
// A row of a user search's results (the skin's "listUserItem.xml"), built through the window's
// builder callback; null, with nothing left over, where the skin makes no such row.
UserListContainerElement* buildUserListRow(DuiLib::IDialogBuilderCallback* callback,
                                           DuiLib::CPaintManagerUI& manager);

// What the create, delete, details and change-owner windows share: a window of the language's
// skin folder, whose close and cancel buttons close it with 0 and whose OK button runs accept.
class TeamspaceFormFrame : public DuiLib::WindowImplBase {
protected:
    TeamspaceFormFrame(HWND parent, UserContext* userContext, const wchar_t* className,
                       const wchar_t* skinFile);

    LPCTSTR GetWindowClassName() const override;
    DuiLib::CDuiString GetSkinFolder() override;
    DuiLib::CDuiString GetSkinFile() override;
    void OnClick(DuiLib::TNotifyUI& msg) override;
    // What the OK button does.
    virtual void accept() = 0;

    // A modal failure notice with OK only over the window.
    void fail(int type, const wchar_t* textKey);
    // The team space's name and description as typed into the create and details windows. False
    // where nothing may be sent: an edit is missing, or the name is refused (the failure is shown).
    bool typedNameAndDescription(std::string& utf8Name, std::string& utf8Desc);

    HWND parent_;
    UserContext* userContext_;

private:
    const wchar_t* className_;
    const wchar_t* skinFile_;
};

// The handle the opener holds: the frame is made with it and deleted with it.
template <class Frame>
class TeamspaceDialog {
public:
    virtual ~TeamspaceDialog() { delete frame_; }
    TeamspaceDialog(const TeamspaceDialog&) = delete;
    TeamspaceDialog& operator=(const TeamspaceDialog&) = delete;
    Frame* frame() { return frame_; }

protected:
    TeamspaceDialog(HWND parent, Frame* frame) : parent_(parent), frame_(frame) {}
    // Makes the window under the caption, runs the frame's set-up on it, centres it and runs it
    // modally: the modal result, 0 when no window was made.
    int run(const wchar_t* caption, void (Frame::*setUp)() = nullptr) {
        if (frame_->Create(parent_, caption, 0x80B, 0x100) == nullptr) return 0;
        if (setUp != nullptr) (frame_->*setUp)();
        frame_->CenterWindow();
        return static_cast<int>(frame_->ShowModal());
    }

private:
    HWND parent_;
    Frame* frame_;
};

class TeamspaceCreateFrame : public TeamspaceFormFrame {
public:
    TeamspaceCreateFrame(HWND parent, UserContext* userContext, DuiLib::CPaintManagerUI* host);

protected:
    void accept() override;

private:
    DuiLib::CPaintManagerUI* host_;
};

class TeamspaceCreate : public TeamspaceDialog<TeamspaceCreateFrame> {
public:
    TeamspaceCreate(HWND parent, UserContext* userContext, DuiLib::CPaintManagerUI* host);
    // 1 when a team space was created, 0 when the dialog was closed or could not be made.
    int show();
};

class TeamspaceDeleteFrame : public TeamspaceFormFrame {
public:
    TeamspaceDeleteFrame(HWND parent, UserContext* userContext, const TeamspaceMembership& membership);
    // Fits the two labels of the question to their texts (nothing for a membership of id 0).
    void layOutLabels();

protected:
    void accept() override;

private:
    TeamspaceMembership membership_;
};

class TeamspaceDelete : public TeamspaceDialog<TeamspaceDeleteFrame> {
public:
    TeamspaceDelete(HWND parent, UserContext* userContext, const TeamspaceMembership& membership);
    // 1 when the team space was deleted, else 0.
    int show();
};

class TeamspaceDetailFrame : public TeamspaceFormFrame {
public:
    TeamspaceDetailFrame(HWND parent, UserContext* userContext, const TeamspaceMembership& membership);
    // Reads the team space and fills the controls; the owner's fields become editable.
    void load();
    bool isOwner() const;

protected:
    void accept() override;

private:
    TeamspaceMembership membership_;
    // The team space as the opening read it, and whether that read succeeded: a save keeps its
    // limits, and sends nothing when they are not known.
    TeamspaceNode read_;
    bool readOk_ = false;
};

class TeamspaceDetail : public TeamspaceDialog<TeamspaceDetailFrame> {
public:
    TeamspaceDetail(HWND parent, UserContext* userContext, const TeamspaceMembership& membership);
    // 1 after a successful save, else 0.
    int show();
};

// The owner of a team space hands it to another user of the directory: a search by name or
// employee number, one user picked from the results, a confirmation. A user who is not a member
// yet is added as an editor first.
class TeamspaceChangeOwnerFrame : public TeamspaceFormFrame {
public:
    TeamspaceChangeOwnerFrame(HWND parent, UserContext* userContext, const TeamspaceMembership& membership);

    void Notify(DuiLib::TNotifyUI& msg) override;
    // The user picked from the results; empty (id 0) while none is.
    const SystemUserInfo& chosenUser() const { return chosen_; }

protected:
    LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    void OnClick(DuiLib::TNotifyUI& msg) override;
    void accept() override { changeOwner(); }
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

    TeamspaceMembership membership_;
    SystemUserInfo chosen_;
    std::map<std::wstring, Handler> handlers_;
    std::wstring placeholder_;
    DuiLib::CEditUI* userEdit_ = nullptr;
    DuiLib::CControlUI* userLayout_ = nullptr;
    DuiLib::CListUI* results_ = nullptr;
    DuiLib::CControlUI* clearChoice_ = nullptr;
};

class TeamspaceChangeOwner : public TeamspaceDialog<TeamspaceChangeOwnerFrame> {
public:
    TeamspaceChangeOwner(HWND parent, UserContext* userContext, const TeamspaceMembership& membership);
    // 1 after the owner was changed, else 0.
    int show();
};

}  // namespace Vessa
