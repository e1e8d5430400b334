#include "common/resources/TrashResMgr.h"

// The interface holds no data: its special members only exist to be exported.
TrashResMgr::TrashResMgr() = default;
TrashResMgr::TrashResMgr(const TrashResMgr&) = default;
TrashResMgr& TrashResMgr::operator=(const TrashResMgr&) = default;
TrashResMgr::~TrashResMgr() = default;
