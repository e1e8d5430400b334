#pragma once
// Reply readers of the enterprise directory: departments and their users, user searches and the
// enterprise name.
#include <json/value.h>

#include <list>
#include <memory>
#include <vector>

#include "cloudwire/CloudwireExport.h"
#include "cloudwire/codec/DataBuffer.h"
#include "cloudwire/model/TeamMemberlist.h"

class CLOUDWIRE_API JsonParserDirectory {
public:
    // Appends one shared entry per element of "userLists" to users and of "departmentLists" to
    // departments.
    static int parseMemberList(DATA_BUFFER_STRU& reply, std::list<std::shared_ptr<TeamMemberlist>>& users,
                               std::list<std::shared_ptr<TeamMemberlist>>& departments);
    // The reply is an array of users; anything else gives none.
    static int parseSearchMemberList(DATA_BUFFER_STRU& reply, std::vector<TeamMemberlist>& users);
    // Sets only the entry's name.
    static int parseEnterpriseName(DATA_BUFFER_STRU& reply, TeamMemberlist& enterprise);
    // -1000 for a null value (entry untouched); else name, orgName, mobile and email.
    static int parseSearchName(const Json::Value& value, TeamMemberlist& entry);

protected:
    // -1000 for a null value; else ids, name, orgName, mobile and email.
    static int getMemberUnitFromJson(const Json::Value& value, TeamMemberlist& entry);
};
