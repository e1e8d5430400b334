/*
 * Runs the choosers of local files and folders behind one call, show, which restores the working
 * folder around the run. Modes 0 to 2 create a shell dialog object, set it up, show it and read
 * the chosen items. Mode 3 runs the classic open dialog, gathers its own selection at each
 * notification and ends the dialog from the OK button by the cancel command. The dialog's own
 * return value therefore says nothing there: acceptance travels through the file-wide
 * classicResultState, and the paths through selection().
 */
#include "zivra/ui_kit/ShellCommonFileDialog.h"

#include <cwchar>
#include <vector>

#include "common/foundation/Utility.h"
#include "platform/com/Com.h"
#include "platform/dui/Menu.h"
#include "platform/fs/FileSystem.h"
#include "platform/knownfolders/KnownFolders.h"
#include "platform/shelldlg/ClassicFileDialog.h"
#include "zivra/ui_kit/LanguageHelper.h"
#include "zivra/ui_kit/UserConfig.h"

// The single filter serves mode 0; the classic dialog of the default mode 3 gets its filter from
// filesAndFolders instead.
ShellFileDialogParam::ShellFileDialogParam()
    : mode(3), okText(L"OK"), filters{{L"All Files (*.*)", L"*.*"}}, owner(nullptr) {}

// ---- the classic dialog that takes files and folders together ----

namespace {

// One classic chooser at a time: the OK button's own procedure, whether its press opened a
// typed folder, and whether anything was accepted (2 nothing, 1 accepted).
WNDPROC okButtonPreviousProc = nullptr;
// Written when the button goes down and read when it comes up, so both halves of a click follow
// one decision.
bool okButtonNavigates = false;
int classicResultState = 2;

// Serves GetDlgItem, to read the box, and CDM_SETCONTROLTEXT, which takes a control's identifier
// instead of its window.
const int kFileNameBox = IDC_FILE_NAME_BOX;

// Reads at most limit characters. The zero-filled buffer has one more place for the terminator, so
// a window whose text cannot be read gives an empty string.
std::wstring windowText(HWND window, int limit) {
    std::vector<wchar_t> buffer(static_cast<size_t>(limit) + 1, 0);
    GetWindowTextW(window, buffer.data(), limit + 1);
    return buffer.data();
}

// A CDM_ text of the dialog; false when it has none.
bool dialogText(HWND dialog, UINT message, std::wstring* out) {
    wchar_t buffer[MAX_PATH] = {0};
    // These messages return a length, or a negative number on failure. The target string is left
    // untouched in that case, so callers start with an empty one.
    const LRESULT n = SendMessageW(dialog, message, MAX_PATH, reinterpret_cast<LPARAM>(buffer));
    if (n <= 0) return false;
    *out = buffer;
    return true;
}

// True for files and folders alike. A relative name is looked up in the process's working folder,
// which openTypedFolder relies on.
bool pathExists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The failure value has all bits set, the directory bit included, so it must be ruled out before
// that bit is tested.
bool folderExists(const std::wstring& path) {
    const DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Strips one given character from both ends and leaves it inside the text; a text made of nothing
// else becomes empty.
std::wstring trimmed(std::wstring text, wchar_t c) {
    const size_t first = text.find_first_not_of(c);
    if (first == std::wstring::npos) return L"";
    const size_t last = text.find_last_not_of(c);
    return text.substr(first, last - first + 1);
}

}  // namespace

// Gathers a mixed choice of files and folders in the classic dialog. OnFolderChange notes the
// folder and empties the selection, OnSelChange rebuilds it, and the OK button or OnFileOK accepts
// it. T is the derived class, which the WTL base needs to reach these handlers without virtual
// calls.
template <class T>
class CMultiFileDialogExImpl : public WTL::CFileDialogImpl<T> {
    using Base = WTL::CFileDialogImpl<T>;

public:
    // m_ofn keeps bare pointers to the title and the start folder, so both texts live in members
    // and must not change while the dialog is open.
    CMultiFileDialogExImpl(const std::wstring& okText, const std::wstring& title, HWND owner, LPCWSTR filter)
        : Base(filter, owner), m_okText(okText), m_title(title) {
        this->m_ofn.Flags |= OFN_ALLOWMULTISELECT;
        this->m_ofn.lpstrDefExt = nullptr;
        this->m_ofn.lpstrTitle = m_title.c_str();
        // filesAndFolders stores the first chosen path under this key, so the dialog opens near
        // the last choice; with none stored it opens on the desktop folder.
        const std::wstring last = Vessa::getUserConfigValue<std::wstring>(L"SETTINGS", L"UploadPath", L"");
        if (!last.empty()) {
            m_startFolder = getParentPath(last);
        } else {
            wchar_t desktop[MAX_PATH] = {0};
            if (SHGetSpecialFolderPathW(nullptr, desktop, CSIDL_DESKTOPDIRECTORY, FALSE))
                m_startFolder = desktop;
        }
        this->m_ofn.lpstrInitialDir = m_startFolder.empty() ? nullptr : m_startFolder.c_str();
        wchar_t saved[MAX_PATH] = {0};
        // A result of MAX_PATH or more is the size that would have been needed, with no usable
        // path in the buffer. The member then stays empty and the destructor restores nothing.
        if (GetCurrentDirectoryW(MAX_PATH, saved) < MAX_PATH) m_savedWorkingDirectory = saved;
        // Reset before the dialog runs, so that closing it without accepting reads as "nothing"
        // and not as the result of an earlier one.
        classicResultState = 2;
    }
    // Browsing in the classic dialog can move the process's working folder, so it is put back when
    // the dialog object goes.
    ~CMultiFileDialogExImpl() override {
        if (!m_savedWorkingDirectory.empty()) SetCurrentDirectoryW(m_savedWorkingDirectory.c_str());
    }

