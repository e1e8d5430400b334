// The handlers of status, session and notifications.
#include "common/foundation/ResultCodes.h"
#include "common/session/NotifyMgr.h"
#include "common/session/NotifyMsg.h"
#include "common/session/UserContext.h"
#include "common/session/UserInfoMgr.h"
#include "common/session/WorkModeMgr.h"
#include "relayhub/ThriftServiceImpl.h"
#include "relayhub/ThriftServiceSupport.h"

namespace relayhub {

namespace {
// The work mode before the work-mode manager has made its first change.
constexpr int32_t kWorkModeUnknown = 4;
}  // namespace

// The mode is read anew at each call. Without a signed-in context or a work-mode manager the
// answer is 4, the same number as before the first mode change, so a plug-in sees no separate
// error value.
int32_t ThriftServiceImpl::getServiceStatus() {
    UserContext* context = defaultContext("getServiceStatus");
    if (context == nullptr) return kWorkModeUnknown;
    WorkModeMgr* modes = context->getWorkmodeMgr();
    return modes != nullptr ? modes->getWorkMode() : kWorkModeUnknown;
}

// -1 stands for no signed-in user, so callers have to test for it before they use the answer as an
// owner id.
int64_t ThriftServiceImpl::getCurrentUserId() {
    UserContext* context = defaultContext("getCurrentUserId");
    return context != nullptr ? context->id.id : -1;
}

// Passes the window handle on as the plain 64-bit number it arrived as. The 0 means that a
// notification manager was there to take it; nothing is reported about the handle itself.
int32_t ThriftServiceImpl::addNotify(int64_t handle) {
    UserContext* context = defaultContext("addNotify");
    NotifyMgr* notifications = context != nullptr ? context->getNotifyMgr() : nullptr;
    if (notifications == nullptr) return resultcode::kInvalidArgument;
    notifications->addNotifyWnd(handle);
    return 0;
}

// The counterpart of addNotify: it must be given the same number, as the handle is all that is
// passed to identify the window.
int32_t ThriftServiceImpl::removeNotify(int64_t handle) {
    UserContext* context = defaultContext("removeNotify");
    NotifyMgr* notifications = context != nullptr ? context->getNotifyMgr() : nullptr;
    if (notifications == nullptr) return resultcode::kInvalidArgument;
    notifications->removeNotifyWnd(handle);
    return 0;
}

int32_t ThriftServiceImpl::sendMessage(int32_t type, const std::string& msg1, const std::string& msg2,
                                       const std::string& msg3, const std::string& msg4,
                                       const std::string& msg5) {
    UserContext* context = defaultContext("sendMessage");
    NotifyMgr* notifications = context != nullptr ? context->getNotifyMgr() : nullptr;
    if (notifications == nullptr) return resultcode::kInvalidArgument;
    // The number is the caller's: the main window gives each number its meaning.
    const NotifyMsg message(type, fromWire(msg1), fromWire(msg2), fromWire(msg3), fromWire(msg4),
                            fromWire(msg5));
    // Here the manager's own code is the answer, unlike in addNotify and removeNotify, which
    // answer a fixed 0.
    return notifications->notify(message);
}

bool ThriftServiceImpl::isAdministratorUser() {
    UserContext* context = defaultContext("isAdministratorUser");
    UserInfoMgr* account = context != nullptr ? context->getUserInfoMgr() : nullptr;
    // The null test has to come first, as the right side is evaluated only when it holds. Without
    // an account the answer is false, so missing information never grants administrator status.
    return account != nullptr && account->isAdministratorUser();
}

}  // namespace relayhub
