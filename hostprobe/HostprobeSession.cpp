/*
 * Finds the signed-in session through the registry and passes it a notification or a request to go
 * offline. Each link of the chain is checked for null, and a missing one gives false.
 */
#include "hostprobe/HostprobeSession.h"

#include "common/session/NotifyMgr.h"
#include "common/session/NotifyMsg.h"
#include "common/session/UserContext.h"
#include "common/session/UserContextMgr.h"
#include "common/session/WorkModeMgr.h"

namespace Hostprobe {

const char kModule[] = "CCHostprobeMgr";

UserContext* defaultSession() {
    // Looked up on each call and not kept, so a session that has since gone is not used.
    UserContextMgr* registry = UserContextMgr::getInstance();
    return registry != nullptr ? registry->getDefaultUserContext() : nullptr;
}

bool postToSession(int number) {
    UserContext* session = defaultSession();
    if (session == nullptr) return false;
    NotifyMgr* notifications = session->getNotifyMgr();
    if (notifications == nullptr) return false;
    NotifyMsg msg;
    msg.number = number;
    notifications->notify(msg);
    // True means that the number was handed to the notifier, not that a window has handled it.
    return true;
}

bool requestOffline() {
    UserContext* session = defaultSession();
    if (session == nullptr) return false;
    WorkModeMgr* modes = session->getWorkmodeMgr();
    if (modes == nullptr) return false;
    const int offline = WorkMode_Offline;
    modes->changeWorkMode(offline);
    return true;
}

}  // namespace Hostprobe
