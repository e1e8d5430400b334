#pragma once
// The modal dialogs the team-space page opens over one team space: create, delete and details.
// The opener constructs a handle, calls show (1 when something changed on the server, 0 else),
// reloads its list on 1 and deletes the handle with its frame. Every request is a synchronous
// call of the signed-in session's TeamspaceResMgr from a click, on the UI thread.
#include <string>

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

}  // namespace Vessa
