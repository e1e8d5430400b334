#pragma once
#include "tools/testcloud/RouteTable.h"

namespace testcloud {

// One function per family of routes, each in its own file of this folder.
void registerControlRoutes(RouteTable& table);
void registerServerRoutes(RouteTable& table);
void registerServerConfigRoutes(RouteTable& table);
void registerSignInRoutes(RouteTable& table);
void registerSessionRoutes(RouteTable& table);
void registerAuthRoutes(RouteTable& table);
void registerAccountRoutes(RouteTable& table);
void registerNodeToolsRoutes(RouteTable& table);
void registerFileRoutes(RouteTable& table);
void registerFileLockRoutes(RouteTable& table);
void registerOnlineEditRoutes(RouteTable& table);
void registerUploadRoutes(RouteTable& table);
void registerNodeInfoRoutes(RouteTable& table);
void registerMessageRoutes(RouteTable& table);
void registerFaultReportRoutes(RouteTable& table);
void registerWebsocketControlRoutes(RouteTable& table);
void registerShareRoutes(RouteTable& table);
void registerShareLinkRoutes(RouteTable& table);
void registerMessageListRoutes(RouteTable& table);
void registerTeamspaceRoutes(RouteTable& table);
void registerGroupAccessRoutes(RouteTable& table);
void registerTrashTaskRoutes(RouteTable& table);
void registerUnzipRoutes(RouteTable& table);
void registerIntegratedSignInRoutes(RouteTable& table);
void registerNodeSeedRoutes(RouteTable& table);
void registerTransferLedgerRoutes(RouteTable& table);
void registerDirectoryRoutes(RouteTable& table);
void registerMailJournalRoutes(RouteTable& table);

}  // namespace testcloud

#include <json/json.h>

#include "tools/testcloud/Rights.h"

namespace testcloud {

// The "permission" object of a node for a user with that access, as the node's permission route
// answers it and team-space listings carry it per entry.
Json::Value permissionObject(Rights::Access access);

}  // namespace testcloud
