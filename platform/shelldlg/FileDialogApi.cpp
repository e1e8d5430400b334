// GetOpenFileNameW / GetSaveFileNameW and the file dialog objects over the one dialog window.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/dui/ComObject.h"
#include "platform/fs/FileSystem.h"
#include "platform/shelldlg/ClassicFileDialog.h"
#include "platform/shelldlg/DialogPaths.h"
#include "platform/shelldlg/ShellDialogs.h"
#include "platform/text/Text.h"

namespace {

// Puts the classic open and save calls, the COM open dialog and the shell item objects on top of
// one shared dialog runner. Each entry point turns its caller's settings into a FileDialogRequest,
// runs it, and turns the resulting paths back into its own form: the caller's buffer for the
// record-based calls, or IShellItem objects for the COM ones. A hooked explorer-style open request
// goes to runHookedOpenDialog instead. The classic calls share this per-thread error code, cleared
// at the start of each call, so CommDlgExtendedError must be read on the same thread before the
// next one.
thread_local DWORD lastDialogError = 0;

using zplat::dialogpaths::isFolder;
using zplat::dialogpaths::leafOf;
using zplat::dialogpaths::parentOf;

// "name\0patterns\0...\0\0" into pairs.
std::vector<std::pair<std::wstring, std::wstring>> filtersOf(LPCWSTR filter) {
    std::vector<std::pair<std::wstring, std::wstring>> out;
    if (filter == nullptr) return out;
    const wchar_t* at = filter;
    // An empty name is the second of the two closing nulls and ends the walk. For
    // "Text\0*.txt\0\0" the pointer moves 5 units past "Text", then 6 past "*.txt", and lands on
    // that null with one pair stored.
    while (*at) {
        std::wstring name = at;
        at += name.size() + 1;
        if (*at == 0) break;  // a name without patterns ends the list
        std::wstring patterns = at;
        at += patterns.size() + 1;
        out.emplace_back(name, patterns);
    }
    return out;
}

// Copies text with its end into buffer of size units; false when it does not fit.
bool copyOut(const std::wstring& text, LPWSTR buffer, DWORD size) {
    // The size counts units including the end, so a text of 4 characters needs a size of at least
    // 5. Nothing is written when the answer is false.
    if (buffer == nullptr || size == 0 || text.size() + 1 > size) return false;
    std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    return true;
}

// Checks the record first, because everything after reads and later writes through it. A refused
// record returns FALSE with an error code set, which lets the caller tell it from a cancelled
// dialog.
BOOL runClassic(LPOPENFILENAMEW ofn, bool save) {
    lastDialogError = 0;
    if (ofn == nullptr) {
        lastDialogError = CDERR_INITIALIZATION;
        return FALSE;
    }
    // Shorter forms of the record are accepted too, down to one that stops just before pvReserved.
    // Code here must therefore not touch pvReserved or the members after it without checking
    // lStructSize.
    if (ofn->lStructSize != sizeof(OPENFILENAMEW) && ofn->lStructSize != OPENFILENAME_SIZE_88 &&
        ofn->lStructSize != offsetof(OPENFILENAMEW, pvReserved)) {
        lastDialogError = CDERR_STRUCTSIZE;
        return FALSE;
    }
    // The buffer is both input (the starting name) and output (the choice), so the call cannot go
    // on without one.
    if (ofn->lpstrFile == nullptr || ofn->nMaxFile == 0) {
        lastDialogError = CDERR_INITIALIZATION;
        return FALSE;
    }
    zplat::FileDialogRequest request;
    // Saving is tested first, so OFN_ALLOWMULTISELECT has no effect on a save dialog.
    request.kind = save                                  ? zplat::FileDialogRequest::SaveFile
                   : (ofn->Flags & OFN_ALLOWMULTISELECT) ? zplat::FileDialogRequest::OpenFiles
                                                         : zplat::FileDialogRequest::OpenFile;
    request.title = ofn->lpstrTitle ? ofn->lpstrTitle : (save ? L"Save As" : L"Open");
    request.filters = filtersOf(ofn->lpstrFilter);
    // The record counts filters from 1 and the request from 0: 3 becomes 2, and both 0 and 1
    // select the first filter. writeClassicChoice adds the 1 back.
    request.filterIndex = ofn->nFilterIndex > 0 ? static_cast<int>(ofn->nFilterIndex) - 1 : 0;
    // The shell's save dialog does not hold a file to existing ones.
    request.fileMustExist = !save && (ofn->Flags & OFN_FILEMUSTEXIST);
    // Requiring the file to exist also requires its path to exist, so either flag is enough.
    request.pathMustExist = (ofn->Flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) != 0;
    request.overwritePrompt = save && (ofn->Flags & OFN_OVERWRITEPROMPT);
    request.defaultExtension = ofn->lpstrDefExt ? ofn->lpstrDefExt : L"";
    // What the buffer holds first: a name, or a path whose folder is shown.
    std::wstring start(ofn->lpstrFile, std::find(ofn->lpstrFile, ofn->lpstrFile + ofn->nMaxFile, L'\0'));
    // "C:\docs\a.txt" is split into the folder "C:\docs" and the name "a.txt". Text without a
    // backslash is taken whole as the name and leaves the folder empty.
    if (start.find(L'\\') != std::wstring::npos) {
        request.folder = parentOf(start);
        request.fileName = leafOf(start);
    } else {
        request.fileName = start;
    }
    // A folder that came with the buffer's path wins over lpstrInitialDir as long as it exists.
    // The initial directory is used only when the buffer gave no folder or one that is not there.
    if (ofn->lpstrInitialDir && *ofn->lpstrInitialDir &&
        (request.folder.empty() || !isFolder(request.folder)))
        request.folder = ofn->lpstrInitialDir;

    // A hooked explorer-style open dialog is the one whose children its hook reaches.
    if (!save && (ofn->Flags & OFN_EXPLORER) && (ofn->Flags & OFN_ENABLEHOOK) && ofn->lpfnHook != nullptr)
        return zplat::runHookedOpenDialog(ofn, request);

    zplat::FileDialogResult result;
    // No error is recorded here when the dialog ends without a choice, so FALSE together with an
    // error code of 0 reads as a cancel.
    if (!zplat::runFileDialog(ofn->hwndOwner, request, &result)) return FALSE;
    return zplat::writeClassicChoice(ofn, result.paths, result.filterIndex, !request.filters.empty());
}

}  // namespace

