#include "common/resources/NodeControlResMgr.h"

// The interface holds no data: its special members only exist to be exported.
NodeControlResMgr::NodeControlResMgr() = default;
NodeControlResMgr::NodeControlResMgr(const NodeControlResMgr&) = default;
NodeControlResMgr& NodeControlResMgr::operator=(const NodeControlResMgr&) = default;
NodeControlResMgr::~NodeControlResMgr() = default;
