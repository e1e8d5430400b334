#pragma once
// Files dragged onto a window: the data object the shell hands a drop target (CF_HDROP as an
// HDROP block read with DragQueryFileW), and the window's paint manager as that target (see
// CPaintManagerUI::DragEnter). The control under the point that accepts drops ("droptarget", or
// the nearest such parent) gets OnDragEnter/OnDragOver/OnDragLeave/OnDrop; points reach it in
// the window's client coordinates. dui::injectDrop plays a whole drop on a window (tests, and the
// X11 backend has no drag protocol here).
#include <string>
#include <vector>

#include "platform/Export.h"
#include "platform/com/Com.h"
#include "platform/com/DataObject.h"
#include "platform/messages/WindowTypes.h"
#include "platform/win/WinTypes.h"

// iFile 0xFFFFFFFF: the number of paths. Else the length of path iFile without its end (buffer
// null), or the characters copied into a buffer of cch (cut to cch - 1, always ended); 0 for an
// index past the end.
ZPLAT_API UINT DragQueryFileW(HDROP hDrop, UINT iFile, LPWSTR lpszFile, UINT cch);
// Frees the block (it must not be used after).
ZPLAT_API void DragFinish(HDROP hDrop);

namespace dui {
// The message injectDrop sends the window (lParam a DropRequest*).
#define DUI_WM_DROP (WM_APP + 0x3F1)
struct DropRequest {
    POINT client;
    std::vector<std::wstring> paths;
    DWORD keys;
    DWORD effect;  // what the target chose
};
// A data object holding the paths as CF_HDROP (what the shell gives for files dragged from it),
// with one reference. Each GetData hands out a block of its own.
ZPLAT_API IDataObject* createFileDataObject(const std::vector<std::wstring>& paths);
// Plays enter, move and drop of the files at the client point of the window (on the window's
// thread, waiting for it); keys as MK_CONTROL/MK_SHIFT. The effect the target chose comes back
// (DROPEFFECT_NONE when no control took it).
ZPLAT_API DWORD injectDrop(HWND window, POINT client, const std::vector<std::wstring>& paths, DWORD keys = 0);
}  // namespace dui
