/*
 * Shows an open-file dialog drawn by DuiLib and puts real child windows behind the drawn controls,
 * so that a caller's hook procedure can work on them by control id. Text, visibility and enabled
 * state set on a child pass to its drawn control, and OK, Cancel and Return come back to the
 * dialog as WM_COMMAND. A locked map from window handle to dialog lets the two window procedures
 * find their object. runHookedOpenDialog creates the window, runs it modally and writes the choice
 * back; InitWindow has to make the children and fill the list before the hook gets its first
 * message.
 */
#include "platform/shelldlg/ClassicFileDialog.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/dui/Dui.h"
#include "platform/registry/Registry.h"
#include "platform/shelldlg/DialogPaths.h"

using namespace DuiLib;

namespace zplat {

namespace {

using dialogpaths::exists;
using dialogpaths::isFolder;
using dialogpaths::join;
using dialogpaths::listFolder;
using dialogpaths::namesOf;
using dialogpaths::parentOf;
using dialogpaths::withoutTrailingSlash;

const wchar_t kChildClass[] = L"ClassicFileDialogChild";
const wchar_t kHookClass[] = L"ClassicFileDialogHook";
const wchar_t kSkinFile[] = L"ClassicFileDialog.xml";

// The child windows and hook windows of the open dialogs, by handle.
std::mutex windowsLock;
// Callers hold windowsLock for as long as they use the map or an iterator into it.
std::map<HWND, ClassicFileDialogWnd*>& dialogOfWindow() {
    static std::map<HWND, ClassicFileDialogWnd*> map;
    return map;
}
// The lock covers just the lookup. Handling a message sends further messages that look up again,
// and std::mutex would deadlock if it were still held. Null means the window is not entered, or no
// longer.
ClassicFileDialogWnd* dialogOf(HWND window) {
    std::lock_guard<std::mutex> guard(windowsLock);
    const auto it = dialogOfWindow().find(window);
    return it == dialogOfWindow().end() ? nullptr : it->second;
}

// The drawn control of each child, by id (the list view is told apart by its parent).
struct ChildControl {
    int id;
    // Null where nothing is drawn for the window; controlOf then finds no control.
    const wchar_t* control;
};
// makeChildren creates one window for each row. The view host is among them because the list view,
// made afterwards, needs it as parent.
const ChildControl kChildren[] = {
    {IDOK, L"cd_ok"},
    {IDCANCEL, L"cd_cancel"},
    {IDC_FILE_NAME_BOX, L"cd_name"},
    {IDC_FILE_NAME_LABEL, L"cd_name_label"},
    {IDC_FILE_TYPE_COMBO, L"cd_types"},
    {IDC_FILE_TYPE_LABEL, L"cd_types_label"},
    {IDC_VIEW_HOST, nullptr},
};

// Copies text with its end into a CDM_ or WM_GETTEXT buffer; the answer is the length with the end.
LRESULT answerText(const std::wstring& text, WPARAM size, LPARAM buffer) {
    auto* out = reinterpret_cast<wchar_t*>(buffer);
    if (out != nullptr && size > 0) {
        // One place is kept for the zero: "abc" into a buffer of 3 copies "ab" and ends it, and
        // the answer is still 4.
        const size_t n = std::min<size_t>(text.size(), size - 1);
        std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), out);
        out[n] = 0;
    }
    // The full length is given even when nothing or only a part was copied, so a caller can ask
    // for the size with a null buffer.
    return static_cast<LRESULT>(text.size() + 1);
}

}  // namespace

// A missing key, a missing value or a value of another type counts as "not hidden".
bool fileExtensionsHidden() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced",
                      0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    // size tells the query how much room value has; a longer value fails instead of writing past
    // it.
    DWORD value = 0, size = sizeof(value), type = 0;
    const LONG read =
        RegQueryValueExW(key, L"HideFileExt", nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
    RegCloseKey(key);
    return read == ERROR_SUCCESS && type == REG_DWORD && value == 1;
}

