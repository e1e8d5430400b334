#pragma once
// The program's single-line edit (skin class "EditSelf"): a label that opens a native edit box
// over itself while it has the focus (on focus, or on a press once focused) and closes it when
// that box loses the keyboard focus. The box is made with the control's limit ("maxchar"),
// read-only state, digits-only style ("numberonly"), password character and background colour
// ("nativebkcolor"). Each change the user makes is copied back and sends "textchanged" (the text
// the box starts with does not); Enter sends "return". In password mode the control paints one
// password character per character of its text.
#include <string>

#include "platform/dui/Dui.h"

namespace Vessa {

class CEditSelfUI;

// The native box: window class "EditWnd", a superclass of the system's "Edit", whose messages
// the edit procedure handles unless named below. Never built from a skin.
class CEditSelfWnd : public DuiLib::WindowImplBase {
public:
    explicit CEditSelfWnd(CEditSelfUI* owner) : owner_(owner) {}
    // Creates and shows the box over its owner and gives it the keyboard.
    bool Init();
    // The owner's rectangle less its text padding, cut to the font's height and centred when the
    // font is lower.
    RECT calcPos() const;

    LPCTSTR GetWindowClassName() const override;
    LPCTSTR GetSuperClassName() const override;
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    void OnFinalMessage(HWND hWnd) override;

protected:
    DuiLib::CDuiString GetSkinFolder() override { return DuiLib::CDuiString(); }
    DuiLib::CDuiString GetSkinFile() override { return DuiLib::CDuiString(); }

private:
    void OnEditChanged();

    CEditSelfUI* owner_;
    HBRUSH bkBrush_ = nullptr;
    bool initialized_ = false;
};

class CEditSelfUI : public DuiLib::CLabelUI {
public:
    CEditSelfUI();
    ~CEditSelfUI() override;

    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;
    UINT GetControlFlags() const override;
    void SetText(LPCTSTR pstrText) override;
    void SetPos(RECT rc, bool bNeedInvalidate = true) override;
    void SetVisible(bool bVisible = true) override;
    void SetInternVisible(bool bVisible = true) override;
    void SetEnabled(bool bEnable = true) override;
    void DoEvent(DuiLib::TEventUI& event) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    SIZE EstimateSize(SIZE szAvailable) override;
    void PaintStatusImage(HDC hDC) override;
    void PaintText(HDC hDC) override;

    CEditSelfWnd* editWindow() const { return editWindow_; }
    HWND nativeWindow() const { return editWindow_ ? editWindow_->GetHWND() : nullptr; }
    UINT maxChar() const { return maxChar_; }
    bool readOnly() const { return readOnly_; }
    bool passwordMode() const { return passwordMode_; }
    wchar_t passwordChar() const { return passwordChar_; }
    DWORD nativeBkColor() const { return nativeBkColor_; }
    DWORD windowStyles() const { return windowStyles_; }
    UINT buttonState() const { return buttonState_; }

private:
    friend class CEditSelfWnd;
    void openWindow();
    void selectAll();
    void dropFocusWhileHidden();

    CEditSelfWnd* editWindow_ = nullptr;
    UINT maxChar_ = 255;
    bool readOnly_ = false;
    bool passwordMode_ = false;
    wchar_t passwordChar_ = L'*';
    UINT buttonState_ = 0;
    DuiLib::CDuiString normalImage_;
    DuiLib::CDuiString hotImage_;
    DuiLib::CDuiString focusedImage_;
    DuiLib::CDuiString disabledImage_;
    DWORD nativeBkColor_ = 0xFFFFFFFF;
    DWORD windowStyles_ = 0;
};

}  // namespace Vessa
