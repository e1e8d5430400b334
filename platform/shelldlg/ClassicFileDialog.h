#pragma once
// The classic open dialog as GetOpenFileNameW shows it when the caller hooks it (OFN_EXPLORER with
// OFN_ENABLEHOOK): a modal window of ours, class "DuiClassicFileDialog", with the children the
// system's template has at their fixed ids, each a real window of the window table whose state is
// the drawn control's: the OK button (IDOK), Cancel (IDCANCEL), the file name box (1148) and its
// label (1090), the type list (1136) and its label (1089), and the view host (1121) whose child 1
// is the list view of the folder's items. The hook procedure sits in a child window of its own
// (the hook's "dialog"; its parent is the dialog that answers the CDM_ messages) and gets
// WM_INITDIALOG, then WM_NOTIFY with an OFNOTIFYW for CDN_FOLDERCHANGE (the first folder),
// CDN_INITDONE, and afterwards CDN_SELCHANGE, CDN_FOLDERCHANGE and CDN_FILEOK as the user works.
// Unless OFN_NOCHANGEDIR is given, the shown folder becomes the process's working folder, as the
// system's classic dialog does (the caller restores it). The look is the skin "ClassicFileDialog.xml" of the
// UI library's resource path when there is one (the program ships one per language), else the built-in one
// (platform/README.md).
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/Export.h"
#include "platform/dui/WindowImplBase.h"
#include "platform/messages/Messages.h"
#include "platform/messages/Window.h"
#include "platform/shelldlg/ShellDialogs.h"

// ---- notifications of the hook ----

struct NMHDR {
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
};
typedef NMHDR* LPNMHDR;

struct OFNOTIFYW {
    NMHDR hdr;
    LPOPENFILENAMEW lpOFN;
    LPWSTR pszFile;
};
typedef OFNOTIFYW* LPOFNOTIFYW;

#define WM_INITDIALOG 0x0110u

#define CDN_FIRST (0u - 601u)
#define CDN_INITDONE (CDN_FIRST - 0u)
#define CDN_SELCHANGE (CDN_FIRST - 1u)
#define CDN_FOLDERCHANGE (CDN_FIRST - 2u)
#define CDN_FILEOK (CDN_FIRST - 5u)
#define CDN_TYPECHANGE (CDN_FIRST - 6u)

// Sent to the dialog (the hook's parent); wParam the buffer's size in units, lParam the buffer.
// The answer is the text's length with its end (the buffer may be too small), below 0 on failure.
#define CDM_FIRST (WM_USER + 100u)
#define CDM_GETSPEC (CDM_FIRST + 0u)         // the file name box's text
#define CDM_GETFILEPATH (CDM_FIRST + 1u)     // the shown folder joined with that text
#define CDM_GETFOLDERPATH (CDM_FIRST + 2u)   // the shown folder
#define CDM_SETCONTROLTEXT (CDM_FIRST + 4u)  // wParam the child's id, lParam the text
#define CDM_HIDECONTROL (CDM_FIRST + 5u)     // wParam the child's id

// ---- the dialog's children ----

#define IDC_FILE_NAME_BOX 1148
#define IDC_FILE_NAME_LABEL 1090
#define IDC_FILE_TYPE_COMBO 1136
#define IDC_FILE_TYPE_LABEL 1089
#define IDC_VIEW_HOST 1121
#define IDC_LIST_VIEW 1

// ---- the list view's messages ----

#define LVM_FIRST 0x1000u
#define LVM_GETITEMCOUNT (LVM_FIRST + 4u)
#define LVM_GETNEXTITEM (LVM_FIRST + 12u)  // wParam the index to start after (-1: from the top)
#define LVM_GETSELECTEDCOUNT (LVM_FIRST + 50u)
#define LVM_GETITEMW (LVM_FIRST + 75u)
#define LVNI_SELECTED 0x0002u
#define LVIF_TEXT 0x0001u

