#pragma once
// The login window's process-wide flag that the start-up body and the tray read.
#include "zivra/shell/LoginMgr.h"

namespace Vessa {

class LoginFrame {
public:
    // True once a login of this run has succeeded.
    static bool loginSucceeded_;
};

}  // namespace Vessa
