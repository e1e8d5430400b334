#include "common/resources/SyncFileSystemMgr.h"

// The interface holds no data: its special members only exist to be exported.
SyncFileSystemMgr::SyncFileSystemMgr() = default;
SyncFileSystemMgr::SyncFileSystemMgr(const SyncFileSystemMgr&) = default;
SyncFileSystemMgr& SyncFileSystemMgr::operator=(const SyncFileSystemMgr&) = default;
SyncFileSystemMgr::~SyncFileSystemMgr() = default;
