/*
 * Keeps menus as heap records of items and registers each record in one process-wide set, so a
 * handle is a plain pointer that is believed only while it is in that set. The public functions
 * take the shared lock, check the handle, resolve a position or command to a menu and an index,
 * then read or change that menu's item list. Failed lookups report through SetLastError.
 * Destroying a menu leaves its handle in any item that still refers to it, so submenu handles are
 * checked against the set before they are followed.
 */
#include "platform/dui/MenuHandle.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "platform/win/LastError.h"

// HMENU is a pointer to this record. Item order in the vector is the menu's order, and a position
// is an index into it.
struct HMENU__ {
    std::vector<dui::MenuEntry> items;
};

namespace {

// Guards the set and the contents of every menu. The helpers menuOf, destroy, findByCommand and
// findItem do not lock, so their caller must already hold it.
std::recursive_mutex& menuLock() {
    static std::recursive_mutex lock;
    return lock;
}

std::unordered_set<HMENU>& liveMenus() {
    static std::unordered_set<HMENU> menus;
    return menus;
}

// The live menu behind the handle; null (ERROR_INVALID_MENU_HANDLE) for anything else.
HMENU__* menuOf(HMENU menu) {
    // Membership is tested by pointer value before anything is dereferenced, so a handle already
    // destroyed fails here without its freed memory being read.
    if (menu == nullptr || liveMenus().count(menu) == 0) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return nullptr;
    }
    return menu;
}

HMENU newMenu() {
    std::lock_guard<std::recursive_mutex> guard(menuLock());
    auto* menu = new HMENU__;
    liveMenus().insert(menu);
    return menu;
}

void destroy(HMENU menu) {
    // Leaving the set comes before the recursion: a submenu reached twice, or already destroyed on
    // its own, finds nothing to erase and returns, so no record is deleted twice.
    if (liveMenus().erase(menu) == 0) return;
    for (const dui::MenuEntry& item : menu->items) {
        if (item.subMenu != nullptr) destroy(item.subMenu);
    }
    delete menu;
}

// A null menu means not found. The menu can be a submenu of the one searched, and the index holds
// only until that menu's items change.
struct Found {
    HMENU__* menu = nullptr;
    size_t index = 0;
};

// The item by position in menu, or by command in menu and its submenus (depth first, as Windows
// searches).
Found findByCommand(HMENU__* menu, UINT id) {
    for (size_t i = 0; i < menu->items.size(); ++i) {
        const dui::MenuEntry& item = menu->items[i];
        // Popup items are passed over because their id stays 0 and would otherwise match a search
        // for command 0.
        if ((item.flags & MF_POPUP) == 0 && item.id == id) return {menu, i};
        if (item.subMenu != nullptr && liveMenus().count(item.subMenu) != 0) {
            Found inner = findByCommand(item.subMenu, id);
            if (inner.menu != nullptr) return inner;
        }
    }
    return {};
}

Found findItem(HMENU handle, UINT item, bool byPosition) {
    HMENU__* menu = menuOf(handle);
    // Returning here keeps ERROR_INVALID_MENU_HANDLE as the last error; falling through would
    // replace it with ERROR_MENU_ITEM_NOT_FOUND.
    if (menu == nullptr) return {};
    Found found;
    if (byPosition) {
        if (item < menu->items.size()) found = {menu, item};
    } else {
        found = findByCommand(menu, item);
    }
    if (found.menu == nullptr) SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
    return found;
}

// The flags an item stores. Lookup flags are dropped: MF_POPUP | MF_BYPOSITION (0x0410) is kept as
// 0x0010.
constexpr UINT kTypeAndState = MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP | MF_SEPARATOR | MF_DEFAULT;

// Returns the characters copied without the terminator, or the full length when there is no room
// to write. "Open" with size 3 writes "Op" and returns 2; with size 0 it writes nothing and
// returns 4.
size_t copyText(const std::wstring& text, LPWSTR buffer, size_t size) {
    if (buffer == nullptr || size == 0) return text.size();
    const size_t count = std::min(text.size(), size - 1);
    std::copy_n(text.data(), count, buffer);
    buffer[count] = L'\0';
    return count;
}

}  // namespace

HMENU CreateMenu() { return newMenu(); }

