// The acceptance run of the test cloud: many clients on loopback list and upload for a while;
// afterwards every uploaded file must be there with its content, no request may have failed
// unless it was scripted to, and the server's memory must stay steady.
// Environment: HAMMER_CLIENTS (default 200 with ZIVRA_STRESS_FULL=1, else 20), HAMMER_SECONDS
// (default 30, else 5).
#include <curl/curl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/testkit/StressSize.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "tools/testcloud/fixture/TestCloud.h"
#include "tools/testcloud/stress/StressClient.h"

using namespace testcloud;

namespace {

// One finished upload as the client knows it: the digest is computed locally from the sent bytes,
// so the check at the end does not rely on what the server reported.
struct Uploaded {
    int64_t owner, id;
    std::string name, sha1;
    int64_t size;
};

// Reads the resident memory of a process from Linux's /proc. The line looks like "VmRSS:   5120
// kB": atol starts after the six characters of the label, skips the blanks and stops at the unit,
// giving 5120. The result is -1 when the file cannot be read or has no such line.
long rssKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return -1;
}

}  // namespace

int main() {
    const int clients = std::getenv("HAMMER_CLIENTS") ? std::atoi(std::getenv("HAMMER_CLIENTS")) : testkit::stressSize(200, 20);
    const int seconds = std::getenv("HAMMER_SECONDS") ? std::atoi(std::getenv("HAMMER_SECONDS")) : testkit::stressSize(30, 5);
    const int users = 20;
    curl_global_init(CURL_GLOBAL_ALL);

    // mkdtemp writes the generated name over the X's, so this has to be a writable array.
    char pattern[] = "/tmp/testcloud-hammer-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    std::string dir = pattern;
    Json::Value seed(Json::objectValue);
    // Users get the ids 2000 to 2019. The workers and the final check rebuild id, login name and
    // password from the same formulas, so a change here must be made there too.
    for (int u = 0; u < users; ++u) {
        Json::Value user(Json::objectValue);
        user["id"] = 2000 + u;
        user["loginName"] = "user" + std::to_string(u);
        user["password"] = "pass" + std::to_string(u);
        seed["users"].append(user);
    }
    TestCloud cloud;
    TestCloud::Options options;
    options.seed = compact(seed);
    if (!cloud.start(dir + "/cloud", options)) {
        std::cerr << "the test cloud did not start" << std::endl;
        return 1;
    }
    // Scripted failures the clients must tell apart from real ones.
    Json::Value script(Json::objectValue);
    script["method"] = "POST";
    script["path"] = "/ufm/api/v2/folders/*/items";
    // The exit status expects exactly this many scripted failures, so the clients must send at
    // least 100 listings for the run to pass.
    script["count"] = 100;
    script["status"] = 503;
    script["headers"]["x-scripted"] = "1";
    cloud.script(script);

    // The counters are atomic because the workers raise them without a lock; the two vectors below
    // are only appended to under the mutex.
    std::atomic<long> requests{0}, lists{0}, uploads{0}, multipart{0}, scriptedFailures{0}, failures{0};
    std::mutex mutex;
    std::vector<Uploaded> files;
    std::vector<std::string> failureNotes;
    std::atomic<bool> stop{false};

    // One client: it signs in, makes a folder of its own, then alternates listings and uploads
    // until stop is set. A failed login or folder ends this client, since every later request
    // needs the token and the folder id.
    auto worker = [&](int index) {
        Client c;
        c.base = cloud.baseUrl();
        c.ca = cloud.caPath();
        // Clients share the users in turn: with 200 clients, clients 3, 23, 43 and so on all act
        // as user3 at once.
        int u = index % users;
        int64_t owner = 2000 + u;
        std::mt19937 random(index);
        std::string reply;
        bool scripted = false;
        // Counts every failure but keeps only the first 20 texts. It reads reply by reference, so
        // call it before the next request overwrites the body, and never while holding the mutex,
        // which it takes itself.
        auto fail = [&](const std::string& what, long status) {
            ++failures;
            std::lock_guard<std::mutex> g(mutex);
            if (failureNotes.size() < 20)
                failureNotes.push_back(what + " -> " + std::to_string(status) + " " + reply);
        };
        Json::Value login(Json::objectValue);
        login["loginName"] = "user" + std::to_string(u);
        login["password"] = "pass" + std::to_string(u);
        long st = c.call("POST", "/api/v2/login", compact(login), reply, scripted);
        ++requests;
        if (st != 200) return fail("login", st);
        c.token = parse(reply)["token"].asString();
        Json::Value folder(Json::objectValue);
        folder["name"] = "client" + std::to_string(index);
        folder["parent"] = 0;
        st = c.call("POST", "/ufm/api/v2/folders/" + std::to_string(owner) + "/", compact(folder), reply,
                    scripted);
        ++requests;
        if (st != 201) return fail("folder", st);
        int64_t folderId = parse(reply)["id"].asInt64();
        // Even rounds list, odd rounds upload. As n only grows and the folder is the client's own,
        // each uploaded name is used once.
        for (int n = 0; !stop; ++n) {
            if (n % 2 == 0) {
                Json::Value page(Json::objectValue);
                page["offset"] = static_cast<int>(random() % 4);
                page["limit"] = 50;
                st = c.call("POST",
                            "/ufm/api/v2/folders/" + std::to_string(owner) + "/" + std::to_string(folderId) +
                                "/items",
                            compact(page), reply, scripted);
                ++requests;
                ++lists;
                // A 503 without the scripted mark falls through to the next branch and counts as a
                // real failure.
                if (st == 503 && scripted) {
                    ++scriptedFailures;
                } else if (st != 200) {
                    fail("list", st);
                }
                continue;
            }
            // Sizes run from 1024 to 33791 bytes.
            std::string content(1024 + random() % 32768, '\0');
            for (auto& ch : content) ch = static_cast<char>(random());
            // Rounds 1, 11, 21 and so on go up in parts, which is one upload in five.
            bool parts = n % 10 == 1;
            Json::Value pre(Json::objectValue);
            pre["parent"] = static_cast<Json::Int64>(folderId);
            pre["name"] = "f" + std::to_string(n) + ".bin";
            pre["size"] = static_cast<Json::Int64>(content.size());
            pre["sha1"] = sha1Hex(content);
            st = c.call("PUT", "/ufm/api/v2/files/" + std::to_string(owner) + "/", compact(pre), reply,
                        scripted);
            ++requests;
            if (st != 200) {
                fail("preupload", st);
                continue;
            }
            Json::Value info = parse(reply);
            std::string url = info["uploadUrl"].asString();
            bool ok = true;
            if (parts) {
                size_t third = content.size() / 3;
                for (int p = 0; p < 3 && ok; ++p) {
                    // The last part takes the rest of the division: 1025 bytes become 341, 341 and
                    // 343.
                    std::string piece = content.substr(p * third, p == 2 ? std::string::npos : third);
                    st = c.call("PUT", url + "?partId=" + std::to_string(p + 1), piece, reply, scripted);
                    ++requests;
                    if (st != 200) ok = false, fail("part", st);
                }
                if (ok) {
                    st =
                        c.call("PUT", url + "?commit",
                               "{\"parts\":[{\"partId\":1},{\"partId\":2},{\"partId\":3}]}", reply, scripted);
                    ++requests;
                    if (st != 200) ok = false, fail("commit", st);
                }
                ++multipart;
            } else {
                st = c.call("PUT", url, content, reply, scripted);
                ++requests;
                if (st != 200) ok = false, fail("upload", st);
            }
            // Only an upload whose last request gave 200 is recorded, so a file absent later is a
            // loss and not a refused upload.
            if (!ok) continue;
            ++uploads;
            std::lock_guard<std::mutex> g(mutex);
            files.push_back({owner, info["fileId"].asInt64(), pre["name"].asString(), sha1Hex(content),
                             static_cast<int64_t>(content.size())});
        }
    };

    std::vector<std::thread> threads;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < clients; ++i) threads.emplace_back(worker, i);
    std::vector<long> rss;
    for (int s = 1; s <= seconds; ++s) {
        // Waiting for absolute times keeps the samples from drifting: rss[0] is taken at 1 s and
        // rss[9] at 10 s.
        std::this_thread::sleep_until(start + std::chrono::seconds(s));
        rss.push_back(rssKb(cloud.pid()));
    }
    stop = true;
    // Each worker finishes its current round before it sees stop. After the joins, files and
    // failureNotes are read without the lock.
    for (auto& t : threads) t.join();
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // Every file is there with the size and digest it was uploaded with.
    long missing = 0, wrong = 0, checkedContent = 0;
    Client check;
    check.base = cloud.baseUrl();
    check.ca = cloud.caPath();
    std::map<int64_t, std::string> tokens;
    for (int u = 0; u < users; ++u)
        tokens[2000 + u] = cloud.signIn("user" + std::to_string(u), "pass" + std::to_string(u));
    std::string reply;
    bool scripted = false;
    for (size_t i = 0; i < files.size(); ++i) {
        const auto& f = files[i];
        check.token = tokens[f.owner];
        long st =
            check.call("GET", "/ufm/api/v2/files/" + std::to_string(f.owner) + "/" + std::to_string(f.id), "",
                       reply, scripted);
        Json::Value v = parse(reply);
        if (st != 200) {
            ++missing;
            continue;
        }
        if (v["size"].asInt64() != f.size || v["sha1"].asString() != f.sha1 || v["name"].asString() != f.name)
            ++wrong;
        // Fetching every content would be slow, so every 50th file is downloaded and hashed: 120
        // files give three downloads, at 0, 50 and 100.
        if (i % 50 == 0) {
            check.call("GET",
                       "/ufm/api/v2/files/" + std::to_string(f.owner) + "/" + std::to_string(f.id) + "/url",
                       "", reply, scripted);
            std::string url = parse(reply)["downloadUrl"].asString();
            check.call("GET", url, "", reply, scripted);
            if (sha1Hex(reply) != f.sha1) ++wrong;
            ++checkedContent;
        }
    }
    cloud.stop();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);

    std::cout << "clients " << clients << ", seconds " << elapsed << "\n"
              << "requests " << requests << " (" << static_cast<long>(requests / elapsed) << "/s): lists "
              << lists << ", uploads " << uploads << " (multipart " << multipart << ")\n"
              << "scripted failures " << scriptedFailures << ", unscripted failures " << failures << "\n"
              << "files checked " << files.size() << ", missing " << missing << ", wrong " << wrong
              << ", contents compared " << checkedContent << "\n"
              << "server RSS kB at 1s/10s/20s/end:";
    // Samples a short run never reached are skipped. With no samples, size() - 1 wraps to the
    // largest size_t and the bound check drops it too.
    for (size_t i : {size_t(0), size_t(9), size_t(19), rss.size() - 1}) {
        if (i < rss.size()) std::cout << " " << rss[i];
    }
    std::cout << std::endl;
    for (const auto& note : failureNotes) std::cout << "failure: " << note.substr(0, 300) << "\n";
    // Memory is judged only from 20 samples on, against the 10 s sample so that start-up growth
    // does not count. From 40000 kB there, the end may reach 60000 + 16384 = 76384 kB.
    bool steady = rss.size() < 20 || rss.back() <= rss[9] * 3 / 2 + 16384;
    if (!steady) std::cout << "memory grew" << std::endl;
    return failures == 0 && missing == 0 && wrong == 0 && steady && scriptedFailures == 100 ? 0 : 1;
}
