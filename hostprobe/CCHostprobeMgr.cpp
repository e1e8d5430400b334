/*
 * Holds the one process-wide manager behind a static pointer: the first request builds the
 * implementation and a failure to build yields null.
 */
#include "hostprobe/CCHostprobeMgr.h"

#include <new>

#include "hostprobe/CCHostprobeMgrImpl.h"

CCHostprobeMgr* CCHostprobeMgr::instance_ = nullptr;

CCHostprobeMgr::CCHostprobeMgr() = default;
CCHostprobeMgr::~CCHostprobeMgr() = default;
CCHostprobeMgr::CCHostprobeMgr(const CCHostprobeMgr&) {}
CCHostprobeMgr& CCHostprobeMgr::operator=(const CCHostprobeMgr&) { return *this; }

CCHostprobeMgr* CCHostprobeMgr::getInstance() {
    if (instance_ == nullptr) {
        try {
            instance_ = new CCHostprobeMgrImpl();
        } catch (...) {
            // Out of memory, or no thread for the watch.
            instance_ = nullptr;
        }
    }
    return instance_;
}

void CCHostprobeMgr::releaseInstance() {
    // Cleared before the delete, so the pointer never refers to a manager whose destructor is
    // running.
    CCHostprobeMgr* manager = instance_;
    instance_ = nullptr;
    delete manager;
}