namespace zplat {

// lastDialogError is private to this file, so this is the way for code elsewhere, such as the
// hooked dialog, to report through CommDlgExtendedError. It sets the value of the calling thread
// only.
void setClassicDialogError(DWORD error) { lastDialogError = error; }

// The paths must be whole and, when there are several, must share one folder: only the first
// path's folder is written, and the others are cut to their last part.
BOOL writeClassicChoice(LPOPENFILENAMEW ofn, const std::vector<std::wstring>& paths, int filterIndex,
                        bool hasFilters) {
    if (paths.empty()) return FALSE;
    // Goes back to counting from 1, with 0 for a caller that gave no filters. This is stored
    // before the size check, so it changes even when the choice does not fit.
    ofn->nFilterIndex = hasFilters ? static_cast<DWORD>(filterIndex + 1) : 0;
    const std::wstring& first = paths[0];
    std::wstring written;
    WORD offset = 0, extension = 0;
    if (paths.size() == 1) {
        written = first;
        const size_t slash = first.rfind(L'\\');
        offset = static_cast<WORD>(slash == std::wstring::npos ? 0 : slash + 1);
        const size_t dot = first.rfind(L'.');
        // Both offsets count units from the buffer's start. "C:\docs\a.txt" gives 8 for the name
        // and 10 for the extension. A dot before the name belongs to a folder and is ignored:
        // "C:\a.b\read" has its dot at 4 and its name at 7, so the extension offset is 0.
        extension = static_cast<WORD>(dot != std::wstring::npos && dot >= offset ? dot + 1 : 0);
    } else {
        // Several files: the folder, then each name, each ended, then one more end.
        const std::wstring folder = parentOf(first);
        written = folder;
        written += L'\0';
        // Files "a" and "b" in "C:\docs" become "C:\docs\0a\0b\0", 12 units long. The null that
        // c_str() adds is the extra end that closes the list, so the copy takes 13 units.
        for (const std::wstring& p : paths) {
            written += leafOf(p);
            written += L'\0';
        }
        // Points at the first name, just past the folder's end: 8 for "C:\docs". The extension
        // offset stays 0 for several files.
        offset = static_cast<WORD>(folder.size() + 1);
    }
    if (written.size() + 1 > ofn->nMaxFile) {
        // Too small: the first unit tells how many the choice needs.
        ofn->lpstrFile[0] = static_cast<wchar_t>(written.size() + 1);
        // A buffer of one unit has room for the needed size alone.
        if (ofn->nMaxFile > 1) ofn->lpstrFile[1] = 0;
        lastDialogError = FNERR_BUFFERTOOSMALL;
        return FALSE;
    }
    std::memcpy(ofn->lpstrFile, written.c_str(), (written.size() + 1) * sizeof(wchar_t));
    ofn->nFileOffset = offset;
    ofn->nFileExtension = extension;
    // The title is optional and gets the first file's name even when several were chosen. One that
    // does not fit is left empty and does not fail the call, since the full path is already in
    // lpstrFile.
    if (ofn->lpstrFileTitle && ofn->nMaxFileTitle > 0 &&
        !copyOut(leafOf(first), ofn->lpstrFileTitle, ofn->nMaxFileTitle))
        ofn->lpstrFileTitle[0] = 0;
    return TRUE;
}

}  // namespace zplat

