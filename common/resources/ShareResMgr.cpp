#include "common/resources/ShareResMgr.h"

// The interface holds no data: its special members only exist to be exported.
ShareResMgr::ShareResMgr() = default;
ShareResMgr::ShareResMgr(const ShareResMgr&) = default;
ShareResMgr& ShareResMgr::operator=(const ShareResMgr&) = default;
ShareResMgr::~ShareResMgr() = default;