namespace {

void registerClasses() {
    // Window classes belong to the process, so they are registered once however many dialogs are
    // opened.
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = &classicChildProc;
        wc.lpszClassName = kChildClass;
        RegisterClassExW(&wc);
        wc.lpfnWndProc = &classicHookProc;
        wc.lpszClassName = kHookClass;
        RegisterClassExW(&wc);
    });
}

// The built-in template: what the program's skin file replaces.
const wchar_t kBuiltInSkin[] =
    L"<Window size=\"600,440\"><VerticalLayout bkcolor=\"#FFFFFFFF\" bordercolor=\"#FFD0D0D0\" "
    L"bordersize=\"1\" "
    L"inset=\"12,8,12,10\" childpadding=\"6\">"
    L"<Label name=\"cd_title\" height=\"22\" text=\"Open\"/>"
    L"<HorizontalLayout height=\"24\" childpadding=\"6\"><Label name=\"cd_folder\" textcolor=\"#FF666666\"/>"
    L"<Button name=\"cd_up\" width=\"40\" text=\"Up\" bkcolor=\"#FFE8E8E8\"/></HorizontalLayout>"
    L"<List name=\"cd_list\" vscrollbar=\"true\" multiselect=\"true\" bordercolor=\"#FFD0D0D0\" "
    L"bordersize=\"1\" "
    L"itemselectedbkcolor=\"#FFC1E0FF\" itemhotbkcolor=\"#FFE3F1FF\"/>"
    L"<HorizontalLayout height=\"26\" childpadding=\"6\"><Label name=\"cd_name_label\" width=\"100\" "
    L"text=\"File name:\"/>"
    L"<Edit name=\"cd_name\" bordercolor=\"#FFD0D0D0\" bordersize=\"1\"/>"
    L"<Button name=\"cd_ok\" width=\"90\" text=\"Open\" bkcolor=\"#FF2D7DF6\" textcolor=\"#FFFFFFFF\" "
    L"disabledtextcolor=\"#FFCCCCCC\"/></HorizontalLayout>"
    L"<HorizontalLayout height=\"26\" childpadding=\"6\"><Label name=\"cd_types_label\" width=\"100\" "
    L"text=\"Files of type:\"/><Combo name=\"cd_types\" bordercolor=\"#FFD0D0D0\" bordersize=\"1\" "
    L"textpadding=\"4,0,4,0\"/><Button name=\"cd_cancel\" width=\"90\" text=\"Cancel\" "
    L"bkcolor=\"#FFE8E8E8\"/>"
    L"</HorizontalLayout></VerticalLayout></Window>";

}  // namespace

const wchar_t* classicFileDialogClassName() { return L"DuiClassicFileDialog"; }

// Cuts the last extension: "data.tar.gz" becomes "data.tar". A leading dot starts no extension, so
// ".profile" stays whole, and a folder "v1.2" keeps its name.
std::wstring shownNameOf(const std::wstring& name, bool folder, bool extensionsHidden) {
    if (folder || !extensionsHidden) return name;
    const size_t dot = name.rfind(L'.');
    return dot == std::wstring::npos || dot == 0 ? name : name.substr(0, dot);
}

