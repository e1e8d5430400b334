/*
 * Sets the starting values of the share and directory user records.
 */
#include "cloudwire/model/ShareNode.h"

ShareNode::ShareNode()
    : nodeId(0),
      type(0),
      ownerId(0),
      sharedUserId(0),
      inodeId(0),
      modifiedAt(0),
      modifiedBy(0),
      status(0),
      size(0),
      permission(0),
      parentId(0) {}

ShareNode::~ShareNode() = default;

// An id of 0 already means a receiver known only by loginName, so callers that know the user must
// set it.
ShareNodeEx::ShareNodeEx() : sharedUserId(0), type("user") {}

ShareNodeEx::~ShareNodeEx() = default;

ShareUserInfo::ShareUserInfo()
    : id(0),
      recycleDays(0),
      regionId(0),
      spaceQuota(0),
      spaceUsed(0),
      type(0),
      accountId(0),
      role("viewer") {}

ShareUserInfo::~ShareUserInfo() = default;

// Repeats the ShareUserInfo defaults by hand; the two classes share no base, so a change to one
// does not reach the other.
SystemUserInfo::SystemUserInfo()
    : id(0),
      recycleDays(0),
      regionId(0),
      spaceQuota(0),
      spaceUsed(0),
      type(0),
      accountId(0),
      role("viewer") {}

SystemUserInfo::~SystemUserInfo() = default;
