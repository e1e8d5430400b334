/*
 * Acts as a file manager towards shell context-menu extensions: it finds them in the registry,
 * builds a menu with their items, and runs the chosen command. openMenu() creates the menu, the
 * data object and the handler objects; menu_, data_ and made_ then live until release(), which the
 * choosing, invoking and dismissing calls end in. Commands arrive as text through handle(), or as
 * clicks in the optional window, which are posted as messages and lead to the same openMenu() and
 * choose(). The command id ranges in made_ tie a menu item back to the handler that added it.
 */
#include "tools/plughosts/FileManagerHost.h"

#include <algorithm>
#include <set>

#include "platform/dui/Bitmap.h"
#include "platform/dui/DragDrop.h"
#include "platform/fs/FileSystem.h"
#include "platform/loader/Loader.h"
#include "platform/messages/Window.h"
#include "tools/plughosts/Registration.h"

namespace plughosts {

namespace {

// Ids for plug-ins start well above the host's own 1 and 2, so an id alone tells whose item it is.
// kLastCommand is the upper limit told to the handlers.
constexpr UINT kFirstCommand = 0x100;
constexpr UINT kLastCommand = 0x7FFF;
constexpr UINT kOpenItem = 1;
constexpr UINT kPropertiesItem = 2;
// Posted by the host to its own frame. With wParam 1, lParam is an index into files_ and a menu is
// opened; with wParam 0, lParam is the place of a menu item to choose.
constexpr UINT kChooseMessage = WM_APP + 0x21;

const wchar_t* const kFileHandlers = L"AllFilesystemObjects\\shellex\\ContextMenuHandlers";
const wchar_t* const kFolderHandlers = L"Directory\\ShellEx\\ContextMenuHandlers";

// Red comes first: RGB(30, 111, 217) gives "1E6FD9". Six digits and the terminator fit in the
// eight characters.
std::string hex6(COLORREF colour) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X%02X%02X", GetRValue(colour), GetGValue(colour), GetBValue(colour));
    return text;
}

// INVALID_FILE_ATTRIBUTES has all bits set, the directory bit among them, so it is ruled out
// first; a missing path counts as no folder.
bool isFolder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Either slash ends the folder part: "C:\Plug\menu.dll" gives "menu.dll". A bare name comes back
// unchanged.
std::wstring fileNameOf(const std::wstring& path) {
    const size_t cut = path.find_last_of(L"\\/");
    return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

// browse() looks up "title" and "files" by name, so these names must match there. The folder goes
// through skinAttribute because it is placed inside a quoted XML attribute.
std::wstring frameSkin(LANGID language, const std::wstring& folder) {
    return L"<Window size=\"460,300\"><Font id=\"0\" name=\"WenQuanYi Micro Hei\" size=\"13\" "
           L"default=\"true\"/>"
           L"<VerticalLayout bkcolor=\"#FFFFFFFF\">"
           L"<Label name=\"title\" height=\"30\" textpadding=\"8,0,8,0\" bkcolor=\"#FF1E6FD9\" "
           L"textcolor=\"#FFFFFFFF\" "
           L"text=\"" +
           skinAttribute(hostText(language, L"File manager", L"文件管理器") + L"  " + folder) +
           L"\"/><List name=\"files\" vscrollbar=\"true\" itemselectedbkcolor=\"#FFCCE4F7\" "
           L"itemlinecolor=\"#FFEEEEEE\"/>"
           L"<Label name=\"status\" height=\"24\" textpadding=\"8,0,8,0\" bkcolor=\"#FFF3F3F3\" text=\"" +
           skinAttribute(hostText(language, L"Right-click a file for its menu", L"右键单击文件打开菜单")) +
           L"\"/></VerticalLayout></Window>";
}

}  // namespace

FileManagerHost::FileManagerHost(LANGID language) : language_(language) {}

// An open menu goes first, since release() closes the popup, whose owner is the frame window.
FileManagerHost::~FileManagerHost() {
    if (menu_ != nullptr) release(Answer::ok());
    if (frame_ != nullptr) {
        // The window may already be gone while the HostFrame object remains, so the handle is
        // tested before it is destroyed; the object is deleted in both cases.
        if (IsWindow(frame_->GetHWND())) DestroyWindow(frame_->GetHWND());
        delete frame_;
    }
}

// Lists the registered handlers in the order in which openMenu() will ask them: those for all file
// system objects, then, for a folder, those for directories. A key that yields no class id is left
// out.
std::vector<FileManagerHost::Handler> FileManagerHost::handlers(bool folder) const {
    std::vector<Handler> found;
    std::set<std::wstring> seen;
    for (const wchar_t* root : {kFileHandlers, kFolderHandlers}) {
        // Compares pointers, not text; that works because the list holds these very constants.
        if (root == kFolderHandlers && !folder) continue;
        for (const std::wstring& name : subkeyNames(HKEY_CLASSES_ROOT, root)) {
            std::wstring text;
            readValue(HKEY_CLASSES_ROOT, std::wstring(root) + L"\\" + name, nullptr, text);
            Handler handler;
            handler.name = name;
            // The class is the key's default value, or the key's own name when that is a class id.
            if (FAILED(CLSIDFromString(text.c_str(), &handler.clsid)) &&
                FAILED(CLSIDFromString(name.c_str(), &handler.clsid))) {
                continue;
            }
            // A class registered under both roots, or under two key names, is taken once, where it
            // first appears; otherwise its items would be in the menu twice.
            if (!seen.insert(zplat::guidText(handler.clsid)).second) continue;
            readValue(HKEY_CLASSES_ROOT, L"CLSID\\" + zplat::guidText(handler.clsid) + L"\\InprocServer32",
                      nullptr, handler.server);
            found.push_back(handler);
        }
    }
    return found;
}

// Does nothing if the frame exists already. The callbacks are set before Create, so they are in
// place for messages that arrive while the window is being made.
bool FileManagerHost::showWindow() {
    if (frame_ != nullptr) return true;
    frame_ = new HostFrame(L"ZivraPlugHostFiles", frameSkin(language_, folder_));
    frame_->onNotify = [this](HostFrame& frame, DuiLib::TNotifyUI& msg) {
        const std::wstring sender = msg.pSender != nullptr ? msg.pSender->GetName().str() : std::wstring();
        if (msg.sType == DUI_MSGTYPE_MENU && sender.rfind(L"file", 0) == 0) {
            // Rows are named by browse(): "file12" without its four letters is index 12. The
            // bounds test covers a name whose number has no entry in files_.
            const size_t index = std::wcstoul(sender.c_str() + 4, nullptr, 10);
            if (index < files_.size()) {
                // After the notification: the menu's window is made outside the list's handling.
                PostMessageW(frame.GetHWND(), kChooseMessage, 1, static_cast<LPARAM>(index));
            }
        }
    };
    frame_->onMessage = [this](HostFrame&, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message != kChooseMessage) return false;
        if (wParam == 1) {
            openMenu({folder_ + L"\\" + files_[static_cast<size_t>(lParam)]}, CMF_NORMAL);
        } else {
            choose(static_cast<size_t>(lParam));
        }
        return true;
    };
    if (frame_->Create(nullptr, hostText(language_, L"File manager", L"文件管理器").c_str(),
                       WS_POPUP | WS_VISIBLE, 0, 40, 40, 460, 300) == nullptr) {
        // frame_ goes back to null, so the other methods carry on without a window and a later
        // call can try again.
        delete frame_;
        frame_ = nullptr;
        return false;
    }
    frame_->ShowWindow(true);
    // A browse() made before the window existed only filled files_; running it again fills the
    // list control.
    if (!folder_.empty()) browse(folder_);
    return true;
}

