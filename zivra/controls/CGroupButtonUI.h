#pragma once
// The breadcrumb of the file pages (skin class "GroupButton"): the current folder rightmost and
// disabled, its parents to its left, each followed by an arrow. When the names do not fit the
// control's width (less 35 px), they are shortened to at most 250 px and the folders that still
// do not fit (those nearest the root) move into a drop-down menu behind a menu button at the
// left end. Children are named from the page's prefix: prefix + "_groupMain_" + id (a folder),
// prefix + "_groupSub_" + id (its arrow), prefix + "_groupMenu" (the menu button).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dui/Dui.h"

struct GroupButtonItem {
    int64_t id = -1;
    std::wstring name;
};

class CGroupButtonUI : public DuiLib::CHorizontalLayoutUI {
public:
    ~CGroupButtonUI() override;

    // Rebuilds the breadcrumb from the folders: first the current one, then its parents up to
    // the root.
    void setGroupItems(const std::wstring& prefix, const std::vector<GroupButtonItem>& items);
    // The page hands the menu button's "click" (opens the menu of hidden folders, skin
    // "groupButtonContextMenu.xml") and "menuadded" (fills it: row ids 0, 1, 2 ... in the order
    // of getItem) here.
    void showGroupMenu(const std::wstring& prefix, DuiLib::TNotifyUI& msg);
    // The hidden folder of that menu index; id -1 and no name out of range.
    GroupButtonItem getItem(int index) const;

    const std::vector<GroupButtonItem>& hiddenItems() const { return hiddenItems_; }

private:
    void addItemButton(const std::wstring& prefix, const std::wstring& name, int64_t id, int width);
    void addMenuButton(const std::wstring& prefix);

    std::vector<GroupButtonItem> hiddenItems_;
};
