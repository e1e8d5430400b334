#pragma once
// Reply readers of team spaces and of their memberships.
#include <cstdint>
#include <list>
#include <string>

#include "cloudwire/CloudwireExport.h"
#include "cloudwire/codec/DataBuffer.h"
#include "cloudwire/model/TeamspaceNode.h"

class CLOUDWIRE_API JsonParserTeamspaces {
public:
    // -1003 when "totalCount" is not above 0 (total still written, list untouched).
    static int parseTeamspaces(DATA_BUFFER_STRU& reply, std::list<TeamspaceNode>& teamspaces, int64_t& total);
    static int parseTeamspaceMemberships(DATA_BUFFER_STRU& reply, std::list<TeamspaceMembership>& memberships,
                                         int64_t& total);
    // The reply root as one team space; regionId keeps the caller's value.
    static int parseTeamspace(DATA_BUFFER_STRU& reply, TeamspaceNode& teamspace);
    // The reply root as one membership; secretLevelId and top keep the caller's values.
    static int parseTeamspaceMembership(DATA_BUFFER_STRU& reply, TeamspaceMembership& membership);
    // The "value" of the last element of "attributes".
    static int parseAttribute(DATA_BUFFER_STRU& reply, std::string& value);
};
