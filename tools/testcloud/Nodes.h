#pragma once
#include <json/json.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testcloud {

class Store;

// One file or folder of an owner's tree. Folder 0 is each owner's root and has no row.
struct Node {
    int64_t id = 0;
    int64_t ownerId = 0;
    int64_t parent = 0;
    int type = 0;  // 0 folder, 1 file
    std::string name;
    int64_t size = 0;
    std::string sha1;  // content key of a file
    std::string md5;
    int fingerprintKind = 2;  // the digest reported to clients: 0 sha1, 1 md5, 2 none
    std::string fingerprint;
    int64_t createdAt = 0;  // Unix milliseconds
    int64_t modifiedAt = 0;
    int64_t contentCreatedAt = 0;
    int64_t contentModifiedAt = 0;
    int64_t createdBy = 0;
    int64_t modifiedBy = 0;
    int64_t versions = 1;
    std::string extraType;
    bool syncStatus = false;
    std::string encryptKey;
    int virusStatus = 0;  // the scan's verdict as clients see it ("status"; 5 and 6: infected)
};

// Reads and writes nodes. Callers hold the store lock across a check and the change it guards.
class Nodes {
public:
    explicit Nodes(Store& store);

    // A node that is not in the trash; folder 0 of any owner is its root.
    bool get(int64_t ownerId, int64_t id, Node& out);
    // A node that is in the trash.
    bool getTrashed(int64_t ownerId, int64_t id, Node& out);
    std::vector<Node> children(int64_t ownerId, int64_t parent);
    // A child of that name, compared without regard to ASCII letter case as the client's file system does.
    bool findChild(int64_t ownerId, int64_t parent, const std::string& name, Node& out);
    // Whether `ancestor` is `id` or one of the folders above it.
    bool isWithin(int64_t ownerId, int64_t id, int64_t ancestor);
    // The folders from the root's child down to the node's parent.
    std::vector<Node> ancestors(int64_t ownerId, int64_t id);

    void insert(const Node& node);
    void update(const Node& node);
    // Moves the node and everything below it to the trash.
    void trash(int64_t ownerId, int64_t id);
    // A name that no child of the folder has yet: "name(1).ext", "name(2).ext", ...
    std::string freeName(int64_t ownerId, int64_t parent, const std::string& name);
    int64_t spaceUsed(int64_t ownerId);
    int64_t fileCount(int64_t ownerId);

    static Json::Value toJson(const Node& node);

private:
    Store& store_;
};

}  // namespace testcloud