// Trailing separators are cut so that joining with one backslash stays clean: "C:\Work\" becomes
// "C:\Work" and is searched as "C:\Work\*". A folder that cannot be searched gives an empty list
// and still an ok answer. Subfolders are listed along with files.
Answer FileManagerHost::browse(const std::wstring& folder) {
    folder_ = folder;
    while (!folder_.empty() && (folder_.back() == L'\\' || folder_.back() == L'/')) folder_.pop_back();
    files_.clear();
    WIN32_FIND_DATAW data{};
    HANDLE search = FindFirstFileW((folder_ + L"\\*").c_str(), &data);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = data.cFileName;
            if (name != L"." && name != L"..") files_.push_back(name);
        } while (FindNextFileW(search, &data));
        FindClose(search);
    }
    // The order of the search depends on the file system; sorting gives the "file<i>" numbers a
    // fixed order. It goes by character code, so "Z" comes before "a".
    std::sort(files_.begin(), files_.end());
    if (frame_ != nullptr) {
        if (auto* title = frame_->find(L"title")) {
            title->SetText((hostText(language_, L"File manager", L"文件管理器") + L"  " + folder_).c_str());
        }
        if (auto* list = frame_->findAs<DuiLib::CListUI>(L"files")) {
            list->RemoveAll();
            // The row name carries the index that the notification handler reads back, so the rows
            // have to be rebuilt whenever files_ changes. The label ignores the mouse so that a
            // right-click lands on the row.
            for (size_t i = 0; i < files_.size(); ++i) {
                const std::wstring row =
                    L"<ListContainerElement name=\"file" + std::to_wstring(i) +
                    L"\" height=\"26\" menu=\"true\"><Label mouse=\"false\" textpadding=\"8,0,8,0\" "
                    L"text=\"" +
                    skinAttribute(files_[i]) + L"\"/></ListContainerElement>";
                DuiLib::CDialogBuilder builder;
                builder.Create(row.c_str(), nullptr, frame_, &frame_->manager(), list);
            }
        }
    }
    Answer answer = Answer::ok().set("files", static_cast<long long>(files_.size()));
    for (size_t i = 0; i < files_.size(); ++i) answer.set("file" + std::to_string(i), files_[i]);
    return answer;
}

