#include "tools/testcloud/routes/Routes.h"

namespace testcloud {

namespace {

// The one table of route families: a new family is a new file here plus one line below.
void (*const kFamilies[])(RouteTable&) = {
    registerControlRoutes,          registerServerRoutes,    registerServerConfigRoutes,
    registerSignInRoutes,           registerSessionRoutes,   registerAuthRoutes,
    registerAccountRoutes,          registerNodeToolsRoutes, registerFileRoutes,
    registerUploadRoutes,           registerNodeInfoRoutes,  registerMessageRoutes,
    registerWebsocketControlRoutes, registerFileLockRoutes,  registerOnlineEditRoutes,
    registerFaultReportRoutes,      registerShareRoutes,     registerShareLinkRoutes,
    registerMessageListRoutes,      registerTeamspaceRoutes, registerGroupAccessRoutes,
    registerTrashTaskRoutes,        registerUnzipRoutes,     registerIntegratedSignInRoutes,
    registerNodeSeedRoutes,         registerTransferLedgerRoutes, registerDirectoryRoutes,
    registerMailJournalRoutes,
};

}  // namespace

void registerAllRoutes(RouteTable& table) {
    for (auto family : kFamilies) family(table);
}

}  // namespace testcloud
