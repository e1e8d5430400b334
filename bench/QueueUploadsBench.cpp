// 1 000 small files (1 to 10 KB) uploaded through the transfer manager's one `uploads` call
// against the local test cloud, with the real transmitters, beside plain libcurl uploading the
// same files one by one to the same server (pre-upload, then the content, on one reused
// connection). The manager gets them two ways: as 1 000 files (a group each), and as the one
// folder that holds them (one group: the folder is made on the server, its small files go through
// the batch pre-upload, a hundred per request). Every run uploads new content into a folder of its
// own, so no side finds its content already held. After the runs the program prints the ratios
// libcurl / manager of the wall times (goal: at least 2 each; the manager's times: under 3 s).
//
//   QueueUploadsBench [--benchmark_repetitions=N ...]
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <json/json.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/RatioReporter.h"
#include "common/transfer/tests/cloud/CloudQueueSupport.h"
#include "common/transfer_tables/TransRecords.h"
#include "platform/text/Text.h"

namespace {

const int kFiles = 1000;

// The test fixture of the manager's cloud tests, set up once for the whole program.
class Session : public cloudqueue::CloudQueueTest {
public:
    void TestBody() override {}
    bool start() {
        SetUp();
        if (HasFailure()) return false;
        token = cloud().signIn("alice", "alice-pass");
        return !token.empty() && manager()->changeWorkMode(0) == 0;
    }
    void end() { TearDown(); }

    // New files of a run (their content depends on the run) and a server folder for them.
    int64_t prepareRun(int run, std::vector<std::string>& paths) {
        paths.clear();
        for (int i = 0; i < kFiles; ++i) {
            const std::string name = "f" + std::to_string(i) + ".bin";
            const std::string path = sub("small/run" + std::to_string(run) + "/" + name);
            cloudqueue::writePattern(path, 1000 + (i * 9173) % 9240, static_cast<unsigned>(run * kFiles + i));
            paths.push_back(path);
        }
        return makeFolder(0, "run" + std::to_string(run));
    }

    // The manager: one uploads call, then the wait for an empty queue.
    bool managerUploads(int run, int64_t folder, const std::vector<std::string>& paths) {
        std::list<std::shared_ptr<st_AsyncUploadTaskParamEx>> items;
        for (size_t i = 0; i < paths.size(); ++i) {
            auto p = std::make_shared<st_AsyncUploadTaskParamEx>();
            p->localPath = L"C:\\small\\run" + std::to_wstring(run) + L"\\f" + std::to_wstring(i) + L".bin";
            p->fileType = 1;
            p->size = static_cast<int64_t>(std::ifstream(paths[i], std::ios::binary | std::ios::ate).tellg());
            p->parentId = folder;
            p->groupId = L"r" + std::to_wstring(run) + L"-" + std::to_wstring(i);
            items.push_back(p);
        }
        if (manager()->uploads(items, TTT_UPLOAD, sessiontest::kAlice) != 0) return false;
        return waitForEmptyQueue();
    }

    // The manager: the run's folder in one uploads call, made below the server folder.
    bool managerUploadsFolder(int run, int64_t folder) {
        std::list<std::shared_ptr<st_AsyncUploadTaskParamEx>> items;
        auto p = std::make_shared<st_AsyncUploadTaskParamEx>();
        p->localPath = L"C:\\small\\run" + std::to_wstring(run);
        p->fileType = 0;
        p->parentId = folder;
        p->groupId = L"r" + std::to_wstring(run);
        items.push_back(p);
        if (manager()->uploads(items, TTT_UPLOAD, sessiontest::kAlice) != 0) return false;
        return waitForEmptyQueue();
    }

    // Each look at the queue takes the group table's lock that the scheduler and the workers need
    // too: looking every millisecond held it for a good part of the run. Every 5 ms adds at most
    // that to the measured time.
    bool waitForEmptyQueue() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(10);
        while (groupsLeft() > 0) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    int64_t filesIn(int64_t folder) { return static_cast<int64_t>(serverListing(folder).size()); }
    // Files anywhere below the folder.
    int64_t filesBelow(int64_t folder) { return static_cast<int64_t>(serverTree(folder).size()); }
    std::string baseUrl() { return cloud().baseUrl(); }
    std::string caPath() { return cloud().caPath(); }

