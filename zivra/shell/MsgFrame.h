#pragma once
// Vessa::MsgFrame: the message-centre page of the main window.
#include "platform/dui/Dui.h"

class UserContext;

namespace Vessa {

class MsgFrame {
public:
    virtual ~MsgFrame() = default;

    static MsgFrame* getInstance(UserContext* userContext, DuiLib::CPaintManagerUI* paintManager);
};

}  // namespace Vessa
