#pragma once
// Menus: a menu skin is <Menu> holding <MenuElement id text> rows (a row may hold controls of its
// own and MenuElements of a submenu). CMenuWnd shows one as a modal popup of the calling thread:
// a click on a row without a submenu closes every open level with that row's id; a row with a
// submenu opens it beside itself. Up and Down step through the rows (round the ends), Enter
// chooses, Right opens a submenu, Left goes back from one, Escape closes the level with 0. A press
// in any other window, or the application losing activation, closes every level with 0.
// A control with a context menu ("menu" true) and a "menufile" builds the menu on event 18 and
// sends "menuadded" (wParam the CMenuWnd, so the owner can hide rows or set paddings), then
// "menu"; then the menu runs, and the row chosen comes back as "menuitemclick" (lParam its id)
// from the owner. A row's id may be 0 (rows numbered from 0 in list order): a dismissed menu is
// told apart by sending no "menuitemclick" at all, never by a reserved id.
//
// MessageBoxW: a modal box of ours with the buttons the MB_* type asks for ("mb_ok", "mb_cancel",
// "mb_yes", "mb_no", "mb_abort", "mb_retry", "mb_ignore"); it returns the ID* of the button
// pressed, IDCANCEL (IDOK for MB_OK) when closed otherwise.
#include <optional>
#include <string>
#include <vector>

#include "platform/Export.h"
#include "platform/dui/List.h"
#include "platform/dui/WindowImplBase.h"

#ifndef MB_OK
#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_ABORTRETRYIGNORE 0x00000002u
#define MB_YESNOCANCEL 0x00000003u
#define MB_YESNO 0x00000004u
#define MB_RETRYCANCEL 0x00000005u
#define MB_ICONERROR 0x00000010u
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONWARNING 0x00000030u
#define MB_ICONINFORMATION 0x00000040u
#define MB_TYPEMASK 0x0000000Fu
#endif
#ifndef IDABORT
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#endif

namespace DuiLib {

class CMenuWnd;

class ZPLAT_API CMenuElementUI : public CListContainerElementUI {
public:
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;
    int GetId() const { return m_nId; }
    void SetId(int id) { m_nId = id; }
    // MenuElements added to a row form its submenu; they are not laid out in the row.
    bool Add(CControlUI* pControl) override;
    bool AddAt(CControlUI* pControl, int iIndex) override;
    int GetSubMenuCount() const { return static_cast<int>(m_sub.size()); }
    CMenuElementUI* GetSubMenuItem(int i) const { return m_sub[i]; }
    // Takes the submenu rows out (for a submenu window) and puts them back.
    std::vector<CMenuElementUI*> TakeSubMenu();
    void GiveSubMenu(std::vector<CMenuElementUI*> items);
    ~CMenuElementUI() override;

    SIZE EstimateSize(SIZE szAvailable) override;
    void DoEvent(TEventUI& event) override;
    void PaintText(HDC hDC) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;

private:
    int m_nId = 0;
    std::vector<CMenuElementUI*> m_sub;
};

class ZPLAT_API CMenuUI : public CListUI {
public:
    CMenuUI();
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;
    void ItemPressed(int iIndex, WORD wKeyState) override;
    void SetMenuWnd(CMenuWnd* wnd) { m_pWnd = wnd; }
    CMenuWnd* GetMenuWnd() const { return m_pWnd; }

private:
    CMenuWnd* m_pWnd = nullptr;
};

class ZPLAT_API CMenuWnd : public WindowImplBase {
public:
    // owner: the control the choice goes to (may be null); xml: the menu skin (file or text);
    // skinFolder: where the file is found (the owner's window's folder when empty).
    CMenuWnd(CControlUI* owner, CDuiString xml, CDuiString skinFolder = CDuiString());
    ~CMenuWnd() override;

    // Creates the popup window (hidden) at the point in screen coordinates.
    bool Init(HWND hWndParent, POINT ptScreen);
    // Shows it modally; the id of the row chosen (any value, 0 included), nothing when the menu
    // was dismissed.
    std::optional<int> Run();

    CMenuUI* GetMenuUI() const;
    CMenuElementUI* GetMenuItemById(int id) const;
    // Hides (or shows) the row of that id; false when there is none.
    bool hiddenMenuItemById(int id, bool bHidden = true);
    void SetMenuPadding(RECT rc) { m_rcMenuPadding = rc; }
    void SetMenuPaddingEnabled(bool b) { m_bMenuPadding = b; }
    void SetTrianglePadding(RECT rc) { m_rcTrianglePadding = rc; }
    void SetTrianglePaddingEnabled(bool b) { m_bTrianglePadding = b; }
    RECT GetTrianglePadding() const { return m_bTrianglePadding ? m_rcTrianglePadding : RECT{}; }
    // The owner control went away: the choice goes nowhere.
    void OwnerGone() { m_pOwner = nullptr; }
    CControlUI* GetOwner() const { return m_pOwner; }
    CPaintManagerUI& Manager() { return m_PaintManager; }

    // A row was pressed (or Enter / the right arrow typed on it): closes with its id, or opens
    // its submenu (from the keyboard with its first row current).
    void Chosen(CMenuElementUI* item, bool byKey = false);

protected:
    CDuiString GetSkinFolder() override { return m_sFolder; }
    CDuiString GetSkinFile() override { return m_sXml; }
    LPCTSTR GetWindowClassName() const override { return _T("DuiMenuWnd"); }
    void InitWindow() override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

private:
    void fitToContent();
    // Moves the current row to the next (1) or previous (-1) visible, enabled one, round the ends.
    void step(int direction);
    CControlUI* m_pOwner;
    CDuiString m_sXml;
    CDuiString m_sFolder;
    POINT m_pt{};
    RECT m_rcMenuPadding{};
    RECT m_rcTrianglePadding{};
    bool m_bMenuPadding = false;
    bool m_bTrianglePadding = false;
    bool m_bSelectFirst = false;
    std::optional<int> m_chosen;  // set by a choice only: every other way of closing dismisses
    CMenuElementUI* m_pSubOwner = nullptr;  // for a submenu window: the row it belongs to
    std::vector<CMenuElementUI*> m_subItems;
};

// The window of MessageBoxW (class dui::messageBoxClassName()).
class ZPLAT_API CMessageBoxWnd : public WindowImplBase {
public:
    CMessageBoxWnd(std::wstring text, std::wstring caption, UINT type);
    const std::wstring& GetText() const { return m_sText; }
    const std::wstring& GetCaption() const { return m_sCaption; }
    UINT GetType() const { return m_uType; }
    // What the box answers for the code its modal run ended with.
    int Answer(UINT code) const;
    CPaintManagerUI& Manager() { return m_PaintManager; }

protected:
    CDuiString GetSkinFolder() override { return L""; }
    CDuiString GetSkinFile() override;
    LPCTSTR GetWindowClassName() const override { return _T("DuiMessageBox"); }
    void InitWindow() override;
    void OnClick(TNotifyUI& msg) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

private:
    std::wstring m_sText;
    std::wstring m_sCaption;
    UINT m_uType;
};

}  // namespace DuiLib

ZPLAT_API int MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType);

namespace dui {
// The window class of the message boxes (what tests script with onModal).
ZPLAT_API const wchar_t* messageBoxClassName();
}  // namespace dui
