#pragma once
#include <json/json.h>

#include <cstdint>
#include <deque>
#include <mutex>

#include "tools/testcloud/CloudMessage.h"

namespace testcloud {

// Every request the routes received, in arrival order, for tests to read back. Bounded, so a
// long run keeps steady memory: the oldest entries go first, and bodies are kept up to a limit
// (with their full size noted), and all bodies together up to a limit.
class RequestJournal {
public:
    static constexpr size_t kMaxEntries = 20000;
    static constexpr size_t kMaxBody = 64 * 1024;
    static constexpr size_t kMaxKeptBytes = 16 * 1024 * 1024;

    void record(const CloudRequest& request);
    // The entries with a sequence number above `after`, oldest first.
    Json::Value read(int64_t after) const;
    void clear();
    // Bodies are kept up to this many bytes each (at most kMaxBody); 0 keeps none.
    void setBodyLimit(size_t limit);

private:
    mutable std::mutex mutex_;
    std::deque<std::pair<Json::Value, size_t>> entries_;  // entry, bytes of body kept
    size_t keptBytes_ = 0;
    size_t bodyLimit_ = kMaxBody;
    int64_t next_ = 1;
};

}  // namespace testcloud
