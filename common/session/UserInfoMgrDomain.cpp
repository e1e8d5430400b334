// Windows-integrated sign-in of the account manager: one GET to the server's web root that the
// HTTP client answers with the logon credentials of the process.
#include <boost/thread/locks.hpp>

#include "common/foundation/CLogAssist.h"
#include "common/session/SessionCodes.h"
#include "common/session/UserInfoMgrImpl.h"

int UserInfoMgrImpl::domainAuthen() {
    boost::lock_guard<boost::mutex> lock(stateLock_);
    CLogAssist::WriteLog("UserInfoMgrImpl::domainAuthen", __LINE__, "NTLMDOMAINAUTHEN", kLogError,
                         kResultNotSupported, "no HTTP client for the integrated sign-in in this build.");
    return kResultNotSupported;
}