// Whatever childMessage does not mark as handled goes on to the default procedure. WM_SETTEXT
// relies on this: the drawn control takes the text and the window stores it as well.
LRESULT classicChildProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (ClassicFileDialogWnd* dialog = dialogOf(window)) {
        bool handled = false;
        const LRESULT answer =
            dialog->childMessage(window, GetDlgCtrlID(window), message, wParam, lParam, &handled);
        if (handled) return answer;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Passes the messages of the hidden hook window to the caller's hook. For most messages zero means
// "not handled" and the default procedure follows, but the answer to WM_NOTIFY is itself the
// result, so zero is returned as it is.
LRESULT classicHookProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    ClassicFileDialogWnd* dialog = dialogOf(window);
    if (dialog != nullptr && dialog->m_ofn->lpfnHook != nullptr) {
        const UINT_PTR answer = dialog->m_ofn->lpfnHook(window, message, wParam, lParam);
        if (answer != 0 || message == WM_NOTIFY) return static_cast<LRESULT>(answer);
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

ClassicFileDialogWnd::ClassicFileDialogWnd(LPOPENFILENAMEW ofn, FileDialogRequest request)
    : m_ofn(ofn), m_request(std::move(request)) {
    m_folder = withoutTrailingSlash(m_request.folder);
    // An empty, missing or non-folder start falls back to the current folder, so that the first
    // listing has a place to read.
    if (m_folder.empty() || !isFolder(m_folder)) m_folder = dialogpaths::currentFolder();
    // The index counts from 0. Without filters it becomes 0 too, which is why relist tests for an
    // empty filter list before indexing.
    if (m_request.filterIndex < 0 || m_request.filterIndex >= static_cast<int>(m_request.filters.size()))
        m_request.filterIndex = 0;
}

// Takes the dialog's windows out of the map, so that a late message to one of them finds no dialog
// and gets default handling. erase returns the next iterator, which keeps the loop valid.
ClassicFileDialogWnd::~ClassicFileDialogWnd() {
    std::lock_guard<std::mutex> guard(windowsLock);
    for (auto it = dialogOfWindow().begin(); it != dialogOfWindow().end();)
        it = it->second == this ? dialogOfWindow().erase(it) : std::next(it);
}

LPCTSTR ClassicFileDialogWnd::GetWindowClassName() const { return classicFileDialogClassName(); }

// Answers either a file name or the markup itself; DuiLib takes a string that starts with "<" as
// markup, not as a file to load.
CDuiString ClassicFileDialogWnd::GetSkinFile() {
    const std::wstring shipped = CPaintManagerUI::GetResourcePath().str() + kSkinFile;
    return exists(shipped) ? CDuiString(kSkinFile) : CDuiString(kBuiltInSkin);
}

HWND ClassicFileDialogWnd::Child(int id) const { return GetDlgItem(GetHWND(), id); }

// GetDlgItem finds direct children, and the list view hangs under the view host, not under the
// dialog, so Child would miss it.
HWND ClassicFileDialogWnd::ListView() const {
    return m_viewHost ? GetDlgItem(m_viewHost, IDC_LIST_VIEW) : nullptr;
}

// Null for an unknown id, for the view host, and for a control the skin in use does not have;
// callers test for it.
CControlUI* ClassicFileDialogWnd::controlOf(int id) const {
    for (const ChildControl& c : kChildren)
        if (c.id == id && c.control) return m_PaintManager.FindControl(c.control);
    return nullptr;
}

void ClassicFileDialogWnd::makeChildren() {
    registerClasses();
    // Creates one child, enters it in the map and remembers it. The id travels in the menu
    // argument, as Windows wants for child windows. The size is zero because the drawn control is
    // what the user sees.
    auto make = [this](HWND parent, int id, DWORD extra) {
        HWND child = CreateWindowExW(0, kChildClass, L"", WS_CHILD | WS_VISIBLE | extra, 0, 0, 0, 0, parent,
                                     reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
        if (child == nullptr) return child;
        {
            // Entered after creation, so the creation messages get default handling. The inner
            // block frees the lock before more messages are sent.
            std::lock_guard<std::mutex> guard(windowsLock);
            dialogOfWindow()[child] = this;
        }
        m_children.emplace_back(id, child);
        return child;
    };
    for (const ChildControl& c : kChildren) {
        HWND child = make(GetHWND(), c.id, 0);
        // Kept for the list view below and for childMessage, which recognises the list view by
        // this parent.
        if (c.id == IDC_VIEW_HOST) m_viewHost = child;
        // The window keeps what the drawn control shows, so that the hook reads it either way.
        if (CControlUI* control = controlOf(c.id))
            DefWindowProcW(child, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(control->GetText().str().c_str()));
    }
    if (m_viewHost != nullptr) make(m_viewHost, IDC_LIST_VIEW, 0);
    // Without WS_VISIBLE this window stays hidden; it exists to receive messages for the hook, and
    // its parent is the dialog, to which the hook can send its CDM_ messages.
    m_hook = CreateWindowExW(0, kHookClass, L"", WS_CHILD, 0, 0, 0, 0, GetHWND(), nullptr, nullptr, nullptr);
    if (m_hook != nullptr) {
        // Entered after creation, so the first message the hook sees is the WM_INITDIALOG that
        // InitWindow sends.
        std::lock_guard<std::mutex> guard(windowsLock);
        dialogOfWindow()[m_hook] = this;
    }
}

// Title and filters come first, as makeChildren copies the controls' texts into the windows.
// Folder, name and list follow, and the hook is told last, when it can already query all of them.
void ClassicFileDialogWnd::InitWindow() {
    if (!m_request.title.empty())
        if (CControlUI* c = m_PaintManager.FindControl(L"cd_title")) c->SetText(m_request.title.c_str());
    if (auto* types = static_cast<CComboUI*>(m_PaintManager.FindControl(L"cd_types"))) {
        for (const auto& f : m_request.filters) {
            auto* row = new CListLabelElementUI;
            row->SetText(f.first.c_str());
            types->Add(row);
        }
        // Shows the filter that relist will use, without raising a selection event.
        if (!m_request.filters.empty()) types->SelectItem(m_request.filterIndex, false, false);
    }
    makeChildren();
    followFolder();
    if (CControlUI* box = m_PaintManager.FindControl(L"cd_name")) box->SetText(m_request.fileName.c_str());
    relist();
    // The hook's order: its dialog is made, the first folder is shown, the dialog is ready.
    if (m_hook != nullptr) {
        // lParam carries the caller's own structure, where a hook expects to find it.
        SendMessageW(m_hook, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(m_ofn));
        notifyHook(CDN_FOLDERCHANGE);
        notifyHook(CDN_INITDONE);
    }
}

// Sends one CDN_ code and returns the hook's answer; without a live hook window the answer is 0,
// which counts as consent. SendMessageW returns after the hook is done, so the notice can live on
// the stack. Only the answer to CDN_FILEOK is looked at by the callers.
UINT_PTR ClassicFileDialogWnd::notifyHook(UINT code) {
    if (m_hook == nullptr || !IsWindow(m_hook)) return 0;
    OFNOTIFYW notice{};
    notice.hdr.hwndFrom = GetHWND();
    notice.hdr.idFrom = 0;
    notice.hdr.code = code;
    notice.lpOFN = m_ofn;
    notice.pszFile = nullptr;
    return static_cast<UINT_PTR>(SendMessageW(m_hook, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notice)));
}

// The classic dialog makes the shown folder the working one, unless the caller asked it not to.
void ClassicFileDialogWnd::followFolder() {
    // The working folder belongs to the whole process, so relative paths elsewhere in the program
    // follow along.
    if (!(m_ofn->Flags & OFN_NOCHANGEDIR)) SetCurrentDirectoryW(m_folder.c_str());
}

// Reads the folder anew through the current filter. Entry i, shown name i and row i belong
// together, and the selection and LVM_ code index one by the other, so the three must be refilled
// together.
void ClassicFileDialogWnd::relist() {
    const std::wstring patterns =
        m_request.filters.empty() ? L"" : m_request.filters[m_request.filterIndex].second;
    m_entries = listFolder(m_folder, patterns, false);
    const bool hidden = fileExtensionsHidden();
    m_shown.clear();
    m_shown.reserve(m_entries.size());
    for (const auto& e : m_entries) m_shown.push_back(shownNameOf(e.first, e.second, hidden));
    if (CControlUI* c = m_PaintManager.FindControl(L"cd_folder")) c->SetText(m_folder.c_str());
    auto* list = static_cast<CListUI*>(m_PaintManager.FindControl(L"cd_list"));
    // A skin may have no list; the folder's entries are already stored then, and Listed still
    // answers.
    if (list == nullptr) return;
    list->RemoveAll();
    for (const std::wstring& shown : m_shown) {
        auto* row = new CListLabelElementUI;
        row->SetText(shown.c_str());
        row->SetFixedHeight(22);
        list->Add(row);
    }
}

std::vector<std::wstring> ClassicFileDialogWnd::Listed() const { return m_shown; }

std::wstring ClassicFileDialogWnd::NameText() const {
    CControlUI* box = m_PaintManager.FindControl(L"cd_name");
    return box ? box->GetText().str() : std::wstring();
}

// The child window holds the enabled state, and WM_ENABLE copies it to the drawn button. A hook
// that disables the OK window is therefore noticed here.
bool ClassicFileDialogWnd::IsOkEnabled() const { return IsWindowEnabled(Child(IDOK)) != FALSE; }

bool ClassicFileDialogWnd::Navigate(const std::wstring& folder) {
    const std::wstring target = withoutTrailingSlash(join(m_folder, folder));
    // A target that is no folder changes nothing: folder, list and name box stay as they were and
    // the hook is not told.
    if (!isFolder(target)) return false;
    // Set before the next two calls, since both read m_folder.
    m_folder = target;
    followFolder();
    relist();
    // Goes through the window, whose WM_SETTEXT also empties the drawn box; a name typed for the
    // old folder is dropped.
    SetWindowTextW(Child(IDC_FILE_NAME_BOX), L"");
    // Sent last, so that a hook asking for the folder or the items gets the new ones.
    notifyHook(CDN_FOLDERCHANGE);
    return true;
}

// Replaces the selection by the rows with these shown names. An unknown name makes the answer
// false, but the others are still selected.
bool ClassicFileDialogWnd::SelectItems(const std::vector<std::wstring>& shownNames) {
    auto* list = static_cast<CListUI*>(m_PaintManager.FindControl(L"cd_list"));
    if (list == nullptr) return false;
    list->SelectItem(-1);
    bool all = true;
    for (const std::wstring& name : shownNames) {
        const auto it = std::find(m_shown.begin(), m_shown.end(), name);
        if (it == m_shown.end()) {
            all = false;
            continue;
        }
        list->SelectMultiItem(static_cast<int>(it - m_shown.begin()), false, false);
    }
    // What a selection in the view does: its files' names go into the name box, then the hook hears.
    std::vector<std::wstring> files;
    for (int i : list->GetSelects())
        if (i < static_cast<int>(m_entries.size()) && !m_entries[i].second)
            files.push_back(m_entries[i].first);
    // With nothing but folders selected, the name box keeps its text.
    if (!files.empty()) {
        std::wstring text;
        if (files.size() == 1) {
            text = files[0];
        } else {
            // Several names are each quoted and parted by a space, as in "a.txt" "b.txt"; a single
            // name stands without quotes.
            for (const std::wstring& f : files) text += (text.empty() ? L"\"" : L" \"") + f + L"\"";
        }
        SetWindowTextW(Child(IDC_FILE_NAME_BOX), text.c_str());
    }
    // The name box is filled first, so CDM_GETSPEC sent from within this notice gives the new
    // names.
    notifyHook(CDN_SELCHANGE);
    return all;
}

// Stands for a user typing: sets the drawn box and runs typed itself, so OK is enabled or disabled
// before this returns.
void ClassicFileDialogWnd::TypeName(const std::wstring& text) {
    if (CControlUI* box = m_PaintManager.FindControl(L"cd_name")) {
        box->SetText(text.c_str());
        m_PaintManager.SetFocus(box);
    }
    typed();
}

// Typing into the name box makes OK take a press exactly while the box holds something.
void ClassicFileDialogWnd::typed() { EnableWindow(Child(IDOK), !NameText().empty()); }

// Presses OK by mouse messages to the child window, so a procedure the program has put on that
// window sees them. True means that the press was sent, not that the dialog accepted the files.
bool ClassicFileDialogWnd::PressOk() {
    HWND ok = Child(IDOK);
    if (ok == nullptr || !IsWindowEnabled(ok)) return false;
    SendMessageW(ok, WM_LBUTTONDOWN, MK_LBUTTON, 0);
    // Whoever handles the button-down may destroy the window, so it is tested again.
    if (IsWindow(ok)) SendMessageW(ok, WM_LBUTTONUP, 0, 0);
    return true;
}

void ClassicFileDialogWnd::PressCancel() {
    HWND cancel = Child(IDCANCEL);
    SendMessageW(cancel, WM_LBUTTONDOWN, MK_LBUTTON, 0);
    if (IsWindow(cancel)) SendMessageW(cancel, WM_LBUTTONUP, 0, 0);
}

// Decides what OK means: open the selected folder, open the typed folder, or finish with files.
// The dialog closes only in the last case, after each name has passed the check and the hook has
// agreed.
void ClassicFileDialogWnd::okCommand() {
    // A second OK that arrives while the dialog is closing must not ask the hook again.
    if (m_closing) return;
    const std::vector<std::wstring> names = namesOf(NameText());
    if (names.empty()) {
        // Nothing typed: OK opens the one folder selected in the view.
        auto* list = static_cast<CListUI*>(m_PaintManager.FindControl(L"cd_list"));
        const std::vector<int> selected = list ? list->GetSelects() : std::vector<int>();
        // Needs exactly one selected row, and that row a folder; otherwise an empty name box makes
        // OK do nothing.
        if (selected.size() == 1 && selected[0] < static_cast<int>(m_entries.size()) &&
            m_entries[selected[0]].second)
            Navigate(m_entries[selected[0]].first);
        return;
    }
    // A typed folder name is a way to navigate, not a choice; with several names this does not
    // apply.
    if (names.size() == 1 && isFolder(join(m_folder, names[0]))) {
        Navigate(names[0]);
        return;
    }
    std::vector<std::wstring> paths;
    for (const std::wstring& n : names) {
        const std::wstring p = join(m_folder, n);
        if (m_request.fileMustExist && !exists(p)) {
            MessageBoxW(
                GetHWND(),
                (dialogpaths::leafOf(p) + L"\nFile not found.\nCheck the file name and try again.").c_str(),
                m_request.title.empty() ? L"Open" : m_request.title.c_str(), MB_OK | MB_ICONWARNING);
            // The first missing file ends the attempt: m_chosen is untouched and the dialog stays
            // open for a correction.
            return;
        }
        paths.push_back(p);
    }
    if (notifyHook(CDN_FILEOK) != 0) return;  // the hook keeps the dialog open
    // Stored after the hook's consent, so a refused choice leaves no trace for the caller to read.
    m_chosen = paths;
    m_closing = true;
    Close(IDOK);
}

// Joins a child window to its drawn control. With handled left false the caller also runs the
// default procedure, and the value returned here is dropped.
LRESULT ClassicFileDialogWnd::childMessage(HWND child, int id, UINT message, WPARAM wParam, LPARAM lParam,
                                           bool* handled) {
    // The id alone is not enough; the window must also sit under the view host.
    const bool listView = id == IDC_LIST_VIEW && GetParent(child) == m_viewHost;
    CControlUI* control = listView ? m_PaintManager.FindControl(L"cd_list") : controlOf(id);
    auto* list = static_cast<CListUI*>(m_PaintManager.FindControl(L"cd_list"));
    *handled = false;
    switch (message) {
        case WM_SETTEXT:
            if (control && !listView) control->SetText(lParam ? reinterpret_cast<LPCWSTR>(lParam) : L"");
            return 0;  // and the window keeps it too
        case WM_GETTEXT:
            if (control && !listView) {
                *handled = true;
                // answerText counts the zero and WM_GETTEXT does not, hence the 1 taken off:
                // "a.txt" answers 5.
                return answerText(control->GetText().str(), wParam, lParam) - 1;
            }
            return 0;
        case WM_GETTEXTLENGTH:
            if (control && !listView) {
                *handled = true;
                return static_cast<LRESULT>(control->GetText().GetLength());
            }
            return 0;
        case WM_SHOWWINDOW:
            // ShowWindow on the child, as CDM_HIDECONTROL does it, reaches the drawn control here.
            if (control) control->SetVisible(wParam != 0);
            return 0;
        case WM_ENABLE:
            if (control) control->SetEnabled(wParam != 0);
            return 0;
        case WM_SETFOCUS:
            if (control) m_PaintManager.SetFocus(control);
            return 0;
        default:
            break;
    }
    // The release of the button is what counts as the press, and it becomes the WM_COMMAND that
    // HandleCustomMessage acts on.
    if ((id == IDOK || id == IDCANCEL) && !listView && message == WM_LBUTTONUP) {
        *handled = true;
        // A disabled button swallows the release, because a sent message reaches a disabled window
        // all the same.
        if (IsWindowEnabled(child))
            SendMessageW(GetHWND(), WM_COMMAND, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(child));
        return 0;
    }
    // Return in the name box is the same command as OK.
    if (id == IDC_FILE_NAME_BOX && message == WM_KEYDOWN && wParam == VK_RETURN) {
        *handled = true;
        SendMessageW(GetHWND(), WM_COMMAND, IDOK, reinterpret_cast<LPARAM>(child));
        return 0;
    }
    // What follows answers list-view queries from the stored entries and the drawn list's
    // selection.
    if (!listView || list == nullptr) return 0;
    const std::vector<int> selected = list->GetSelects();
    switch (message) {
        case LVM_GETITEMCOUNT:
            *handled = true;
            return static_cast<LRESULT>(m_entries.size());
        case LVM_GETSELECTEDCOUNT:
            *handled = true;
            return static_cast<LRESULT>(selected.size());
        case LVM_GETNEXTITEM: {
            *handled = true;
            // The search starts after this index, and -1 starts at the top. With rows 1 and 3
            // selected, LVNI_SELECTED gives 1 for -1, 3 for 1, and -1 for 3, which ends the walk.
            const int after = static_cast<int>(static_cast<intptr_t>(wParam));
            const int count = static_cast<int>(m_entries.size());
            for (int i = after + 1; i < count; ++i) {
                // Without LVNI_SELECTED the next row is the answer, whatever its state.
                if (!(lParam & LVNI_SELECTED)) return i;
                if (std::find(selected.begin(), selected.end(), i) != selected.end()) return i;
            }
            return -1;
        }
        case LVM_GETITEMW: {
            *handled = true;
            auto* item = reinterpret_cast<LVITEMW*>(lParam);
            if (item == nullptr || item->iItem < 0 || item->iItem >= static_cast<int>(m_entries.size()))
                return FALSE;
            // Text is the one field filled in, and it is the shown name, so the extension may be
            // absent; cchTextMax bounds the copy.
            if ((item->mask & LVIF_TEXT) && item->pszText && item->cchTextMax > 0) {
                answerText(m_shown[static_cast<size_t>(item->iItem)], static_cast<WPARAM>(item->cchTextMax),
                           reinterpret_cast<LPARAM>(item->pszText));
            }
            return TRUE;
        }
        default:
            return 0;
    }
}

// Turns events of the drawn controls into the actions above; what is not recognised goes to the
// base class.
void ClassicFileDialogWnd::Notify(TNotifyUI& msg) {
    const CDuiString name = msg.pSender ? msg.pSender->GetName() : CDuiString();
    if (msg.sType == DUI_MSGTYPE_CLICK && name == L"cd_ok") {
        // Takes the way through the child window, so a click and a press made by the hook end in
        // the same code.
        PressOk();
        return;
    }
    if (msg.sType == DUI_MSGTYPE_CLICK && name == L"cd_cancel") {
        PressCancel();
        return;
    }
    if (msg.sType == DUI_MSGTYPE_TEXTCHANGED && name == L"cd_name") {
        typed();
        return;
    }
    if (msg.sType == DUI_MSGTYPE_CLICK && name == L"cd_up") {
        const std::wstring up = parentOf(m_folder);
        // At the top there is no parent to go to, and the click does nothing.
        if (!up.empty() && up != m_folder) Navigate(up);
        return;
    }
    if (msg.sType == DUI_MSGTYPE_ITEMSELECT && name == L"cd_types") {
        const int index = static_cast<int>(msg.wParam);
        if (index >= 0 && index < static_cast<int>(m_request.filters.size()) &&
            index != m_request.filterIndex) {
            m_request.filterIndex = index;
            relist();
            notifyHook(CDN_TYPECHANGE);
        }
        return;
    }
    auto* list = static_cast<CListUI*>(m_PaintManager.FindControl(L"cd_list"));
    if (msg.sType == DUI_MSGTYPE_ITEMSELECT && name == L"cd_list" && list) {
        std::vector<std::wstring> shown;
        for (int i : list->GetSelects())
            if (i < static_cast<int>(m_shown.size())) shown.push_back(m_shown[i]);
        SelectItems(shown);
        return;
    }
    if (msg.sType == DUI_MSGTYPE_ITEMDBCLICK && msg.pSender) {
        // The sender may be something other than a list row; it has no ListItem interface then,
        // and -1 leads to the return below.
        auto* item = static_cast<IListItemUI*>(msg.pSender->GetInterface(L"ListItem"));
        const int i = item ? item->GetIndex() : -1;
        if (i < 0 || i >= static_cast<int>(m_entries.size())) return;
        if (m_entries[i].second) {
            Navigate(m_entries[i].first);
        } else {
            // A double-clicked file is put into the name box first, because okCommand takes its
            // names from there. The command goes straight to the dialog, not through the OK
            // window.
            SetWindowTextW(Child(IDC_FILE_NAME_BOX), m_entries[i].first.c_str());
            SendMessageW(GetHWND(), WM_COMMAND, IDOK, 0);
        }
        return;
    }
    WindowImplBase::Notify(msg);
}

// bHandled starts as TRUE for the cases that return; those that break out of the switch fall to
// the end, where it is set back so that the message gets its usual handling.
LRESULT ClassicFileDialogWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    bHandled = TRUE;
    switch (uMsg) {
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) {
                okCommand();
                return 0;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                m_closing = true;
                Close(IDCANCEL);
                return 0;
            }
            break;
        case CDM_GETSPEC:
            return answerText(NameText(), wParam, lParam);
        case CDM_GETFOLDERPATH:
            return answerText(m_folder, wParam, lParam);
        case CDM_GETFILEPATH: {
            const std::vector<std::wstring> names = namesOf(NameText());
            // One name gives its full path. None or several give the folder alone, as there is no
            // single path to name.
            return answerText(names.size() == 1 ? join(m_folder, names[0]) : m_folder, wParam, lParam);
        }
        case CDM_SETCONTROLTEXT: {
            HWND child = Child(static_cast<int>(wParam));
            // The child's WM_SETTEXT carries the text on to the drawn control, so both show the
            // same.
            return child && SetWindowTextW(child, lParam ? reinterpret_cast<LPCWSTR>(lParam) : L"") ? 1 : 0;
        }
        case CDM_HIDECONTROL: {
            HWND child = Child(static_cast<int>(wParam));
            if (child) ::ShowWindow(child, SW_HIDE);
            return child ? 1 : 0;
        }
        case WM_KEYDOWN:
            if (wParam == VK_ESCAPE) {
                Close(IDCANCEL);
                return 0;
            }
            if (wParam == VK_RETURN && m_PaintManager.GetFocus() == m_PaintManager.FindControl(L"cd_name")) {
                // The drawn box has the focus, but the key is handed to the child window, where
                // the program's own procedure can see it; childMessage then makes it an OK
                // command.
                SendMessageW(Child(IDC_FILE_NAME_BOX), WM_KEYDOWN, VK_RETURN, lParam);
                return 0;
            }
            break;
        default:
            break;
    }
    bHandled = FALSE;
    return 0;
}

// Runs the dialog to its end. The object lives on this stack frame, so the modal loop has to
// finish before it returns. Cancelling gives FALSE without an error set here, while a failed
// creation sets CDERR_DIALOGFAILURE.
BOOL runHookedOpenDialog(LPOPENFILENAMEW ofn, const FileDialogRequest& request) {
    ClassicFileDialogWnd dialog(ofn, request);
    const wchar_t* title = request.title.empty() ? L"Open" : request.title.c_str();
    if (dialog.Create(ofn->hwndOwner, title, WS_POPUP, 0, 0, 0, 600, 440) == nullptr) {
        setClassicDialogError(CDERR_DIALOGFAILURE);
        return FALSE;
    }
    dialog.CenterWindow();
    const UINT code = dialog.ShowModal();
    // Both are needed: the dialog ended by OK, and okCommand stored at least one path.
    if (code != IDOK || dialog.Chosen().empty()) return FALSE;
    return writeClassicChoice(ofn, dialog.Chosen(), dialog.FilterIndex(), !request.filters.empty());
}

}  // namespace zplat
