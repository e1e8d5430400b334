#pragma once
#include <json/json.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testcloud {

struct CloudContext;

// What the team-space, group, access-control and trash routes share: who holds which role in a
// team space or group, the paging of list bodies, and id lists sent as comma-joined texts.
// Callers hold the store lock.
class Memberships {
public:
    // The user's team role ("admin", "manager", "member") in the team space; empty when he is
    // not a member. The team space's owner is always "admin".
    static std::string teamRole(CloudContext& ctx, int64_t teamId, int64_t userId);
    static bool teamExists(CloudContext& ctx, int64_t teamId);
    // The user's role in the group ("admin", "manager", "member"), empty when not a member.
    static std::string groupRole(CloudContext& ctx, int64_t groupId, int64_t userId);
    // Whether the user may change who has rights on the owner's nodes: the owner himself, or an
    // admin or manager of the team space.
    static bool administers(CloudContext& ctx, int64_t userId, int64_t ownerId);
    // "offset" and "limit" of a list body: false for wrong types or negative values; the limit
    // is capped at the server's largest page.
    static bool page(CloudContext& ctx, const Json::Value& body, int64_t& offset, int64_t& limit);
    // Decimal ids joined by ",": false for anything else (an empty text is an empty list).
    static bool idList(const std::string& text, std::vector<int64_t>& out);
    static std::string joinIds(const std::vector<int64_t>& ids);
    // The user as a member record: id, name, loginName and the department text.
    static Json::Value userJson(CloudContext& ctx, int64_t userId);
    static bool userExists(CloudContext& ctx, int64_t userId);
    // The names of the departments from the top one down to the user's, joined by ","; empty for a
    // user that no department holds.
    static std::string departmentPath(CloudContext& ctx, int64_t userId);
    // Case-insensitive containment of ASCII letters; an empty keyword matches everything.
    static bool contains(const std::string& text, const std::string& keyword);
};

}  // namespace testcloud
