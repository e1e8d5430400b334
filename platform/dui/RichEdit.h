#pragma once
// CRichEditUI: a windowless text control (no native window: the control itself holds the text,
// the selection and the caret, and draws them). Typing replaces the selection; the limit
// ("maxchar", SetLimitText) refuses what would pass it; Enter makes a new line with "wantreturn",
// else sends "return"; Ctrl+Enter the same with "wantctrlreturn". User edits send "textchanged",
// SetText does not. TxSendMessage takes the messages a text host takes: WM_CHAR, WM_KEYDOWN,
// EM_SETSEL/EM_EXSETSEL, EM_GETSEL/EM_EXGETSEL, EM_LIMITTEXT/EM_EXLIMITTEXT, EM_REPLACESEL,
// WM_SETTEXT, WM_GETTEXTLENGTH, WM_CUT, WM_COPY and WM_PASTE (Ctrl+X, Ctrl+C, Ctrl+V and
// Shift+Insert send them): the clipboard's text replaces the selection, cut to the limit, only its
// first line unless Enter makes new lines. "focusbordercolor" frames it while it has the focus.
// As in the library, it is a container: its text lies inside the inset ("inset", SetInset), and
// inside that its text padding.
// The text host exists once the control is initialised (it joined a window's manager); before,
// TxSendMessage refuses every message (S_FALSE) as the library's rich edit does.
#include <string>

#include "platform/Export.h"
#include "platform/com/Com.h"
#include "platform/dui/Container.h"
#include "platform/dui/Control.h"
#include "platform/dui/Edit.h"

#ifndef WM_CUT
#define WM_CUT 0x0300u
#define WM_COPY 0x0301u
#define WM_PASTE 0x0302u
#endif
#ifndef EM_EXGETSEL
#define EM_EXGETSEL 0x0434u
#define EM_EXLIMITTEXT 0x0435u
#define EM_EXSETSEL 0x0437u
#endif

namespace DuiLib {

struct CHARRANGE {
    LONG cpMin;
    LONG cpMax;
};

class ZPLAT_API CRichEditUI : public CContainerUI {
public:
    CRichEditUI();
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;
    UINT GetControlFlags() const override;

    CDuiString GetText() const override;
    void SetText(LPCTSTR pstrText) override;
    int GetTextLength() const;
    bool IsWantReturn() const { return m_bWantReturn; }
    void SetWantReturn(bool b = true) { m_bWantReturn = b; }
    bool IsWantCtrlReturn() const { return m_bWantCtrlReturn; }
    void SetWantCtrlReturn(bool b = true) { m_bWantCtrlReturn = b; }
    bool IsReadOnly() const { return m_bReadOnly; }
    void SetReadOnly(bool b = true) { m_bReadOnly = b; }
    // The colour of the text ("textcolor"), ARGB.
    void SetTextColor(DWORD dwTextColor);
    DWORD GetTextColor() const { return m_dwTextColor; }
    // Characters at most (-1 or 0: no limit); text already longer is cut.
    void SetLimitText(int iChars);
    int GetLimitText() const { return m_iLimit; }
    // Selects [start, end); -1 as start clears the selection, -1 as end means the end of the text.
    void SetSel(long nStartChar, long nEndChar);
    void GetSel(long& nStartChar, long& nEndChar) const;
    void SetSelAll() { SetSel(0, -1); }
    // Replaces the selection (within the limit); the caret goes after the new text.
    void ReplaceSel(LPCTSTR lpszNewText, bool bCanUndo = false);
    CDuiString GetSelText() const;
    // Handles a message as the text host would; the result goes to *plresult. Typed characters
    // and keys reach the text through here, so a derived edit sees each of them.
    virtual HRESULT TxSendMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* plresult);

    void DoInit() override;
    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void PaintText(HDC hDC) override;
    void PaintBorder(HDC hDC) override;

protected:
    bool HasTextHost() const { return m_bTextHost; }
    // The text a paste would insert: the clipboard's, without control characters, its first line
    // only unless Enter makes new lines ("\r\n" and "\n" become "\r").
    std::wstring PasteText() const;
    // A user edit of the selection (typing, pasting): kept within the limit; "textchanged" when
    // the text changed.
    void UserReplaceSel(const std::wstring& text);

private:
    // A user edit: replaces the selection, keeps the limit; true when the text changed.
    bool userInsert(const std::wstring& text);
    bool key(UINT vk);
    void clampSelection();
    std::wstring m_text;
    long m_selStart = 0;
    long m_selEnd = 0;
    int m_iLimit = 0;
    bool m_bWantReturn = false;
    bool m_bWantCtrlReturn = false;
    bool m_bReadOnly = false;
    bool m_bTextHost = false;
    DWORD m_dwTextColor = 0xFF000000;
    RECT m_rcTextPadding{2, 2, 2, 2};
};

}  // namespace DuiLib
