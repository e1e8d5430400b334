#pragma once
// The plug-ins' notice box: one window object per process behind NoticeImpl, on the skin
// "NoticeMsgDailog.xml" of the install folder, in the language of the user the running client
// reports (read again at every showing). Types: 0 success, 1 message, 2 confirm, 3 warning,
// 4 failure; any other keeps the skin's icon and caption. This is the plug-ins' own box, not the
// client's box of the same name: the two are never linked into one program.
#include <string>
#include <vector>

#include "filemenu/shared/NoticeImpl.h"
#include "platform/dui/WindowImplBase.h"
#include "zivra/ui_kit/LanguageHelper.h"

namespace Vessa {

class NoticeFrame : public DuiLib::WindowImplBase, public NoticeImpl {
public:
    // The process-wide box, made by the first call with that parent (safely from any thread);
    // later calls give it unchanged, but for a parent window that has gone, which the caller's
    // window replaces. Never deleted.
    static NoticeImpl* getInstance(HWND parent);

    void show(int buttonMode, int type, const std::wstring& titleKey, const std::wstring& msgKey,
              const std::vector<MsgArgument>& arguments = {}) override;
    void showModal(int buttonMode, int type, const std::wstring& titleKey, const std::wstring& msgKey,
                   const std::vector<MsgArgument>& arguments = {}) override;

    // The MSGTITLE text of the key, or the key itself when there is none.
    std::wstring getTitleText(const std::wstring& key) const;

    // ---- the window ----
    LPCTSTR GetWindowClassName() const override;
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    void OnClick(DuiLib::TNotifyUI& msg) override;
    LRESULT OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

    // ---- sizing ----
    // The message area is 100 + 10 n pixels high; a window of at least 200 pixels grows by 10 n.
    virtual void adjustHeight(int extraLines);
    // Places the text in the message area by its width in pixels, then adjustHeight.
    virtual void fitText(int textWidth, DuiLib::CControlUI* layout, DuiLib::CControlUI* text);

protected:
    DuiLib::CDuiString GetSkinFolder() override;
    DuiLib::CDuiString GetSkinFile() override;

private:
    explicit NoticeFrame(HWND parent);
    ~NoticeFrame() override;

    // Reads the language of the client's user and makes the window; false when it was not made.
    bool createWindow(const std::wstring& titleKey, DWORD style, DWORD exStyle, bool centreOnlyWithCaption);
    void layoutNotice(int buttonMode, int type, const std::wstring& titleKey, const std::wstring& msgKey);
    void showOkOnly();
    // Icon and caption by type; with getMsgTitle the caption is the file's text, possibly empty.
    void showType(int type, const std::wstring& titleKey, bool titlesOrKeys);
    std::wstring messageText(const std::wstring& msgKey, const std::vector<MsgArgument>& arguments) const;
    DuiLib::CControlUI* control(const wchar_t* name);

    HWND parent_;
    LanguageHelper language_;
    int buttonMode_ = 0;
    int type_ = 1;
    std::wstring titleKey_;
    std::wstring msgKey_;
};

}  // namespace Vessa
