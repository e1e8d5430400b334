/*
 * Keeps the one record in a file-local owning pointer, which also frees it at exit.
 */
#include "zivra/shell/LoginStatusWatch.h"

#include <memory>

namespace {
std::unique_ptr<LoginStatusWatch> record;
}  // namespace

LoginStatusWatch* LoginStatusWatch::getInstance() {
    if (!record) record.reset(new LoginStatusWatch());
    return record.get();
}

void LoginStatusWatch::release() { record.reset(); }
