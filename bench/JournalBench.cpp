// The change journal on a tree of 200 000 entries: the recorder's first start (the walk that
// builds its index and watches every folder) beside `find` printing the stat of every entry, and
// a query with the read of the records of 100 changes beside that same walk.
//
//   JournalBench [--benchmark_repetitions=N ...]
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "platform/fs/FileSystem.h"
#include "platform/kobj/KernelObjects.h"
#include "platform/process/Process.h"
#include "platform/usnjournal/UsnJournal.h"
#include "tools/testkit/TempDir.h"

namespace {

// The change benchmark names files up to file-99 in these folders, so there must be at least 100
// files in each. 400 folders and 400 * 499 files make the 200 000.
const int kFolders = 400;
const int kFilesPerFolder = 499;  // with the folders: 200 000 entries

// Members are built in this order: root is a path inside dir, so dir must come first. ready turns
// true only as the last step, so a tree left half made by a failed mkdir or write makes the
// benchmarks skip.
struct Tree {
    testkit::TempDir dir;
    std::string root = dir.sub("c");
    std::unique_ptr<testkit::ScopedEnv> drives;
    bool ready = false;

    Tree() {
        if (mkdir(root.c_str(), 0755) != 0) return;
        for (int f = 0; f < kFolders; ++f) {
            const std::string folder = root + "/folder-" + std::to_string(f);
            if (mkdir(folder.c_str(), 0755) != 0) return;
            for (int i = 0; i < kFilesPerFolder; ++i)
                if (!testkit::writeFile(folder + "/file-" + std::to_string(i) + ".txt", "x")) return;
        }
        // Maps drive C: to the tree, which openVolume then reaches by its drive letter.
        drives.reset(new testkit::ScopedEnv("ZIVRA_DRIVES", "C=" + root));
        ready = true;
    }
};

// Built at the first call and shared by the three benchmarks. Each calls it ahead of its loop,
// which keeps the building out of the measured time.
Tree& tree() {
    static Tree t;
    return t;
}

HANDLE openVolume() {
    return CreateFileW(L"\\\\.\\C:", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                       0, nullptr);
}

// Gives 0 on success and the Windows error code otherwise, since the first-start benchmark expects
// one particular error. data is meaningful only after a 0.
DWORD query(HANDLE volume, USN_JOURNAL_DATA_V0& data) {
    DWORD returned = 0;
    return DeviceIoControl(volume, FSCTL_QUERY_USN_JOURNAL, nullptr, 0, &data, sizeof(data), &returned,
                           nullptr)
               ? 0
               : GetLastError();
}

void BM_FindWithStat(benchmark::State& state) {
    Tree& t = tree();
    if (!t.ready) return state.SkipWithError("the tree could not be made");
    for (auto _ : state) {
        // find writes to /dev/null by itself, so its output needs no redirecting. The doubled
        // backslash hands find the two characters \n, which it turns into a line end.
        HANDLE find =
            zplat::startProcess(std::string("find"), {t.root, "-fprintf", "/dev/null", "%i %s %T@ %p\\n"});
        if (find == nullptr) return state.SkipWithError("find did not start");
        WaitForSingleObject(find, INFINITE);
        CloseHandle(find);
    }
}

void BM_RecorderFirstStart(benchmark::State& state) {
    Tree& t = tree();
    if (!t.ready) return state.SkipWithError("the tree could not be made");
    for (auto _ : state) {
        state.PauseTiming();
        testkit::TempDir journals;  // a volume that never had a recorder
        testkit::ScopedEnv env("ZIVRA_USNJOURNAL_DIR", journals.path());
        state.ResumeTiming();
        HANDLE volume = openVolume();
        USN_JOURNAL_DATA_V0 data;
        const DWORD error = query(volume, data);  // answers once the walk is done
        CloseHandle(volume);
        // No journal is ever created in this fresh folder, so "not active" is the right answer
        // here and any other result, success included, fails the run.
        if (error != ERROR_JOURNAL_NOT_ACTIVE) state.SkipWithError("the first query did not answer 1179");
    }
}

void BM_ReadHundredChanges(benchmark::State& state) {
    Tree& t = tree();
    if (!t.ready) return state.SkipWithError("the tree could not be made");
    testkit::TempDir journals;
    testkit::ScopedEnv env("ZIVRA_USNJOURNAL_DIR", journals.path());
    HANDLE volume = openVolume();
    CREATE_USN_JOURNAL_DATA create{64ull << 20, 64ull << 20};
    DWORD returned = 0;
    DeviceIoControl(volume, FSCTL_CREATE_USN_JOURNAL, &create, sizeof(create), nullptr, 0, &returned,
                    nullptr);
    USN_JOURNAL_DATA_V0 data;
    if (query(volume, data) != 0) return state.SkipWithError("no journal");
    // Reading starts at the journal's present end, and position then moves on through the rounds,
    // so a round does not read again what an earlier one has read.
    USN position = data.NextUsn;
    std::vector<uint8_t> buffer(1 << 20);
    int round = 0;
    size_t records = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // 100 changes: made, written, renamed, truncated and deleted over the tree.
        for (int i = 0; i < 100; ++i) {
            // Round 3 uses folders 300 to 399 and round 4 starts again at 0. A folder therefore
            // meets the same i each time, and the round in the name keeps new files distinct.
            const std::string folder = t.root + "/folder-" + std::to_string((round * 100 + i) % kFolders);
            const std::string name = folder + "/change-" + std::to_string(round) + "-" + std::to_string(i);
            switch (i % 4) {
                case 0:
                    testkit::writeFile(name, "new");
                    break;
                case 1:
                    testkit::writeFile(folder + "/file-" + std::to_string(i) + ".txt", "written again");
                    break;
                case 2:
                    // Renamed there and back, so file-7.txt is in place when the folder's turn
                    // comes again four rounds later.
                    rename((folder + "/file-7.txt").c_str(), (folder + "/file-7.txt.moved").c_str());
                    rename((folder + "/file-7.txt.moved").c_str(), (folder + "/file-7.txt").c_str());
                    break;
                default:
                    truncate((folder + "/file-" + std::to_string(i) + ".txt").c_str(), 0);
                    break;
            }
        }
        ++round;
        usleep(200000);  // the recorder takes the events in; the read below measures the read
        state.ResumeTiming();
        if (query(volume, data) != 0) return state.SkipWithError("query failed");
        // The end is fixed by the query above; one read may not reach it, so reads go on until
        // position does.
        while (position < data.NextUsn) {
            // The mask lets through every reason, and the zero timeout and byte count make the
            // read return without waiting for new records.
            READ_USN_JOURNAL_DATA_V0 read{position, 0xFFFFFFFFu, 0, 0, 0, data.UsnJournalID};
            if (!DeviceIoControl(volume, FSCTL_READ_USN_JOURNAL, &read, sizeof(read), buffer.data(),
                                 static_cast<DWORD>(buffer.size()), &returned, nullptr))
                return state.SkipWithError("read failed");
            USN next;
            std::memcpy(&next, buffer.data(), sizeof(next));
            // The output starts with the 8-byte position for the next read, and the records
            // follow. Each begins with its own length: one of 80 bytes at 8 puts the next at 88.
            // The walk needs nonzero lengths to end.
            for (DWORD at = sizeof(USN); at < returned;) {
                DWORD length;
                std::memcpy(&length, buffer.data() + at, sizeof(length));
                at += length;
                ++records;
            }
            position = next;
        }
    }
    // Shown per round: 3000 records over 10 rounds appear as 300.
    state.counters["records"] =
        benchmark::Counter(static_cast<double>(records), benchmark::Counter::kAvgIterations);
    CloseHandle(volume);
}

// Benchmarks run in the order registered, so the one that alters the tree comes last. Real time is
// used because find works in another process, whose CPU time would not be counted here.
BENCHMARK(BM_FindWithStat)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_RecorderFirstStart)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ReadHundredChanges)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return benchsupport::runWithRatios(argc, argv, [&](const benchsupport::RatioReporter& reporter) {
        // The first start against find with stat; the read of 100 changes against the same walk.
        reporter.printRatio("ratio journal_first_start_vs_find: %.4f\n", "BM_RecorderFirstStart", "BM_FindWithStat");
        // The first name's time is divided by the second's: 50 ms against 500 ms prints 0.1000, so
        // lower is better for the journal.
        reporter.printRatio("ratio journal_read_100_changes_vs_find: %.4f\n", "BM_ReadHundredChanges", "BM_FindWithStat");
    });
}
