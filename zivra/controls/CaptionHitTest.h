#pragma once
// The caption rule of the program's dialogs: a dialog drags by its caption area only where the point
// lies on passive controls (plain controls, labels, texts and layouts, up to the root); a button, an
// edit, a list or any other control there takes the click. There is no sizing border.
#include "platform/dui/Dui.h"

namespace Vessa {

// The WM_NCHITTEST answer for the screen point in lParam: HTCAPTION or HTCLIENT.
LRESULT passiveCaptionHitTest(HWND window, DuiLib::CPaintManagerUI& manager, LPARAM lParam);

}  // namespace Vessa
