// The acceptance run of the test cloud's concurrent store: 16 clients create, rename, move and
// delete folders and files in the same few folders while they list them. Names come from a small
// pool, so many changes collide and must be refused. Afterwards every listing must be one the
// changes could have given in some order: no name twice in a folder, no node that no change made,
// and each node in the state one of its changes left it in during the listing's time; the final
// listings must show exactly what the accepted changes leave.
// Environment: CONSISTENCY_CLIENTS (default 16), CONSISTENCY_SECONDS (default 30 with
// ZIVRA_STRESS_FULL=1, else 3).
#include <curl/curl.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tools/testcloud/fixture/TestCloud.h"
#include "tools/testcloud/stress/StressClient.h"
#include "tools/testkit/StressSize.h"

using namespace testcloud;

namespace {

using Clock = std::chrono::steady_clock;

const int64_t kOwner = 1001;  // alice of the default seed
const int kFolders = 4;
const int kNames = 24;  // names per pool: collisions are frequent

// Where a node is after a change: in a folder under a name, or gone (not made yet, or deleted).
struct State {
    bool present = false;
    int64_t parent = 0;
    std::string name;
};

// One change of a node by the client that made it; a refused change leaves the state as it was.
struct Change {
    Clock::time_point start, end;
    State after;
};

// A node and its changes in order; the first is its creation.
struct History {
    int type = 0;  // 0 folder, 1 file
    std::vector<Change> changes;
};

struct Listing {
    int64_t folder = 0;
    Clock::time_point start, end;
    std::vector<std::pair<int64_t, std::string>> entries;  // id, name
};

std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string kindPath(int type) { return type == 0 ? "/folders/" : "/files/"; }

// The states a listing over [start, end] may show of a node: those left by each change from the
// last one that ended before the listing began to the last one that began before it ended (and
// "not made yet" while its creation may not have taken effect).
std::vector<State> allowedStates(const History& h, Clock::time_point start, Clock::time_point end) {
    std::vector<State> states;
    size_t first = 0;
    bool created = false;
    for (size_t i = 0; i < h.changes.size(); ++i) {
        if (h.changes[i].end < start) {
            first = i;
            created = true;
        }
    }
    if (!created) states.push_back(State());
    for (size_t i = first; i < h.changes.size() && h.changes[i].start < end; ++i) states.push_back(h.changes[i].after);
    return states;
}

class Run {
public:
    Run(TestCloud& cloud, int clients, int seconds) : cloud_(cloud), clients_(clients), seconds_(seconds) {}

    bool prepare() {
        Client c;
        connect(c);
        c.token = cloud_.signIn("alice", "alice-pass");
        std::string reply;
        for (int f = 0; f < kFolders; ++f) {
            Json::Value body(Json::objectValue);
            body["name"] = "shared" + std::to_string(f);
            body["parent"] = 0;
            if (c.call("POST", "/ufm/api/v2/folders/" + std::to_string(kOwner) + "/", compact(body), reply) != 201)
                return false;
            folders_.push_back(parse(reply)["id"].asInt64());
        }
        return true;
    }

    void go() {
        std::vector<std::thread> threads;
        const Clock::time_point stop = Clock::now() + std::chrono::seconds(seconds_);
        for (int i = 0; i < clients_; ++i) threads.emplace_back([this, i, stop] { client(i, stop); });
        for (auto& t : threads) t.join();
    }

