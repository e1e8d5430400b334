// Content fingerprints of a large local file beside openssl's own digest of the same bytes, page
// cache warm for both: SHA-1, and MD5 with its block MD5. ZIVRA_BENCH_FINGERPRINT_MIB sets the
// file's size (1024 MiB by default). The program ends with the ratio of the speeds, ours over
// openssl's (goal: at least 0.9).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "cloudwire/model/FileItem.h"
#include "common/transfer/LocalFingerprint.h"
#include "platform/text/Text.h"
#include "tools/testkit/TempDrives.h"

namespace {

int64_t fileMiB() {
    const char* value = std::getenv("ZIVRA_BENCH_FINGERPRINT_MIB");
    const long mib = value ? std::atol(value) : 1024;
    return mib > 0 ? mib : 1024;
}

// One file for every run, behind the drive C:.
struct BenchFile {
    testkit::TempDrives drives{"C"};
    std::string linuxPath;
    std::wstring windowsPath;

    BenchFile() {
        linuxPath = drives.path('C', "big.bin");
        std::ofstream out(linuxPath, std::ios::binary);
        std::vector<char> block(1 << 20);
        unsigned state = 12345;
        for (char& c : block) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 16);
        for (int64_t i = 0; i < fileMiB(); ++i) {
            block[0] = static_cast<char>(i);
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
        out.close();
        windowsPath = L"C:\\big.bin";
    }
    static BenchFile& get() {
        static BenchFile file;
        return file;
    }
};

void record(benchmark::State& state) {
    state.SetBytesProcessed(state.iterations() * fileMiB() * 1048576);
}

void openssl(benchmark::State& state, const char* digest) {
    const std::string command =
        std::string("openssl dgst -") + digest + " '" + BenchFile::get().linuxPath + "' > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("openssl failed");
    }
    record(state);
}

void BM_OpensslSha1(benchmark::State& state) { openssl(state, "sha1"); }
void BM_OpensslMd5(benchmark::State& state) { openssl(state, "md5"); }

void fingerprint(benchmark::State& state, int algorithm) {
    const std::wstring& path = BenchFile::get().windowsPath;
    for (auto _ : state) {
        Fingerprint f;
        f.algorithm = algorithm;
        int code = hashFile(path, nullptr, f);
        if (code == 0 && algorithm == Fingerprint::MD5) code = computeBlockMD5(path, f, 256, 262144);
        if (code != 0) state.SkipWithError("fingerprint failed");
        benchmark::DoNotOptimize(f.fingerprint);
    }
    record(state);
}

void BM_FingerprintSha1(benchmark::State& state) { fingerprint(state, Fingerprint::SHA1); }
void BM_FingerprintMd5(benchmark::State& state) { fingerprint(state, Fingerprint::MD5); }

// Warm the page cache once before the measured runs.
void BM_Warm(benchmark::State& state) {
    for (auto _ : state) {
        std::ifstream in(BenchFile::get().linuxPath, std::ios::binary);
        std::vector<char> buffer(1 << 22);
        while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
        }
    }
}

BENCHMARK(BM_Warm)->Iterations(1)->UseRealTime();
BENCHMARK(BM_OpensslSha1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_FingerprintSha1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_OpensslMd5)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_FingerprintMd5)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return benchsupport::runWithRatios(argc, argv, [&](const benchsupport::RatioReporter& reporter) {
        // Speed ratio = openssl's time over ours.
        reporter.printRatio("ratio fingerprint_sha1_speed_vs_openssl: %.4f\n", "BM_OpensslSha1", "BM_FingerprintSha1");
        reporter.printRatio("ratio fingerprint_md5_speed_vs_openssl: %.4f\n", "BM_OpensslMd5", "BM_FingerprintMd5");
    });
}
