#pragma once
// The file-manager host: finds the menu handlers registered for files (AllFilesystemObjects) and
// folders (Directory), and on a right-click on real files makes each handler through its class
// factory, initialises it with a drop data object of the selection, lets it add its items to the
// menu, shows the menu in the host's window, invokes the chosen item (or an offset or a verb
// given as text), releases the handler and asks the plug-in whether it can be unloaded.
#include <memory>
#include <string>
#include <vector>

#include "platform/com/PlugInterfaces.h"
#include "platform/dui/MenuHandle.h"
#include "tools/plughosts/HostFrame.h"
#include "tools/plughosts/Protocol.h"

namespace plughosts {

class FileManagerHost {
public:
    explicit FileManagerHost(LANGID language);
    ~FileManagerHost();
    FileManagerHost(const FileManagerHost&) = delete;
    FileManagerHost& operator=(const FileManagerHost&) = delete;

    struct Handler {
        std::wstring name;  // the key's name below ContextMenuHandlers
        CLSID clsid{};
        std::wstring server;  // InprocServer32 of the class
    };
    // The handlers of a file, and for a folder those of folders as well (each class once).
    std::vector<Handler> handlers(bool folder) const;

    // The host's window: the files of a folder; a right-click on one opens its menu there.
    HostFrame* window() const { return frame_; }
    bool showWindow();
    Answer browse(const std::wstring& folder);
    // The popup of the open menu, null while none is open.
    HostFrame* menuWindow() const { return popup_; }

    // Opens the menu of the paths (shown in a popup when the window is up); the handlers stay
    // made until an item is chosen or the menu is dismissed.
    Answer openMenu(const std::vector<std::wstring>& paths, UINT flags);
    // The item at that place of the open menu, as a click would choose it.
    Answer choose(size_t index);
    // InvokeCommand of the open menu's handler (by its place among the handlers) with an offset
    // or with a verb given as text.
    Answer invokeOffset(size_t handler, UINT offset);
    Answer invokeVerb(size_t handler, const std::string& verb);
    Answer dismiss();
    // Whole right-clicks, one after the other: menu of path, the offset invoked, released.
    Answer rightClicks(const std::wstring& path, UINT offset, long count);

    Answer handle(const Command& command);
    // References the plug-ins kept on the host's data objects after their menus were released.
    long dataRefsLeft() const { return dataRefsLeft_; }

private:
    struct Made {
        Handler handler;
        IContextMenu* menu = nullptr;
        UINT first = 0;
        UINT count = 0;
    };
    Answer describeMenu(Answer answer) const;
    Answer invoke(size_t handler, LPCSTR verb, Answer answer);
    // Releases what the open menu holds and frees unused plug-ins; the figures go to the answer.
    Answer release(Answer answer);
    void showPopup();
    void closePopup();

    LANGID language_;
    HostFrame* frame_ = nullptr;
    HostFrame* popup_ = nullptr;
    std::wstring folder_;
    std::vector<std::wstring> files_;
    std::vector<Made> made_;
    HMENU menu_ = nullptr;
    IDataObject* data_ = nullptr;
    std::vector<std::wstring> selection_;
    long dataRefsLeft_ = 0;
};

}  // namespace plughosts
