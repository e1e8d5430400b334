/*
 * Gives new link records and link requests their starting values and turns a request into a link
 * record. Both FILETIME limits start at 0, not at the -1 that the writers take as "not set", so a
 * caller who wants no limit must store -1 itself.
 */
#include "cloudwire/model/ShareLinkNode.h"

ShareLinkNode::ShareLinkNode()
    : nodeId(0),
      ownedBy(0),
      effectiveAt(0),
      expireAt(0),
      createdAt(0),
      modifiedAt(0),
      createdBy(0),
      modifiedBy(0),
      downLoadTimes(0),
      downLoadRealTimes(0),
      approvalStatus(0) {}

ShareLinkNode::~ShareLinkNode() = default;

ShareLinkNodeEx::ShareLinkNodeEx() : effectiveAt(0), expireAt(0), downLoadTimes(0), downLoadRealTimes(0) {}

ShareLinkNodeEx::~ShareLinkNodeEx() = default;

ShareLinkNode toShareLinkNode(const ShareLinkNodeEx& request) {
    ShareLinkNode link;
    link.plainAccessCode = request.plainAccessCode;
    link.effectiveAt = request.effectiveAt;
    link.expireAt = request.expireAt;
    link.role = request.role;
    link.accessCodeMode = request.accessCodeMode;
    link.downLoadTimes = request.downLoadTimes;
    link.downLoadRealTimes = request.downLoadRealTimes;
    link.approvalNo = request.approvalNo;
    // The target list starts empty, so the link ends up with exactly the request's identities, in
    // the same order.
    for (const std::string& identity : request.identities) link.identities.push_back(identity);
    return link;
}
