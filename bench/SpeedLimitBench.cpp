// Transfers under speed limits against the local test cloud, on clients borrowed from the session's
// network manager as the transfer engine borrows them: 256 MiB up and down on one client under a
// pooled limit of 20 MB/s, and on three live clients at once under a pooled limit of 30 MB/s (the
// manager gives each a third). Limits are in bytes per second (1 MB = 1 000 000 bytes). Each
// transfer's progress is sampled as it goes; after the runs the program prints:
//   ratio upload_rate_vs_limit, ratio download_rate_vs_limit   one client, the median of the runs
//                                                              (goal: 0.95 to 1.05)
//   ratio pooled_upload_rate_vs_limit, ..._download_...        the three together, the same way
//   ratio pooled_share_min_vs_max                              the slowest client's rate over the
//                                                              fastest's, the lowest of every pooled
//                                                              run (goal: at least 0.9)
//   ratio busiest_second_vs_limit                              the most bytes of any whole second
//                                                              over its limit, the highest of every
//                                                              run (goal: at most 1.5)
//
//   SpeedLimitBench [--benchmark_repetitions=N ...]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cloudwire/client/RestClient.h"
#include "cloudwire/model/Configure.h"
#include "common/session/ConfigureMgr.h"
#include "common/session/NetworkMgr.h"
#include "common/session/UserContext.h"
#include "tools/testkit/session/SessionTestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

const int64_t kSize = int64_t(256) << 20;
const int64_t kOneLimit = 20000000;
const int64_t kPooledLimit = 30000000;
const int kPooledClients = 3;

// The bytes every upload sends, over and over.
const std::string& pattern() {
    static const std::string block = [] {
        std::string bytes(1 << 20, '\0');
        std::mt19937 random(11);
        for (char& c : bytes) c = static_cast<char>(random());
        return bytes;
    }();
    return block;
}

int readPattern(void* destination, unsigned count, DATA_BUFFER_STRU* body) {
    const std::string& block = pattern();
    const size_t at = static_cast<size_t>(body->length) % block.size();
    const size_t n = std::min<size_t>(count, block.size() - at);
    std::memcpy(destination, block.data() + at, n);
    return static_cast<int>(n);
}

int discard(const void*, unsigned count, DATA_BUFFER_STRU*) { return static_cast<int>(count); }

// One transfer: when it ran, and its bytes so far at each progress call that saw them grow. Its
// rate is that of its bytes while they moved: from the first progress that saw bytes to the one
// that saw the last, so that neither the server's work before the first byte (reading the
// content) nor after the last (storing it) counts as time of the transfer.
struct Trace {
    bool upload = true;
    Clock::time_point start;
    Clock::time_point end;
    std::vector<std::pair<Clock::time_point, int64_t>> samples;
    int result = -1;

    Clock::time_point first() const { return samples.front().first; }
    Clock::time_point last() const { return samples.back().first; }
    double rate() const {
        return static_cast<double>(kSize - samples.front().second) /
               std::chrono::duration<double>(last() - first()).count();
    }
    // Bytes done at that time: those of the last sample at or before it.
    int64_t bytesAt(Clock::time_point when) const {
        int64_t bytes = 0;
        for (const auto& s : samples) {
            if (s.first > when) break;
            bytes = s.second;
        }
        return bytes;
    }
};

int progress(void* data, int64_t, int64_t downloaded, int64_t, int64_t uploaded) {
    Trace* trace = static_cast<Trace*>(data);
    const int64_t bytes = trace->upload ? uploaded : downloaded;
    if (bytes > 0 && (trace->samples.empty() || trace->samples.back().second != bytes))
        trace->samples.emplace_back(Clock::now(), bytes);
    return 0;
}

