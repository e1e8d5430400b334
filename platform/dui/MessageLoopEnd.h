#pragma once
// How the calling thread's last CPaintManagerUI::MessageLoop ended: the exit code its WM_QUIT
// carried (the wParam that PostQuitMessage gave), which a program's own loop would read from the
// message. 0 before any loop of the thread ended, or when one ended on a failed GetMessage.
#include "platform/Export.h"

namespace dui {

ZPLAT_API int lastMessageLoopQuitCode();

}  // namespace dui
