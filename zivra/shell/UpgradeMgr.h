#pragma once
// Vessa::UpgradeMgr: the update prompt over the update service. Results of both operations: 0
// the installation was handed to the update service, 1 the update failed, -1 no prompt was shown
// (checkAndShow only), other values the user went on without updating.
#include "platform/messages/WindowTypes.h"

class UserContext;
struct UpdateInfoNew;

namespace Vessa {

class UpgradeMgr {
public:
    virtual ~UpgradeMgr() = default;
    virtual int checkAndShow() = 0;
    virtual int showPrompt() = 0;

    // The process-wide prompt, made by the first call with its arguments (later arguments are
    // ignored); never deleted.
    static UpgradeMgr* getInstance(UserContext* userContext, HWND owner, UpdateInfoNew* updateInfo);
};

}  // namespace Vessa
