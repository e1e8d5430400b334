/*
 * Writes the JSON bodies for listing, searching, naming, moving and securing files and folders,
 * and for online editing. Each writer fills a root object that writeJsonBody serialises into the
 * caller's buffer. Listing and searching share putPaging, so a change there alters both requests.
 * Optional members are left out rather than sent as empty or false, but which members are optional
 * differs from writer to writer.
 */
#include "cloudwire/codec/JsonGenerationFiles.h"

#include <json/value.h>

#include <locale>

#include "cloudwire/codec/JsonBody.h"
#include "cloudwire/codec/TextConvert.h"
#include "cloudwire/codec/TimeValue.h"

namespace {

Json::Value int64Json(int64_t v) { return Json::Value(static_cast<Json::Int64>(v)); }

// Adds the paging members to a root the caller goes on filling. A limit of -1 is written as
// 4294967295.
void putPaging(const PageParam& param, Json::Value& root) {
    root["offset"] = int64Json(param.offset);
    // The server takes the limit as unsigned: a negative limit goes out as its 32-bit pattern.
    root["limit"] = Json::Value(static_cast<Json::UInt>(static_cast<uint32_t>(param.limit)));
    // Without sort fields the member is absent, not an empty array. Otherwise the entries keep the
    // order of the list.
    if (!param.order.empty()) {
        Json::Value order(Json::arrayValue);
        for (const OrderParam& o : param.order) {
            Json::Value item(Json::objectValue);
            item["field"] = o.field;
            item["direction"] = o.direction;
            order.append(item);
        }
        root["order"] = order;
    }
}

// Strips white space at both ends as the current global locale defines it and keeps inner spaces:
// "  a b " has begin 2 and end 5, giving "a b". Text of nothing but spaces gives an empty string.
std::string trimSpace(const std::string& text) {
    const std::locale locale;
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && std::isspace(text[begin], locale)) ++begin;
    while (end > begin && std::isspace(text[end - 1], locale)) --end;
    return text.substr(begin, end - begin);
}

// Converts by way of wide text. Only genOnLineEditUrl uses it; the other writers put strings into
// the body without conversion.
std::string ansiToUtf8(const std::string& text) { return unicodeToUtf8(ansiToUnicode(text)); }

}  // namespace

int JsonGenerationFiles::genListFolder(const PageParam& param, DATA_BUFFER_STRU& body) {
    return writeJsonBody(body, [&](Json::Value& root) {
        putPaging(param, root);
        // This is the text "true", whereas withPath in genSearch is a JSON boolean.
        root["withExtraType"] = "true";
    });
}

int JsonGenerationFiles::genSearch(const PageParam& param, const std::string& keyword, bool withPath,
                                   DATA_BUFFER_STRU& body) {
    return writeJsonBody(body, [&](Json::Value& root) {
        putPaging(param, root);
        root["name"] = trimSpace(keyword);
        if (withPath) root["withPath"] = true;
        // Only a search sends thumbnail sizes; genListFolder ignores them even when param holds
        // some.
        if (!param.thumbnail.empty()) {
            Json::Value thumbnails(Json::arrayValue);
            for (const ThumbnailParam& t : param.thumbnail) {
                Json::Value item(Json::objectValue);
                item["height"] = t.height;
                item["width"] = t.width;
                thumbnails.append(item);
            }
            root["thumbnail"] = thumbnails;
        }
    });
}

int JsonGenerationFiles::genNewName(const std::string& name, DATA_BUFFER_STRU& body) {
    return writeJsonBody(body, [&](Json::Value& root) { root["name"] = name; });
}

int JsonGenerationFiles::genSecurity(const std::string& expiredDate, int64_t secretLevelId,
                                     int64_t expiredSecretLevelId, DATA_BUFFER_STRU& body) {
    return writeJsonBody(body, [&](Json::Value& root) {
        root["secretLevelId"] = int64Json(secretLevelId);
        root["expiredDate"] = expiredDate;
        root["expiredSecretLevelId"] = int64Json(expiredSecretLevelId);
    });
}

int JsonGenerationFiles::genDestFolder(const int64_t& destParent, const int64_t& destOwnerId, bool autoRename,
                                       DATA_BUFFER_STRU& body) {
    return writeJsonBody(body, [&](Json::Value& root) {
        root["destParent"] = int64Json(destParent);
        root["destOwnerId"] = int64Json(destOwnerId);
        root["autoRename"] = autoRename;
    });
}

int JsonGenerationFiles::genNewFolder(const std::string& name, const int64_t& parent,
                                      const int64_t& contentCreatedAt, const int64_t& contentModifiedAt,
                                      const int& folderKind, bool autoMerge, const int64_t& operate,
                                      DATA_BUFFER_STRU& body) {
    return writeJsonBody(body, [&](Json::Value& root) {
        root["name"] = name;
        root["parent"] = int64Json(parent);
        // Both times must arrive as file times, because they are converted here; a value already
        // in Unix milliseconds would be converted a second time.
        root["contentCreatedAt"] = int64Json(fileTimeToUnixMs(contentCreatedAt));
        root["contentModifiedAt"] = int64Json(fileTimeToUnixMs(contentModifiedAt));
        // Any other kind, such as 0, writes no extraType.
        if (folderKind == 1) {
            root["extraType"] = "computer";
        } else if (folderKind == 2) {
            root["extraType"] = "disk";
        }
        root["autoMerge"] = autoMerge;
        // Only the value 1 adds this member; other values leave no trace in the body.
        if (operate == 1) root["operate"] = "newFolder";
    });
}

// The three strings are taken by non-const reference but only read. They are expected in the ANSI
// code page, so text that is already UTF-8 would be converted again. The unnamed parameter has no
// effect on the body.
int JsonGenerationFiles::genOnLineEditUrl(const int64_t& currentUser, std::string& fileName,
                                          const int64_t& ownerBy, const int64_t& nodeId,
                                          const int64_t& /*unused*/, std::string& refreshToken,
                                          std::string& userName, DATA_BUFFER_STRU& body) {
    return writeJsonBody(body, [&](Json::Value& root) {
        root["action"] = "preedit";
        root["fileName"] = ansiToUtf8(fileName);
        root["nodeId"] = int64Json(nodeId);
        root["ownerBy"] = int64Json(ownerBy);
        // The owner's id goes out twice, as a number in ownerBy and as text here.
        root["ownerName"] = int64ToString(ownerBy);
        root["currentUser"] = int64Json(currentUser);
        root["username"] = ansiToUtf8(userName);
        root["docvType"] = "";
        root["refreshToken"] = ansiToUtf8(refreshToken);
    });
}

// The ids travel as one comma-separated string, not as a JSON array: 7, 8 and 9 become "7,8,9". An
// empty vector gives an empty string, and duplicates are kept.
int JsonGenerationFiles::genLimitNumFiles(std::vector<int64_t> ids, DATA_BUFFER_STRU& body) {
    std::string list;
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i > 0) list += ",";
        list += int64ToString(ids[i]);
    }
    return writeJsonBody(body, [&](Json::Value& root) { root["nodeListId"] = list; });
}
