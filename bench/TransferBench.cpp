// Upload and download of a 256 MiB file over loopback against the local test cloud: the REST
// client's streaming forms (totalUpload and the callback form of downloadFile, reading from and
// writing to files) beside a plain libcurl transfer of the same bytes to and from the same
// addresses. After the runs the program prints the ratio client / libcurl of the two speeds.
//
//   TransferBench [--benchmark_repetitions=N ...]
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <json/json.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "cloudwire/client/RestClient.h"
#include "platform/text/Text.h"
#include "tools/testcloud/fixture/TestCloud.h"
#include "tools/testkit/TempDir.h"

namespace {

// 268435456 bytes, which is 64 blocks of 4 MiB. The loop that writes the source file works in
// whole blocks, so a size that is no multiple of 4 MiB would leave the file longer than kSize.
const int64_t kSize = int64_t(256) << 20;

// State shared by the four benchmarks. The constructor starts the cloud, writes the source file,
// uploads it once and asks for its download address. An early return leaves ready false, and the
// benchmarks then skip themselves.
struct Setup {
    // Comes before cloud because members are destroyed in reverse order: the cloud goes first,
    // while the folder it was started in still exists.
    testkit::TempDir dir;
    testcloud::TestCloud cloud;
    Configure configure;
    TOKEN token;
    std::string source, target;
    std::string downloadUrl;
    bool ready = false;

    Setup() {
        if (!cloud.start(dir.sub("cloud"))) return;
        configure.StorageServerURL = zplat::utf8ToWide(cloud.storageServerUrl());
        configure.CAPath = zplat::utf8ToWide(cloud.caPath());
        token.token = cloud.signIn("alice", "alice-pass");
        source = dir.sub("source.bin");
        target = dir.sub("target.bin");
        std::FILE* out = std::fopen(source.c_str(), "wb");
        if (out == nullptr) return;
        // The fixed seed gives the same bytes in every run of the program. The block is refilled
        // on each round, so the 64 blocks differ from one another.
        std::mt19937_64 random(7);
        std::vector<uint64_t> block((4 << 20) / sizeof(uint64_t));
        for (int64_t at = 0; at < kSize; at += 4 << 20) {
            for (auto& w : block) w = random();
            std::fwrite(block.data(), 1, 4 << 20, out);
        }
        std::fclose(out);
        std::string url;
        if (preUpload(url) != 0) return;
        RestClient client(token, configure);
        std::FILE* in = std::fopen(source.c_str(), "rb");
        if (in == nullptr) return;
        const int sent = client.totalUpload(url, kSize, readFile, in, nullptr, nullptr);
        std::fclose(in);
        if (sent != 0) return;
        // Needs the id that preUpload stored and the upload above to have succeeded. Both download
        // benchmarks fetch this one file.
        ready = client.getDownloadUrl(1001, fileId, downloadUrl) == 0;
    }

    // A fresh upload address for the next run.
    int preUpload(std::string& url) {
        RestClient client(token, configure);
        FileItem request, existing;
        request.ownedBy = 1001;
        request.parent = 0;
        // The counter gives every request a name of its own: bench-0.bin for the constructor's
        // upload, then bench-1.bin and onwards for the timed ones.
        request.name = "bench-" + std::to_string(counter++) + ".bin";
        request.size = kSize;
        request.fingerprint.algorithm = Fingerprint::NONE;
        UploadInfo info;
        const int result = client.preUpload(request, existing, info, "");
        url = info.uploadUrl;
        // Only the first id is kept, so later uploads do not change which file fileId names.
        if (fileId == 0) fileId = info.fileId;
        return result;
    }

    // Here data carries the open FILE pointer, not a buffer, and length is the offset to read
    // from. Seeking on each call makes the result independent of where the stream stood before. A
    // failed seek returns 0, and the end of the file gives a short count.
    static int readFile(void* destination, unsigned count, DATA_BUFFER_STRU* body) {
        std::FILE* in = static_cast<std::FILE*>(static_cast<void*>(body->data));
        if (fseeko(in, static_cast<off_t>(body->length), SEEK_SET) != 0) return 0;
        return static_cast<int>(std::fread(destination, 1, count, in));
    }

    // Writes at the stream's current position without seeking, so the pieces must arrive in file
    // order. A short write shows in the returned count.
    static int writeFile(const void* data, unsigned count, DATA_BUFFER_STRU* sink) {
        std::FILE* out = static_cast<std::FILE*>(static_cast<void*>(sink->data));
        return static_cast<int>(std::fwrite(data, 1, count, out));
    }