    // The reference lasts as long as the dialog object; filesAndFolders copies the list before its
    // block ends.
    const std::vector<std::wstring>& selection() const { return m_selection; }

    // ---- the dialog's notifications ----
    void OnInitDone(LPOFNOTIFYW) {
        HWND ok = GetDlgItem(this->GetFileDialogWindow(), IDOK);
        if (ok == nullptr) return;
        SetWindowTextW(ok, m_okText.c_str());
        // OK starts greyed unless a file name is preset. From then on setFileNameBox decides its
        // state.
        EnableWindow(ok, this->m_szFileName[0] != 0);
        // Messages can reach the new procedure before the user data is set on the next step, so
        // okButtonProc allows for a null object.
        okButtonPreviousProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
            ok, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CMultiFileDialogExImpl::okButtonProc)));
        SetWindowLongPtrW(ok, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }

    void OnFolderChange(LPOFNOTIFYW) {
        std::wstring folder;
        dialogText(this->GetFileDialogWindow(), CDM_GETFOLDERPATH, &folder);
        // Names are joined with a backslash later, so the folder is kept without one: a drive root
        // "C:\" becomes "C:" and gives "C:\a.txt".
        if (!folder.empty() && folder.back() == L'\\') folder.pop_back();
        m_currentFolder = folder;
        m_selection.clear();
        setFileNameBox(L"");
    }

    // Rebuilds the selection in two passes. Names from the box are paired with names shown in the
    // view and taken as files; shown names left over are looked up on disk. With "a.txt" and a
    // folder "Docs" selected and extensions hidden, the box gives a.txt and the view "a" and
    // "Docs": the stem pairs the first two, and "Docs" goes to the second pass.
    void OnSelChange(LPOFNOTIFYW) {
        HWND dialog = this->GetFileDialogWindow();
        m_selection.clear();
        // The names in the box (the system puts the selected files there).
        std::vector<std::wstring> typed;
        std::wstring typedNames;
        // An empty box does not end the work, since folders may be selected in the view without a
        // name here.
        if (!dialogText(dialog, CDM_GETSPEC, &typedNames)) {
            setFileNameBox(L"");
        } else if (typedNames.find(L'"') == std::wstring::npos) {
            if (!typedNames.empty()) typed.push_back(typedNames);
        } else {
            // A closing quote also opens the next piece, so the gaps come up as pieces too:
            // "a.txt" "b.txt" yields a.txt, a single space that is skipped, and b.txt.
            size_t at = typedNames.find(L'"');
            while (at != std::wstring::npos) {
                const size_t end = typedNames.find(L'"', at + 1);
                if (end == std::wstring::npos) break;
                const std::wstring between = typedNames.substr(at + 1, end - at - 1);
                if (between != L" ") typed.push_back(between);
                at = end;
            }
        }
        // The names the view shows selected, in its order.
        std::vector<std::wstring> shown;
        HWND view = GetDlgItem(GetDlgItem(dialog, IDC_VIEW_HOST), IDC_LIST_VIEW);
        // Starting at -1 finds the first selected item; the index found is handed back to get the
        // next one, until the view answers -1.
        for (int i = static_cast<int>(
                 SendMessageW(view, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
             i >= 0; i = static_cast<int>(
                         SendMessageW(view, LVM_GETNEXTITEM, static_cast<WPARAM>(i), LVNI_SELECTED))) {
            wchar_t text[MAX_PATH] = {0};
            LVITEMW item{};
            item.mask = LVIF_TEXT;
            item.iItem = i;
            item.pszText = text;
            item.cchTextMax = MAX_PATH;
            if (SendMessageW(view, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item))) shown.push_back(text);
        }
        // With nothing selected in the view, names left in the box do not count: the box, the
        // selection and OK are all reset.
        if (shown.empty()) {
            setFileNameBox(L"");
            return;
        }
        std::wstring boxText;
        for (const std::wstring& name : typed) {
            const size_t dot = name.rfind(L'.');
            const std::wstring stem = dot == std::wstring::npos ? name : name.substr(0, dot);
            // An exact match wins over a stem. With "a" and "a.b" both shown, the name a.b takes
            // "a.b" and leaves "a" for the folder pass.
            auto taken = shown.end();
            for (auto it = shown.begin(); it != shown.end(); ++it) {
                if (*it == name) {
                    taken = it;
                    break;
                }
                if (*it == stem) taken = it;  // the last one equal to the stem
            }
            if (taken == shown.end()) continue;
            // A shown name is used up by its match, so what remains afterwards is exactly what the
            // box did not name.
            shown.erase(taken);
            boxText += L"\"" + name + L"\" ";
            m_selection.push_back(m_currentFolder + L"\\" + name);
        }
        if (!shown.empty()) {
            // The rest (the folders) by their shown names among the shown folder's items.
            std::wstring folder;
            // Without a real folder the remaining names cannot be resolved. The empty box text
            // then drops the files already collected as well, so no partial choice is offered.
            if (!dialogText(dialog, CDM_GETFOLDERPATH, &folder) || folder.empty()) {
                setFileNameBox(L"");
                return;
            }
            if (folder.back() == L'\\') folder.pop_back();
            WIN32_FIND_DATAW data{};
            HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
            if (find == INVALID_HANDLE_VALUE) {
                setFileNameBox(L"");
                return;
            }
            // Read once before the scan, so that all names are compared under the same setting.
            const bool hidden = zplat::fileExtensionsHidden();
            do {
                const std::wstring name = data.cFileName;
                if (name == L"." || name == L"..") continue;
                // The view's text may lack the extension, so items on disk are compared in their
                // shown form. The box gets that form, while the selection gets the real name.
                const std::wstring display =
                    zplat::shownNameOf(name, (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0, hidden);
                for (auto it = shown.begin(); it != shown.end(); ++it) {
                    if (*it != display) continue;
                    boxText += L"\"" + display + L"\" ";
                    m_selection.push_back(folder + L"\\" + name);
                    // Erasing ends the scan as soon as nothing is left to find, and lets two items
                    // that look alike use up one entry apiece. The iterator is invalid afterwards,
                    // hence the break.
                    shown.erase(it);
                    break;
                }
            } while (!shown.empty() && FindNextFileW(find, &data));
            FindClose(find);
        }
        // Shown names without a match on disk are left out; if nothing matched at all, the empty
        // text greys OK.
        setFileNameBox(boxText);
    }

    // Reached when the dialog itself accepts the input, not through a release of OK that sends the
    // cancel command. The gathered selection comes first; without one the dialog's own path is
    // taken if it has at least two characters. TRUE lets the dialog close.
    BOOL OnFileOK(LPOFNOTIFYW) {
        if (!m_selection.empty()) {
            classicResultState = 1;
        } else {
            std::wstring path;
            if (dialogText(this->GetFileDialogWindow(), CDM_GETFILEPATH, &path) && path.size() >= 2) {
                m_selection.assign(1, path);
                classicResultState = 1;
            }
        }
        return TRUE;
    }

    // A typed folder path opens that folder (true); a typed existing name becomes the selection.
    virtual bool openTypedFolder() {
        HWND dialog = this->GetFileDialogWindow();
        HWND box = GetDlgItem(dialog, kFileNameBox);
        // With two or more items chosen the box holds a list of names, not a path to open.
        if (m_selection.size() >= 2 || box == nullptr) return false;
        std::wstring text = windowText(box, MAX_PATH - 1);
        if (text.empty()) return false;
        // Spaces go first, since quotes behind them would not be reached otherwise: setFileNameBox
        // leaves "a.txt" with a trailing space, which becomes a.txt.
        text = trimmed(trimmed(text, L' '), L'"');
        const bool absolute = text.compare(0, 2, L"\\\\") == 0 || text.find(L":\\") != std::wstring::npos ||
                              text.find(L":/") != std::wstring::npos;
        // Return in the box makes the dialog go to the folder, and true keeps the button's release
        // from closing it.
        if (absolute && folderExists(text)) {
            pressReturn(box);
            return true;
        }
        // The working folder is the shown one, so a relative name is looked up there; it is handed
        // back whole, so that it still names the item once the working folder is restored.
        if (!absolute && !text.empty() && pathExists(text)) text = m_currentFolder + L"\\" + text;
        // An existing item is accepted by returning false. A relative folder name ends here too,
        // so it is chosen and not opened; a selection already made in the view is kept.
        if (!text.empty() && pathExists(text)) {
            if (m_selection.empty()) m_selection.push_back(text);
            return false;
        }
        // Text that names nothing existing, such as a pattern, is left to the dialog to interpret,
        // and it stays open.
        pressReturn(box);
        return true;
    }

private:
    static void pressReturn(HWND box) {
        SetFocus(box);
        SendMessageW(box, WM_KEYDOWN, VK_RETURN, 0);
    }

    // Keeps the box, the OK button and the selection in step: empty text greys OK and clears
    // m_selection, other text enables OK and leaves the selection as the caller filled it.
    void setFileNameBox(const std::wstring& text) {
        HWND dialog = this->GetFileDialogWindow();
        EnableWindow(GetDlgItem(dialog, IDOK), !text.empty());
        SendMessageW(dialog, CDM_SETCONTROLTEXT, kFileNameBox, reinterpret_cast<LPARAM>(text.c_str()));
        if (text.empty()) m_selection.clear();
    }

    // Stands in front of the button's own procedure. The press decides between opening and
    // accepting, and still goes on to the button. An accepting release is swallowed, so the button
    // raises no ordinary OK click.
    static LRESULT okButtonProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_LBUTTONDOWN) {
            auto* self = reinterpret_cast<CMultiFileDialogExImpl*>(GetWindowLongPtrW(button, GWLP_USERDATA));
            okButtonNavigates = self ? self->openTypedFolder() : false;
        } else if (message == WM_LBUTTONUP && !okButtonNavigates) {
            // The program takes its own selection: the dialog closes without judging it.
            SendMessageW(GetParent(button), WM_COMMAND, IDCANCEL, 0);
            // Set after the cancel command, this is what tells filesAndFolders an accepted choice
            // from a real cancel.
            classicResultState = 1;
            return 0;
        }
        return CallWindowProcW(okButtonPreviousProc, button, message, wParam, lParam);
    }

    std::wstring m_currentFolder;
    std::wstring m_okText;
    std::wstring m_title;
    // Full paths, in the order of the box's names followed by the items found on disk.
    std::vector<std::wstring> m_selection;
    std::wstring m_savedWorkingDirectory;
    std::wstring m_startFolder;
};

