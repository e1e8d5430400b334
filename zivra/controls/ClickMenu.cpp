/*
 * Replays a click on its sender as a context-menu event with the same time, point and parameters.
 */
#include "zivra/controls/ClickMenu.h"

namespace Vessa {

void openClickMenu(DuiLib::TNotifyUI& click) {
    DuiLib::CControlUI* sender = click.pSender;
    if (sender == nullptr) return;
    DuiLib::TEventUI event{};
    event.Type = DuiLib::UIEVENT_CONTEXTMENU;
    event.pSender = sender;
    event.dwTimestamp = click.dwTimestamp;
    event.ptMouse = click.ptMouse;
    event.wParam = click.wParam;
    event.lParam = click.lParam;
    sender->SetContextMenuUsed(true);
    sender->Event(event);
    // The flag ends up false even if it was true before.
    sender->SetContextMenuUsed(false);
}

}  // namespace Vessa