    // Zero means that no id has been stored yet. Member initialisers run before the constructor's
    // body, so preUpload can already rely on this and on counter.
    int64_t fileId = 0;
    int counter = 0;
};

// Built on the first call, which each benchmark makes before its timed loop, so starting the cloud
// and the first upload are not measured.
Setup& setup() {
    static Setup s;
    return s;
}

void record(benchmark::State& state) { state.SetBytesProcessed(state.iterations() * kSize); }

size_t curlRead(char* buffer, size_t size, size_t count, void* file) {
    return std::fread(buffer, 1, size * count, static_cast<std::FILE*>(file));
}

// Reports all bytes as taken, since a smaller count makes libcurl abort the transfer. With no
// write function set, libcurl would print the server's answer to standard output among the
// results.
size_t curlDiscard(char*, size_t size, size_t count, void*) { return size * count; }

size_t curlWrite(char* data, size_t size, size_t count, void* file) {
    return std::fwrite(data, 1, size * count, static_cast<std::FILE*>(file));
}

// libcurl with the same address, headers of the same kind and the same CA check.
int curlTransfer(const std::string& url, bool upload, std::FILE* file) {
    Setup& s = setup();
    // A new handle for each transfer, so no connection is carried over from one run to the next.
    CURL* curl = curl_easy_init();
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, ("Authorization:" + s.token.token).c_str());
    headers = curl_slist_append(headers, "Content-Type:application/json");
    // The end of a byte range is inclusive, hence kSize - 1, or 268435455. A server that honours
    // the range answers 206, which the status check below accepts.
    if (!upload) headers = curl_slist_append(headers, ("Range:bytes=0-" + std::to_string(kSize - 1)).c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_CAINFO, s.cloud.caPath().c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    if (upload) {
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        // Lets libcurl announce the length up front; with an unknown size it would not send a
        // Content-Length.
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(kSize));
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, curlRead);
        curl_easy_setopt(curl, CURLOPT_READDATA, file);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, curlDiscard);
    } else {
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, curlWrite);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, file);
    }
    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    // curl_easy_perform reports success even for an HTTP error answer, so the status is tested
    // separately. It stays 0, and so counts as failure, when no answer came.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // libcurl does not copy the header list, so it may be freed only after the transfer.
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return code == CURLE_OK && status >= 200 && status < 300 ? 0 : -1;
}

void BM_ClientUpload(benchmark::State& state) {
    Setup& s = setup();
    if (!s.ready) return state.SkipWithError("the test cloud is not ready");
    for (auto _ : state) {
        // The new upload address, the client and the opened file are prepared off the clock,
        // leaving only totalUpload to be timed.
        state.PauseTiming();
        std::string url;
        s.preUpload(url);
        RestClient client(s.token, s.configure);
        std::FILE* in = std::fopen(s.source.c_str(), "rb");
        state.ResumeTiming();
        const int result = client.totalUpload(url, kSize, Setup::readFile, in, nullptr, nullptr);
        state.PauseTiming();
        std::fclose(in);
        if (result != 0) state.SkipWithError("upload failed");
        // The timer has to be running again when the iteration ends, because the next one begins
        // by pausing it.
        state.ResumeTiming();
    }
    record(state);
}

void BM_CurlUpload(benchmark::State& state) {
    Setup& s = setup();
    if (!s.ready) return state.SkipWithError("the test cloud is not ready");
    for (auto _ : state) {
        state.PauseTiming();
        std::string url;
        s.preUpload(url);
        std::FILE* in = std::fopen(s.source.c_str(), "rb");
        state.ResumeTiming();
        // The handle and headers that curlTransfer sets up fall within the timed part.
        const int result = curlTransfer(url, true, in);
        state.PauseTiming();
        std::fclose(in);
        if (result != 0) state.SkipWithError("upload failed");
        state.ResumeTiming();
    }
    record(state);
}

void BM_ClientDownload(benchmark::State& state) {
    Setup& s = setup();
    if (!s.ready) return state.SkipWithError("the test cloud is not ready");
    RestClient client(s.token, s.configure);
    for (auto _ : state) {
        // Mode wb empties the target left by the run before. Opening and closing are timed here
        // and in the libcurl download alike; the close also writes out what the stream still
        // buffers.
        std::FILE* out = std::fopen(s.target.c_str(), "wb");
        const int result =
            client.downloadFile(s.downloadUrl, 0, kSize, Setup::writeFile, out, nullptr, nullptr);
        std::fclose(out);
        if (result != 0) state.SkipWithError("download failed");
    }
    record(state);
}

void BM_CurlDownload(benchmark::State& state) {
    Setup& s = setup();
    if (!s.ready) return state.SkipWithError("the test cloud is not ready");
    for (auto _ : state) {
        std::FILE* out = std::fopen(s.target.c_str(), "wb");
        const int result = curlTransfer(s.downloadUrl, false, out);
        std::fclose(out);
        if (result != 0) state.SkipWithError("download failed");
    }
    record(state);
}

// Three runs move 768 MiB per benchmark. Wall time matters, since CPU time would miss the waiting
// on the network.
BENCHMARK(BM_ClientUpload)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_CurlUpload)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ClientDownload)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_CurlDownload)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // For example, 800 ms for libcurl and 1000 ms for the client print 0.800.
    return benchsupport::runWithRatios(argc, argv, [&](const benchsupport::RatioReporter& reporter) {
        // Speed ratio: libcurl's time over the client's (1.0 = as fast as libcurl).
        reporter.printRatio("ratio upload_speed_vs_libcurl: %.3f\n", "BM_CurlUpload", "BM_ClientUpload");
        reporter.printRatio("ratio download_speed_vs_libcurl: %.3f\n", "BM_CurlDownload", "BM_ClientDownload");
    });
}
