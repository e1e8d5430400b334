#pragma once
// The earlier versions of a file, as the version routes, the download address and the delete of a
// file id name them: a version id is an id of the node id space that no node holds.
#include <cstdint>
#include <string>

#include "tools/testcloud/Statement.h"
#include "tools/testcloud/Store.h"

namespace testcloud {

struct VersionRow {
    int64_t id = 0;
    int64_t fileId = 0;
    int64_t size = 0;
    std::string sha1;
    std::string md5;
    int fingerprintKind = 0;
    std::string fingerprint;
};

// The owner's version of that id; false when there is none.
inline bool findVersionRow(Store& store, int64_t owner, int64_t versionId, VersionRow& row) {
    Statement q(store.db(),
                "SELECT id, fileId, size, sha1, md5, fingerprintKind, fingerprint FROM versions WHERE "
                "ownerId = ? AND id = ?");
    q.bind(1, owner).bind(2, versionId);
    if (!q.step()) return false;
    row.id = q.integer(0);
    row.fileId = q.integer(1);
    row.size = q.integer(2);
    row.sha1 = q.text(3);
    row.md5 = q.text(4);
    row.fingerprintKind = static_cast<int>(q.integer(5));
    row.fingerprint = q.text(6);
    return true;
}

inline void deleteVersionRow(Store& store, int64_t owner, int64_t versionId) {
    Statement q(store.db(), "DELETE FROM versions WHERE ownerId = ? AND id = ?");
    q.bind(1, owner).bind(2, versionId).run();
}

}  // namespace testcloud