// The most bytes the traces moved together in any whole second from the earliest first byte, the
// last partial second left out.
int64_t busiestSecond(const std::vector<Trace>& traces) {
    Clock::time_point start = traces.front().first();
    Clock::time_point end = traces.front().last();
    for (const Trace& t : traces) {
        start = std::min(start, t.first());
        end = std::max(end, t.last());
    }
    int64_t busiest = 0;
    int64_t before = 0;
    for (Clock::time_point at = start + std::chrono::seconds(1); at <= end; at += std::chrono::seconds(1)) {
        int64_t now = 0;
        for (const Trace& t : traces) now += t.bytesAt(at);
        busiest = std::max(busiest, now - before);
        before = now;
    }
    return busiest;
}

// The session on the test cloud, signed in, set up once for the whole program.
class Session : public sessiontest::SessionTest {
public:
    void TestBody() override {}
    bool start() {
        SetUp();
        if (HasFailure() || !signIn()) return false;
        network_ = first()->getNetworkMgr();
        if (network_ == nullptr) return false;
        // The file the downloads read, uploaded without a limit.
        setPool(false, 0, 0);
        std::string url;
        RestClient* client = network_->getRestClient(RestClient_Plain);
        const bool made = preUpload(*client, url, sourceId_) == 0 &&
                          client->totalUpload(url, kSize, readPattern, this, nullptr, nullptr) == 0;
        network_->releaseRestClient(client);
        return made;
    }
    void end() { TearDown(); }

    void setPool(bool use, int64_t upload, int64_t download) {
        SpeedLimitConfig& pool = first()->getConfigureMgr()->getConfigure()->PooledSpeedLimit;
        pool.UseSpeedLimit = use;
        pool.MaxUploadSpeed = upload;
        pool.MaxDownloadSpeed = download;
    }

    // count transfers at once, each on a client of its own, all borrowed before the first starts
    // and given back after the last ends; an empty list when one failed.
    std::vector<Trace> transfers(bool upload, int count) {
        const int kind = upload ? RestClient_Upload : RestClient_Download;
        std::vector<RestClient*> clients;
        std::vector<std::string> urls(static_cast<size_t>(count));
        for (std::string& url : urls) {
            RestClient* plain = network_->getRestClient(RestClient_Plain);
            int64_t unused = 0;
            const int made = upload ? preUpload(*plain, url, unused)
                                    : plain->getDownloadUrl(sessiontest::kAlice, sourceId_, url);
            network_->releaseRestClient(plain);
            if (made != 0) return {};
        }
        for (int i = 0; i < count; ++i) clients.push_back(network_->getRestClient(kind));
        std::vector<Trace> traces(static_cast<size_t>(count));
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int i = 0; i < count; ++i) {
            threads.emplace_back([&, i] {
                Trace& t = traces[static_cast<size_t>(i)];
                t.upload = upload;
                while (!go) std::this_thread::yield();
                t.start = Clock::now();
                RestClient* c = clients[static_cast<size_t>(i)];
                const std::string& url = urls[static_cast<size_t>(i)];
                t.result = upload ? c->totalUpload(url, kSize, readPattern, &t, progress, &t)
                                  : c->downloadFile(url, 0, kSize, discard, &t, progress, &t);
                t.end = Clock::now();
            });
        }
        go = true;
        for (std::thread& t : threads) t.join();
        for (RestClient* c : clients) network_->releaseRestClient(c);
        // The released clients leave the registry at the next speed query of their kind.
        if (upload) {
            network_->getUploadSpeed();
        } else {
            network_->getDownloadSpeed();
        }
        for (const Trace& t : traces) {
            if (t.result != 0 || t.samples.size() < 2 || t.samples.back().second != kSize) return {};
        }
        return traces;
    }