struct LVITEMW {
    UINT mask;
    int iItem;
    int iSubItem;
    UINT state;
    UINT stateMask;
    LPWSTR pszText;
    int cchTextMax;
    int iImage;
    LPARAM lParam;
};

namespace zplat {

ZPLAT_API const wchar_t* classicFileDialogClassName();

// The procedures of the dialog's children and of the hook's window.
LRESULT classicChildProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT classicHookProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Whether the user's file-manager setting hides extensions (HideFileExt 1 under
// HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Advanced). A listing reads it once.
ZPLAT_API bool fileExtensionsHidden();
// The in-folder name the view shows for an entry: a file's name without its extension while
// extensions are hidden, else the whole name.
ZPLAT_API std::wstring shownNameOf(const std::wstring& name, bool folder, bool extensionsHidden);

// Runs the hooked dialog for GetOpenFileNameW: TRUE with the choice written into the record.
BOOL runHookedOpenDialog(LPOPENFILENAMEW ofn, const FileDialogRequest& request);
// Writes chosen paths into the record as the classic calls hand them back (one path whole;
// several as the folder, then each name, each ended, then one more end); FALSE with
// FNERR_BUFFERTOOSMALL when they do not fit.
BOOL writeClassicChoice(LPOPENFILENAMEW ofn, const std::vector<std::wstring>& paths, int filterIndex,
                        bool hasFilters);
void setClassicDialogError(DWORD error);

class ZPLAT_API ClassicFileDialogWnd : public DuiLib::WindowImplBase {
public:
    ClassicFileDialogWnd(LPOPENFILENAMEW ofn, FileDialogRequest request);
    ~ClassicFileDialogWnd() override;

    // ---- what a user does (each through the children as the user's input would) ----
    // Opens a folder (a whole path or a name in the shown one); false when it is none.
    bool Navigate(const std::wstring& folder);
    // Selects the view's rows of these shown names, as Ctrl+clicks would (empty: none selected).
    bool SelectItems(const std::vector<std::wstring>& shownNames);
    // Types into the file name box (replacing what it held); OK takes presses while it holds text.
    void TypeName(const std::wstring& text);
    // Presses OK with the mouse (down and up on the OK button); false while the button is disabled.
    bool PressOk();
    void PressCancel();

    // ---- what it shows ----
    const std::wstring& Folder() const { return m_folder; }
    // The view's texts in their order (the shown names).
    std::vector<std::wstring> Listed() const;
    std::wstring NameText() const;
    bool IsOkEnabled() const;
    // A child of the dialog by its id; the list view is the view host's child (its id 1 is OK's too).
    HWND Child(int id) const;
    HWND ListView() const;
    HWND HookWindow() const { return m_hook; }
    DuiLib::CPaintManagerUI& Manager() { return m_PaintManager; }
    const std::vector<std::wstring>& Chosen() const { return m_chosen; }
    int FilterIndex() const { return m_request.filterIndex; }

protected:
    DuiLib::CDuiString GetSkinFolder() override { return L""; }
    DuiLib::CDuiString GetSkinFile() override;
    LPCTSTR GetWindowClassName() const override;
    void InitWindow() override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

private:
    friend LRESULT classicChildProc(HWND, UINT, WPARAM, LPARAM);
    friend LRESULT classicHookProc(HWND, UINT, WPARAM, LPARAM);
    void makeChildren();
    void relist();
    void followFolder();
    void typed();
    UINT_PTR notifyHook(UINT code);
    // What OK does with the name box: opens a folder, or accepts files (CDN_FILEOK first).
    void okCommand();
    LRESULT childMessage(HWND child, int id, UINT message, WPARAM wParam, LPARAM lParam, bool* handled);
    DuiLib::CControlUI* controlOf(int id) const;

