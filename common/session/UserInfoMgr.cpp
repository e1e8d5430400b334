#include "common/session/UserInfoMgr.h"

UserInfoMgr::UserInfoMgr() = default;
UserInfoMgr::UserInfoMgr(const UserInfoMgr&) = default;
UserInfoMgr& UserInfoMgr::operator=(const UserInfoMgr&) = default;
UserInfoMgr::~UserInfoMgr() = default;
