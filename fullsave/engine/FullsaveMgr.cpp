#include "fullsave/engine/FullsaveMgr.h"

#include <mutex>
#include <new>

#include "fullsave/engine/FullsaveMgrImpl.h"

const wchar_t* const kFullsaveGroupId = L"fullsave_group";

FullsaveMgr* FullsaveMgr::instance_ = nullptr;

namespace {

// The main program makes the first call on its UI thread, but the add-in server's handlers ask
// on their own threads: two first calls must not make two managers.
std::mutex& instanceLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

FullsaveMgr::FullsaveMgr() = default;
FullsaveMgr::FullsaveMgr(const FullsaveMgr&) = default;
FullsaveMgr& FullsaveMgr::operator=(const FullsaveMgr&) = default;
FullsaveMgr::~FullsaveMgr() = default;

FullsaveMgr* FullsaveMgr::getInstance(UserContext* context) {
    std::lock_guard<std::mutex> hold(instanceLock());
    if (instance_ == nullptr) {
        FullsaveMgrImpl* made = new (std::nothrow) FullsaveMgrImpl(context);
        if (made == nullptr) return nullptr;
        __atomic_store_n(&instance_, made, __ATOMIC_RELEASE);
        // Only once the engine's threads can find the manager do they start.
        made->start();
    }
    return instance_;
}

bool FullsaveMgr::hasInstance() { return __atomic_load_n(&instance_, __ATOMIC_ACQUIRE) != nullptr; }

void FullsaveMgr::releaseInstance() {
    std::lock_guard<std::mutex> hold(instanceLock());
    FullsaveMgr* manager = instance_;
    // Later callers stop finding the manager before it goes (its own parts stop at its link, which
    // its destructor clears first).
    __atomic_store_n(&instance_, static_cast<FullsaveMgr*>(nullptr), __ATOMIC_RELEASE);
    delete manager;
}
