#pragma once
// The two check boxes of the file lists.
//   - ItemCheckBox: the box of one row. A click toggles it and selects its row in the list;
//     hovering it keeps the row's hover look. Outside a row it only toggles.
//   - SelectallCheckBox (named "selectall"): the header's box. A click toggles it, selects or
//     clears every row of the list three levels up and sends "itemselectall" from the list with
//     wParam the new state (1 or 0). Without such a list it only toggles.
// Both find their row or list once, on the first event that needs it.
#include "platform/dui/Dui.h"

namespace Vessa {

class CCustomListUI;

class CItemCheckBoxUI : public DuiLib::CCheckBoxUI {
public:
    void DoEvent(DuiLib::TEventUI& event) override;

    int rowIndex() const { return rowIndex_; }

private:
    void findRow();

    int rowIndex_ = -1;
    DuiLib::CControlUI* rowElement_ = nullptr;
    DuiLib::IListOwnerUI* rowOwner_ = nullptr;
};

class CSelectallCheckBoxUI : public DuiLib::CCheckBoxUI {
public:
    CSelectallCheckBoxUI();
    void DoEvent(DuiLib::TEventUI& event) override;

private:
    bool listLocated_ = false;
    CCustomListUI* ownerList_ = nullptr;
};

}  // namespace Vessa