    LPOPENFILENAMEW m_ofn;
    FileDialogRequest m_request;
    std::wstring m_folder;
    std::vector<std::pair<std::wstring, bool>> m_entries;  // (name, is a folder) as listed
    std::vector<std::wstring> m_shown;                     // the entries' shown names, as listed
    std::vector<std::wstring> m_chosen;                    // the accepted paths
    HWND m_hook = nullptr;
    HWND m_viewHost = nullptr;
    std::vector<std::pair<int, HWND>> m_children;
    bool m_closing = false;
};

}  // namespace zplat

// ---- the dialog class of the program's window classes ----
// A hooked classic open dialog: the derived class T answers the handlers it overrides
// (OnInitDone, OnFolderChange, OnSelChange, OnFileOK, each with the notification); m_hWnd is the
// hook's window while the dialog runs, GetFileDialogWindow() the dialog.
namespace WTL {

template <class T>
class CFileDialogImpl {
public:
    OPENFILENAMEW m_ofn;
    wchar_t m_szFileTitle[256];
    wchar_t m_szFileName[260];
    HWND m_hWnd = nullptr;

    CFileDialogImpl(LPCWSTR filter, HWND parent) {
        std::memset(&m_ofn, 0, sizeof(m_ofn));
        m_szFileTitle[0] = 0;
        m_szFileName[0] = 0;
        m_ofn.lStructSize = sizeof(m_ofn);
        m_ofn.hwndOwner = parent;
        m_ofn.lpstrFilter = filter;
        m_ofn.lpstrFile = m_szFileName;
        m_ofn.nMaxFile = 260;
        m_ofn.lpstrFileTitle = m_szFileTitle;
        m_ofn.nMaxFileTitle = 256;
        m_ofn.Flags = OFN_HIDEREADONLY | OFN_ENABLEHOOK | OFN_EXPLORER | OFN_ENABLESIZING;
        m_ofn.lpfnHook = &CFileDialogImpl::hookProc;
        m_ofn.lCustData = reinterpret_cast<LPARAM>(this);
    }
    virtual ~CFileDialogImpl() = default;

    // IDOK or IDCANCEL; owned by parent, else by the caller's owner.
    INT_PTR DoModal(HWND parent = nullptr) {
        if (parent != nullptr) m_ofn.hwndOwner = parent;
        m_ofn.lCustData = reinterpret_cast<LPARAM>(this);
        const BOOL ok = GetOpenFileNameW(&m_ofn);
        m_hWnd = nullptr;
        return ok ? IDOK : IDCANCEL;
    }
    HWND GetFileDialogWindow() const { return ::GetParent(m_hWnd); }

    void OnInitDone(LPOFNOTIFYW) {}
    void OnFolderChange(LPOFNOTIFYW) {}
    void OnSelChange(LPOFNOTIFYW) {}
    BOOL OnFileOK(LPOFNOTIFYW) { return TRUE; }  // TRUE: let the dialog close

private:
    static UINT_PTR hookProc(HWND hook, UINT message, WPARAM, LPARAM lParam) {
        if (message == WM_INITDIALOG) {
            auto* ofn = reinterpret_cast<LPOPENFILENAMEW>(lParam);
            auto* self = reinterpret_cast<CFileDialogImpl*>(ofn->lCustData);
            self->m_hWnd = hook;
            SetWindowLongPtrW(hook, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
            return TRUE;
        }
        if (message != WM_NOTIFY) return 0;
        auto* self = reinterpret_cast<CFileDialogImpl*>(GetWindowLongPtrW(hook, GWLP_USERDATA));
        if (self == nullptr) return 0;
        auto* notice = reinterpret_cast<LPOFNOTIFYW>(lParam);
        T* derived = static_cast<T*>(self);
        switch (notice->hdr.code) {
            case CDN_INITDONE:
                derived->OnInitDone(notice);
                return 0;
            case CDN_FOLDERCHANGE:
                derived->OnFolderChange(notice);
                return 0;
            case CDN_SELCHANGE:
                derived->OnSelChange(notice);
                return 0;
            case CDN_FILEOK:
                return derived->OnFileOK(notice) ? 0 : 1;  // non-zero keeps it open
            default:
                return 0;
        }
    }
};

}  // namespace WTL