class CMultiFileDialogEx : public CMultiFileDialogExImpl<CMultiFileDialogEx> {
public:
    using CMultiFileDialogExImpl<CMultiFileDialogEx>::CMultiFileDialogExImpl;
};

// ---- the chooser ----

class ShellCommonFileDialog::Impl {
public:
    // The filter specs point into the strings of the parameter's map, so the map must stay
    // unchanged as long as this object is used.
    explicit Impl(const ShellFileDialogParam* param) : param_(param) {
        for (const auto& f : param_->filters)
            fileTypes_.push_back(COMDLG_FILTERSPEC{f.first.c_str(), f.second.c_str()});
    }

    // An unknown mode shows no dialog and counts as not confirmed.
    bool run(std::vector<std::wstring>& paths) {
        switch (param_->mode) {
            case 0:
                return oneFile(paths);
            case 1:
                return severalFiles(paths);
            case 2:
                return oneFolder(paths);
            case 3:
                return filesAndFolders(paths);
            default:
                return false;
        }
    }

private:
    // The caller's title wins, then the language's text for the key, then the English one.
    std::wstring titleOr(const wchar_t* key, const wchar_t* english) const {
        if (!param_->title.empty()) return param_->title;
        const std::wstring text = Vessa::processLanguage().getCommonText(key);
        return text.empty() ? english : text;
    }