private:
    int preUpload(RestClient& client, std::string& url, int64_t& fileId) {
        FileItem request, existing;
        request.ownedBy = sessiontest::kAlice;
        request.parent = 0;
        request.name = "limited-" + std::to_string(counter_++) + ".bin";
        request.size = kSize;
        request.fingerprint.algorithm = Fingerprint::NONE;
        UploadInfo info;
        const int result = client.preUpload(request, existing, info, "");
        url = info.uploadUrl;
        fileId = info.fileId;
        return result == 0 && !url.empty() ? 0 : -1;
    }

    NetworkMgr* network_ = nullptr;
    int64_t sourceId_ = 0;
    int counter_ = 0;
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

// The figures of every run, by name.
struct Figures {
    std::vector<double> oneUpload, oneDownload, pooledUpload, pooledDownload, share, busiest;
} figures;

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void runLimited(benchmark::State& state, bool upload, int clients) {
    Session* s = session();
    if (!s) return state.SkipWithError("the session on the test cloud did not start");
    const int64_t limit = clients == 1 ? kOneLimit : kPooledLimit;
    for (auto _ : state) {
        s->setPool(true, limit, limit);
        const std::vector<Trace> traces = s->transfers(upload, clients);
        if (traces.empty()) return state.SkipWithError("a transfer failed");
        Clock::time_point start = traces.front().first(), end = traces.front().last();
        double slowest = traces.front().rate(), fastest = slowest;
        for (const Trace& t : traces) {
            start = std::min(start, t.first());
            end = std::max(end, t.last());
            slowest = std::min(slowest, t.rate());
            fastest = std::max(fastest, t.rate());
        }
        const double seconds = std::chrono::duration<double>(end - start).count();
        const double rate = static_cast<double>(kSize) * clients / seconds;
        const double busiest = static_cast<double>(busiestSecond(traces)) / static_cast<double>(limit);
        state.SetIterationTime(seconds);
        state.counters["rate_vs_limit"] = rate / static_cast<double>(limit);
        state.counters["busiest_second_vs_limit"] = busiest;
        figures.busiest.push_back(busiest);
        if (clients == 1) {
            (upload ? figures.oneUpload : figures.oneDownload).push_back(rate / static_cast<double>(limit));
        } else {
            state.counters["share_min_vs_max"] = slowest / fastest;
            (upload ? figures.pooledUpload : figures.pooledDownload)
                .push_back(rate / static_cast<double>(limit));
            figures.share.push_back(slowest / fastest);
        }
    }
    state.SetBytesProcessed(state.iterations() * kSize * clients);
}

void BM_UploadUnderLimit(benchmark::State& state) { runLimited(state, true, 1); }
void BM_DownloadUnderLimit(benchmark::State& state) { runLimited(state, false, 1); }
void BM_PooledUploads(benchmark::State& state) { runLimited(state, true, kPooledClients); }
void BM_PooledDownloads(benchmark::State& state) { runLimited(state, false, kPooledClients); }

BENCHMARK(BM_UploadUnderLimit)->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_DownloadUnderLimit)->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_PooledUploads)->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_PooledDownloads)->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (!figures.oneUpload.empty())
        std::printf("ratio upload_rate_vs_limit: %.3f\n", median(figures.oneUpload));
    if (!figures.oneDownload.empty())
        std::printf("ratio download_rate_vs_limit: %.3f\n", median(figures.oneDownload));
    if (!figures.pooledUpload.empty())
        std::printf("ratio pooled_upload_rate_vs_limit: %.3f\n", median(figures.pooledUpload));
    if (!figures.pooledDownload.empty())
        std::printf("ratio pooled_download_rate_vs_limit: %.3f\n", median(figures.pooledDownload));
    if (!figures.share.empty())
        std::printf("ratio pooled_share_min_vs_max: %.3f\n",
                    *std::min_element(figures.share.begin(), figures.share.end()));
    if (!figures.busiest.empty())
        std::printf("ratio busiest_second_vs_limit: %.3f\n",
                    *std::max_element(figures.busiest.begin(), figures.busiest.end()));
    if (Session* s = session()) s->end();
    benchmark::Shutdown();
    return 0;
}
