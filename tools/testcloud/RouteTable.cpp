/*
 * Keeps each route as a list of path segments and finds a handler by comparing a request's
 * segments with them in turn. The add methods differ in the control and reads flags they store,
 * which find hands to its caller. Registration order matters: the first route that fits both path
 * and method wins.
 */
#include "tools/testcloud/RouteTable.h"

namespace testcloud {

const char* const kCloudApp = "/api/v2";
const char* const kUam = "/uam/api/v2";
const char* const kUfm = "/ufm/api/v2";
const char* const kControl = "/__control";

// "/api/v2" gives "api" and "v2"; "/a/" gives "a" and an empty segment, so it does not match "/a".
// The text must not be empty, since substr from 1 would throw.
std::vector<std::string> RouteTable::split(const std::string& path) {
    std::vector<std::string> out;
    size_t start = 1;  // paths begin with "/"
    while (true) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) {
            out.push_back(path.substr(start));
            break;
        }
        out.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return out;
}

void RouteTable::add(const std::string& method, const std::string& pattern, Handler handler) {
    const bool reads = method == "GET" || method == "HEAD";
    routes_.push_back(Route{method, split(pattern), std::move(handler), false, reads});
}

void RouteTable::addChanging(const std::string& method, const std::string& pattern, Handler handler) {
    routes_.push_back(Route{method, split(pattern), std::move(handler), false, false});
}

void RouteTable::addReading(const std::string& method, const std::string& pattern, Handler handler) {
    routes_.push_back(Route{method, split(pattern), std::move(handler), false, true});
}

void RouteTable::addControl(const std::string& method, const std::string& pattern, Handler handler) {
    routes_.push_back(Route{method, split(pattern), std::move(handler), true, false});
}

const RouteTable::Handler* RouteTable::find(CloudRequest& request, bool& pathKnown, bool& control) const {
    bool reads = false;
    return find(request, pathKnown, control, reads);
}

const RouteTable::Handler* RouteTable::find(CloudRequest& request, bool& pathKnown, bool& control,
                                            bool& reads) const {
    pathKnown = false;
    reads = false;
    control = false;
    if (request.path.empty() || request.path[0] != '/') return nullptr;
    std::vector<std::string> segments = split(request.path);
    for (const auto& route : routes_) {
        if (route.segments.size() != segments.size()) continue;
        // Moved to the request on a full match only, so a route that fails halfway leaves no
        // parameters behind.
        std::map<std::string, std::string> params;
        bool ok = true;
        for (size_t i = 0; i < segments.size() && ok; ++i) {
            const std::string& want = route.segments[i];
            if (want.size() > 2 && want.front() == '{' && want.back() == '}') {
                if (segments[i].empty()) ok = false;
                params[want.substr(1, want.size() - 2)] = segments[i];
            } else {
                ok = want == segments[i];
            }
        }
        if (!ok) continue;
        // Set before the method test and kept while later routes are tried, so the caller can tell
        // a wrong method from an unknown path.
        pathKnown = true;
        if (route.method != request.method) continue;
        request.params = std::move(params);
        control = route.control;
        reads = route.reads;
        // Points into routes_, so it holds only until the next route is added.
        return &route.handler;
    }
    return nullptr;
}

}  // namespace testcloud
