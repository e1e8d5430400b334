// Menus by handle as a shell extension fills them in: items inserted by position or before a
// command, bitmaps beside items, popups owning their submenus, and the reads a host shows them by.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dui/MenuHandle.h"
#include "platform/win/LastError.h"

namespace {

// Joins the rows in menu order into one string, so a single comparison covers texts, positions and
// count. The separator flag is looked at before the text, so a separator shows as "-" whatever
// text it was given.
std::wstring texts(HMENU menu) {
    std::wstring all;
    for (const dui::MenuEntry& item : dui::menuEntries(menu)) {
        if (!all.empty()) all += L"|";
        all += (item.flags & MF_SEPARATOR) != 0 ? L"-" : item.text;
    }
    return all;
}

TEST(MenuHandleTest, ItemsGoWhereThePositionOrCommandSays) {
    // Taken before the menu is created, so the last check compares a difference and does not
    // depend on menus that already existed.
    const size_t before = dui::menuCount();
    HMENU menu = CreatePopupMenu();
    ASSERT_TRUE(AppendMenuW(menu, MF_STRING, 10, L"Open"));
    ASSERT_TRUE(AppendMenuW(menu, MF_SEPARATOR, 0, L"ignored"));
    ASSERT_TRUE(AppendMenuW(menu, MF_STRING, 11, L"Properties"));
    // The cases run in order on the same menu, and each expected string contains the rows inserted
    // by the cases before it. Moving or dropping one changes what every later case must expect.
    struct Case {
        const char* what;
        UINT position;
        UINT flags;
        UINT id;
        const wchar_t* text;
        bool inserted;
        DWORD error;
        const wchar_t* after;
    } cases[] = {
        {"by position at the start", 0, MF_BYPOSITION, 1, L"Upload", true, 0, L"Upload|Open|-|Properties"},
        {"by position in the middle", 1, MF_BYPOSITION, 2, L"Backup", true, 0, L"Upload|Backup|Open|-|Properties"},
        {"past the end appends", 99, MF_BYPOSITION, 3, L"Last", true, 0, L"Upload|Backup|Open|-|Properties|Last"},
        {"before a command", 11, MF_BYCOMMAND, 4, L"Share", true, 0, L"Upload|Backup|Open|-|Share|Properties|Last"},
        {"before a missing command", 77, MF_BYCOMMAND, 5, L"Lost", false, ERROR_MENU_ITEM_NOT_FOUND,
         L"Upload|Backup|Open|-|Share|Properties|Last"},
    };
    for (const Case& c : cases) {
        // Clears the code left by an earlier call, so the check below can only be met by this
        // insertion.
        SetLastError(0);
        EXPECT_EQ(InsertMenuW(menu, c.position, c.flags, c.id, c.text) != FALSE, c.inserted) << c.what;
        if (!c.inserted) {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(c.error)) << c.what;
        }
        EXPECT_EQ(texts(menu), c.after) << c.what;
    }
    // Three appended items and four successful insertions make 7, so valid positions run from 0 to
    // 6. Position 4 is Share, after Upload, Backup, Open and the separator; position 7 is one past
    // the end and yields -1.
    EXPECT_EQ(GetMenuItemCount(menu), 7);
    EXPECT_EQ(GetMenuItemID(menu, 0), 1u);
    EXPECT_EQ(GetMenuItemID(menu, 4), 4u);
    EXPECT_EQ(GetMenuItemID(menu, 7), static_cast<UINT>(-1));
    // The size passed includes the terminator, so a buffer of 4 holds three characters of
    // "Backup".
    wchar_t text[4];
    EXPECT_EQ(GetMenuStringW(menu, 1, text, 4, MF_BYPOSITION), 3);
    EXPECT_EQ(std::wstring(text), L"Bac") << "cut to the buffer";
    // With no buffer the call only measures: "Properties" is 10 characters, not counting the
    // terminator.
    EXPECT_EQ(GetMenuStringW(menu, 11, nullptr, 0, MF_BYCOMMAND), 10);
    EXPECT_TRUE(DestroyMenu(menu));
    // The variable still holds the old handle value, so these calls check that a destroyed menu is
    // refused with an error.
    EXPECT_FALSE(IsMenu(menu));
    EXPECT_EQ(GetMenuItemCount(menu), -1);
    EXPECT_FALSE(InsertMenuW(menu, 0, MF_BYPOSITION, 1, L"x"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_MENU_HANDLE));
    EXPECT_EQ(dui::menuCount(), before);
}

