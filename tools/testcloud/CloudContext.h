#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "tools/testcloud/CloudSettings.h"
#include "tools/testcloud/ContentStore.h"
#include "tools/testcloud/RequestJournal.h"
#include "tools/testcloud/RandomFaults.h"
#include "tools/testcloud/ScriptedReplies.h"
#include "tools/testcloud/Store.h"

namespace testcloud {

class Auth;
class Rights;
class WebsocketHub;

// What every route may use: the state, the content store, the token and rights checks, the
// journal and scripts of the control API, and the server's clock (which tests can move on, so
// that expiry is tested without waiting).
struct CloudContext {
    std::string dataDir;
    std::string baseUrl;  // scheme, host and port, without a path
    std::string seedPath;
    CloudSettings settings;
    std::unique_ptr<Store> store;
    std::unique_ptr<ContentStore> contents;
    std::unique_ptr<Auth> auth;
    std::unique_ptr<Rights> rights;
    std::unique_ptr<WebsocketHub> hub;
    RequestJournal journal;
    ScriptedReplies scripts;
    RandomFaults faults;
    std::atomic<int64_t> clockOffsetMs{0};

    CloudContext();
    ~CloudContext();

    // Milliseconds since 1970 on the server's clock.
    int64_t nowMs() const;
};

}  // namespace testcloud
