#pragma once
// A combo box that ignores the mouse wheel, so scrolling a page over it never changes its choice
// (skins: "CustomCombo").
#include "platform/dui/List.h"

namespace Vessa {

class CCustomComboUI : public DuiLib::CComboUI {
public:
    // Also what reaches it as the list owner of its drop-down.
    void DoEvent(DuiLib::TEventUI& event) override;
};

}  // namespace Vessa
