#pragma once
// Menus by handle, in their Windows names: the menus a shell extension fills in for its host
// (InsertMenuW, SetMenuItemBitmaps, ...). A menu here is a record of its items that the host then
// shows with its own controls; nothing is drawn by the menu itself.
//
// As on Windows, the bitmaps given to an item stay the caller's (destroying the menu does not
// delete them), a popup item owns its submenu (DestroyMenu and DeleteMenu destroy it, RemoveMenu
// does not), and an item found by command searches the submenus too.
#include <string>
#include <vector>

#include "platform/Export.h"
#include "platform/dui/Bitmap.h"
#include "platform/messages/WindowTypes.h"

#define MF_STRING 0x0000u
#define MF_ENABLED 0x0000u
#define MF_BYCOMMAND 0x0000u
#define MF_UNCHECKED 0x0000u
#define MF_GRAYED 0x0001u
#define MF_DISABLED 0x0002u
#define MF_CHECKED 0x0008u
#define MF_POPUP 0x0010u
#define MF_DEFAULT 0x1000u
#define MF_BYPOSITION 0x0400u
#define MF_SEPARATOR 0x0800u

#define MFT_STRING MF_STRING
#define MFT_SEPARATOR MF_SEPARATOR
#define MFS_GRAYED 0x0003u
#define MFS_DISABLED MFS_GRAYED
#define MFS_CHECKED MF_CHECKED
#define MFS_DEFAULT MF_DEFAULT

#define MIIM_STATE 0x0001u
#define MIIM_ID 0x0002u
#define MIIM_SUBMENU 0x0004u
#define MIIM_CHECKMARKS 0x0008u
#define MIIM_TYPE 0x0010u
#define MIIM_DATA 0x0020u
#define MIIM_STRING 0x0040u
#define MIIM_BITMAP 0x0080u
#define MIIM_FTYPE 0x0100u

#define ERROR_INVALID_MENU_HANDLE 1401L
#define ERROR_MENU_ITEM_NOT_FOUND 1456L

struct MENUITEMINFOW {
    UINT cbSize;
    UINT fMask;
    UINT fType;
    UINT fState;
    UINT wID;
    HMENU hSubMenu;
    HBITMAP hbmpChecked;
    HBITMAP hbmpUnchecked;
    ULONG_PTR dwItemData;
    LPWSTR dwTypeData;
    UINT cch;
    HBITMAP hbmpItem;
};

ZPLAT_API HMENU CreateMenu();
ZPLAT_API HMENU CreatePopupMenu();
// Destroys the menu and the submenus of its popup items.
ZPLAT_API BOOL DestroyMenu(HMENU menu);
ZPLAT_API BOOL IsMenu(HMENU menu);
// Inserts before the item at position (MF_BYPOSITION; past the end or (UINT)-1 appends) or before
// the item with that command (else ERROR_MENU_ITEM_NOT_FOUND). The new item takes idNewItem as its
// command, or as its submenu with MF_POPUP; text is ignored for MF_SEPARATOR.
ZPLAT_API BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, LPCWSTR text);
ZPLAT_API BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR idNewItem, LPCWSTR text);
// The bitmaps shown beside the item when it is unchecked and checked (null: none).
ZPLAT_API BOOL SetMenuItemBitmaps(HMENU menu, UINT position, UINT flags, HBITMAP unchecked, HBITMAP checked);
// -1 for a handle that is no menu.
ZPLAT_API int GetMenuItemCount(HMENU menu);
// The command of the item at position; (UINT)-1 for a popup item, a position past the end or no menu.
ZPLAT_API UINT GetMenuItemID(HMENU menu, int position);
// Copies the item's text (cut to size - 1 characters and ended); the text's length when buffer is
// null, 0 when there is no such item.
ZPLAT_API int GetMenuStringW(HMENU menu, UINT item, LPWSTR buffer, int size, UINT flags);
// The item's MF_ flags; (UINT)-1 when there is no such item.
ZPLAT_API UINT GetMenuState(HMENU menu, UINT item, UINT flags);
// What fMask asks for; with MIIM_STRING (or MIIM_TYPE on a string item) the text goes to
// dwTypeData (cch characters at most, ended) and cch becomes its length.
ZPLAT_API BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, MENUITEMINFOW* info);
// RemoveMenu keeps a popup item's submenu alive; DeleteMenu destroys it.
ZPLAT_API BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);
ZPLAT_API BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);

namespace dui {

// One item of a recorded menu, as a host shows it.
struct MenuEntry {
    UINT flags = 0;  // MF_ type and state flags (MF_POPUP, MF_SEPARATOR, MF_GRAYED, ...)
    UINT id = 0;     // the command; 0 for a popup item
    std::wstring text;
    HBITMAP unchecked = nullptr;
    HBITMAP checked = nullptr;
    HMENU subMenu = nullptr;
};

// The menu's items in order; empty for a handle that is no menu.
ZPLAT_API std::vector<MenuEntry> menuEntries(HMENU menu);
// Live menus of the process, for tests of leaks.
ZPLAT_API size_t menuCount();

}  // namespace dui