// Builds the menu for the paths, asking the handlers in turn. A handler that fails is reported in
// the answer and skipped. The menu stays open after the return, until something ends in release().
Answer FileManagerHost::openMenu(const std::vector<std::wstring>& paths, UINT flags) {
    // One menu at a time: the old handlers and data object are let go before the members are
    // filled anew. This happens even if the new call then fails for lack of paths.
    if (menu_ != nullptr) release(Answer::ok());
    if (paths.empty()) return Answer::error("no paths");
    selection_ = paths;
    data_ = dui::createFileDataObject(paths);
    menu_ = CreatePopupMenu();
    AppendMenuW(menu_, MF_STRING, kOpenItem, hostText(language_, L"Open", L"打开").c_str());
    AppendMenuW(menu_, MF_STRING, kPropertiesItem, hostText(language_, L"Properties", L"属性").c_str());
    Answer answer = Answer::ok();
    // next and position advance separately. If the first handler returns 3 and adds three commands
    // and a separator, its ids are 0x100 to 0x102 and the next handler starts at id 0x103, but at
    // position 5.
    UINT next = kFirstCommand;
    // Position 1 is right after Open, so the plug-ins' items land between Open and Properties.
    UINT position = 1;
    size_t index = 0;
    // Only the first path decides whether the folder handlers are asked, however mixed the
    // selection is.
    for (const Handler& handler : handlers(isFolder(paths.front()))) {
        const std::string at = std::to_string(index++);
        IClassFactory* factory = nullptr;
        HRESULT hr = CoGetClassObject(handler.clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                      reinterpret_cast<void**>(&factory));
        answer.set("handler" + at,
                   handler.clsid == CLSID{} ? std::wstring() : zplat::guidText(handler.clsid));
        answer.set("server" + at, handler.server);
        if (FAILED(hr)) {
            answer.hr("made" + at, hr);
            continue;
        }
        IShellExtInit* init = nullptr;
        hr = factory->CreateInstance(nullptr, IID_IShellExtInit, reinterpret_cast<void**>(&init));
        factory->Release();
        answer.hr("made" + at, hr);
        if (FAILED(hr)) continue;
        // The selection reaches the handler through the data object alone; the folder and the
        // registry key are passed as null.
        hr = init->Initialize(nullptr, data_, nullptr);
        answer.hr("initialized" + at, hr);
        IContextMenu* menu = nullptr;
        // menu stays null if Initialize failed or the object has no IContextMenu, so one test
        // below covers both. Once obtained, it keeps the object alive after init is released.
        if (SUCCEEDED(hr)) init->QueryInterface(IID_IContextMenu, reinterpret_cast<void**>(&menu));
        init->Release();
        if (menu == nullptr) continue;
        const int before = GetMenuItemCount(menu_);
        hr = menu->QueryContextMenu(menu_, position, next, kLastCommand, flags);
        answer.hr("queried" + at, hr);
        // Stored even if the query failed, with a count of 0: the interface still needs its
        // release, and an empty range matches no id. Places in made_ thus count the handlers that
        // got this far, whereas the numbers in "made" and "initialized" count those tried.
        Made made;
        made.handler = handler;
        made.menu = menu;
        made.first = next;
        // On success the low word of the result is the highest command offset used plus one, which
        // is the number of ids to reserve. It may differ from the number of items, as separators
        // and submenus show.
        made.count = SUCCEEDED(hr) ? static_cast<UINT>(hr & 0xFFFF) : 0;
        next += made.count;
        // Counts what was really inserted at the top level, so the next handler's items follow
        // these.
        position += static_cast<UINT>(std::max(0, GetMenuItemCount(menu_) - before));
        made_.push_back(made);
    }
    answer.set("handlers", static_cast<long long>(made_.size()));
    if (frame_ != nullptr) showPopup();
    return describeMenu(answer);
}

