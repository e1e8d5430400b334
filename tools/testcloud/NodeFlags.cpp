/*
 * Keeps extra flags of nodes in the nodeflags table, by owner and node id, and copies them into
 * JSON entries. One query loads the flags of an owner into a map, which can then serve
 * applyNodeFlags for many nodes without further queries.
 */
#include "tools/testcloud/NodeFlags.h"

#include "tools/testcloud/Statement.h"
#include "tools/testcloud/Store.h"

namespace testcloud {

std::map<int64_t, NodeFlags> nodeFlagsOf(Store& store, int64_t ownerId) {
    std::map<int64_t, NodeFlags> out;
    Statement q(store.db(),
                "SELECT id, status, fileLockedStatus, secretLevelId, author, setAuthor FROM nodeflags WHERE "
                "ownerId = ?");
    q.bind(1, ownerId);
    while (q.step()) {
        NodeFlags& f = out[q.integer(0)];
        f.status = static_cast<int>(q.integer(1));
        f.fileLockedStatus = static_cast<int>(q.integer(2));
        f.secretLevelId = q.integer(3);
        f.author = static_cast<int>(q.integer(4));
        f.setAuthor = static_cast<int>(q.integer(5));
    }
    return out;
}

void saveNodeFlags(Store& store, int64_t ownerId, int64_t id, const NodeFlags& flags) {
    // Writes all the columns, so to change one flag the caller has to pass the present values of
    // the others as well.
    Statement q(
        store.db(),
        "INSERT OR REPLACE INTO nodeflags(ownerId, id, status, fileLockedStatus, secretLevelId, author, "
        "setAuthor) VALUES(?,?,?,?,?,?,?)");
    q.bind(1, ownerId).bind(2, id).bind(3, static_cast<int64_t>(flags.status));
    q.bind(4, static_cast<int64_t>(flags.fileLockedStatus)).bind(5, flags.secretLevelId);
    q.bind(6, static_cast<int64_t>(flags.author)).bind(7, static_cast<int64_t>(flags.setAuthor)).run();
}

void applyNodeFlags(const Node& node, const std::map<int64_t, NodeFlags>& flags, Json::Value& entry) {
    auto found = flags.find(node.id);
    // A node without a row gets the defaults of NodeFlags, so entries of type 0 carry both author
    // fields either way.
    const NodeFlags f = found != flags.end() ? found->second : NodeFlags();
    if (node.type == 0) {
        entry["author"] = f.author;
        entry["setAuthor"] = f.setAuthor != 0;
    }
    // Without a row the remaining keys are not set at all, rather than set to defaults.
    if (found == flags.end()) return;
    entry["status"] = f.status;
    entry["fileLockedStatus"] = f.fileLockedStatus;
    Json::Value level(Json::objectValue);
    level["secretLevelId"] = static_cast<Json::Int64>(f.secretLevelId);
    entry["restInodeSecretLevel"] = level;
}

}  // namespace testcloud
