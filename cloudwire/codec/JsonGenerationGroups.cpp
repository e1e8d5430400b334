/*
 * Builds the JSON request bodies for listing groups, reading and writing a group, and managing
 * memberships. Each method passes writeBody the output buffer and a lambda that assembles the JSON
 * tree, then returns writeBody's result as its own. The lambdas capture the arguments by
 * reference, so they must run before the method returns. Listings start from pageRoot, which takes
 * its sort list from pageOrder, and then add their own filters to the same object.
 */
#include "cloudwire/codec/JsonGenerationGroups.h"

#include <json/value.h>

#include "cloudwire/codec/ShareCodecHelpers.h"

using sharecodec::int64Json;
using sharecodec::writeBody;

namespace {

// The key for the field name is a parameter because the listings don't agree on it, while
// "direction" is fixed. Entries keep the order of page.order, and with no sort entries the result
// is an empty array, not null.
Json::Value pageOrder(const PageParam& page, const char* fieldKey) {
    Json::Value order(Json::arrayValue);
    for (const OrderParam& pair : page.order) {
        Json::Value entry(Json::objectValue);
        entry[fieldKey] = pair.field;
        entry["direction"] = pair.direction;
        order.append(entry);
    }
    return order;
}

Json::Value pageRoot(const PageParam& page, const char* orderFieldKey) {
    Json::Value root(Json::objectValue);
    root["limit"] = sharecodec::unsignedJson(page.limit);
    root["offset"] = int64Json(page.offset);
    root["order"] = pageOrder(page, orderFieldKey);
    return root;
}

}  // namespace

int JsonGenerationGroups::genListGroups(const std::string& keyword, const std::string& groupType,
                                        const PageParam& page, DATA_BUFFER_STRU& out) {
    return writeBody(out, [&] {
        Json::Value root = pageRoot(page, "field");
        root["keyword"] = sharecodec::trimWhiteSpace(keyword);
        root["type"] = groupType;
        return root;
    });
}

int JsonGenerationGroups::genGroupParam(const PageParam& page, DATA_BUFFER_STRU& out,
                                        const std::string& keyword, const std::string& groupType,
                                        const std::string& listRole) {
    return writeBody(out, [&] {
        Json::Value root = pageRoot(page, "field");
        root["type"] = groupType;
        root["listRole"] = listRole;
        // The keyword is sent exactly as given here; only genListGroups trims it.
        root["keyword"] = keyword;
        return root;
    });
}

int JsonGenerationGroups::genGroupListMemberInfoParam(const PageParam& page, DATA_BUFFER_STRU& out,
                                                      const std::string& keyword,
                                                      const std::string& groupRole) {
    return writeBody(out, [&] {
        // With one sort entry whose field is "name", the order array holds one object with the
        // keys "filed" and "direction"; the other listings here write "field" for the same entry.
        Json::Value root = pageRoot(page, "filed");
        root["groupRole"] = groupRole;
        root["keyword"] = keyword;
        return root;
    });
}

int JsonGenerationGroups::genGroupInfo(const std::string& name, const std::string& description,
                                       const std::string& status, const std::string& groupType,
                                       DATA_BUFFER_STRU& out) {
    return writeBody(out, [&] {
        Json::Value root(Json::objectValue);
        root["name"] = name;
        root["description"] = description;
        // An empty text leaves the key out altogether, so the body never carries a blank status or
        // type. Name and description are written even when empty.
        if (!status.empty()) root["status"] = status;
        if (!groupType.empty()) root["type"] = groupType;
        return root;
    });
}

int JsonGenerationGroups::genGroupMember(const std::string& memberType, const int64_t& userId,
                                         const std::string& groupRole, DATA_BUFFER_STRU& out) {
    return writeBody(out, [&] {
        Json::Value memberValue(Json::objectValue);
        memberValue["userId"] = int64Json(userId);
        memberValue["userType"] = memberType;
        Json::Value root(Json::objectValue);
        root["groupRole"] = groupRole;
        root["member"] = memberValue;
        return root;
    });
}

int JsonGenerationGroups::genGroupMemberInfo(const std::string& groupRole, DATA_BUFFER_STRU& out) {
    return writeBody(out, [&] {
        Json::Value root(Json::objectValue);
        root["groupRole"] = groupRole;
        return root;
    });
}
