/*
 * Drops mouse wheel events and hands all others to the base combo.
 */
#include "zivra/ui_kit/CCustomComboUI.h"

namespace Vessa {

void CCustomComboUI::DoEvent(DuiLib::TEventUI& event) {
    if (event.Type == DuiLib::UIEVENT_SCROLLWHEEL) return;
    DuiLib::CComboUI::DoEvent(event);
}

}  // namespace Vessa
