#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace testcloud {

// One HTTP request as the routes see it: header names in lower case, the query split into
// its parts (a part without "=" such as "commit" has an empty value).
struct CloudRequest {
    std::string method;
    std::string target;  // path with query, as sent
    std::string path;    // without the query
    std::map<std::string, std::string> query;
    std::map<std::string, std::string> headers;
    std::string body;
    std::string remoteAddress;
    bool fromLoopback = false;
    // The same for every request of one connection, so that a handshake of several rounds can
    // keep its state with the connection.
    uint64_t connectionId = 0;
    // Filled by the route table: the values of the {name} segments of the matched pattern.
    std::map<std::string, std::string> params;

    std::string header(const std::string& lowerName) const {
        auto it = headers.find(lowerName);
        return it == headers.end() ? std::string() : it->second;
    }
    bool hasQuery(const std::string& name) const { return query.count(name) != 0; }
};

// One HTTP reply. Headers keep the order in which they are added.
struct CloudReply {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string contentType = "application/json;charset=UTF-8";

    void setHeader(const std::string& name, const std::string& value) {
        for (auto& h : headers) {
            if (h.first == name) {
                h.second = value;
                return;
            }
        }
        headers.emplace_back(name, value);
    }
};

}  // namespace testcloud
