#include "common/resources/FavorResMgr.h"

// The interface holds no data: its special members only exist to be exported.
FavorResMgr::FavorResMgr() = default;
FavorResMgr::FavorResMgr(const FavorResMgr&) = default;
FavorResMgr& FavorResMgr::operator=(const FavorResMgr&) = default;
FavorResMgr::~FavorResMgr() = default;
