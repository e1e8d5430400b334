/*
 * Provides a transfer manager that moves no files and records the work modes it is asked to switch
 * to. init registers it with the context's WorkModeMgr, and mutex_ guards both the registration
 * and the two mode lists.
 */
#include "tools/testkit/session/TestAsyncTaskMgr.h"

#include <atomic>

#include "common/session/UserContext.h"
#include "common/session/WorkModeMgr.h"

#ifndef ZIVRA_REAL_AsyncTaskMgr
AsyncTaskMgr* AsyncTaskMgr::create(UserContext* context) {
    return new sessiontest::TestAsyncTaskMgr(context);
}
#endif

namespace sessiontest {

namespace {
std::atomic<int> live{0};
}  // namespace

TestAsyncTaskMgr::TestAsyncTaskMgr(UserContext* context) : context_(context) { ++live; }
TestAsyncTaskMgr::~TestAsyncTaskMgr() { --live; }
int TestAsyncTaskMgr::liveCount() { return live.load(); }

TestAsyncTaskMgr* testTransfersOf(UserContext* context) {
    return context == nullptr ? nullptr : dynamic_cast<TestAsyncTaskMgr*>(context->getAsyncTaskMgr());
}

int TestAsyncTaskMgr::init() {
    std::lock_guard<std::mutex> guard(mutex_);
    // A second call must not register twice. After -1 the flag is still false, so init can be
    // tried again.
    if (registered_) return 0;
    WorkModeMgr* modes = context_->getWorkmodeMgr();
    if (modes == nullptr) return -1;
    modes->addNotify(this);
    registered_ = true;
    return 0;
}

int TestAsyncTaskMgr::changeWorkMode(const int& mode) {
    std::lock_guard<std::mutex> guard(mutex_);
    // Noted before the check: modes 1, 5, 0 leave asked_ as 1, 5, 0 but accepted_ as 1, 0.
    asked_.push_back(mode);
    if (mode != 0 && mode != 1) return -1000;
    accepted_.push_back(mode);
    return 0;
}

std::vector<int> TestAsyncTaskMgr::askedModes() {
    std::lock_guard<std::mutex> guard(mutex_);
    return asked_;
}

std::vector<int> TestAsyncTaskMgr::acceptedModes() {
    std::lock_guard<std::mutex> guard(mutex_);
    return accepted_;
}

}  // namespace sessiontest
