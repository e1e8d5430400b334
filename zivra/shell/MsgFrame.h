#pragma once
// Vessa::MsgFrame: the message-centre page of the main window.
#include <string>

#include "platform/dui/Dui.h"

class UserContext;

namespace Vessa {

class MsgFrame {
public:
    virtual ~MsgFrame() = default;

    // ---- what the main window hands on (a page without the work ignores it) ----
    // Shows the message centre from its first messages.
    virtual void initPage() {}
    // Runs the handler the page registered for the key (the control's name without the page's
    // prefix, "_" and the notification type); a key without a handler does nothing.
    virtual void executeFunc(const std::wstring& /*key*/, DuiLib::TNotifyUI& /*msg*/) {}
    // Loads the newest messages again and scrolls to the top (F5 on my files).
    virtual void refreshToTop() {}

    static MsgFrame* getInstance(UserContext* userContext, DuiLib::CPaintManagerUI* paintManager);
};

}  // namespace Vessa
