#pragma once
// The people a file is about to be shared with, as chips (skin class "UserListControl"): rows
// 550 px wide and 25 px high, each chip the name and a delete button named "userDelete_" + n
// (n the person's position from 1; the owning dialog handles its "click"). At most three rows
// show; with more the control scrolls and stands at the last row. A name too wide for a row is
// cut with "..." (the whole name in the tooltip) and ends its row.
#include <string>
#include <vector>

#include "platform/dui/Dui.h"

class CUserListControlUI : public DuiLib::CVerticalLayoutUI {
public:
    ~CUserListControlUI() override;

    // Rebuilds every row from the names (UTF-8); *height gets the height the control takes now.
    void addUsers(const std::vector<std::string>& names, int* height);
    // Lays the rows out; the first layout after a rebuild scrolls to the last row again, since the
    // rows have no room to scroll in before it.
    void SetPos(RECT rc, bool bNeedInvalidate = true) override;

private:
    int measureName(const std::wstring& name);
    void addUserChip(int n, const std::wstring& name, const std::wstring& labelText, int width,
                     DuiLib::CHorizontalLayoutUI* row);

    bool endPending_ = false;
};
