#pragma once
// What the folder-picker notify tests share: folders made on the test cloud as alice (one by one,
// or many children in one request), picker items as the picker holds them, and the listing of a
// folder on the server.
#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/testcloud/fixture/TestCloud.h"
#include "zivra/controls/ICommonFileDialogNotify.h"

namespace notifytest {

constexpr int64_t kAlice = 1001;

inline std::string jsonText(const Json::Value& value) {
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    return Json::writeString(writer, value);
}

// A folder of the owner, 0 when the server refused it.
inline int64_t makeFolder(testcloud::TestCloud& cloud, const std::string& token, int64_t owner,
                          int64_t parent, const std::string& name, const std::string& extraType = "") {
    Json::Value body(Json::objectValue);
    body["name"] = name;
    body["parent"] = static_cast<Json::Int64>(parent);
    if (!extraType.empty()) body["extraType"] = extraType;
    const testcloud::HttpResult reply =
        cloud.request("POST", "/ufm/api/v2/folders/" + std::to_string(owner) + "/", jsonText(body), token);
    EXPECT_EQ(reply.status, 201) << name << ": " << reply.body;
    return reply.status == 201 ? reply.json()["id"].asInt64() : 0;
}

// Children named prefix + index (from 0) of one kind (0 folder, 1 file) in one request; their ids
// in index order.
inline std::vector<int64_t> addChildren(testcloud::TestCloud& cloud, int64_t owner, int64_t parent, int count,
                                        const std::string& prefix, int type) {
    Json::Value body(Json::objectValue);
    body["ownerId"] = static_cast<Json::Int64>(owner);
    body["parent"] = static_cast<Json::Int64>(parent);
    body["count"] = count;
    body["prefix"] = prefix;
    body["type"] = type;
    const testcloud::HttpResult reply = cloud.request("POST", "/__control/nodes", jsonText(body));
    EXPECT_EQ(reply.status, 200) << reply.body;
    const Json::Value answer = reply.json();
    std::vector<int64_t> ids;
    for (const Json::Value& id : answer["ids"]) ids.push_back(id.asInt64());
    return ids;
}

// The names of a folder's children on the server, in its order (folders first, by name).
inline std::vector<std::string> serverChildren(testcloud::TestCloud& cloud, const std::string& token,
                                               int64_t owner, int64_t folder) {
    std::vector<std::string> names;
    for (int64_t offset = 0;; offset += 1000) {
        Json::Value body(Json::objectValue);
        body["offset"] = static_cast<Json::Int64>(offset);
        body["limit"] = 1000;
        const testcloud::HttpResult reply = cloud.request(
            "POST", "/ufm/api/v2/folders/" + std::to_string(owner) + "/" + std::to_string(folder) + "/items",
            jsonText(body), token);
        EXPECT_EQ(reply.status, 200) << reply.body;
        const Json::Value page = reply.json();
        size_t got = 0;
        for (const char* kind : {"folders", "files"})
            for (const Json::Value& node : page[kind]) {
                names.push_back(node["name"].asString());
                ++got;
            }
        if (got < 1000 || reply.status != 200) break;
    }
    return names;
}

// A folder item as a listing makes it.
inline Vessa::CommonFileDialogItemPtr folderItem(Vessa::ICommonFileDialogNotify* owner, UserContext* context,
                                                 int64_t id, const std::wstring& name, int level = 1) {
    auto item = std::make_shared<Vessa::st_CommonFileDialogItem>();
    item->name = name;
    item->path = level == 0 ? L"" : L"\\" + name;
    item->isFile = 0;
    item->expandable = 1;
    item->owner = owner;
    item->data = std::make_shared<st_CommonFileDialogItemData>();
    item->data->id = id;
    item->data->userContext = context;
    item->data->level = level;
    return item;
}

}  // namespace notifytest
