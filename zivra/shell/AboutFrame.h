#pragma once
// The about window (class "DUI_ABOUT_CLS_NAME", skin "about.xml"): the client's version; when it
// opens it lets the update prompt look for a newer one. One at a time: currentAbout holds it.
// The contact window (class "DUI_CCONTACTUS_CLS_NAME", skin "ContactUs.xml"): the support mail
// address ([CONFIGURE] "SupportMail" of the install folder's Config.ini), opened as a "mailto:"
// link by the user's mail program.
#include <functional>
#include <string>

#include "platform/dui/Dui.h"

class UserContext;

namespace Vessa {

class CAboutFrame : public DuiLib::WindowImplBase {
public:
    explicit CAboutFrame(UserContext* userContext);
    ~CAboutFrame() override;

    // Closes the about window that is open (if any), then opens a new one, modeless, topmost and
    // centred, showing the version.
    static CAboutFrame* open(UserContext* userContext, const std::wstring& version);

    DuiLib::CDuiString versionText;

protected:
    LPCTSTR GetWindowClassName() const override;
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    void OnFinalMessage(HWND hWnd) override;
    void InitWindow() override;
    DuiLib::CDuiString GetSkinFolder() override;
    DuiLib::CDuiString GetSkinFile() override;
    DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;

private:
    UserContext* userContext;
};

// The about frame that exists, or null.
extern CAboutFrame* currentAbout;

class CContactUsFrame : public DuiLib::WindowImplBase {
public:
    // Creates the window under the parent.
    explicit CContactUsFrame(HWND parent);
    ~CContactUsFrame() override;

    // Centred and modal when the window exists; its result, else 0.
    virtual UINT showModal();

    // Run once the window is gone (the owner releases the frame there).
    std::function<void(CContactUsFrame*)> onWindowGone;

protected:
    LPCTSTR GetWindowClassName() const override;
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    void OnFinalMessage(HWND hWnd) override;
    void InitWindow() override;
    void OnClick(DuiLib::TNotifyUI& msg) override;
    DuiLib::CDuiString GetSkinFolder() override;
    DuiLib::CDuiString GetSkinFile() override;
    DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;

private:
    HWND parent;
};

// The support address of the install folder's Config.ini ([CONFIGURE] "SupportMail").
std::wstring supportMailAddress();

// The main window's one contact window: open() shows it modeless and centred (bringing an open
// one forward instead of making a second); the frame is released as soon as its window is gone.
class ContactUsHolder {
public:
    ContactUsHolder() = default;
    ~ContactUsHolder();
    ContactUsHolder(const ContactUsHolder&) = delete;
    ContactUsHolder& operator=(const ContactUsHolder&) = delete;

    void open(HWND parent);
    CContactUsFrame* frame() const { return frame_; }

private:
    CContactUsFrame* frame_ = nullptr;
};

}  // namespace Vessa