    // Every listing and the final state checked; the problems found.
    std::vector<std::string> check() {
        std::vector<std::string> problems;
        auto note = [&](const std::string& what) {
            if (problems.size() < 20) problems.push_back(what);
            ++problemCount_;
        };
        for (const Listing& l : listings_) {
            std::set<std::string> names;
            std::set<int64_t> shown;
            for (const auto& e : l.entries) {
                if (!names.insert(lower(e.second)).second)
                    note("the name " + e.second + " twice in folder " + std::to_string(l.folder));
                shown.insert(e.first);
                const auto h = histories_.find(e.first);
                if (h == histories_.end()) {
                    note("node " + std::to_string(e.first) + " that no change made, in folder " +
                         std::to_string(l.folder));
                    continue;
                }
                bool fits = false;
                for (const State& s : allowedStates(h->second, l.start, l.end))
                    fits = fits || (s.present && s.parent == l.folder && s.name == e.second);
                if (!fits)
                    note("node " + std::to_string(e.first) + " shown as " + e.second + " in folder " +
                         std::to_string(l.folder) + ", a state no change left it in then");
            }
            for (const auto& h : histories_) {
                if (shown.count(h.first)) continue;
                bool fits = false;
                for (const State& s : allowedStates(h.second, l.start, l.end))
                    fits = fits || !s.present || s.parent != l.folder;
                if (!fits)
                    note("node " + std::to_string(h.first) + " missing from folder " + std::to_string(l.folder));
            }
        }
        // Quiet now: every folder holds exactly what the last accepted changes left.
        Client c;
        connect(c);
        c.token = cloud_.signIn("alice", "alice-pass");
        for (int64_t folder : folders_) {
            Listing last;
            if (!list(c, folder, last)) {
                note("the final listing of folder " + std::to_string(folder) + " failed");
                continue;
            }
            std::map<int64_t, std::string> want, got(last.entries.begin(), last.entries.end());
            for (const auto& h : histories_) {
                const State& s = h.second.changes.back().after;
                if (s.present && s.parent == folder) want[h.first] = s.name;
            }
            if (want != got) note("folder " + std::to_string(folder) + " does not end as its changes left it");
        }
        return problems;
    }

    void report(std::ostream& out) const {
        out << "clients " << clients_ << ", seconds " << seconds_ << ": nodes " << histories_.size() << ", changes "
            << changes_ << " accepted, " << refused_ << " refused; listings " << listings_.size() << " (entries "
            << entries_ << "); failed requests " << failures_ << "; problems " << problemCount_ << std::endl;
    }

    long failures() const { return failures_; }

private:
    void connect(Client& c) const {
        c.base = cloud_.baseUrl();
        c.ca = cloud_.caPath();
    }

    bool list(Client& c, int64_t folder, Listing& out) {
        std::string reply;
        out.folder = folder;
        out.start = Clock::now();
        const long status = c.call("POST",
                                   "/ufm/api/v2/folders/" + std::to_string(kOwner) + "/" + std::to_string(folder) +
                                       "/items",
                                   "{\"offset\":0,\"limit\":1000}", reply);
        out.end = Clock::now();
        if (status != 200) return false;
        const Json::Value page = parse(reply);
        for (const char* kind : {"folders", "files"})
            for (const auto& n : page[kind]) out.entries.emplace_back(n["id"].asInt64(), n["name"].asString());
        return true;
    }

    // A client's own nodes with their current states; it changes only those.
    struct Own {
        int64_t id;
        int type;
        State state;
    };

