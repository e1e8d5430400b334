#pragma once
#include <functional>
#include <string>
#include <vector>

#include "tools/testcloud/CloudMessage.h"

namespace testcloud {

struct CloudContext;

// The address prefixes the client uses: the configured address, and the two service addresses
// that discovery hands out (both end in the same API path).
extern const char* const kCloudApp;  // "/api/v2"
extern const char* const kUam;       // "/uam/api/v2"
extern const char* const kUfm;       // "/ufm/api/v2"
extern const char* const kControl;   // "/__control"

// Method and path pattern to handler. A pattern is split at "/"; a segment "{name}" takes any
// one segment and makes it available as request.params["name"]; other segments must match
// exactly. A path that matches a pattern with another method gets 405.
class RouteTable {
public:
    using Handler = std::function<CloudReply(CloudContext&, CloudRequest&)>;

    // Routes of GET and HEAD are served as reading requests (side by side with everything, run
    // again as changing ones when they change the store); all others as changing requests.
    void add(const std::string& method, const std::string& pattern, Handler handler);
    // A route of another method that only reads (a listing sent as POST), served as reading.
    void addReading(const std::string& method, const std::string& pattern, Handler handler);
    // A GET route served as changing from the start: one that always changes the store, or that
    // does work beside the store before its first change (a sign-in handshake), which a second
    // run would repeat.
    void addChanging(const std::string& method, const std::string& pattern, Handler handler);
    // Routes of the control API: served only to loopback peers, never journaled or scripted.
    void addControl(const std::string& method, const std::string& pattern, Handler handler);

    // Finds the route; fills request.params. Null when none matches; `pathKnown` then tells
    // whether another method would have matched.
    const Handler* find(CloudRequest& request, bool& pathKnown, bool& control) const;
    // The same, telling whether the route is served as reading.
    const Handler* find(CloudRequest& request, bool& pathKnown, bool& control, bool& reads) const;

private:
    struct Route {
        std::string method;
        std::vector<std::string> segments;
        Handler handler;
        bool control = false;
        bool reads = false;
    };
    static std::vector<std::string> split(const std::string& path);

    std::vector<Route> routes_;
};

// Every route family registers itself here; see routes/Routes.cpp for the table.
void registerAllRoutes(RouteTable& table);

}  // namespace testcloud
