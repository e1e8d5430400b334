/*
 * Keeps file trees as rows of the nodes table in SQLite and converts rows to Node values and Node
 * values to JSON. Full reads select one shared column list and go through readNode, and writes
 * bind the same list through bindNode, so the list and both functions must change together. The
 * queries take the store lock for their own duration. A check followed by a change needs a caller
 * that already holds that lock, so the lock has to allow a second acquisition by the same thread.
 */
#include "tools/testcloud/Nodes.h"

#include "tools/testcloud/Statement.h"
#include "tools/testcloud/Store.h"

namespace testcloud {

namespace {

// The position in this list is the contract: readNode counts the columns from 0 and bindNode
// counts them from 1, so sha1 is column 6 when read and parameter 7 when bound. The trashed column
// is left out, so inserted rows get the table's default for it and a Node does not tell whether it
// is in the trash.
const char* const kColumns =
    "id, ownerId, parent, type, name, size, sha1, md5, fingerprintKind, fingerprint, createdAt, modifiedAt,"
    " contentCreatedAt, contentModifiedAt, createdBy, modifiedBy, versions, extraType, syncStatus, "
    "encryptKey, virusStatus";

Node readNode(const Statement& q) {
    Node n;
    n.id = q.integer(0);
    n.ownerId = q.integer(1);
    n.parent = q.integer(2);
    n.type = static_cast<int>(q.integer(3));
    n.name = q.text(4);
    n.size = q.integer(5);
    n.sha1 = q.text(6);
    n.md5 = q.text(7);
    n.fingerprintKind = static_cast<int>(q.integer(8));
    n.fingerprint = q.text(9);
    n.createdAt = q.integer(10);
    n.modifiedAt = q.integer(11);
    n.contentCreatedAt = q.integer(12);
    n.contentModifiedAt = q.integer(13);
    n.createdBy = q.integer(14);
    n.modifiedBy = q.integer(15);
    n.versions = q.integer(16);
    n.extraType = q.text(17);
    n.syncStatus = q.integer(18) != 0;
    n.encryptKey = q.text(19);
    n.virusStatus = static_cast<int>(q.integer(20));
    return n;
}

// Fills the placeholders of both insert and update; a new column needs another "?" in each of
// those statements as well.
void bindNode(Statement& q, const Node& n) {
    q.bind(1, n.id).bind(2, n.ownerId).bind(3, n.parent).bind(4, int64_t(n.type)).bind(5, n.name);
    q.bind(6, n.size)
        .bind(7, n.sha1)
        .bind(8, n.md5)
        .bind(9, int64_t(n.fingerprintKind))
        .bind(10, n.fingerprint);
    q.bind(11, n.createdAt).bind(12, n.modifiedAt).bind(13, n.contentCreatedAt).bind(14, n.contentModifiedAt);
    q.bind(15, n.createdBy).bind(16, n.modifiedBy).bind(17, n.versions).bind(18, n.extraType);
    q.bind(19, int64_t(n.syncStatus ? 1 : 0)).bind(20, n.encryptKey).bind(21, int64_t(n.virusStatus));
}

}  // namespace

Nodes::Nodes(Store& store) : store_(store) {}

bool Nodes::get(int64_t ownerId, int64_t id, Node& out) {
    // The root has no row, so it is made up here with parent 0 and an empty name. This succeeds
    // for any ownerId without a query, so a true result for folder 0 does not show that the owner
    // exists.
    if (id == 0) {
        out = Node();
        out.ownerId = ownerId;
        out.type = 0;
        return true;
    }
    auto guard = store_.lock();
    Statement q(store_.db(), (std::string("SELECT ") + kColumns +
                              " FROM nodes WHERE ownerId = ? AND id = ? AND trashed = 0")
                                 .c_str());
    q.bind(1, ownerId).bind(2, id);
    // When no row matches, out keeps what the caller had in it.
    if (!q.step()) return false;
    out = readNode(q);
    return true;
}

// The query sets no order, so a caller that needs a stable listing has to sort. An unknown parent
// and an empty folder both give an empty list.
std::vector<Node> Nodes::children(int64_t ownerId, int64_t parent) {
    auto guard = store_.lock();
    Statement q(store_.db(), (std::string("SELECT ") + kColumns +
                              " FROM nodes WHERE ownerId = ? AND parent = ? AND trashed = 0")
                                 .c_str());
    q.bind(1, ownerId).bind(2, parent);
    std::vector<Node> out;
    while (q.step()) out.push_back(readNode(q));
    return out;
}

// Trashed children are not considered, so a name can be used again once its node is in the trash.
// NOCASE folds ASCII letters: "Report.TXT" finds "report.txt", but "Ä" does not find "ä".
bool Nodes::findChild(int64_t ownerId, int64_t parent, const std::string& name, Node& out) {
    auto guard = store_.lock();
    Statement q(store_.db(),
                (std::string("SELECT ") + kColumns +
                 " FROM nodes WHERE ownerId = ? AND parent = ? AND trashed = 0 AND name = ? COLLATE NOCASE")
                    .c_str());
    q.bind(1, ownerId).bind(2, parent).bind(3, name);
    if (!q.step()) return false;
    out = readNode(q);
    return true;
}

// Climbs from id through the parent column. The query does not look at trashed, so the answer also
// holds for nodes in the trash.
bool Nodes::isWithin(int64_t ownerId, int64_t id, int64_t ancestor) {
    auto guard = store_.lock();
    Statement q(store_.db(), "SELECT parent FROM nodes WHERE ownerId = ? AND id = ?");
    // Bounded walk: a tree deeper than this is not made by any test.
    for (int depth = 0; depth < 10000; ++depth) {
        // This test comes before the one for the root so that ancestor 0 can match. With node 7 in
        // folder 3 in the root, the walk for ancestor 0 goes 7, 3, 0 and gives true; for ancestor
        // 5 it reaches 0 and gives false.
        if (id == ancestor) return true;
        if (id == 0) return false;
        // SQLite refuses to bind new values to a statement that has been stepped and not reset, so
        // the reset must come first on each round.
        q.reset();
        q.bind(1, ownerId).bind(2, id);
        if (!q.step()) return false;
        id = q.integer(0);
    }
    return false;
}

// The counterpart of get with the trash condition reversed. There is no special case for folder 0,
// as the root cannot be trashed.
bool Nodes::getTrashed(int64_t ownerId, int64_t id, Node& out) {
    auto guard = store_.lock();
    Statement q(store_.db(), (std::string("SELECT ") + kColumns +
                              " FROM nodes WHERE ownerId = ? AND id = ? AND trashed != 0")
                                 .c_str());
    q.bind(1, ownerId).bind(2, id);
    if (!q.step()) return false;
    out = readNode(q);
    return true;
}

// Leaves out both the node itself and the root, so a node directly in the root gives an empty
// list, as does an unknown one. The lock is taken anew for each step; a caller that needs a
// consistent path holds it around the call.
std::vector<Node> Nodes::ancestors(int64_t ownerId, int64_t id) {
    std::vector<Node> chain;
    Node n;
    if (!get(ownerId, id, n)) return chain;
    int64_t parent = n.parent;
    for (int depth = 0; depth < 10000 && parent != 0; ++depth) {
        Node p;
        // A parent that is gone or trashed ends the walk, and the part of the path found so far is
        // returned.
        if (!get(ownerId, parent, p)) break;
        // The walk runs upwards, so putting each folder in front yields the order from the top
        // down.
        chain.insert(chain.begin(), p);
        parent = p.parent;
    }
    return chain;
}

void Nodes::insert(const Node& node) {
    auto guard = store_.lock();
    Statement q(store_.db(), (std::string("INSERT INTO nodes(") + kColumns +
                              ") VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)")
                                 .c_str());
    bindNode(q, node);
    q.run();
}

// REPLACE deletes the row with the same key and inserts a new one. Columns outside kColumns
// therefore fall back to their defaults, trashed among them, and a node that has no row yet is
// created.
void Nodes::update(const Node& node) {
    auto guard = store_.lock();
    Statement q(store_.db(), (std::string("REPLACE INTO nodes(") + kColumns +
                              ") VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)")
                                 .c_str());
    bindNode(q, node);
    q.run();
}

// The recursive query starts with the node and adds children level by level, then one UPDATE marks
// them together, so no half-trashed subtree can be seen. Branches that are already in the trash
// are not entered. UNION ALL keeps repeated ids, so the walk relies on the tree having no loops.
void Nodes::trash(int64_t ownerId, int64_t id) {
    auto guard = store_.lock();
    Statement q(store_.db(),
                "WITH RECURSIVE below(id) AS (SELECT ?2 UNION ALL SELECT n.id FROM nodes n JOIN below b"
                " ON n.parent = b.id WHERE n.ownerId = ?1 AND n.trashed = 0)"
                " UPDATE nodes SET trashed = 1 WHERE ownerId = ?1 AND id IN (SELECT id FROM below)");
    q.bind(1, ownerId).bind(2, id).run();
}

// Returns the name unchanged when it is free. The result stays free just as long as the caller
// holds the store lock, so take the lock before this call and keep it until the insert.
std::string Nodes::freeName(int64_t ownerId, int64_t parent, const std::string& name) {
    Node clash;
    if (!findChild(ownerId, parent, name, clash)) return name;
    size_t dot = name.rfind('.');
    // The last dot splits the name: "a.tar.gz" becomes "a.tar(1).gz". A dot in first place does
    // not start an extension, so ".profile" becomes ".profile(1)".
    std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    std::string ext = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
    for (int i = 1;; ++i) {
        std::string candidate = stem + "(" + std::to_string(i) + ")" + ext;
        if (!findChild(ownerId, parent, candidate, clash)) return candidate;
    }
}

int64_t Nodes::spaceUsed(int64_t ownerId) {
    auto guard = store_.lock();
    // The usage the triggers of the nodes table keep.
    Statement q(store_.db(), "SELECT COALESCE(SUM(bytes), 0) FROM usage WHERE ownerId = ?");
    q.bind(1, ownerId);
    q.step();
    return q.integer(0);
}

int64_t Nodes::fileCount(int64_t ownerId) {
    auto guard = store_.lock();
    Statement q(store_.db(), "SELECT COALESCE(SUM(files), 0) FROM usage WHERE ownerId = ?");
    q.bind(1, ownerId);
    q.step();
    return q.integer(0);
}

// Builds the entry from the node alone, without a query or the lock.
Json::Value Nodes::toJson(const Node& n) {
    Json::Value v(Json::objectValue);
    v["id"] = static_cast<Json::Int64>(n.id);
    v["type"] = n.type;
    v["name"] = n.name;
    v["description"] = "";
    v["parent"] = static_cast<Json::Int64>(n.parent);
    v["ownedBy"] = static_cast<Json::Int64>(n.ownerId);
    v["createdBy"] = static_cast<Json::Int64>(n.createdBy);
    v["modifiedBy"] = static_cast<Json::Int64>(n.modifiedBy);
    v["size"] = static_cast<Json::Int64>(n.type == 1 ? n.size : 0);
    v["status"] = n.virusStatus;
    v["createdAt"] = static_cast<Json::Int64>(n.createdAt);
    v["modifiedAt"] = static_cast<Json::Int64>(n.modifiedAt);
    v["contentCreatedAt"] = static_cast<Json::Int64>(n.contentCreatedAt);
    v["contentModifiedAt"] = static_cast<Json::Int64>(n.contentModifiedAt);
    v["isShare"] = false;
    v["isSharelink"] = false;
    v["isSync"] = n.syncStatus;
    v["isEncrypt"] = !n.encryptKey.empty();
    v["menderName"] = "";
    if (n.type == 1) {
        // The content key goes out as objectId whatever the fingerprint kind. The "sha1" or "md5"
        // field is filled from fingerprint and not from the members of those names; with kind 2
        // neither field appears.
        v["objectId"] = n.sha1;
        v["versions"] = static_cast<Json::Int64>(n.versions);
        if (n.fingerprintKind == 0) v["sha1"] = n.fingerprint;
        if (n.fingerprintKind == 1) v["md5"] = n.fingerprint;
    } else if (!n.extraType.empty()) {
        v["extraType"] = n.extraType;
    }
    return v;
}

}  // namespace testcloud