    void client(int index, Clock::time_point stop) {
        Client c;
        connect(c);
        c.token = cloud_.signIn("alice", "alice-pass");
        std::mt19937 random(static_cast<unsigned>(index) * 7919u + 1u);
        std::vector<Own> own;
        std::map<int64_t, History> made;
        std::vector<Listing> seen;
        long changes = 0, refused = 0, failures = 0, entries = 0;
        const std::string owner = std::to_string(kOwner);
        auto pickFolder = [&] { return folders_[random() % folders_.size()]; };
        auto pickName = [&](int type) {
            return (type == 0 ? "d" : "f") + std::to_string(random() % kNames) + (type == 0 ? "" : ".txt");
        };
        // Records a change's outcome: accepted (2xx) moves the node on, a refusal (409) keeps it.
        auto record = [&](Own& node, Clock::time_point start, long status, const State& wanted) {
            Change change{start, Clock::now(), node.state};
            if (status >= 200 && status < 300) {
                change.after = wanted;
                node.state = wanted;
                ++changes;
            } else if (status == 409) {
                ++refused;
            } else {
                ++failures;
            }
            made[node.id].changes.push_back(change);
        };
        std::string reply;
        while (Clock::now() < stop) {
            const unsigned pick = random() % 10;
            if (pick < 3) {
                Listing l;
                if (list(c, pickFolder(), l)) {
                    entries += static_cast<long>(l.entries.size());
                    seen.push_back(std::move(l));
                } else {
                    ++failures;
                }
            } else if (pick < 5 || own.empty()) {
                // A new folder, or a file through pre-upload and its content: it appears whole.
                // A file uploaded under a name a file has becomes that file's new version, so new
                // files get names of their own; renames then take them into the shared pool.
                const int type = static_cast<int>(random() % 2);
                State wanted{true, pickFolder(),
                             type == 0 ? pickName(0)
                                       : "new" + std::to_string(index) + "-" + std::to_string(own.size()) + ".txt"};
                const Clock::time_point start = Clock::now();
                long status = 0;
                int64_t id = 0;
                Json::Value body(Json::objectValue);
                body["name"] = wanted.name;
                body["parent"] = static_cast<Json::Int64>(wanted.parent);
                if (type == 0) {
                    status = c.call("POST", "/ufm/api/v2/folders/" + owner + "/", compact(body), reply);
                    id = parse(reply)["id"].asInt64();
                } else {
                    const std::string content = "content of client " + std::to_string(index) + " at " +
                                                std::to_string(changes + refused);
                    body["size"] = static_cast<Json::Int64>(content.size());
                    status = c.call("PUT", "/ufm/api/v2/files/" + owner + "/", compact(body), reply);
                    if (status == 200) {
                        const Json::Value pre = parse(reply);
                        status = c.call("PUT", pre["uploadUrl"].asString(), content, reply);
                        id = parse(reply)["id"].asInt64();
                    }
                }
                if (status >= 200 && status < 300) {
                    own.push_back(Own{id, type, State()});
                    made[id].type = type;
                    record(own.back(), start, status, wanted);
                } else if (status == 409) {
                    ++refused;
                } else {
                    ++failures;
                }
            } else {
                Own& node = own[random() % own.size()];
                if (!node.state.present) continue;
                const std::string path = "/ufm/api/v2" + kindPath(node.type) + owner + "/" + std::to_string(node.id);
                State wanted = node.state;
                const Clock::time_point start = Clock::now();
                long status = 0;
                if (pick < 7) {
                    wanted.name = pickName(node.type);
                    Json::Value body(Json::objectValue);
                    body["name"] = wanted.name;
                    status = c.call("PUT", path, compact(body), reply);
                } else if (pick < 9) {
                    wanted.parent = pickFolder();
                    Json::Value body(Json::objectValue);
                    body["destParent"] = static_cast<Json::Int64>(wanted.parent);
                    body["destOwnerId"] = static_cast<Json::Int64>(kOwner);
                    body["autoRename"] = false;
                    status = c.call("PUT", path + "/move", compact(body), reply);
                } else {
                    wanted = State();
                    status = c.call("DELETE", path, "", reply);
                }
                record(node, start, status, wanted);
            }
        }
        std::lock_guard<std::mutex> hold(mutex_);
        for (auto& h : made) histories_[h.first] = std::move(h.second);
        for (auto& l : seen) listings_.push_back(std::move(l));
        changes_ += changes;
        refused_ += refused;
        failures_ += failures;
        entries_ += entries;
    }

    TestCloud& cloud_;
    const int clients_, seconds_;
    std::vector<int64_t> folders_;
    std::mutex mutex_;
    std::map<int64_t, History> histories_;
    std::vector<Listing> listings_;
    long changes_ = 0, refused_ = 0, failures_ = 0, entries_ = 0, problemCount_ = 0;
};

int envOr(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value ? std::atoi(value) : fallback;
}

}  // namespace

int main() {
    const int clients = envOr("CONSISTENCY_CLIENTS", 16);
    const int seconds = envOr("CONSISTENCY_SECONDS", testkit::stressSize(30, 3));
    curl_global_init(CURL_GLOBAL_ALL);
    char pattern[] = "/tmp/testcloud-consistency-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::string dir = pattern;
    int result = 1;
    {
        TestCloud cloud;
        if (!cloud.start(dir + "/cloud")) {
            std::cerr << "the test cloud did not start" << std::endl;
        } else {
            Run run(cloud, clients, seconds);
            if (!run.prepare()) {
                std::cerr << "the shared folders could not be made" << std::endl;
            } else {
                run.go();
                const std::vector<std::string> problems = run.check();
                run.report(std::cout);
                for (const auto& p : problems) std::cout << "problem: " << p << "\n";
                result = problems.empty() && run.failures() == 0 ? 0 : 1;
            }
            cloud.stop();
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return result;
}
