#include "fullsave/engine/FullsaveMgr.h"

#include <new>

const wchar_t* const kFullsaveGroupId = L"fullsave_group";

FullsaveMgr* FullsaveMgr::instance_ = nullptr;

FullsaveMgr::FullsaveMgr() = default;
FullsaveMgr::FullsaveMgr(const FullsaveMgr&) = default;
FullsaveMgr& FullsaveMgr::operator=(const FullsaveMgr&) = default;
FullsaveMgr::~FullsaveMgr() = default;

// The library holds no manager implementation yet: there is nothing to make, and the engine's
// parts that ask for the manager find none.
FullsaveMgr* FullsaveMgr::getInstance(UserContext* context) {
    (void)context;
    return instance_;
}

void FullsaveMgr::releaseInstance() {
    delete instance_;
    instance_ = nullptr;
}
