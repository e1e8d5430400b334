#pragma once
// The clipboard and the global memory blocks it trades in.
//
// Global memory: GlobalAlloc hands out a block behind a handle; GlobalLock gives its bytes (and
// counts the locks), GlobalUnlock counts them down, GlobalSize tells its size, GlobalFree frees
// it. A handle that is not a live block fails with 6 (ERROR_INVALID_HANDLE).
//
// The clipboard is shared by every process of the user, as the session's clipboard is on
// Windows: it is a file in the user's runtime folder (platform/kobj/KernelObjects.h,
// userRuntimeFolder("clipboard")). OpenClipboard takes it for the calling thread (an flock across
// processes, a mark within this one); while another thread or process has it open, opening fails
// with 5 (ERROR_ACCESS_DENIED). EmptyClipboard, SetClipboardData and CloseClipboard need it open
// by the caller (else 1418). SetClipboardData stores the block's bytes at once; the block then
// belongs to the clipboard (the caller must not free it). GetClipboardData answers a block that
// the clipboard owns, valid until the clipboard is emptied or closed. CF_UNICODETEXT holds
// UTF-16 units (two bytes each, char16_t) with their terminating zero, as callers lay the text out
// for the system; clipboardText and setClipboardText convert from and to the program's wide text.
// The store is the user's alone: its folder is 0700 and its files 0600.
// There is no bridge to the X server's selections here: the clipboard joins our processes only.
#include <cstddef>
#include <string>

#include "platform/Export.h"
#include "platform/messages/WindowTypes.h"
#include "platform/win/WinTypes.h"

typedef void* HGLOBAL;
typedef size_t SIZE_T;

#ifndef GMEM_MOVEABLE
#define GMEM_FIXED 0x0000u
#define GMEM_MOVEABLE 0x0002u
#define GMEM_ZEROINIT 0x0040u
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)
#endif
#ifndef CF_UNICODETEXT
#define CF_TEXT 1
#define CF_UNICODETEXT 13
#define CF_HDROP 15
#endif

constexpr DWORD ERROR_CLIPBOARD_NOT_OPEN = 1418;

// ---- global memory ----
ZPLAT_API HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
ZPLAT_API LPVOID GlobalLock(HGLOBAL block);
// FALSE once no lock is left (last error 0), and for a block that was not locked (158).
ZPLAT_API BOOL GlobalUnlock(HGLOBAL block);
ZPLAT_API SIZE_T GlobalSize(HGLOBAL block);
// Null when freed; the block itself when it cannot be.
ZPLAT_API HGLOBAL GlobalFree(HGLOBAL block);

// ---- the clipboard ----
ZPLAT_API BOOL OpenClipboard(HWND owner);
ZPLAT_API BOOL CloseClipboard();
ZPLAT_API BOOL EmptyClipboard();
// Stores the block's bytes under the format (replacing what the format held) and takes the block.
ZPLAT_API HANDLE SetClipboardData(UINT format, HANDLE block);
// The clipboard's block of the format (null when the clipboard is not open or lacks it).
ZPLAT_API HANDLE GetClipboardData(UINT format);
ZPLAT_API BOOL IsClipboardFormatAvailable(UINT format);
ZPLAT_API int CountClipboardFormats();

namespace zplat {
// The clipboard's text (CF_UNICODETEXT, UTF-16) as wide text, without opening it for long; empty
// when there is none or another holds it open.
ZPLAT_API std::wstring clipboardText();
// Replaces the clipboard's content by the text (stored as UTF-16); false when it cannot be opened.
ZPLAT_API bool setClipboardText(const std::wstring& text);
}  // namespace zplat
