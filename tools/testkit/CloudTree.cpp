/*
 * Reads the test cloud's folders over its REST API and turns the JSON into entries a tree
 * comparison can use. Paged replies are gathered into one listing, which is either searched for a
 * name or converted into entries; the tree walk asks for such entries one folder id at a time.
 * File content takes a separate route, through an address requested first. Nothing is cached, so
 * each call sees the server as it is then.
 */
#include "tools/testkit/CloudTree.h"

#include <gtest/gtest.h>

namespace testkit {

std::vector<Json::Value> cloudListing(const testcloud::TestCloud& cloud, const std::string& token, int64_t owner,
                                      int64_t folder) {
    std::vector<Json::Value> folders, files;
    for (int64_t offset = 0;;) {
        const std::string body = "{\"offset\":" + std::to_string(offset) + ",\"limit\":1000}";
        const testcloud::HttpResult reply = cloud.request(
            "POST", "/ufm/api/v2/folders/" + std::to_string(owner) + "/" + std::to_string(folder) + "/items", body,
            token);
        const Json::Value page = reply.json();
        if (reply.status != 200 || !page.isObject()) {
            ADD_FAILURE() << "listing of " << folder << " answered " << reply.status;
            break;
        }
        for (const Json::Value& v : page["folders"]) folders.push_back(v);
        for (const Json::Value& v : page["files"]) files.push_back(v);
        // A server may hand out shorter pages than asked: the next page starts after what came.
        const int64_t got = static_cast<int64_t>(page["folders"].size() + page["files"].size());
        offset += got;
        // The empty-page test ends the loop even if totalCount promises more than ever comes. With
        // a total of 2500 and full pages, offset goes 1000, 2000, 2500 and stops.
        if (got == 0 || offset >= page["totalCount"].asInt64()) break;
    }
    folders.insert(folders.end(), files.begin(), files.end());
    return folders;
}

std::vector<ListedEntry> cloudEntries(const testcloud::TestCloud& cloud, const std::string& token, int64_t owner,
                                      int64_t folder) {
    std::vector<ListedEntry> entries;
    for (const Json::Value& v : cloudListing(cloud, token, owner, folder)) {
        ListedEntry entry;
        entry.id = v["id"].asInt64();
        entry.name = v["name"].asString();
        // Type 0 marks a folder; it keeps the default sha1 and size of ListedEntry.
        entry.folder = v["type"].asInt() == 0;
        if (!entry.folder) {
            entry.sha1 = v["objectId"].asString();
            entry.size = v["size"].asInt64();
        }
        entries.push_back(entry);
    }
    return entries;
}

// Reads the whole listing first, so if a folder and a file share the name, the folder's id is
// returned.
int64_t cloudChildId(const testcloud::TestCloud& cloud, const std::string& token, int64_t owner, int64_t folder,
                     const std::string& name) {
    for (const Json::Value& v : cloudListing(cloud, token, owner, folder))
        if (v["name"].asString() == name) return v["id"].asInt64();
    return -1;
}

// Two requests: the first, with the token, yields the address, the second fetches it without a
// token. A reply lacking downloadUrl ends as an empty string here.
std::string cloudContent(const testcloud::TestCloud& cloud, const std::string& token, int64_t owner, int64_t file) {
    const testcloud::HttpResult address = cloud.request(
        "GET", "/ufm/api/v2/files/" + std::to_string(owner) + "/" + std::to_string(file) + "/url", "", token);
    const std::string url = address.json()["downloadUrl"].asString();
    if (url.empty()) return "<failed>";
    const testcloud::HttpResult content = cloud.request("GET", url);
    return content.status == 200 ? content.body : "<failed>";
}

Tree cloudTree(const testcloud::TestCloud& cloud, const std::string& token, int64_t owner, int64_t folder,
               const std::string& prefix, std::vector<std::string>* twice) {
    return readTree(
        folder, [&](int64_t id) { return cloudEntries(cloud, token, owner, id); }, prefix, twice);
}

}  // namespace testkit
