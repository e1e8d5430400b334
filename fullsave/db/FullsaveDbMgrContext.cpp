// The manager's link to the signed-in user's context: the settings come from its configuration
// manager.
#include "cloudwire/model/Configure.h"
#include "common/session/ConfigureMgr.h"
#include "common/session/UserContext.h"
#include "fullsave/db/FullsaveDbMgrImpl.h"

// The default period is set first because takeSettings changes nothing when the context yields no
// settings.
FullsaveDbMgrImpl::FullsaveDbMgrImpl(UserContext* context)
    : context_(context), uploadFilterPeriod_(kDefaultUploadFilterPeriod) {
    takeSettings(contextConfigure(context));
}

const Configure* FullsaveDbMgrImpl::contextConfigure(UserContext* context) {
    ConfigureMgr* configureMgr = context ? context->getConfigureMgr() : nullptr;
    return configureMgr ? configureMgr->getConfigure() : nullptr;
}

// The lambda runs only when no manager exists yet, so a later caller's context never reaches the
// constructor.
FullsaveDbMgr* FullsaveDbMgr::getInstance(UserContext* context) {
    return FullsaveDbMgrImpl::instance(context, [](UserContext* c) { return new FullsaveDbMgrImpl(c); });
}