// Reads the entries back from the menu itself, so the answer shows what the handlers put there and
// not what they claimed.
Answer FileManagerHost::describeMenu(Answer answer) const {
    const std::vector<dui::MenuEntry> entries = dui::menuEntries(menu_);
    answer.set("items", static_cast<long long>(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::string at = std::to_string(i);
        const dui::MenuEntry& item = entries[i];
        answer.set("id" + at, item.id).set("text" + at, item.text);
        // "host" stands unless the id falls in a handler's half-open range: with ranges from 0x100
        // and 0x103, three ids each, 0x104 belongs to "1". The number is a place in made_, as
        // choose() and invoke() use it.
        std::string owner = "host";
        for (size_t h = 0; h < made_.size(); ++h) {
            if (item.id >= made_[h].first && item.id < made_[h].first + made_[h].count)
                owner = std::to_string(h);
        }
        answer.set("owner" + at, owner);
        const auto pixels = dui::bitmapPicture(item.unchecked);
        if (!pixels) continue;
        // Counts the pixels whose colour is pure white, whatever their top byte. Together with the
        // corner and centre samples this lets a caller tell how the bitmap's background came out.
        long white = 0;
        for (int y = 0; y < pixels->height; ++y) {
            for (int x = 0; x < pixels->width; ++x)
                white += (pixels->straightAt(x, y) & 0xFFFFFFu) == 0xFFFFFFu;
        }
        // Size and depth are asked of the bitmap handle, since the converted picture does not show
        // the original bits per pixel.
        BITMAP info{};
        GetObjectW(item.unchecked, sizeof info, &info);
        const uint32_t corner = pixels->straightAt(0, 0);
        const uint32_t centre = pixels->straightAt(pixels->width / 2, pixels->height / 2);
        answer.set("bitmap" + at, std::to_string(info.bmWidth) + "x" + std::to_string(info.bmHeight) + "x" +
                                      std::to_string(info.bmBitsPixel));
        // straightAt has red in bits 16 to 23 while a COLORREF has it lowest, so the channels are
        // taken apart and repacked: 0xFF1E6FD9 gives "1E6FD9".
        answer.set("corner" + at, hex6(RGB((corner >> 16) & 0xFF, (corner >> 8) & 0xFF, corner & 0xFF)));
        answer.set("centre" + at, hex6(RGB((centre >> 16) & 0xFF, (centre >> 8) & 0xFF, centre & 0xFF)));
        answer.set("white" + at, white);
    }
    return answer;
}

// index is a place in the list of entries, not a command id. An index out of range leaves the menu
// open, so the caller can choose again.
Answer FileManagerHost::choose(size_t index) {
    if (menu_ == nullptr) return Answer::error("no menu");
    const std::vector<dui::MenuEntry> entries = dui::menuEntries(menu_);
    if (index >= entries.size()) return Answer::error("no such item");
    const UINT id = entries[index].id;
    for (size_t h = 0; h < made_.size(); ++h) {
        if (id >= made_[h].first && id < made_[h].first + made_[h].count) {
            // A handler knows its commands by offset from the first id it was given: id 0x104 in a
            // range from 0x103 is sent as offset 1.
            return invoke(
                h, MAKEINTRESOURCEA(id - made_[h].first),
                Answer::ok().set("handler", static_cast<long long>(h)).set("offset", id - made_[h].first));
        }
    }
    // One of the host's own items: nothing of the plug-ins runs.
    return release(Answer::ok().set("host", id));
}

// Skips the menu items, so an offset that the handler never put in the menu can be sent too.
Answer FileManagerHost::invokeOffset(size_t handler, UINT offset) {
    return invoke(handler, MAKEINTRESOURCEA(offset), Answer::ok());
}

Answer FileManagerHost::invokeVerb(size_t handler, const std::string& verb) {
    return invoke(handler, verb.c_str(), Answer::ok());
}

// Both kinds of verb come through here: lpVerb is either a string or an offset packed into the
// pointer, which the handler tells apart by the high part being zero. Once a menu is open, every
// way out goes through release(), also for a handler number out of range.
Answer FileManagerHost::invoke(size_t handler, LPCSTR verb, Answer answer) {
    if (menu_ == nullptr) return Answer::error("no menu");
    if (handler >= made_.size()) return release(Answer::error("no such handler"));
    CMINVOKECOMMANDINFO info{};
    info.cbSize = sizeof info;
    info.hwnd = frame_ != nullptr ? frame_->GetHWND() : nullptr;
    info.lpVerb = verb;
    info.nShow = SW_SHOWNORMAL;
    // The call must finish before release(), which drops this interface and the data object the
    // command may be reading.
    const HRESULT hr = made_[handler].menu->InvokeCommand(&info);
    return release(answer.hr("hr", hr));
}

Answer FileManagerHost::dismiss() {
    if (menu_ == nullptr) return Answer::error("no menu");
    return release(Answer::ok());
}

// Takes down everything openMenu() set up and adds its findings to the answer it is given, be that
// a success or an error. It copes with parts that are not there, so it can follow a menu to which
// no handler was added.
Answer FileManagerHost::release(Answer answer) {
    closePopup();
    std::set<std::wstring> servers;
    for (Made& made : made_) {
        made.menu->Release();
        // A set, so a DLL that serves several handlers is asked once.
        servers.insert(made.handler.server);
    }
    made_.clear();
    if (menu_ != nullptr) DestroyMenu(menu_);
    menu_ = nullptr;
    if (data_ != nullptr) {
        // Release returns the references still held. The handlers are gone by now, so a number
        // above 0 means someone kept the data object; dataRefsLeft_ adds these up over the menus.
        const ULONG left = data_->Release();
        dataRefsLeft_ += static_cast<long>(left);
        answer.set("dataRefs", left);
    }
    data_ = nullptr;
    // As the file manager does: each plug-in is asked, and the ones that can go are unloaded.
    long canUnload = 0;
    for (const std::wstring& server : servers) {
        // Looks only among modules already loaded, by file name without the folder. A server that
        // is not loaded or does not export the function is not counted.
        HMODULE module = GetModuleHandleW(fileNameOf(server).c_str());
        auto ask = module != nullptr
                       ? reinterpret_cast<DllCanUnloadNowFunction>(GetProcAddress(module, "DllCanUnloadNow"))
                       : nullptr;
        if (ask != nullptr && ask() == S_OK) ++canUnload;
    }
    // Asking unloads nothing by itself; this lets COM drop the servers that agree. The count in
    // "loaded" is taken after it.
    CoFreeUnusedLibraries();
    return answer.set("canUnload", canUnload)
        .set("loaded", static_cast<long long>(zplat::loadedServerCount()));
}

// Needs frame_, which openMenu() tests before the call. The popup is drawn from the menu's
// entries, and its button "item<i>" has the same index that choose() expects.
void FileManagerHost::showPopup() {
    closePopup();
    const std::vector<dui::MenuEntry> entries = dui::menuEntries(menu_);
    // Each row takes 26 and the frame 6 more: four entries make a height of 110.
    const int height = 6 + 26 * static_cast<int>(entries.size());
    std::wstring skin =
        L"<Window size=\"220," + std::to_wstring(height) +
        L"\"><Font id=\"0\" name=\"WenQuanYi Micro Hei\" size=\"13\" default=\"true\"/>"
        L"<VerticalLayout name=\"rows\" bkcolor=\"#FFF0F0F0\" bordercolor=\"#FF999999\" bordersize=\"1\" "
        L"inset=\"2,2,2,2\">";
    // A row: the item's bitmap and text, with the clickable button "item<i>" over both.
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::wstring n = std::to_wstring(i);
        skin += L"<HorizontalLayout name=\"row" + n +
                L"\" height=\"26\" inset=\"6,5,6,5\" childpadding=\"8\">"
                L"<PictureView name=\"bitmap" +
                n + L"\" width=\"16\" height=\"16\" mouse=\"false\"/><Label name=\"label" + n +
                L"\" mouse=\"false\" text=\"" + skinAttribute(entries[i].text) + L"\"/><Button name=\"item" +
                n + L"\" float=\"true\" pos=\"0,0,216,26\"/></HorizontalLayout>";
    }
    skin += L"</VerticalLayout></Window>";
    popup_ = new HostFrame(L"ZivraPlugHostMenu", skin);
    // The entries are captured by value because this runs after the skin is built, inside the
    // popup's own handling. Bitmaps are set here since the skin text cannot hold a bitmap handle.
    popup_->onInit = [entries](HostFrame& popup) {
        for (size_t i = 0; i < entries.size(); ++i) {
            if (auto* view = popup.findAs<PictureView>((L"bitmap" + std::to_wstring(i)).c_str())) {
                view->setPicture(dui::bitmapPicture(entries[i].unchecked));
            }
        }
    };
    popup_->onNotify = [this](HostFrame&, DuiLib::TNotifyUI& msg) {
        const std::wstring sender = msg.pSender != nullptr ? msg.pSender->GetName().str() : std::wstring();
        if (msg.sType == DUI_MSGTYPE_CLICK && sender.rfind(L"item", 0) == 0 && frame_ != nullptr) {
            // The choice runs after the click: it destroys this popup.
            PostMessageW(frame_->GetHWND(), kChooseMessage, 0,
                         static_cast<LPARAM>(std::wcstoul(sender.c_str() + 4, nullptr, 10)));
        }
    };
    RECT place{};
    GetWindowRect(frame_->GetHWND(), &place);
    if (popup_->Create(frame_->GetHWND(), L"", WS_POPUP | WS_VISIBLE, 0, place.left + 120, place.top + 60,
                       220, height) == nullptr) {
        delete popup_;
        popup_ = nullptr;
        return;
    }
    // The second argument keeps the popup from taking the focus.
    popup_->ShowWindow(true, false);
}

