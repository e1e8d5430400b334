#pragma once
// What the share cache tests do on the test cloud as its users: folders, shares, links, renames
// and removals through the server's own routes, and a seed with four users whose list pages the
// server may cut short.
#include <json/json.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/testcloud/fixture/TestCloud.h"

namespace sharecloud {

constexpr int64_t kDave = 1004;

inline std::string compact(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

// alice, bob, carol and dave (1001 .. 1004, passwords "<name>-pass"); list pages of at most
// pageLimit entries.
inline std::string seed(int pageLimit) {
    Json::Value root(Json::objectValue);
    root["settings"]["tokenLifetimeSeconds"] = 3600;
    root["settings"]["maxListLimit"] = pageLimit;
    Json::Value users(Json::arrayValue);
    int64_t id = 1001;
    for (const char* name : {"alice", "bob", "carol", "dave"}) {
        Json::Value user(Json::objectValue);
        user["id"] = static_cast<Json::Int64>(id);
        user["loginName"] = name;
        user["name"] = std::string(1, static_cast<char>(name[0] - 'a' + 'A')) + (name + 1);
        user["password"] = std::string(name) + "-pass";
        user["mobile"] = "1380000" + std::to_string(id);
        user["email"] = std::string(name) + "@example.com";
        user["domain"] = "corp.example";
        users.append(user);
        ++id;
    }
    root["users"] = users;
    return compact(root);
}

// One signed-in user of the test cloud, acting through the server's routes.
class CloudUser {
public:
    CloudUser(const testcloud::TestCloud& cloud, const std::string& login, int64_t id)
        : cloud_(cloud), id_(id), token_(cloud.signIn(login, login + "-pass")) {}

    bool ok() const { return !token_.empty(); }
    int64_t id() const { return id_; }

    // The new folder's id, or -1.
    int64_t folder(int64_t parent, const std::string& name) const {
        Json::Value body;
        body["name"] = name;
        body["parent"] = static_cast<Json::Int64>(parent);
        const auto reply = call("POST", "/ufm/api/v2/folders/" + std::to_string(id_) + "/", body);
        return reply.status / 100 == 2 ? reply.json()["id"].asInt64() : -1;
    }
    bool share(int64_t node, int64_t receiver, const std::string& role = "viewer") const {
        Json::Value body;
        body["sharedUser"]["id"] = static_cast<Json::Int64>(receiver);
        body["sharedUser"]["type"] = "user";
        body["roleName"] = role;
        return call("PUT", nodePath("/shareships/", node), body).status / 100 == 2;
    }
    bool unshare(int64_t node) const { return call("DELETE", nodePath("/shareships/", node)).status / 100 == 2; }
    // A link of its own on each node.
    bool link(const std::vector<int64_t>& nodes) const {
        for (int64_t n : nodes) {
            if (call("POST", nodePath("/links/", n), Json::Value(Json::objectValue)).status / 100 != 2) return false;
        }
        return true;
    }
    bool unlink(int64_t node) const { return call("DELETE", nodePath("/links/", node)).status / 100 == 2; }
    bool rename(int64_t folderId, const std::string& name) const {
        Json::Value body;
        body["name"] = name;
        return call("PUT", nodePath("/folders/", folderId), body).status / 100 == 2;
    }
    bool remove(int64_t folderId) const { return call("DELETE", nodePath("/folders/", folderId)).status / 100 == 2; }

private:
    std::string nodePath(const char* prefix, int64_t node) const {
        return "/ufm/api/v2" + std::string(prefix) + std::to_string(id_) + "/" + std::to_string(node);
    }
    testcloud::HttpResult call(const std::string& method, const std::string& path,
                               const Json::Value& body = Json::Value()) const {
        return cloud_.request(method, path, body.isNull() ? std::string() : compact(body), token_,
                              {{"Content-Type", "application/json"}});
    }

    const testcloud::TestCloud& cloud_;
    int64_t id_;
    std::string token_;
};

}  // namespace sharecloud
