/*
 * Runs one modal window that lets the user pick files, a folder or a save name. runFileDialog
 * creates a FileDialogWnd from the request, blocks until it closes and passes the result on if it
 * ended with IDOK. The window keeps the shown folder in m_folder and its contents in m_entries;
 * relist refills both m_entries and the visible rows, so it has to run after each change of folder
 * or filter. OK and a double-clicked file both go through Choose to finish, which checks the paths
 * and either closes the window or leaves it open.
 */
#include "platform/shelldlg/ShellDialogs.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cwctype>

#include "platform/dui/Dui.h"
#include "platform/fs/FileSystem.h"
#include "platform/shelldlg/DialogPaths.h"
#include "platform/text/Text.h"

using namespace DuiLib;

namespace {

using zplat::dialogpaths::currentFolder;
using zplat::dialogpaths::exists;
using zplat::dialogpaths::hasExtension;
using zplat::dialogpaths::isFolder;
using zplat::dialogpaths::join;
using zplat::dialogpaths::leafOf;
using zplat::dialogpaths::listFolder;
using zplat::dialogpaths::namesOf;
using zplat::dialogpaths::parentOf;
using zplat::dialogpaths::withoutTrailingSlash;

// Writes the picked names as the name box shows them: one name stands bare, several are each
// quoted and parted by a space. So a.txt alone stays a.txt, while a.txt and b.csv become "a.txt"
// "b.csv". An empty list gives an empty text.
std::wstring boxTextOf(const std::vector<std::wstring>& names) {
    if (names.size() == 1) return names[0];
    std::wstring out;
    for (const std::wstring& n : names) out += (out.empty() ? L"\"" : L" \"") + n + L"\"";
    return out;
}

}  // namespace

