#pragma once
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tools/testcloud/CloudMessage.h"

namespace testcloud {

struct CloudContext;

// Who may do what on whose files. An owner is a user or a team space; a user has full rights on
// his own tree, team-space members have what their roles give. Route families that grant rights
// on single nodes (shares, links) add a provider instead of changing the checks.
class Rights {
public:
    enum Access { kNone = 0, kRead = 1, kWrite = 2, kOwner = 3 };
    using Provider = std::function<Access(CloudContext&, int64_t userId, int64_t ownerId, int64_t nodeId)>;

    explicit Rights(CloudContext& context);

    // The rights a user has over an owner's whole tree.
    Access ownerAccess(int64_t userId, int64_t ownerId);
    // The rights on one node: the owner rights, raised by any provider.
    Access nodeAccess(int64_t userId, int64_t ownerId, int64_t nodeId);
    // Nothing when the user has at least `need` on the node; otherwise the refusal to send.
    std::optional<CloudReply> require(int64_t userId, int64_t ownerId, int64_t nodeId, Access need);

    void addProvider(Provider provider);

    // Whether the user may read a node's content (download it): with read access on the node, as
    // long as no check of a family that grants rights on single nodes refuses it (a share whose
    // role lets its receivers view but not download). The owner's own rights are never cut.
    using DownloadCheck = std::function<bool(CloudContext&, int64_t userId, int64_t ownerId, int64_t nodeId)>;
    bool mayDownload(int64_t userId, int64_t ownerId, int64_t nodeId);
    void addDownloadCheck(DownloadCheck check);
    bool ownerExists(int64_t ownerId);

    // Team-space content roles that only read.
    static Access accessOfRoles(const std::string& teamRole, const std::string& role);

private:
    CloudContext& context_;
    std::mutex mutex_;
    std::vector<Provider> providers_;
    std::vector<DownloadCheck> downloadChecks_;
};

}  // namespace testcloud