HMENU CreatePopupMenu() { return newMenu(); }

BOOL DestroyMenu(HMENU menu) {
    std::lock_guard<std::recursive_mutex> guard(menuLock());
    if (menuOf(menu) == nullptr) return FALSE;
    destroy(menu);
    return TRUE;
}

BOOL IsMenu(HMENU menu) {
    std::lock_guard<std::recursive_mutex> guard(menuLock());
    // Asks the set directly instead of menuOf, so a negative answer leaves the last error alone.
    return menu != nullptr && liveMenus().count(menu) != 0 ? TRUE : FALSE;
}

BOOL InsertMenuW(HMENU handle, UINT position, UINT flags, UINT_PTR idNewItem, LPCWSTR text) {
    std::lock_guard<std::recursive_mutex> guard(menuLock());
    HMENU__* menu = menuOf(handle);
    if (menu == nullptr) return FALSE;
    // The entry is completed before the target is looked up, and every failure returns before the
    // insert, so a failed call changes no menu.
    dui::MenuEntry entry;
    entry.flags = flags & kTypeAndState;
    if ((flags & MF_POPUP) != 0) {
        auto* sub = reinterpret_cast<HMENU>(idNewItem);
        if (menuOf(sub) == nullptr) return FALSE;
        entry.subMenu = sub;
    } else {
        entry.id = static_cast<UINT>(idNewItem);
    }
    if ((flags & MF_SEPARATOR) == 0 && text != nullptr) entry.text = text;

    HMENU__* target = menu;
    size_t index = menu->items.size();
    if ((flags & MF_BYPOSITION) != 0) {
        // Clamping makes any position past the end an append: 0xFFFFFFFF in a menu of 3 items
        // becomes index 3.
        index = std::min<size_t>(position, menu->items.size());
    } else {
        const Found found = findByCommand(menu, position);
        if (found.menu == nullptr) {
            SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
            return FALSE;
        }
        // The command may have been found in a submenu, and then the new item goes into that
        // submenu, not into the menu passed in.
        target = found.menu;
        index = found.index;
    }
    target->items.insert(target->items.begin() + static_cast<std::ptrdiff_t>(index), std::move(entry));
    return TRUE;
}

BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR idNewItem, LPCWSTR text) {
    // MF_BYCOMMAND is 0, so it is the added MF_BYPOSITION bit that selects lookup by position,
    // with -1 clamped to the end.
    return InsertMenuW(menu, static_cast<UINT>(-1), (flags & ~MF_BYCOMMAND) | MF_BYPOSITION, idNewItem, text);
}

BOOL SetMenuItemBitmaps(HMENU menu, UINT position, UINT flags, HBITMAP unchecked, HBITMAP checked) {
    std::lock_guard<std::recursive_mutex> guard(menuLock());
    const Found found = findItem(menu, position, (flags & MF_BYPOSITION) != 0);
    if (found.menu == nullptr) return FALSE;
    dui::MenuEntry& item = found.menu->items[found.index];
    item.unchecked = unchecked;
    item.checked = checked;
    return TRUE;
}

int GetMenuItemCount(HMENU handle) {
    std::lock_guard<std::recursive_mutex> guard(menuLock());
    HMENU__* menu = menuOf(handle);
    return menu == nullptr ? -1 : static_cast<int>(menu->items.size());
}

UINT GetMenuItemID(HMENU handle, int position) {
    std::lock_guard<std::recursive_mutex> guard(menuLock());
    HMENU__* menu = menuOf(handle);
    if (menu == nullptr || position < 0 || static_cast<size_t>(position) >= menu->items.size()) {
        return static_cast<UINT>(-1);
    }
    const dui::MenuEntry& item = menu->items[static_cast<size_t>(position)];
    return (item.flags & MF_POPUP) != 0 ? static_cast<UINT>(-1) : item.id;
}

