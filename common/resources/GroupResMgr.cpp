#include "common/resources/GroupResMgr.h"

// The interface holds no data: its special members only exist to be exported.
GroupResMgr::GroupResMgr() = default;
GroupResMgr::GroupResMgr(const GroupResMgr&) = default;
GroupResMgr& GroupResMgr::operator=(const GroupResMgr&) = default;
GroupResMgr::~GroupResMgr() = default;
