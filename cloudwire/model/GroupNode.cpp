/*
 * Starts a group with zero ids, times and member limit.
 */
#include "cloudwire/model/GroupNode.h"

GroupNode::GroupNode()
    : id(0), accountId(0), maxMembers(0), ownedBy(0), createdAt(0), modifiedAt(0), createdBy(0) {}

GroupNode::~GroupNode() = default;