namespace {

// ---- the objects ----

LPWSTR taskText(const std::wstring& text) {
    // The text is allocated with CoTaskMemAlloc because COM callers release returned strings with
    // CoTaskMemFree. A failed allocation gives null, which the callers here turn into
    // E_OUTOFMEMORY.
    auto* out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (out) std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    return out;
}

// An item is just a path and a folder flag, both fixed at construction. Its methods work on the
// text and do not go to the disk, so whoever creates one must have settled whether it is a folder.
class ShellItem : public dui::ComObject<IShellItem> {
public:
    ShellItem(std::wstring path, bool folder) : path_(std::move(path)), folder_(folder) {}
    const std::wstring& path() const { return path_; }
    HRESULT QueryInterface(REFIID riid, void** ppv) override { return offer(riid, ppv, {&IID_IShellItem}); }
    HRESULT BindToHandler(IUnknown*, REFGUID, REFIID, void** ppv) override {
        // The out pointer is cleared even on failure, so a caller that looks at it does not find a
        // stale value.
        if (ppv) *ppv = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetParent(IShellItem** ppsi) override {
        if (ppsi == nullptr) return E_POINTER;
        *ppsi = nullptr;
        const std::wstring parent = parentOf(path_);
        // A drive's root is its own parent in parentOf, so without the second test "C:\" would
        // hand out itself forever to a caller walking upwards. A bare name has no parent at all.
        if (parent.empty() || parent == path_) return E_FAIL;
        *ppsi = new ShellItem(parent, true);
        return S_OK;
    }
    HRESULT GetDisplayName(SIGDN sigdn, LPWSTR* ppszName) override {
        if (ppszName == nullptr) return E_POINTER;
        *ppszName = nullptr;
        std::wstring text;
        switch (sigdn) {
            case SIGDN_NORMALDISPLAY:
            case SIGDN_PARENTRELATIVEPARSING:
            case SIGDN_PARENTRELATIVEEDITING:
            case SIGDN_PARENTRELATIVE:
                text = leafOf(path_);
                break;
            case SIGDN_FILESYSPATH:
            case SIGDN_DESKTOPABSOLUTEPARSING:
            case SIGDN_DESKTOPABSOLUTEEDITING:
                text = path_;
                break;
            case SIGDN_URL: {
                text = L"file:///";
                for (wchar_t c : path_) text += c == L'\\' ? L'/' : c;
                break;
            }
            default:
                return E_INVALIDARG;
        }
        *ppszName = taskText(text);
        return *ppszName ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT GetAttributes(SFGAOF mask, SFGAOF* out) override {
        if (out == nullptr) return E_POINTER;
        // A file has only the file system bit; a folder also counts as a folder and as an ancestor
        // of file system items.
        const SFGAOF all = SFGAO_FILESYSTEM | (folder_ ? (SFGAO_FOLDER | SFGAO_FILESYSANCESTOR) : 0u);
        *out = all & mask;
        // S_OK means every bit asked for is present. Asking a file for SFGAO_FOLDER gives 0 and
        // S_FALSE, so callers must compare with S_OK, because SUCCEEDED is true for both.
        return *out == mask ? S_OK : S_FALSE;
    }
    HRESULT Compare(IShellItem* other, DWORD, int* order) override {
        if (other == nullptr || order == nullptr) return E_INVALIDARG;
        LPWSTR theirs = nullptr;
        // Goes through the interface, not a cast to ShellItem, so an item of another
        // implementation can be compared as well. The returned text is ours to free.
        if (FAILED(other->GetDisplayName(SIGDN_DESKTOPABSOLUTEPARSING, &theirs))) return E_FAIL;
        *order = StrCmpIW(path_.c_str(), theirs);
        CoTaskMemFree(theirs);
        // Equality ignores letter case. S_FALSE is a successful answer meaning "different", with
        // the sign of the order telling which comes first.
        return *order == 0 ? S_OK : S_FALSE;
    }

private:
    std::wstring path_;
    bool folder_;
};

// Holds its own copy of the paths, so it stays valid after the dialog is shown again or released.
// Items are created on request, and two calls for one index give two separate objects.
class ShellItemArray : public dui::ComObject<IShellItemArray> {
public:
    explicit ShellItemArray(std::vector<std::wstring> paths) : paths_(std::move(paths)) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        return offer(riid, ppv, {&IID_IShellItemArray});
    }
    HRESULT BindToHandler(IUnknown*, REFGUID, REFIID, void** ppv) override {
        if (ppv) *ppv = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetPropertyStore(int, REFIID, void** ppv) override {
        if (ppv) *ppv = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetPropertyDescriptionList(const void*, REFIID, void** ppv) override {
        if (ppv) *ppv = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetAttributes(int, SFGAOF, SFGAOF*) override { return E_NOTIMPL; }
    HRESULT GetCount(DWORD* count) override {
        if (count == nullptr) return E_POINTER;
        *count = static_cast<DWORD>(paths_.size());
        return S_OK;
    }
    HRESULT GetItemAt(DWORD index, IShellItem** ppsi) override {
        if (ppsi == nullptr) return E_POINTER;
        *ppsi = nullptr;
        // The index is unsigned, so this one test covers the whole range, including an empty
        // array.
        if (index >= paths_.size()) return E_INVALIDARG;
        *ppsi = new ShellItem(paths_[index], isFolder(paths_[index]));
        return S_OK;
    }
    HRESULT EnumItems(IUnknown** out) override {
        if (out) *out = nullptr;
        return E_NOTIMPL;
    }

private:
    std::vector<std::wstring> paths_;
};

// The setters only store values, and Show reads them when it starts, so they must be called before
// it. The result getters answer from the last Show.
class FileOpenDialog : public dui::ComObject<IFileOpenDialog> {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        return offer(riid, ppv, {&IID_IModalWindow, &IID_IFileDialog, &IID_IFileOpenDialog});
    }

    HRESULT Show(HWND owner) override {
        // The dialog runs modally inside Show, so a handler running meanwhile could call back into
        // this object. The flag refuses a second Show until the first returns.
        if (showing_) return E_UNEXPECTED;
        zplat::FileDialogRequest request;
        request.kind = (options_ & FOS_PICKFOLDERS)        ? zplat::FileDialogRequest::PickFolder
                       : (options_ & FOS_ALLOWMULTISELECT) ? zplat::FileDialogRequest::OpenFiles
                                                           : zplat::FileDialogRequest::OpenFile;
        request.title = title_;
        request.filters = filters_;
        request.filterIndex = index_ > 0 ? static_cast<int>(index_) - 1 : 0;
        // A folder given through SetFolder takes precedence; the default folder is only the
        // fallback.
        request.folder = !folder_.empty() ? folder_ : defaultFolder_;
        request.fileName = fileName_;
        request.defaultExtension = defaultExtension_;
        request.fileMustExist = !(options_ & FOS_PICKFOLDERS) && (options_ & FOS_FILEMUSTEXIST);
        request.pathMustExist = (options_ & (FOS_PATHMUSTEXIST | FOS_FILEMUSTEXIST)) != 0;
        showing_ = true;
        zplat::FileDialogResult result;
        const bool chosen = zplat::runFileDialog(owner, request, &result);
        showing_ = false;
        // Earlier results are dropped before the outcome is looked at, so after a cancel the
        // result getters fail and do not return the previous choice.
        results_.clear();
        if (!chosen) return HRESULT_FROM_WIN32(ERROR_CANCELLED);
        results_ = result.paths;
        // Keeps the type the user ended on, counted from 1 again, so GetFileTypeIndex reports it
        // and the next Show starts with it.
        if (!filters_.empty()) index_ = static_cast<UINT>(result.filterIndex + 1);
        return S_OK;
    }

    HRESULT SetFileTypes(UINT count, const COMDLG_FILTERSPEC* types) override {
        if (types == nullptr || count == 0) return E_INVALIDARG;
        if (!filters_.empty()) return E_UNEXPECTED;  // once per dialog, as the shell allows
        for (UINT i = 0; i < count; ++i) {
            if (types[i].pszName == nullptr || types[i].pszSpec == nullptr) return E_INVALIDARG;
            filters_.emplace_back(types[i].pszName, types[i].pszSpec);
        }
        return S_OK;
    }
    HRESULT SetFileTypeIndex(UINT index) override {
        index_ = index;
        return S_OK;
    }
    HRESULT GetFileTypeIndex(UINT* index) override {
        if (index == nullptr) return E_POINTER;
        *index = filters_.empty() ? 0 : std::max<UINT>(index_, 1);
        return S_OK;
    }
    HRESULT Advise(IUnknown*, DWORD* cookie) override {
        if (cookie) *cookie = 0;
        return E_NOTIMPL;
    }
    HRESULT Unadvise(DWORD) override { return E_NOTIMPL; }
    HRESULT SetOptions(DWORD fos) override {
        // Replaces the whole set, including the starting flags. To add one flag, a caller reads
        // GetOptions first and passes the combined value.
        options_ = fos;
        return S_OK;
    }
    HRESULT GetOptions(DWORD* fos) override {
        if (fos == nullptr) return E_POINTER;
        *fos = options_;
        return S_OK;
    }
    HRESULT SetDefaultFolder(IShellItem* item) override { return folderOf(item, &defaultFolder_); }
    HRESULT SetFolder(IShellItem* item) override { return folderOf(item, &folder_); }
    HRESULT GetFolder(IShellItem** out) override {
        if (out == nullptr) return E_POINTER;
        const std::wstring f = !folder_.empty() ? folder_ : defaultFolder_;
        *out = f.empty() ? nullptr : new ShellItem(f, true);
        return f.empty() ? E_FAIL : S_OK;
    }
    HRESULT GetCurrentSelection(IShellItem** out) override { return GetResult(out); }
    HRESULT SetFileName(LPCWSTR name) override {
        fileName_ = name ? name : L"";
        return S_OK;
    }
    HRESULT GetFileName(LPWSTR* out) override {
        if (out == nullptr) return E_POINTER;
        *out = taskText(results_.empty() ? fileName_ : leafOf(results_[0]));
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT SetTitle(LPCWSTR title) override {
        title_ = title ? title : L"";
        return S_OK;
    }
    HRESULT SetOkButtonLabel(LPCWSTR) override { return S_OK; }
    HRESULT SetFileNameLabel(LPCWSTR) override { return S_OK; }
    HRESULT GetResult(IShellItem** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        // Several chosen files come only as the array.
        if (results_.size() != 1) return E_UNEXPECTED;
        *out = new ShellItem(results_[0], isFolder(results_[0]));
        return S_OK;
    }
    HRESULT AddPlace(IShellItem*, int) override { return S_OK; }
    HRESULT SetDefaultExtension(LPCWSTR ext) override {
        defaultExtension_ = ext ? ext : L"";
        return S_OK;
    }
    HRESULT Close(HRESULT) override { return showing_ ? E_NOTIMPL : E_UNEXPECTED; }
    HRESULT SetClientGuid(REFGUID) override { return S_OK; }
    HRESULT ClearClientData() override { return S_OK; }
    HRESULT SetFilter(IUnknown*) override { return E_NOTIMPL; }
    HRESULT GetResults(IShellItemArray** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        // Unlike GetResult, this works for one file as well as several; it fails only when nothing
        // has been chosen.
        if (results_.empty()) return E_UNEXPECTED;
        *out = new ShellItemArray(results_);
        return S_OK;
    }
    HRESULT GetSelectedItems(IShellItemArray** out) override { return GetResults(out); }

private:
    // Shared by SetFolder and SetDefaultFolder. The stored folder is replaced only once the item
    // has given a file system path, so a failed call keeps the earlier one.
    static HRESULT folderOf(IShellItem* item, std::wstring* out) {
        if (item == nullptr) return E_INVALIDARG;
        LPWSTR path = nullptr;
        const HRESULT hr = item->GetDisplayName(SIGDN_FILESYSPATH, &path);
        if (FAILED(hr)) return hr;
        *out = path;
        CoTaskMemFree(path);
        return S_OK;
    }

    // What an open dialog starts with.
    DWORD options_ = FOS_PATHMUSTEXIST | FOS_FILEMUSTEXIST | FOS_NOCHANGEDIR;
    std::wstring title_, fileName_, folder_, defaultFolder_, defaultExtension_;
    std::vector<std::pair<std::wstring, std::wstring>> filters_;
    UINT index_ = 0;
    std::vector<std::wstring> results_;
    bool showing_ = false;
};

// The class is there for CoCreateInstance as soon as this library is loaded.
struct Registration {
    // Runs while the library's static objects are constructed. In the factory, QueryInterface
    // takes the caller's reference and Release drops the creating one; if the interface is not
    // offered, that Release is what frees the dialog.
    Registration() {
        zplat::registerClassObject(CLSID_FileOpenDialog, [](REFIID iid, void** out) -> HRESULT {
            auto* dialog = new FileOpenDialog;
            const HRESULT hr = dialog->QueryInterface(iid, out);
            dialog->Release();
            return hr;
        });
    }
} registration;

}  // namespace

BOOL GetOpenFileNameW(LPOPENFILENAMEW ofn) { return runClassic(ofn, false); }
BOOL GetSaveFileNameW(LPOPENFILENAMEW ofn) { return runClassic(ofn, true); }
DWORD CommDlgExtendedError() { return lastDialogError; }

HRESULT SHCreateItemFromParsingName(LPCWSTR path, IUnknown*, REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (path == nullptr || *path == 0) return E_INVALIDARG;
    // Closing backslashes are removed so that leafOf finds a name: "C:\docs\" becomes "C:\docs".
    // Stopping at 3 characters keeps the root "C:\" whole.
    std::wstring p = path;
    while (p.size() > 3 && p.back() == L'\\') p.pop_back();
    const DWORD attributes = GetFileAttributesW(p.c_str());
    // The item must exist when it is created; the same attribute query also decides its folder
    // flag.
    if (attributes == INVALID_FILE_ATTRIBUTES) return HRESULT_FROM_WIN32(2);
    auto* item = new ShellItem(p, (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
    const HRESULT hr = item->QueryInterface(riid, ppv);
    // Drops the creating reference, leaving the caller's from QueryInterface, or none when that
    // failed.
    item->Release();
    return hr;
}