TEST(MenuHandleTest, BitmapsStayTheCallersAndAreReadBack) {
    HMENU menu = CreatePopupMenu();
    HBITMAP unchecked = CreateBitmap(16, 16, 1, 32, nullptr);
    HBITMAP checked = CreateBitmap(16, 16, 1, 32, nullptr);
    InsertMenuW(menu, 0, MF_BYPOSITION, 40, L"Upload");
    InsertMenuW(menu, 1, MF_BYPOSITION | MF_GRAYED, 41, L"Backup");
    ASSERT_TRUE(SetMenuItemBitmaps(menu, 0, MF_BYPOSITION, unchecked, nullptr));
    ASSERT_TRUE(SetMenuItemBitmaps(menu, 41, MF_BYCOMMAND, unchecked, checked));
    // Only positions 0 and 1 exist. Inserting past the end appends, but setting bitmaps there has
    // no item to act on and fails.
    EXPECT_FALSE(SetMenuItemBitmaps(menu, 5, MF_BYPOSITION, unchecked, nullptr));

    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_ID | MIIM_STATE | MIIM_CHECKMARKS | MIIM_STRING;
    wchar_t text[32];
    info.dwTypeData = text;
    // This field works both ways: it goes in as the room for text, 31, and comes back as the
    // length copied, 6 for "Backup".
    info.cch = 31;
    // TRUE makes the 1 a position; with FALSE it would be looked up as a command id, and this menu
    // has only 40 and 41.
    ASSERT_TRUE(GetMenuItemInfoW(menu, 1, TRUE, &info));
    EXPECT_EQ(info.wID, 41u);
    EXPECT_EQ(info.fState & MFS_GRAYED, static_cast<UINT>(MF_GRAYED));
    EXPECT_EQ(info.hbmpUnchecked, unchecked);
    EXPECT_EQ(info.hbmpChecked, checked);
    EXPECT_EQ(std::wstring(text), L"Backup");
    EXPECT_EQ(info.cch, 6u);
    EXPECT_EQ(GetMenuState(menu, 40, MF_BYCOMMAND), 0u);
    EXPECT_EQ(GetMenuState(menu, 41, MF_BYCOMMAND), static_cast<UINT>(MF_GRAYED));

    const std::vector<dui::MenuEntry> items = dui::menuEntries(menu);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].unchecked, unchecked);
    EXPECT_EQ(items[0].checked, nullptr);
    // The menu has to go first: deleting the bitmaps afterwards succeeds only if destroying it
    // left them alone.
    DestroyMenu(menu);
    EXPECT_TRUE(DeleteObject(unchecked)) << "the menu did not take the bitmaps";
    EXPECT_TRUE(DeleteObject(checked));
}

TEST(MenuHandleTest, APopupOwnsItsSubmenuUnlessRemoved) {
    const size_t before = dui::menuCount();
    struct Case {
        const char* what;
        // DeleteMenu and RemoveMenu share this signature, so the table can hold either. Null means
        // the item stays in place until the whole menu is destroyed.
        BOOL (*takeOut)(HMENU, UINT, UINT);
        bool subMenuLives;
    } cases[] = {{"deleting the item destroys the submenu", DeleteMenu, false},
                 {"removing it hands the submenu back", RemoveMenu, true},
                 {"destroying the menu destroys the submenu", nullptr, false}};
    for (const Case& c : cases) {
        HMENU menu = CreatePopupMenu();
        HMENU sub = CreatePopupMenu();
        AppendMenuW(sub, MF_STRING, 7, L"Inner");
        // With MF_POPUP the id argument carries the submenu's handle, and the item owns that
        // submenu from here on.
        ASSERT_TRUE(AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), L"More"));
        EXPECT_EQ(GetMenuItemID(menu, 0), static_cast<UINT>(-1)) << c.what << ": a popup has no command";
        // For a popup the state holds the submenu's item count above the low byte of flags. The
        // one item "Inner" gives 1 << 8, combined with MF_POPUP.
        EXPECT_EQ(GetMenuState(menu, 0, MF_BYPOSITION), static_cast<UINT>(MF_POPUP | (1u << 8))) << c.what;
        wchar_t text[8];
        // Id 7 exists only in the submenu, so finding its 5 characters through the outer menu
        // shows that a search by command goes down into popups.
        EXPECT_EQ(GetMenuStringW(menu, 7, text, 8, MF_BYCOMMAND), 5) << c.what << ": found inside the submenu";
        if (c.takeOut != nullptr) {
            ASSERT_TRUE(c.takeOut(menu, 0, MF_BYPOSITION)) << c.what;
            EXPECT_EQ(GetMenuItemCount(menu), 0) << c.what;
        }
        DestroyMenu(menu);
        EXPECT_EQ(IsMenu(sub) != FALSE, c.subMenuLives) << c.what;
        // A removed submenu has no owner left, so the test must destroy it; otherwise the count
        // below would be one too high.
        if (c.subMenuLives) DestroyMenu(sub);
        EXPECT_EQ(dui::menuCount(), before) << c.what;
    }
}

}  // namespace
