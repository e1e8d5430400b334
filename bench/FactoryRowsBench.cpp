// Builds a 10 000-row list page from an item skin, row by row as the pages do: once with a skin
// naming three of the program's controls (a trash row holding the item check box and a mouse
// button), made by the program's control factory, once with the same skin naming the library's
// own classes only (a list row, a check box, a button), which the builder makes without asking.
// After the runs the program prints
//   ratio factory_rows_vs_plain_rows: plain page's build time / factory page's (goal: at least 0.7)
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/RatioReporter.h"
#include "platform/dui/Dui.h"
#include "zivra/controls/DialogBuilderCallbackImpl.h"

namespace {

using namespace DuiLib;

constexpr int kRows = 10000;

std::wstring itemSkin(bool program) {
    const std::wstring row = program ? L"TrashListContainerElement" : L"ListContainerElement";
    const std::wstring check = program ? L"ItemCheckBox" : L"CheckBox";
    const std::wstring button = program ? L"MouseButton" : L"Button";
    return L"<" + row + L" height=\"30\"><" + check +
           L" name=\"check\" width=\"20\"/>"
           L"<Label name=\"name\" text=\"Quarterly report.docx\" textcolor=\"#FF333333\"/>"
           L"<" +
           button + L" name=\"restore\" width=\"60\" text=\"Restore\"/></" + row + L">";
}

void buildPage(benchmark::State& state, bool program) {
    const std::wstring skin = itemSkin(program);
    IDialogBuilderCallback* factory = program ? Vessa::DialogBuilderCallbackImpl::getInstance() : nullptr;
    for (auto _ : state) {
        // The manager deletes the page with it, outside the time measured.
        state.PauseTiming();
        auto manager = std::make_unique<CPaintManagerUI>();
        auto* list = new CListUI();
        manager->AttachDialog(list);
        state.ResumeTiming();
        CDialogBuilder builder;
        CControlUI* first = builder.Create(skin.c_str(), nullptr, factory, manager.get());
        if (first == nullptr) {
            state.SkipWithError("the item skin was not built");
            return;
        }
        list->Add(first);
        for (int i = 1; i < kRows; ++i) list->Add(builder.Create(factory, manager.get()));
        benchmark::DoNotOptimize(list->GetCount());
        state.PauseTiming();
        manager.reset();
        state.ResumeTiming();
    }
}

void BM_FactoryRows(benchmark::State& state) { buildPage(state, true); }
void BM_PlainRows(benchmark::State& state) { buildPage(state, false); }

BENCHMARK(BM_FactoryRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRows)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    dui::setTraceSink([](const std::wstring&) {});
    dui::setTextMetric(std::make_shared<dui::FixedMetric>());
    return benchsupport::runWithRatios(argc, argv, [&](const benchsupport::RatioReporter& reporter) {
        reporter.printRatio("ratio factory_rows_vs_plain_rows: %.2f\n", "BM_PlainRows", "BM_FactoryRows");
    });
}
