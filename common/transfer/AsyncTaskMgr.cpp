/*
 * Defines the abstract manager's defaulted constructors, assignment and destructor outside the
 * header.
 */
#include "common/transfer/AsyncTaskMgr.h"

AsyncTaskMgr::AsyncTaskMgr() = default;
AsyncTaskMgr::AsyncTaskMgr(const AsyncTaskMgr&) = default;
AsyncTaskMgr& AsyncTaskMgr::operator=(const AsyncTaskMgr&) = default;
AsyncTaskMgr::~AsyncTaskMgr() = default;