int GetMenuStringW(HMENU menu, UINT item, LPWSTR buffer, int size, UINT flags) {
    std::lock_guard<std::recursive_mutex> guard(menuLock());
    const Found found = findItem(menu, item, (flags & MF_BYPOSITION) != 0);
    if (found.menu == nullptr) return 0;
    // A null buffer or a size below 1 reaches copyText as size 0, which yields the full text
    // length.
    return static_cast<int>(copyText(found.menu->items[found.index].text, buffer,
                                     buffer == nullptr ? 0 : static_cast<size_t>(std::max(size, 0))));
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
    std::lock_guard<std::recursive_mutex> guard(menuLock());
    const Found found = findItem(menu, item, (flags & MF_BYPOSITION) != 0);
    if (found.menu == nullptr) return static_cast<UINT>(-1);
    const dui::MenuEntry& entry = found.menu->items[found.index];
    UINT state = entry.flags;
    // A popup item's state carries its submenu's item count in the high byte.
    if (entry.subMenu != nullptr && liveMenus().count(entry.subMenu) != 0) {
        // A popup with 3 items reads 0x0310: MF_POPUP plus 3 shifted left by 8. The count stops at
        // 255 to stay within its byte.
        state |= static_cast<UINT>(std::min<size_t>(entry.subMenu->items.size(), 0xFF)) << 8;
    }
    return state;
}

BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, MENUITEMINFOW* info) {
    std::lock_guard<std::recursive_mutex> guard(menuLock());
    // Checked before the handle, so a null or undersized structure gives ERROR_INVALID_PARAMETER
    // even when the menu is invalid too.
    if (info == nullptr || info->cbSize < sizeof(MENUITEMINFOW)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const Found found = findItem(menu, item, byPosition != FALSE);
    if (found.menu == nullptr) return FALSE;
    const dui::MenuEntry& entry = found.menu->items[found.index];
    const UINT mask = info->fMask;
    if ((mask & (MIIM_FTYPE | MIIM_TYPE)) != 0) info->fType = entry.flags & MF_SEPARATOR;
    if ((mask & MIIM_STATE) != 0) {
        info->fState = entry.flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_DEFAULT);
    }
    if ((mask & MIIM_ID) != 0) info->wID = entry.id;
    if ((mask & MIIM_SUBMENU) != 0) info->hSubMenu = entry.subMenu;
    if ((mask & MIIM_CHECKMARKS) != 0) {
        info->hbmpChecked = entry.checked;
        info->hbmpUnchecked = entry.unchecked;
    }
    if ((mask & MIIM_BITMAP) != 0) info->hbmpItem = nullptr;
    // For a separator, MIIM_TYPE alone leaves dwTypeData and cch as the caller set them;
    // MIIM_STRING still asks for its text, which is empty.
    const bool wantsText = (mask & MIIM_STRING) != 0 || ((mask & MIIM_TYPE) != 0 && (entry.flags & MF_SEPARATOR) == 0);
    if (wantsText) {
        info->cch = static_cast<UINT>(copyText(entry.text, info->dwTypeData,
                                               info->dwTypeData == nullptr ? 0 : size_t{info->cch} + 1));
    }
    return TRUE;
}

namespace {

BOOL takeOut(HMENU menu, UINT position, UINT flags, bool destroySubMenu) {
    std::lock_guard<std::recursive_mutex> guard(menuLock());
    const Found found = findItem(menu, position, (flags & MF_BYPOSITION) != 0);
    if (found.menu == nullptr) return FALSE;
    // The submenu handle is copied out first because erasing the item destroys the entry that
    // holds it.
    const HMENU sub = found.menu->items[found.index].subMenu;
    found.menu->items.erase(found.menu->items.begin() + static_cast<std::ptrdiff_t>(found.index));
    if (destroySubMenu && sub != nullptr) destroy(sub);
    return TRUE;
}

}  // namespace

BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) { return takeOut(menu, position, flags, false); }

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) { return takeOut(menu, position, flags, true); }

namespace dui {

std::vector<MenuEntry> menuEntries(HMENU handle) {
    std::lock_guard<std::recursive_mutex> guard(menuLock());
    if (handle == nullptr || liveMenus().count(handle) == 0) return {};
    // Returns a copy, so the caller can walk it after the lock is released. Later changes to the
    // menu do not show in it, and its submenu handles stay valid only while those menus live.
    return handle->items;
}

size_t menuCount() {
    std::lock_guard<std::recursive_mutex> guard(menuLock());
    // Submenus count as menus of their own: a menu with one live submenu adds 2.
    return liveMenus().size();
}

}  // namespace dui
