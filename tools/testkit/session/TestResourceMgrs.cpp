#include "tools/testkit/session/TestResourceMgrs.h"

#include "cloudwire/client/RestClient.h"
#include "common/foundation/CLogAssist.h"
#include "common/session/ConnectionGuarder.h"
#include "common/session/NetworkMgr.h"
#include "common/session/UserContext.h"

#ifndef ZIVRA_REAL_SyncFileSystemMgr
// The object comes from new and nothing here keeps the pointer, so deleting it falls to the
// caller.
SyncFileSystemMgr* SyncFileSystemMgr::create(UserContext* context) {
    return new sessiontest::TestSyncFileSystemMgr(context);
}
#endif
#ifndef ZIVRA_REAL_ShareResMgr
ShareResMgr* ShareResMgr::create(UserContext* context) { return new sessiontest::TestShareResMgr(context); }
#endif
#ifndef ZIVRA_REAL_GroupResMgr
GroupResMgr* GroupResMgr::create(UserContext* context) { return new sessiontest::TestGroupResMgr(context); }
#endif
#ifndef ZIVRA_REAL_NodeControlResMgr
NodeControlResMgr* NodeControlResMgr::create(UserContext* context) {
    return new sessiontest::TestNodeControlResMgr(context);
}
#endif
#ifndef ZIVRA_REAL_FavorResMgr
FavorResMgr* FavorResMgr::create(UserContext* context) { return new sessiontest::TestFavorResMgr(context); }
#endif
#ifndef ZIVRA_REAL_TrashResMgr
TrashResMgr* TrashResMgr::create(UserContext* context) { return new sessiontest::TestTrashResMgr(context); }
#endif
#ifndef ZIVRA_REAL_TeamspaceResMgr
TeamspaceResMgr* TeamspaceResMgr::create(UserContext* context) {
    return new sessiontest::TestTeamspaceResMgr(context);
}
#endif

namespace sessiontest {

#ifndef ZIVRA_REAL_TeamspaceResMgr
int32_t TestTeamspaceResMgr::listTeamspacesByUser(std::list<TeamspaceMembership>& memberships, int64_t& total,
                                                  int64_t userId, int64_t offset, int32_t limit,
                                                  const std::string& orderField,
                                                  const std::string& orderDirection) {
    NetworkMgr* network = context_->getNetworkMgr();
    // Without a network manager there is no client to ask; memberships and total stay as the
    // caller passed them.
    if (network == nullptr) return -1;
    RestClient* client = network->getRestClient(RestClient_Plain);
    // The guard is a named local so that it lives until the return. An unnamed temporary would be
    // destroyed at the end of its own statement, before the request starts.
    ConnectionGuarder guard(context_, client);
    const int32_t result =
        client->listTeamspacesByUser(memberships, total, userId, offset, limit, orderField, orderDirection);
    // The log entry carries the name TeamspaceResMgrImpl, not that of this class, so search for
    // that name when tracing a failed listing.
    if (result != 0) {
        CLogAssist::WriteLog("TeamspaceResMgrImpl::listTeamspacesByUser", __LINE__, "TeamspaceResMgr", 300,
                             result, "failed to list teamspace by user.");
    }
    return result;
}
#endif

}  // namespace sessiontest