    // The shell allocates the name, so it is copied and then freed here. An item without the
    // requested form, such as one with no file-system path, gives an empty string.
    static std::wstring displayName(IShellItem* item, SIGDN form) {
        LPWSTR name = nullptr;
        if (item == nullptr || FAILED(item->GetDisplayName(form, &name)) || name == nullptr) return L"";
        std::wstring out = name;
        CoTaskMemFree(name);
        return out;
    }

    bool oneFile(std::vector<std::wstring>& paths) {
        IFileDialog* dialog = nullptr;
        if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileDialog,
                                    reinterpret_cast<void**>(&dialog))))
            return false;
        bool chosen = false;
        const std::wstring title = titleOr(L"local_file_dialog_title_file", L"Select a File");
        // The steps are chained so that the dialog is not shown if its setup fails. Show also
        // reports a cancel as a failure, and an empty filter list skips the file types.
        if (SUCCEEDED(dialog->SetTitle(title.c_str())) &&
            (fileTypes_.empty() ||
             (SUCCEEDED(dialog->SetFileTypes(static_cast<UINT>(fileTypes_.size()), fileTypes_.data())) &&
              SUCCEEDED(dialog->SetFileTypeIndex(0)))) &&
            SUCCEEDED(dialog->Show(param_->owner))) {
            IShellItem* item = nullptr;
            if (SUCCEEDED(dialog->GetResult(&item)) && item) {
                paths.push_back(displayName(item, SIGDN_NORMALDISPLAY));
                item->Release();
            }
            chosen = true;
        }
        dialog->Release();
        return chosen;
    }

    // Creates the open dialog with extra options and its title; null when a step fails.
    IFileOpenDialog* openDialog(DWORD extra, const std::wstring& title) {
        // On success the caller owns the dialog and must release it; on a failed step it is
        // released here.
        IFileOpenDialog* dialog = nullptr;
        if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                    reinterpret_cast<void**>(&dialog))))
            return nullptr;
        DWORD options = 0;
        // SetOptions replaces the whole set, so the current options are read first and the extra
        // ones added.
        if (FAILED(dialog->GetOptions(&options)) || FAILED(dialog->SetOptions(options | extra)) ||
            FAILED(dialog->SetTitle(title.c_str()))) {
            dialog->Release();
            return nullptr;
        }
        return dialog;
    }

    bool severalFiles(std::vector<std::wstring>& paths) {
        IFileOpenDialog* dialog = openDialog(FOS_ALLOWMULTISELECT | FOS_SHAREAWARE,
                                             titleOr(L"local_file_dialog_title_files", L"Select Files"));
        if (dialog == nullptr) return false;
        bool chosen = false;
        IShellItemArray* items = nullptr;
        DWORD count = 0;
        if (SUCCEEDED(dialog->Show(param_->owner)) && SUCCEEDED(dialog->GetResults(&items)) && items &&
            SUCCEEDED(items->GetCount(&count))) {
            for (DWORD i = 0; i < count; ++i) {
                IShellItem* item = nullptr;
                if (FAILED(items->GetItemAt(i, &item)) || item == nullptr) continue;
                const std::wstring path = displayName(item, SIGDN_FILESYSPATH);
                // Items without a file-system path are skipped, so a confirmed dialog can add
                // fewer paths than were selected.
                if (!path.empty()) paths.push_back(path);
                item->Release();
            }
            chosen = true;
        }
        if (items) items->Release();
        dialog->Release();
        return chosen;
    }

    bool oneFolder(std::vector<std::wstring>& paths) {
        // Forcing the file system restricts the choice to items that have the path asked for
        // below.
        IFileOpenDialog* dialog = openDialog(FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_SHAREAWARE,
                                             titleOr(L"local_file_dialog_title_folder", L"Select a Folder"));
        if (dialog == nullptr) return false;
        bool chosen = false;
        if (SUCCEEDED(dialog->Show(param_->owner))) {
            IShellItem* item = nullptr;
            if (SUCCEEDED(dialog->GetResult(&item)) && item) {
                paths.push_back(displayName(item, SIGDN_FILESYSPATH));
                item->Release();
            }
            chosen = true;
        }
        dialog->Release();
        return chosen;
    }

    // Repeats the dialog until it is cancelled or yields at least one path; an accepted but empty
    // choice brings a message and another round.
    bool filesAndFolders(std::vector<std::wstring>& paths) {
        for (;;) {
            // The filter is a list of name and pattern pairs that ends with two nulls; the
            // literal's own terminator supplies the second.
            static const wchar_t chinese[] = L"所有文件 (*.*)\0*.*\0";
            static const wchar_t english[] = L"All Files (*.*)\0*.*\0";
            const wchar_t* filter = Vessa::processLanguage().languageId == 2052 ? chinese : english;
            std::vector<std::wstring> selection;
            {
                // The inner block destroys the dialog, and so restores the working folder, before
                // the message box or the next round.
                CMultiFileDialogEx dialog(param_->okText, param_->title, param_->owner, filter);
                dialog.DoModal(param_->owner);
                // A cancel leaves the caller's list as it was; the replacement below happens after
                // acceptance.
                if (classicResultState == 2) return false;
                selection = dialog.selection();
            }
            paths = selection;
            if (!paths.empty()) {
                Vessa::setUserConfigValue<std::wstring>(L"SETTINGS", L"UploadPath", paths.front());
                return true;
            }
            MessageBoxW(nullptr, Vessa::processLanguage().getMsgDesc(L"msg_uploadfile_Error").c_str(), L"",
                        MB_OK);
        }
    }

    const ShellFileDialogParam* param_;
    std::vector<COMDLG_FILTERSPEC> fileTypes_;
};

ShellCommonFileDialog::ShellCommonFileDialog(const ShellFileDialogParam* param) : impl_(new Impl(param)) {}

// Defined here because the unique_ptr needs the complete Impl to delete it, and the header merely
// declares it.
ShellCommonFileDialog::~ShellCommonFileDialog() = default;

bool ShellCommonFileDialog::show(std::vector<std::wstring>& paths) {
    const std::wstring saved = getCurrentDirectoryPath();
    const bool chosen = impl_->run(paths);
    SetCurrentDirectoryW(saved.c_str());
    return chosen;
}
