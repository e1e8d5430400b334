#pragma once
// Vessa::Declare: the service declaration the user must accept before a sign-in completes.
#include "platform/dui/Dui.h"

class UserContext;

namespace Vessa {

class Declare {
public:
    virtual ~Declare() = default;
    // Shows the declaration modally; true when the user accepted it and the server recorded the
    // signature. Any other end (declined, closed, a failed signature, a skin without the text)
    // has asked the program to end for a new sign-in. The object may be gone when it returns.
    virtual bool show() = 0;
};

// A declaration window for the window that asks for it; it deletes itself with its window.
Declare* createDeclare(HWND parent, UserContext* userContext);

}  // namespace Vessa