// Harmless without a popup. The window may have been closed on its own already, hence the test of
// its handle before the object is deleted.
void FileManagerHost::closePopup() {
    if (popup_ == nullptr) return;
    if (IsWindow(popup_->GetHWND())) DestroyWindow(popup_->GetHWND());
    delete popup_;
    popup_ = nullptr;
}

// Opens the menu and invokes one command of the first handler, count times over, to show whether
// references or servers pile up. Each round ends as invoked or as a failure, so the two add up to
// the number of clicks.
Answer FileManagerHost::rightClicks(const std::wstring& path, UINT offset, long count) {
    long failures = 0;
    long invoked = 0;
    // With frame_ null, openMenu() shows no popup and the commands get no owner window. It has to
    // be put back after the loop.
    HostFrame* frame = frame_;
    frame_ = nullptr;  // no popup for each of them
    for (long i = 0; i < count; ++i) {
        const Answer opened = openMenu({path}, CMF_NORMAL);
        // With no handler there is nothing to invoke, and the menu just opened would stay; in the
        // other branch invokeOffset() releases it.
        if (made_.empty()) {
            ++failures;
            release(Answer::ok());
            continue;
        }
        const Answer done = invokeOffset(0, offset);
        (void)opened;
        // The result is read back from the answer's text. Only S_OK counts as invoked: another
        // success code, such as S_FALSE, is "0x00000001" and goes to the failures.
        const AnswerLine line = parseAnswer(done.line());
        if (line["hr"] == "0x00000000") {
            ++invoked;
        } else {
            ++failures;
        }
    }
    frame_ = frame;
    return Answer::ok()
        .set("clicks", count)
        .set("invoked", invoked)
        .set("failures", failures)
        .set("loaded", static_cast<long long>(zplat::loadedServerCount()));
}

