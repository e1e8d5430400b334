#pragma once
// Request bodies of groups and of group memberships.
#include <cstdint>
#include <string>

#include "cloudwire/CloudwireExport.h"
#include "cloudwire/codec/DataBuffer.h"
#include "cloudwire/model/PageParam.h"

class CLOUDWIRE_API JsonGenerationGroups {
public:
    // The keyword goes out without leading and trailing white space.
    static int genListGroups(const std::string& keyword, const std::string& groupType, const PageParam& page,
                             DATA_BUFFER_STRU& out);
    static int genGroupParam(const PageParam& page, DATA_BUFFER_STRU& out, const std::string& keyword,
                             const std::string& groupType, const std::string& listRole);
    // Each order entry carries its field name under the server's key "filed".
    static int genGroupListMemberInfoParam(const PageParam& page, DATA_BUFFER_STRU& out,
                                           const std::string& keyword, const std::string& groupRole);
    // "status" and "type" only when not empty.
    static int genGroupInfo(const std::string& name, const std::string& description,
                            const std::string& status, const std::string& groupType, DATA_BUFFER_STRU& out);
    static int genGroupMember(const std::string& memberType, const int64_t& userId,
                              const std::string& groupRole, DATA_BUFFER_STRU& out);
    static int genGroupMemberInfo(const std::string& groupRole, DATA_BUFFER_STRU& out);
};
