/*
 * Defines the constructor and destructor where Auth, Rights and WebsocketHub are complete types,
 * as their unique_ptr members need, and the clock with its movable offset.
 */
#include "tools/testcloud/CloudContext.h"

#include <chrono>

#include "tools/testcloud/Auth.h"
#include "tools/testcloud/Rights.h"
#include "tools/testcloud/WebsocketHub.h"

namespace testcloud {

CloudContext::CloudContext() = default;
CloudContext::~CloudContext() = default;

int64_t CloudContext::nowMs() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() + clockOffsetMs.load();
}

}  // namespace testcloud