Answer FileManagerHost::handle(const Command& c) {
    if (c.verb == "handlers") {
        const std::vector<Handler> found = handlers(c.arg(0) == "folder");
        Answer answer = Answer::ok().set("count", static_cast<long long>(found.size()));
        for (size_t i = 0; i < found.size(); ++i) {
            const std::string at = std::to_string(i);
            answer.set("name" + at, found[i].name).set("clsid" + at, zplat::guidText(found[i].clsid));
            answer.set("server" + at, found[i].server);
        }
        return answer;
    }
    if (c.verb == "browse") return browse(c.wide(0));
    if (c.verb == "menu") {
        std::vector<std::wstring> paths;
        UINT flags = CMF_NORMAL;
        for (size_t i = 0; i < c.count(); ++i) {
            // The flags may stand anywhere among the paths. Base 0 lets them be written in hex or
            // decimal: "flags=0x100" gives 256.
            if (c.arg(i).rfind("flags=", 0) == 0) {
                flags = static_cast<UINT>(std::strtoul(c.arg(i).c_str() + 6, nullptr, 0));
            } else {
                paths.push_back(c.wide(i));
            }
        }
        return openMenu(paths, flags);
    }
    // Without a number the -1 becomes the largest size_t, which choose() turns down as "no such
    // item".
    if (c.verb == "choose") return choose(static_cast<size_t>(c.number(0, -1)));
    // The offset is the first argument and the handler the second, the reverse of invokeOffset();
    // left out, both are 0.
    if (c.verb == "invoke")
        return invokeOffset(static_cast<size_t>(c.number(1, 0)), static_cast<UINT>(c.number(0, 0)));
    if (c.verb == "verb") return invokeVerb(static_cast<size_t>(c.number(1, 0)), c.arg(0));
    if (c.verb == "dismiss") return dismiss();
    if (c.verb == "rightclicks") {
        return rightClicks(c.wide(0), static_cast<UINT>(c.number(1, 0)), static_cast<long>(c.number(2, 1)));
    }
    return Answer::error("unknown command");
}

}  // namespace plughosts
