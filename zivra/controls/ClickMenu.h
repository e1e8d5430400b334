#pragma once
// A click that opens a control's context menu: the buttons whose left click drops a menu down (the
// path bar's arrow, a page's "more" button, the user name of the main window) hand the click on to
// the control as the right click the menu answers.
#include "platform/dui/Dui.h"

namespace Vessa {

// Opens the sender's context menu at the click's point, with the click's time and parameters; the
// sender takes context-menu events for that one event only. Nothing without a sender.
void openClickMenu(DuiLib::TNotifyUI& click);

}  // namespace Vessa
