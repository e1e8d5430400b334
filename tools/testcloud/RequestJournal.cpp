/*
 * Turns each request into a JSON entry and keeps the entries in a bounded queue that tests read by
 * sequence number. The entry is built outside the mutex; numbering, appending and dropping old
 * entries happen together under it, so the queue stays sorted by number.
 */
#include "tools/testcloud/RequestJournal.h"

#include <algorithm>

#include <boost/beast/core/detail/base64.hpp>

namespace testcloud {

namespace {

// The lead byte gives the number n of bytes that follow: 0xC3 shifted right by 5 is 6, so one more
// byte is expected. Control characters other than tab, line feed and carriage return count as
// binary.
bool isUtf8(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        size_t n = 0;
        if (c < 0x80) {
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
        } else if ((c >> 5) == 6) {
            n = 1;
        } else if ((c >> 4) == 14) {
            n = 2;
        } else if ((c >> 3) == 30) {
            n = 3;
        } else {
            return false;
        }
        // A character cut off at the end fails here, so a text body that the limit splits inside a
        // character is stored as Base64.
        if (i + n >= s.size()) return false;
        for (size_t k = 1; k <= n; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
        }
        i += n + 1;
    }
    return true;
}

std::string base64(const std::string& s) {
    namespace b64 = boost::beast::detail::base64;
    std::string out(b64::encoded_size(s.size()), '\0');
    // encoded_size is an upper bound; encode returns the length really written.
    out.resize(b64::encode(out.data(), s.data(), s.size()));
    return out;
}

}  // namespace

void RequestJournal::record(const CloudRequest& request) {
    Json::Value entry(Json::objectValue);
    entry["method"] = request.method;
    entry["target"] = request.target;
    entry["path"] = request.path;
    Json::Value headers(Json::objectValue);
    for (const auto& h : request.headers) headers[h.first] = h.second;
    entry["headers"] = headers;
    entry["bodySize"] = static_cast<Json::Int64>(request.body.size());
    size_t limit = kMaxBody;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        limit = bodyLimit_;
    }
    std::string kept = request.body.substr(0, limit);
    // Binary bodies (file content) travel as Base64; text bodies as they are.
    if (isUtf8(kept)) {
        entry["body"] = kept;
    } else {
        entry["bodyBase64"] = base64(kept);
    }
    std::lock_guard<std::mutex> guard(mutex_);
    entry["seq"] = static_cast<Json::Int64>(next_++);
    entries_.emplace_back(std::move(entry), kept.size());
    keptBytes_ += kept.size();
    // A full body is 64 KiB and the total 16 MiB, so 256 full bodies fit and the next one pushes
    // out the oldest. One body is far below the total, so the newest entry stays.
    while (entries_.size() > kMaxEntries || keptBytes_ > kMaxKeptBytes) {
        keptBytes_ -= entries_.front().second;
        entries_.pop_front();
    }
}

// Numbers start at 1, so 0 reads everything still kept.
Json::Value RequestJournal::read(int64_t after) const {
    Json::Value out(Json::arrayValue);
    std::lock_guard<std::mutex> guard(mutex_);
    for (const auto& e : entries_) {
        if (e.first["seq"].asInt64() > after) out.append(e.first);
    }
    return out;
}

void RequestJournal::setBodyLimit(size_t limit) {
    std::lock_guard<std::mutex> guard(mutex_);
    bodyLimit_ = std::min(limit, kMaxBody);
}

// The numbering goes on after a clear, so a reader's last number stays valid.
void RequestJournal::clear() {
    std::lock_guard<std::mutex> guard(mutex_);
    entries_.clear();
    keptBytes_ = 0;
}

}  // namespace testcloud
