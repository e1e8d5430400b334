// 10 000 progress notifications (202) and 1 000 completions (205) handed to the transfer list page
// as the main window hands them (its core-notification blocks through onCoreNotify), with the
// running list open on its first page, once with 1 000 transfer groups queued in the engine and
// once with 100 000. The page reads the engine only for what it shows, so the larger queue should
// cost at most half as much again: the program prints "ratio transfer_list_100k_vs_1k" as the
// 100 000 run's time over the 1 000 run's (goal: at most 1.5). The engine is held offline, so the
// groups stay queued; the main window runs signed in to the local test cloud.
#include <benchmark/benchmark.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "common/session/IWorkModeChangeNotify.h"
#include "common/session/NotifyMgr.h"
#include "platform/dui/Trace.h"
#include "platform/messages/Messages.h"
#include "zivra/pages/transfers/tests/TransfersPageFixture.h"

namespace {

const int kProgress = 10000;
const int kCompletions = 1000;
const size_t kUnits = static_cast<size_t>(kNotifySlotUnits) * kNotifySlotCount;

std::wstring groupName(int i) { return L"bench-" + std::to_wstring(i); }

// One core-notification block: the texts in their slots, zeros to the end of each.
std::vector<char16_t> block(const std::vector<std::wstring>& texts) {
    std::vector<char16_t> out(kUnits, u'\0');
    for (size_t k = 0; k < texts.size(); ++k) {
        const std::u16string text(texts[k].begin(), texts[k].end());
        std::copy(text.begin(), text.end(), out.begin() + static_cast<ptrdiff_t>(k) * kNotifySlotUnits);
    }
    return out;
}

class Session : public transferstest::TransfersPage {
public:
    using TransfersPage::runningList;
    void TestBody() override {}
    bool start() {
        SetUp();
        if (HasFailure()) return false;
        // Offline: the scheduler and the scanner stop, so queued groups stay queued.
        auto* modes = dynamic_cast<IWorkModeChangeNotify*>(engine());
        return modes != nullptr && modes->changeWorkMode(1) == 0;
    }
    void end() { TearDown(); }

    // Groups up to count queued, a file each, in batches of one uploads call.
    bool queueUpTo(int count) {
        std::list<std::shared_ptr<st_AsyncUploadTaskParamEx>> items;
        for (int i = queued; i < count; ++i) {
            auto item = std::make_shared<st_AsyncUploadTaskParamEx>();
            item->localPath = L"C:\\bench\\file-" + std::to_wstring(i) + L".bin";
            item->fileType = 1;
            item->size = 1000;
            item->groupId = groupName(i);
            items.push_back(item);
            if (items.size() == 5000 || i + 1 == count) {
                if (engine()->uploads(items, 1, ownId()) != 0) return false;
                items.clear();
            }
        }
        queued = count;
        openPage(0);
        return engine()->getTasksCount(3) == count && runningList() != nullptr &&
               runningList()->GetCount() == 100;
    }

    // The notifications of one pass: progress on the shown groups, completions of others.
    void prepareBlocks() {
        progress.clear();
        completions.clear();
        for (int i = 0; i < 100; ++i)
            progress.push_back(block({groupName(i), L"1", std::to_wstring(10 + i), L"1000"}));
        for (int i = 0; i < kCompletions; ++i)
            completions.push_back(block({groupName(100 + (i * 7) % (queued - 100)), L"1"}));
    }

    void handOver(int number, std::vector<char16_t>& data) {
        COPYDATASTRUCT copy{static_cast<ULONG_PTR>(number), static_cast<DWORD>(kNotifyBufferBytes),
                            data.data()};
        BOOL handled = FALSE;
        mainFrame().onCoreNotify(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy), handled);
    }

    int queued = 0;
    std::vector<std::vector<char16_t>> progress;
    std::vector<std::vector<char16_t>> completions;
};

Session* session = nullptr;

void runPass(benchmark::State& state, int groups) {
    if (session == nullptr || !session->queueUpTo(groups)) {
        state.SkipWithError("the groups could not be queued");
        return;
    }
    session->prepareBlocks();
    for (auto _ : state) {
        for (int i = 0; i < kProgress; ++i) {
            session->handOver(202, session->progress[static_cast<size_t>(i) % session->progress.size()]);
            if (i % 10 == 9) session->handOver(205, session->completions[static_cast<size_t>(i / 10)]);
        }
    }
    if (session->runningList()->GetCount() != 100) state.SkipWithError("the shown rows changed");
}

void BM_Groups1k(benchmark::State& state) { runPass(state, 1000); }
void BM_Groups100k(benchmark::State& state) { runPass(state, 100000); }

BENCHMARK(BM_Groups1k)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Groups100k)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    dui::setTraceSink([](const std::wstring&) {});
    Session running;
    if (!running.start()) {
        std::fprintf(stderr, "the main window could not start\n");
        return 1;
    }
    session = &running;
    const int result =
        benchsupport::runWithRatios(argc, argv, [&](const benchsupport::RatioReporter& reporter) {
            reporter.printRatio("ratio transfer_list_100k_vs_1k: %.2f\n", "BM_Groups100k", "BM_Groups1k");
        });
    session = nullptr;
    running.end();
    return result;
}
