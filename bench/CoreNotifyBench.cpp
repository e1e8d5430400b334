// 10 000 transfer-progress blocks (core notification 202, eight slots of 0x8000 UTF-16 units each,
// as the notify thread sends them) unpacked and dispatched by the main window to its transfer
// page, beside copying the same blocks with memcpy. The window's work is cut short at the closing
// zero of each slot, so it should cost no more than twice the copy: the program prints
// "ratio core_notify_vs_memcpy" as the copy's time over the dispatch's (goal: at least 0.5).
#include <benchmark/benchmark.h>

#include <cstring>
#include <list>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "common/session/NotifyMgr.h"
#include "platform/dui/Trace.h"
#include "platform/messages/Messages.h"
#include "zivra/pages/transfers/TransTaskMgr.h"
#include "zivra/shell/MainFrame.h"

namespace {

const int kBlocks = 10000;
const size_t kUnits = static_cast<size_t>(kNotifySlotUnits) * kNotifySlotCount;

// The transfer page's side: it counts what it was given.
class CountingTransfers : public Vessa::TransTaskMgr {
public:
    void initPage() override {}
    int startDownload(const std::list<FILE_DIR_INFO>&, const std::wstring&, Vessa::NoticeMgr*,
                      bool) override {
        return 0;
    }
    void updateTaskItem(const std::wstring& group, int64_t done, int64_t total) override {
        ++updates;
        checksum += static_cast<int64_t>(group.size()) + done + total;
    }
    int64_t updates = 0;
    int64_t checksum = 0;
};

// A few distinct blocks as the notify thread fills them: texts, then zeros to the end of each slot.
std::vector<std::vector<char16_t>> makeBlocks() {
    std::vector<std::vector<char16_t>> blocks(16, std::vector<char16_t>(kUnits, u'\0'));
    for (size_t b = 0; b < blocks.size(); ++b) {
        const std::u16string texts[4] = {
            u"{5b0e6f1c-4a2d-4e61-9d7e-" + std::u16string(1, char16_t(u'a' + b)) + u"}", u"1", u"123456789",
            u"987654321"};
        for (int k = 0; k < 4; ++k)
            std::copy(texts[k].begin(), texts[k].end(),
                      blocks[b].begin() + static_cast<ptrdiff_t>(k) * kNotifySlotUnits);
    }
    return blocks;
}

const std::vector<std::vector<char16_t>>& blocks() {
    static const std::vector<std::vector<char16_t>> made = makeBlocks();
    return made;
}

void BM_DispatchProgress(benchmark::State& state) {
    Vessa::MainFrame frame;
    auto* transfers = new CountingTransfers();  // the window deletes its pages
    frame.transTaskMgr = transfers;
    for (auto _ : state) {
        for (int i = 0; i < kBlocks; ++i) {
            const std::vector<char16_t>& block = blocks()[static_cast<size_t>(i) % blocks().size()];
            COPYDATASTRUCT data{202, static_cast<DWORD>(kNotifyBufferBytes),
                                const_cast<char16_t*>(block.data())};
            BOOL handled = FALSE;
            frame.onCoreNotify(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), handled);
        }
    }
    if (transfers->updates != static_cast<int64_t>(state.iterations()) * kBlocks)
        state.SkipWithError("blocks were lost");
    benchmark::DoNotOptimize(transfers->checksum);
}

void BM_MemcpyBlocks(benchmark::State& state) {
    std::vector<char16_t> target(kUnits);
    for (auto _ : state) {
        for (int i = 0; i < kBlocks; ++i) {
            const std::vector<char16_t>& block = blocks()[static_cast<size_t>(i) % blocks().size()];
            std::memcpy(target.data(), block.data(), kNotifyBufferBytes);
            benchmark::ClobberMemory();
        }
    }
    benchmark::DoNotOptimize(target.data());
}

BENCHMARK(BM_DispatchProgress)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MemcpyBlocks)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    dui::setTraceSink([](const std::wstring&) {});
    blocks();
    return benchsupport::runWithRatios(argc, argv, [&](const benchsupport::RatioReporter& reporter) {
        reporter.printRatio("ratio core_notify_vs_memcpy: %.2f\n", "BM_MemcpyBlocks", "BM_DispatchProgress");
    });
}