namespace zplat {

const wchar_t* fileDialogClassName() { return L"DuiFileDialog"; }

FileDialogWnd::FileDialogWnd(FileDialogRequest request) : m_request(std::move(request)) {
    m_folder = m_request.folder.empty() ? currentFolder() : withoutTrailingSlash(m_request.folder);
    // A requested folder that does not exist is replaced by the current one rather than failing
    // the dialog.
    if (!isFolder(m_folder)) m_folder = currentFolder();
    // An index out of range falls back to the first filter. With no filters the size is 0, so the
    // index ends as 0 although no filter 0 exists; relist therefore tests for an empty list before
    // it indexes.
    if (m_request.filterIndex < 0 || m_request.filterIndex >= static_cast<int>(m_request.filters.size()))
        m_request.filterIndex = 0;
    // Copied at once so the result names a filter even if the user never touches the type list.
    m_result.filterIndex = m_request.filterIndex;
}

LPCTSTR FileDialogWnd::GetWindowClassName() const { return fileDialogClassName(); }

// Builds the window's markup. The fd_ names are what InitWindow, relist and Notify look up or
// compare with, so renaming one here means renaming it there too.
CDuiString FileDialogWnd::GetSkinFile() {
    // Texts come from code, never into the markup: a title or a file name is no skin.
    std::wstring xml =
        L"<Window size=\"560,400\"><VerticalLayout bkcolor=\"#FFFFFFFF\" bordercolor=\"#FFD0D0D0\" "
        L"bordersize=\"1\" "
        L"inset=\"12,8,12,8\" childpadding=\"6\">"
        L"<Label name=\"fd_title\" height=\"20\"/><Label name=\"fd_folder\" height=\"20\" "
        L"textcolor=\"#FF666666\"/>"
        L"<List name=\"fd_list\" vscrollbar=\"true\" bordercolor=\"#FFD0D0D0\" bordersize=\"1\" "
        L"itemselectedbkcolor=\"#FFC1E0FF\" itemhotbkcolor=\"#FFE3F1FF\" multiselect=\"";
    // Several rows can be selected at once for OpenFiles alone; the other kinds get a single
    // selection.
    xml += m_request.kind == FileDialogRequest::OpenFiles ? L"true" : L"false";
    xml +=
        L"\"/><HorizontalLayout height=\"26\" childpadding=\"6\"><Edit name=\"fd_name\" "
        L"bordercolor=\"#FFD0D0D0\" "
        L"bordersize=\"1\"/><Combo name=\"fd_types\" width=\"180\" bordercolor=\"#FFD0D0D0\" "
        L"bordersize=\"1\" "
        L"textpadding=\"4,0,4,0\"/></HorizontalLayout>"
        L"<HorizontalLayout height=\"28\" childpadding=\"8\"><Control/>"
        L"<Button name=\"fd_ok\" width=\"80\" bkcolor=\"#FF2D7DF6\" textcolor=\"#FFFFFFFF\"/>"
        L"<Button name=\"fd_cancel\" width=\"80\" bkcolor=\"#FFE8E8E8\"/></HorizontalLayout>"
        L"</VerticalLayout></Window>";
    return xml.c_str();
}

// Fills the drawn controls from the request. Every lookup is guarded, so a control missing from
// the markup is skipped.
void FileDialogWnd::InitWindow() {
    const bool save = m_request.kind == FileDialogRequest::SaveFile;
    const bool folders = m_request.kind == FileDialogRequest::PickFolder;
    if (CControlUI* c = m_PaintManager.FindControl(L"fd_title"))
        c->SetText(!m_request.title.empty() ? m_request.title.c_str()
                   : save                   ? L"Save As"
                   : folders                ? L"Select Folder"
                                            : L"Open");
    if (CControlUI* c = m_PaintManager.FindControl(L"fd_name")) c->SetText(m_request.fileName.c_str());
    if (CControlUI* c = m_PaintManager.FindControl(L"fd_ok")) c->SetText(save ? L"Save" : L"OK");
    if (CControlUI* c = m_PaintManager.FindControl(L"fd_cancel")) c->SetText(L"Cancel");
    if (auto* types = static_cast<CComboUI*>(m_PaintManager.FindControl(L"fd_types"))) {
        for (const auto& f : m_request.filters) {
            auto* row = new CListLabelElementUI;
            row->SetText(f.first.c_str());
            types->Add(row);
        }
        // The type list has no use when picking folders or when the caller gave no filters.
        types->SetVisible(!folders && !m_request.filters.empty());
        if (!m_request.filters.empty()) types->SelectItem(m_request.filterIndex, false, false);
    }
    relist();
}

std::vector<std::wstring> FileDialogWnd::Listed() const {
    std::vector<std::wstring> out;
    for (const auto& e : m_entries) out.push_back(e.second ? e.first + L"\\" : e.first);
    return out;
}

// Reads the shown folder again and rebuilds the rows in the order of m_entries. Row i must stay
// entry i, because Notify turns row indexes straight into m_entries indexes.
void FileDialogWnd::relist() {
    const std::wstring patterns =
        m_request.filters.empty() ? L"" : m_request.filters[m_request.filterIndex].second;
    m_entries = listFolder(m_folder, patterns, m_request.kind == FileDialogRequest::PickFolder);
    if (CControlUI* c = m_PaintManager.FindControl(L"fd_folder")) c->SetText(m_folder.c_str());
    auto* list = static_cast<CListUI*>(m_PaintManager.FindControl(L"fd_list"));
    // m_entries is already up to date here, so Listed is right even without a list control.
    if (list == nullptr) return;
    list->RemoveAll();
    for (const auto& e : m_entries) {
        auto* row = new CListLabelElementUI;
        row->SetText((e.second ? e.first + L"\\" : e.first).c_str());
        row->SetFixedHeight(22);
        list->Add(row);
    }
}

// Moves to a folder named relative to the shown one. The target is tested before anything changes,
// so a false return leaves the folder and the list as they were.
bool FileDialogWnd::OpenFolder(const std::wstring& folder) {
    const std::wstring target = withoutTrailingSlash(join(m_folder, folder));
    if (!isFolder(target)) return false;
    m_folder = target;
    // Notify passes a name that lives inside m_entries, and relist replaces that vector, so the
    // folder parameter must not be read after this call.
    relist();
    return true;
}

// Ignores an index out of range. Request and result are set together, since relist reads the first
// and the caller receives the second.
void FileDialogWnd::SetFilterIndex(int index) {
    if (index < 0 || index >= static_cast<int>(m_request.filters.size())) return;
    m_request.filterIndex = index;
    m_result.filterIndex = index;
    // A choice made in the type list itself also arrives here through Notify; the list is touched
    // just when it shows another index.
    if (auto* types = static_cast<CComboUI*>(m_PaintManager.FindControl(L"fd_types")))
        if (types->GetCurSel() != index) types->SelectItem(index, false, false);
    relist();
}

bool FileDialogWnd::Choose(const std::vector<std::wstring>& names) {
    std::vector<std::wstring> paths;
    for (const std::wstring& n : names) paths.push_back(join(m_folder, n));
    return finish(paths);
}

// Judges the chosen paths by the kind of request. Each false return leaves the window open and
// m_result.paths unchanged; true means the paths are stored and the window was told to close.
bool FileDialogWnd::finish(const std::vector<std::wstring>& chosen) {
    std::vector<std::wstring> paths = chosen;
    const std::wstring caption = m_request.title.empty() ? std::wstring(L"File") : m_request.title;
    auto warn = [&](const std::wstring& text) {
        MessageBoxW(GetHWND(), text.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING);
    };
    switch (m_request.kind) {
        case FileDialogRequest::PickFolder:
            // OK without a name picks the folder being shown.
            if (paths.empty()) paths.push_back(m_folder);
            if (paths.size() > 1) return false;
            if (!isFolder(paths[0])) {
                warn(paths[0] + L"\nThe folder does not exist.");
                return false;
            }
            break;
        case FileDialogRequest::OpenFile:
        case FileDialogRequest::OpenFiles:
            if (paths.empty()) return false;
            if (paths.size() == 1 && isFolder(paths[0])) {
                OpenFolder(paths[0]);  // typing a folder's name opens it
                return false;
            }
            if (paths.size() > 1 && m_request.kind == FileDialogRequest::OpenFile) {
                warn(L"Only one file can be chosen here.");
                return false;
            }
            for (const std::wstring& p : paths) {
                // A lone folder was opened above, so this meets a folder among several names and
                // refuses the whole choice without a message.
                if (isFolder(p)) return false;
                if (exists(p)) continue;
                if (m_request.fileMustExist) {
                    warn(leafOf(p) + L"\nFile not found.\nCheck the file name and try again.");
                    return false;
                }
                // Reached for a missing file that is allowed to be missing; its parent folder may
                // still be required.
                if (m_request.pathMustExist && !isFolder(parentOf(p))) {
                    warn(leafOf(p) + L"\nPath does not exist.\nCheck the path and try again.");
                    return false;
                }
            }
            break;
        case FileDialogRequest::SaveFile: {
            if (paths.size() != 1) return false;
            // A reference, so the extension added below also lands in the stored result.
            std::wstring& p = paths[0];
            if (isFolder(p)) {
                OpenFolder(p);
                return false;
            }
            // Done before the checks below so they look at the final name: report with a default
            // of either txt or .txt becomes report.txt, and that is the file asked about.
            if (!hasExtension(leafOf(p)) && !m_request.defaultExtension.empty()) {
                std::wstring ext = m_request.defaultExtension;
                if (ext[0] == L'.') ext.erase(0, 1);
                p += L"." + ext;
            }
            if (m_request.pathMustExist && !isFolder(parentOf(p))) {
                warn(leafOf(p) + L"\nPath does not exist.\nCheck the path and try again.");
                return false;
            }
            // The question appears just for an existing file, and every answer but Yes returns to
            // the dialog.
            if (m_request.overwritePrompt && exists(p) &&
                MessageBoxW(GetHWND(), (leafOf(p) + L" already exists.\nDo you want to replace it?").c_str(),
                            caption.c_str(), MB_YESNO | MB_ICONWARNING) != IDYES)
                return false;
            break;
        }
    }
    // Stored before closing, because runFileDialog reads the result once the modal loop has ended.
    m_result.paths = paths;
    Close(IDOK);
    return true;
}

// Routes control events by type and sender name. Events handled here return early; the rest go on
// to the base class.
void FileDialogWnd::Notify(TNotifyUI& msg) {
    const CDuiString name = msg.pSender ? msg.pSender->GetName() : CDuiString();
    if (msg.sType == DUI_MSGTYPE_CLICK && name == L"fd_ok") {
        CControlUI* box = m_PaintManager.FindControl(L"fd_name");
        Choose(namesOf(box ? box->GetText().str() : std::wstring()));
        return;
    }
    if (msg.sType == DUI_MSGTYPE_CLICK && name == L"fd_cancel") {
        Close(IDCANCEL);
        return;
    }
    if (msg.sType == DUI_MSGTYPE_ITEMSELECT && name == L"fd_types") {
        SetFilterIndex(static_cast<int>(msg.wParam));
        return;
    }
    auto* list = static_cast<CListUI*>(m_PaintManager.FindControl(L"fd_list"));
    if (msg.sType == DUI_MSGTYPE_ITEMSELECT && name == L"fd_list" && list) {
        std::vector<std::wstring> picked;
        // Folders are left out, so selecting sub and a.txt writes a.txt, and selecting folders
        // alone keeps the text already in the box.
        for (int i : list->GetSelects())
            if (i < static_cast<int>(m_entries.size()) && !m_entries[i].second)
                picked.push_back(m_entries[i].first);
        if (!picked.empty())
            if (CControlUI* box = m_PaintManager.FindControl(L"fd_name"))
                box->SetText(boxTextOf(picked).c_str());
        return;
    }
    if (msg.sType == DUI_MSGTYPE_ITEMDBCLICK && msg.pSender) {
        auto* item = static_cast<IListItemUI*>(msg.pSender->GetInterface(L"ListItem"));
        // A sender that is no list item yields -1 and is dropped by the range test.
        const int i = item ? item->GetIndex() : -1;
        if (i < 0 || i >= static_cast<int>(m_entries.size())) return;
        if (m_entries[i].second)
            OpenFolder(m_entries[i].first);
        else
            Choose({m_entries[i].first});
        return;
    }
    WindowImplBase::Notify(msg);
}

// Escape cancels. Backspace goes to the parent folder just when no control has the focus, so that
// it still deletes text in the name box. For other messages bHandled stays FALSE.
LRESULT FileDialogWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    if (uMsg == WM_KEYDOWN && wParam == VK_ESCAPE) {
        Close(IDCANCEL);
        bHandled = TRUE;
    } else if (uMsg == WM_KEYDOWN && wParam == VK_BACK && m_PaintManager.GetFocus() == nullptr) {
        OpenFolder(parentOf(m_folder));
        bHandled = TRUE;
    }
    return 0;
}

// Returns false both for a cancelled dialog and for a window that could not be created, and leaves
// result untouched then. A null result is accepted when the caller wants the answer alone.
bool runFileDialog(HWND owner, const FileDialogRequest& request, FileDialogResult* result) {
    FileDialogWnd dialog(request);
    if (dialog.Create(owner, request.title.empty() ? L"file" : request.title.c_str(), WS_POPUP, 0, 0, 0, 560,
                      400) == nullptr)
        return false;
    dialog.CenterWindow();
    const UINT code = dialog.ShowModal();
    if (code != IDOK || dialog.Result().paths.empty()) return false;
    if (result) *result = dialog.Result();
    return true;
}

}  // namespace zplat
