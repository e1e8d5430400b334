#pragma once
// The shell's file choosers. The classic GetOpenFileNameW / GetSaveFileNameW and the file dialog
// objects (CoCreateInstance of CLSID_FileOpenDialog: IFileDialog, IFileOpenDialog, with results
// as IShellItem / IShellItemArray) all show one modal window of ours, class "DuiFileDialog"
// (zplat::fileDialogClassName()), owned by the caller's window: the shown folder, its folders and
// the files that match the chosen type, a name box, the type list, OK and Cancel. OK checks what
// was typed as the shell does (a file that must exist, a folder that must exist, replacing a file
// asked about first: those questions are message boxes) and the dialog stays open when it fails.
// The dialogs never change the process's current folder. Paths are in Windows form.
#include <string>
#include <utility>
#include <vector>

#include "platform/Export.h"
#include "platform/com/Com.h"
#include "platform/dui/WindowImplBase.h"
#include "platform/messages/WindowTypes.h"
#include "platform/win/WinTypes.h"

// ---- the classic dialogs ----

typedef UINT_PTR (*LPOFNHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

struct OPENFILENAMEW {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCWSTR lpstrFilter;  // pairs of name and patterns ("a;b"), each ended by 0, then one more 0
    LPWSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex;  // 1-based (0: the first)
    LPWSTR lpstrFile;    // in: a name or path to start with; out: the choice
    DWORD nMaxFile;
    LPWSTR lpstrFileTitle;
    DWORD nMaxFileTitle;
    LPCWSTR lpstrInitialDir;
    LPCWSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension;
    LPCWSTR lpstrDefExt;
    LPARAM lCustData;
    LPOFNHOOKPROC lpfnHook;
    LPCWSTR lpTemplateName;
    void* pvReserved;
    DWORD dwReserved;
    DWORD FlagsEx;
};
typedef OPENFILENAMEW* LPOPENFILENAMEW;

#define OFN_READONLY 0x00000001u
#define OFN_OVERWRITEPROMPT 0x00000002u
#define OFN_HIDEREADONLY 0x00000004u
#define OFN_NOCHANGEDIR 0x00000008u
#define OFN_ENABLEHOOK 0x00000020u
#define OFN_NOVALIDATE 0x00000100u
#define OFN_ALLOWMULTISELECT 0x00000200u
#define OFN_PATHMUSTEXIST 0x00000800u
#define OFN_FILEMUSTEXIST 0x00001000u
#define OFN_CREATEPROMPT 0x00002000u
#define OFN_EXPLORER 0x00080000u
#define OFN_NODEREFERENCELINKS 0x00100000u
#define OFN_ENABLESIZING 0x00800000u

#define CDERR_DIALOGFAILURE 0xFFFFu
#define CDERR_STRUCTSIZE 0x0001u
#define CDERR_INITIALIZATION 0x0002u
#define FNERR_INVALIDFILENAME 0x3002u
#define FNERR_BUFFERTOOSMALL 0x3003u
// The size the 32-bit program's record has; accepted beside sizeof(OPENFILENAMEW).
#define OPENFILENAME_SIZE_88 88u

// TRUE with the choice written; FALSE when cancelled (CommDlgExtendedError 0) or failed.
ZPLAT_API BOOL GetOpenFileNameW(LPOPENFILENAMEW ofn);
ZPLAT_API BOOL GetSaveFileNameW(LPOPENFILENAMEW ofn);
// Why the last classic dialog of the thread returned FALSE (0: the user cancelled).
ZPLAT_API DWORD CommDlgExtendedError();

// ---- the file dialog objects ----

enum SIGDN : int32_t {
    SIGDN_NORMALDISPLAY = 0,
    SIGDN_PARENTRELATIVEPARSING = static_cast<int32_t>(0x80018001u),
    SIGDN_DESKTOPABSOLUTEPARSING = static_cast<int32_t>(0x80028000u),
    SIGDN_PARENTRELATIVEEDITING = static_cast<int32_t>(0x80031001u),
    SIGDN_DESKTOPABSOLUTEEDITING = static_cast<int32_t>(0x8004C000u),
    SIGDN_FILESYSPATH = static_cast<int32_t>(0x80058000u),
    SIGDN_URL = static_cast<int32_t>(0x80068000u),
    SIGDN_PARENTRELATIVE = static_cast<int32_t>(0x80080001u),
};
typedef ULONG SFGAOF;
#define SFGAO_FOLDER 0x20000000u
#define SFGAO_FILESYSTEM 0x40000000u
#define SFGAO_FILESYSANCESTOR 0x10000000u
#define SICHINT_DISPLAY 0x00000000u
#define SICHINT_CANONICAL 0x10000000u

#define FOS_OVERWRITEPROMPT 0x00000002u
#define FOS_STRICTFILETYPES 0x00000004u
#define FOS_NOCHANGEDIR 0x00000008u
#define FOS_PICKFOLDERS 0x00000020u
#define FOS_FORCEFILESYSTEM 0x00000040u
#define FOS_ALLNONSTORAGEITEMS 0x00000080u
#define FOS_NOVALIDATE 0x00000100u
#define FOS_ALLOWMULTISELECT 0x00000200u
#define FOS_PATHMUSTEXIST 0x00000800u
#define FOS_FILEMUSTEXIST 0x00001000u
#define FOS_CREATEPROMPT 0x00002000u
#define FOS_SHAREAWARE 0x00004000u
#define FOS_NOREADONLYRETURN 0x00008000u
#define FOS_NOTESTFILECREATE 0x00010000u
#define FOS_DONTADDTORECENT 0x02000000u
#define FOS_FORCESHOWHIDDEN 0x10000000u

#define ERROR_CANCELLED 1223u

struct COMDLG_FILTERSPEC {
    LPCWSTR pszName;
    LPCWSTR pszSpec;
};

// The binding, property and enumeration calls are not offered here (E_NOTIMPL).
struct IShellItem : IUnknown {
    virtual HRESULT BindToHandler(IUnknown* pbc, REFGUID bhid, REFIID riid, void** ppv) = 0;
    virtual HRESULT GetParent(IShellItem** ppsi) = 0;
    // A text from CoTaskMemAlloc (the caller frees it with CoTaskMemFree).
    virtual HRESULT GetDisplayName(SIGDN sigdnName, LPWSTR* ppszName) = 0;
    virtual HRESULT GetAttributes(SFGAOF sfgaoMask, SFGAOF* psfgaoAttribs) = 0;
    virtual HRESULT Compare(IShellItem* psi, DWORD hint, int* piOrder) = 0;
};

struct IShellItemArray : IUnknown {
    virtual HRESULT BindToHandler(IUnknown* pbc, REFGUID bhid, REFIID riid, void** ppvOut) = 0;
    virtual HRESULT GetPropertyStore(int flags, REFIID riid, void** ppv) = 0;
    virtual HRESULT GetPropertyDescriptionList(const void* keyType, REFIID riid, void** ppv) = 0;
    virtual HRESULT GetAttributes(int attribFlags, SFGAOF sfgaoMask, SFGAOF* psfgaoAttribs) = 0;
    virtual HRESULT GetCount(DWORD* pdwNumItems) = 0;
    virtual HRESULT GetItemAt(DWORD dwIndex, IShellItem** ppsi) = 0;
    virtual HRESULT EnumItems(IUnknown** ppenumShellItems) = 0;
};

struct IModalWindow : IUnknown {
    // S_OK with a choice; HRESULT_FROM_WIN32(ERROR_CANCELLED) when cancelled.
    virtual HRESULT Show(HWND hwndOwner) = 0;
};

struct IFileDialog : IModalWindow {
    virtual HRESULT SetFileTypes(UINT cFileTypes, const COMDLG_FILTERSPEC* rgFilterSpec) = 0;
    virtual HRESULT SetFileTypeIndex(UINT iFileType) = 0;  // 1-based
    virtual HRESULT GetFileTypeIndex(UINT* piFileType) = 0;
    virtual HRESULT Advise(IUnknown* pfde, DWORD* pdwCookie) = 0;
    virtual HRESULT Unadvise(DWORD dwCookie) = 0;
    virtual HRESULT SetOptions(DWORD fos) = 0;
    virtual HRESULT GetOptions(DWORD* pfos) = 0;
    virtual HRESULT SetDefaultFolder(IShellItem* psi) = 0;
    virtual HRESULT SetFolder(IShellItem* psi) = 0;
    virtual HRESULT GetFolder(IShellItem** ppsi) = 0;
    virtual HRESULT GetCurrentSelection(IShellItem** ppsi) = 0;
    virtual HRESULT SetFileName(LPCWSTR pszName) = 0;
    virtual HRESULT GetFileName(LPWSTR* pszName) = 0;
    virtual HRESULT SetTitle(LPCWSTR pszTitle) = 0;
    virtual HRESULT SetOkButtonLabel(LPCWSTR pszText) = 0;
    virtual HRESULT SetFileNameLabel(LPCWSTR pszLabel) = 0;
    virtual HRESULT GetResult(IShellItem** ppsi) = 0;
    virtual HRESULT AddPlace(IShellItem* psi, int fdap) = 0;
    virtual HRESULT SetDefaultExtension(LPCWSTR pszDefaultExtension) = 0;
    virtual HRESULT Close(HRESULT hr) = 0;
    virtual HRESULT SetClientGuid(REFGUID guid) = 0;
    virtual HRESULT ClearClientData() = 0;
    virtual HRESULT SetFilter(IUnknown* pFilter) = 0;
};

struct IFileOpenDialog : IFileDialog {
    virtual HRESULT GetResults(IShellItemArray** ppenum) = 0;
    virtual HRESULT GetSelectedItems(IShellItemArray** ppsai) = 0;
};

// {DC1C5A9C-E88A-4DDE-A5A1-60F82A20AEF7}
constexpr CLSID CLSID_FileOpenDialog = {0xDC1C5A9C, 0xE88A, 0x4DDE, {0xA5, 0xA1, 0x60, 0xF8, 0x2A, 0x20, 0xAE, 0xF7}};
// {43826D1E-E718-42EE-BC55-A1E261C37BFE}
constexpr IID IID_IShellItem = {0x43826D1E, 0xE718, 0x42EE, {0xBC, 0x55, 0xA1, 0xE2, 0x61, 0xC3, 0x7B, 0xFE}};
// {B63EA76D-1F85-456F-A19C-48159EFA858B}
constexpr IID IID_IShellItemArray = {0xB63EA76D, 0x1F85, 0x456F, {0xA1, 0x9C, 0x48, 0x15, 0x9E, 0xFA, 0x85, 0x8B}};
// {B4DB1657-70D7-485E-8E3E-6FCB5A5C1802}
constexpr IID IID_IModalWindow = {0xB4DB1657, 0x70D7, 0x485E, {0x8E, 0x3E, 0x6F, 0xCB, 0x5A, 0x5C, 0x18, 0x02}};
// {42F85136-DB7E-439C-85F1-E4075D135FC8}
constexpr IID IID_IFileDialog = {0x42F85136, 0xDB7E, 0x439C, {0x85, 0xF1, 0xE4, 0x07, 0x5D, 0x13, 0x5F, 0xC8}};
// {D57C7288-D4AD-4768-BE02-9D969532D960}
constexpr IID IID_IFileOpenDialog = {0xD57C7288, 0xD4AD, 0x4768, {0xBE, 0x02, 0x9D, 0x96, 0x95, 0x32, 0xD9, 0x60}};

// An item for an existing file or folder (Windows form): 0x80070002 when there is none.
ZPLAT_API HRESULT SHCreateItemFromParsingName(LPCWSTR pszPath, IUnknown* pbc, REFIID riid, void** ppv);

namespace zplat {

// What a file dialog is asked to show and allow.
struct FileDialogRequest {
    enum Kind { OpenFile, OpenFiles, PickFolder, SaveFile };
    Kind kind = OpenFile;
    std::wstring title;
    std::vector<std::pair<std::wstring, std::wstring>> filters;  // (name, patterns "*.a;*.b")
    int filterIndex = 0;                                         // 0-based
    std::wstring folder;                                         // shown first
    std::wstring fileName;                                       // in the name box first
    std::wstring defaultExtension;                               // added to a name without one
    bool fileMustExist = false;
    bool pathMustExist = true;
    bool overwritePrompt = false;
};

struct FileDialogResult {
    std::vector<std::wstring> paths;  // whole Windows-form paths, in the order chosen
    int filterIndex = 0;
};

ZPLAT_API const wchar_t* fileDialogClassName();

// Shows the dialog modally (owned by owner); false when it was cancelled.
ZPLAT_API bool runFileDialog(HWND owner, const FileDialogRequest& request, FileDialogResult* result);

// The dialog's window, for tests that drive it.
class ZPLAT_API FileDialogWnd : public DuiLib::WindowImplBase {
public:
    explicit FileDialogWnd(FileDialogRequest request);
    const FileDialogRequest& Request() const { return m_request; }
    const FileDialogResult& Result() const { return m_result; }
    // The folder shown now and the names listed (folders end with "\").
    const std::wstring& Folder() const { return m_folder; }
    std::vector<std::wstring> Listed() const;
    bool OpenFolder(const std::wstring& folder);
    void SetFilterIndex(int index);
    // What OK does with these names (relative to the shown folder, or whole paths): true when the
    // dialog closed with them, false when it stayed (a question was asked, a folder was opened, or
    // nothing fit).
    bool Choose(const std::vector<std::wstring>& names);
    DuiLib::CPaintManagerUI& Manager() { return m_PaintManager; }

protected:
    DuiLib::CDuiString GetSkinFolder() override { return L""; }
    DuiLib::CDuiString GetSkinFile() override;
    LPCTSTR GetWindowClassName() const override;
    void InitWindow() override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

private:
    void relist();
    bool finish(const std::vector<std::wstring>& paths);
    FileDialogRequest m_request;
    FileDialogResult m_result;
    std::wstring m_folder;
    std::vector<std::pair<std::wstring, bool>> m_entries;  // (name, is a folder) as listed
};

}  // namespace zplat
