#pragma once
// The one-line edit in which a file or folder name is shown and changed in place (rows of the file
// lists, rows of the cloud folder picker); skins make it as "MyFilesRichEditUI".
//
// Its owner sets text and tooltip to the item's full name. While it does not take the mouse it
// shows that name cut with "..." to its width; once the owner lets it take the mouse and focuses
// it, it shows the full name with the part before the last dot selected. Typed characters beyond
// the limit or of the refused set ("limitchars"; a blank is never refused) are refused and
// reported as notifications carrying the edit's rectangle, so the window can point a tooltip at
// it:
//   "richeditcharacterexcced"  the text already holds the limit;
//   "richeditinvalidcharacter" the character is a refused one;
//   "richeditrestornormal"     a character was taken, or the edit lost the focus (0, 0);
//   "return"                   Ctrl+Return while Return makes new lines.
// The rectangle is packed as wParam = right << 16 | left and lParam = bottom << 16 | top.
// Pasted text is judged the same way: refused characters are left out and text past the limit is
// cut, each with its notification. Tab is never text: it goes to the tab target (the row the edit
// belongs to) as event 258.
#include <string>

#include "platform/dui/RichEdit.h"

namespace Vessa {

// The event a rename edit hands its tab target when Tab is typed (the number of WM_CHAR).
constexpr int kRenameTabEvent = 258;

class CRenameRichEditUI : public DuiLib::CRichEditUI {
public:
    CRenameRichEditUI();
    ~CRenameRichEditUI() override;

    void DoEvent(DuiLib::TEventUI& event) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void DoPaint(HDC hDC, const RECT& rcPaint) override;
    HRESULT TxSendMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* plresult) override;

    // The refused characters, as the window words its tooltip.
    const std::wstring& getLimitChars() const { return limitChars_; }
    // The control that gets Tab (a row sets itself when it starts a rename here); null for none.
    void setTabTarget(DuiLib::CControlUI* target) { tabTarget_ = target; }
    DuiLib::CControlUI* getTabTarget() const { return tabTarget_; }

    // The rectangle as the notifications carry it, and back.
    static void packRect(const RECT& rc, WPARAM* wParam, LPARAM* lParam);
    static RECT unpackRect(WPARAM wParam, LPARAM lParam);
    // The stem of a name: up to its last dot, the whole name without one.
    static long stemLength(const std::wstring& name);

private:
    void notifyWithRect(LPCTSTR type);
    bool isRefused(wchar_t c) const;
    void hideToolTips();
    HRESULT typed(wchar_t c, LPARAM lparam, LRESULT* plresult);
    HRESULT returnKey(WPARAM wparam, LPARAM lparam, LRESULT* plresult);
    HRESULT pasted(LRESULT* plresult);

    bool editDisplay_ = false;  // the full name has been put in place for the current edit
    std::wstring limitChars_;
    DuiLib::CControlUI* tabTarget_ = nullptr;
};

}  // namespace Vessa
