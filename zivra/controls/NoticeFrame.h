#pragma once
// The notice box: a small window of its own (class "VessaNoticeMsgFrame", skin
// "NoticeMsgDailog.xml" of the language's skin folder) that tells the user something or asks a
// question. Its title and text come by key from the message file. The box does not return its
// answer: every box that closes itself writes it into the one process-wide answer_, which a caller
// reads after a modal box has closed.
//
// Life: a box is shown once and ends with its window. Whoever owns the object (a NoticeMgr, or a
// window that made the box itself) may give it up with releaseWithWindow(): the object is then
// deleted by its window's final message, or at once when the window is already gone, never while
// the window still receives messages or the box still runs its own modal loop. Deleting an object
// whose window still exists destroys the window first.
#include <string>
#include <vector>

#include "platform/dui/Dui.h"
#include "zivra/controls/NoticeInfo.h"
#include "zivra/ui_kit/LanguageHelper.h"

class UserContext;

namespace Vessa {

class NoticeFrame : public DuiLib::WindowImplBase {
public:
    NoticeFrame(HWND parent, UserContext* userContext, bool restartButton);
    ~NoticeFrame() override;

    // ---- showing ----
    // Creates, lays out and shows the box. Show mode 1 runs it modally and returns the code it
    // closed with (1 when it closed itself); show mode 0 returns 0 at once. -1 when the window
    // cannot be made. The answer is answer_, never this result.
    int show(int buttonMode, const NoticeInfo& info, int showMode, bool changePasswordButton,
             bool exitGroupButton);
    // The modal confirm box: OK and Cancel, info.textKey holding the text itself; returns when
    // the box has closed.
    void showModal(const NoticeInfo& info, bool exitGroupButton);

    // ---- texts ----
    // The key's MSGTITLE (MSGDESC) text of the message file. With arguments the text is a format
    // of %s and %d filled from them (formatMessageText); without, it is shown as it stands, so a
    // "%" in it stays a "%". At most 1023 characters.
    template <typename... Args>
    std::wstring getMsgTitle(const std::wstring& key, const Args&... arguments) const {
        return messageText(L"MSGTITLE", key, {MsgArgument(arguments)...});
    }
    template <typename... Args>
    std::wstring getMsgDesc(const std::wstring& key, const Args&... arguments) const {
        return messageText(L"MSGDESC", key, {MsgArgument(arguments)...});
    }

    // ---- what the box shows ----
    int buttonMode() const { return buttonMode_; }
    const NoticeInfo& info() const { return info_; }
    int showMode() const { return showMode_; }
    bool hasRestartButton() const { return restartButton_; }
    bool hasExitGroupButton() const { return exitGroupButton_; }
    HWND parentWindow() const { return parent_; }
    UserContext* userContext() const { return userContext_; }

    // ---- life ----
    // The owner gives the object up: it goes with its window (see above).
    void releaseWithWindow();
    // Boxes in memory in this process.
    static int liveBoxes();

    // The answer of the last box that closed itself: false for btn_close, btn_cancel, Escape and
    // the system close command, true for every other button. Every box sets it false when it is
    // shown, so a box that ends without an answer (closed for a newer identical notice, or by a
    // quit) never leaves an earlier yes behind.
    static bool answer_;

    DUI_DECLARE_MESSAGE_MAP()

protected:
    LPCTSTR GetWindowClassName() const override;
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    void OnFinalMessage(HWND hWnd) override;
    void OnClick(DuiLib::TNotifyUI& msg) override;
    DuiLib::CDuiString GetSkinFolder() override;
    DuiLib::CDuiString GetSkinFile() override;
    LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

private:
    std::wstring messageText(const wchar_t* section, const std::wstring& key,
                             const std::vector<MsgArgument>& arguments) const;
    // Creates the window titled with the title key's text and centres it; false when not made.
    bool createWindow(const NoticeInfo& info);
    // Each ends at the first control a step needs that the skin lacks.
    // Records what the box shows and sets its caption; false when the skin lacks a part of it.
    bool beginLayout(int buttonMode, const NoticeInfo& info, bool exitGroupButton);
    void layoutNotice(int buttonMode, const NoticeInfo& info, bool changePasswordButton,
                      bool exitGroupButton);
    void layoutModalNotice(const NoticeInfo& info, bool exitGroupButton);
    // The text, measured in font 14, fitted into the message layout.
    void setNoticeText(const std::wstring& text);
    void fitNoticeText(int textWidth);
    void growNoticeWindow(int step);
    // The extra button made visible in place of btn_ok; false when a control is missing.
    bool showExtraButton(const wchar_t* name, int englishWidth);
    // Caption and icon by the notice type.
    void showType(const NoticeInfo& info);
    DuiLib::CControlUI* control(const wchar_t* name);
    // The object is deleted when it was given up, its window is gone and it runs no loop.
    void releaseIfDone();

    HWND parent_;
    UserContext* userContext_;
    bool restartButton_;
    bool exitGroupButton_ = false;
    int buttonMode_ = kButtonsOk;
    NoticeInfo info_;
    int showMode_ = kShowModal;

    bool released_ = false;    // nobody owns the object any more
    int running_ = 0;          // show or showModal on the stack of this object
    bool destroying_ = false;  // the destructor destroys the window
};

}  // namespace Vessa