    std::string token;
};

Session* session() {
    static Session* s = [] {
        auto* made = new Session;
        if (!made->start()) {
            delete made;
            return static_cast<Session*>(nullptr);
        }
        return made;
    }();
    return s;
}

size_t collect(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// libcurl, one handle (and so one connection) for every request of the run.
bool curlUploads(int64_t folder, const std::vector<std::string>& paths) {
    Session* s = session();
    CURL* curl = curl_easy_init();
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, ("Authorization:" + s->token).c_str());
    headers = curl_slist_append(headers, "Content-Type:application/json");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_CAINFO, s->caPath().c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "PUT");
    std::string reply;
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    const std::string preUpload = s->baseUrl() + "/ufm/api/v2/files/" + std::to_string(sessiontest::kAlice) + "/";
    bool fine = true;
    for (size_t i = 0; i < paths.size() && fine; ++i) {
        std::ifstream in(paths[i], std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string body = "{\"name\":\"f" + std::to_string(i) + ".bin\",\"parent\":" + std::to_string(folder) +
                                 ",\"size\":" + std::to_string(bytes.size()) + "}";
        reply.clear();
        curl_easy_setopt(curl, CURLOPT_URL, preUpload.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
        long status = 0;
        fine = curl_easy_perform(curl) == CURLE_OK &&
               curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status == 200;
        Json::Value answer;
        Json::Reader().parse(reply, answer);
        const std::string url = answer["uploadUrl"].asString();
        if (!fine || url.empty()) return false;
        reply.clear();
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, bytes.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(bytes.size()));
        fine = curl_easy_perform(curl) == CURLE_OK &&
               curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status >= 200 && status < 300;
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return fine;
}

int runs = 0;

// The manager's runs, one way of handing it the files: as the files themselves (counted in the
// run's folder) or as the folder that holds them (counted below the run's folder).
void managerRuns(benchmark::State& state, bool asFolder) {
    Session* s = session();
    if (!s) return state.SkipWithError("the session on the test cloud did not start");
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::string> paths;
        const int run = runs++;
        const int64_t folder = s->prepareRun(run, paths);
        state.ResumeTiming();
        const bool fine = asFolder ? s->managerUploadsFolder(run, folder) : s->managerUploads(run, folder, paths);
        state.PauseTiming();
        const int64_t uploaded = asFolder ? s->filesBelow(folder) : s->filesIn(folder);
        if (!fine || uploaded != kFiles) state.SkipWithError("the uploads did not all end");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}

void BM_ManagerUploads(benchmark::State& state) { managerRuns(state, false); }

void BM_ManagerUploadsFolder(benchmark::State& state) { managerRuns(state, true); }

void BM_CurlUploads(benchmark::State& state) {
    Session* s = session();
    if (!s) return state.SkipWithError("the session on the test cloud did not start");
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::string> paths;
        const int64_t folder = s->prepareRun(runs++, paths);
        state.ResumeTiming();
        const bool fine = curlUploads(folder, paths);
        state.PauseTiming();
        if (!fine || s->filesIn(folder) != kFiles) state.SkipWithError("the uploads did not all end");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}

BENCHMARK(BM_ManagerUploads)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ManagerUploadsFolder)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_CurlUploads)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    const int code = benchsupport::runWithRatios(argc, argv, [](const benchsupport::RatioReporter& reporter) {
        // Wall-time ratio: libcurl's time over the manager's (2.0 = the manager takes half the time).
        reporter.printRatio("ratio uploads_1000_small_files_vs_libcurl: %.3f\n", "BM_CurlUploads",
                            "BM_ManagerUploads");
        reporter.printRatio("ratio uploads_folder_of_1000_small_files_vs_libcurl: %.3f\n", "BM_CurlUploads",
                            "BM_ManagerUploadsFolder");
    });
    if (Session* s = session()) s->end();
    return code;
}
