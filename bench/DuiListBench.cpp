// What a user does with a long list: a click that selects a row (plain, then Shift for a run,
// then Ctrl), a wheel step, a page down, each followed by painting the view, on lists of 1 000
// and 100 000 rows. The rows are list label elements in a scrolling list with a header, as the
// file pages have them. After the runs the program prints
//   ratio dui_list_select_scroll_100000_vs_1000_rows: time per action on 100 000 rows / on 1 000
// and, for reading the absolute cost, the milliseconds one action takes on the long list.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "platform/dui/Dui.h"

namespace {

using namespace DuiLib;

struct ListWindow {
    CPaintManagerUI manager;
    CListUI* list = nullptr;
    explicit ListWindow(int rows) {
        CDialogBuilder builder;
        CControlUI* root = builder.Create(
            L"<Window size=\"400,600\"><Font id=\"12\" name=\"fixed\" size=\"12\" default=\"true\"/>"
            L"<List name=\"list\" vscrollbar=\"true\"><ListHeader height=\"24\">"
            L"<ListHeaderItem text=\"Name\"/><ListHeaderItem text=\"Size\" width=\"80\"/></ListHeader></List></Window>",
            nullptr, nullptr, &manager);
        manager.AttachDialog(root);
        list = static_cast<CListUI*>(root->GetInterface(L"List"));
        for (int i = 0; i < rows; ++i) {
            auto* row = new CListLabelElementUI();
            row->SetFixedHeight(24);
            row->SetText((L"Quarterly report " + std::to_wstring(i) + L".docx").c_str());
            list->Add(row);
        }
        root->SetPos(RECT{0, 0, 400, 600});
        manager.Paint();
    }
};

void runActions(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    ListWindow window(rows);
    CListUI* list = window.list;
    int at = 0;
    for (auto _ : state) {
        at = (at + 7919) % rows;
        list->ItemPressed(at, 0);
        list->ItemPressed((at + 40) % rows, MK_SHIFT);
        list->ItemPressed((at + 3) % rows, MK_CONTROL);
        list->LineDown();
        list->PageDown();
        window.manager.Invalidate();
        window.manager.Paint();
        benchmark::DoNotOptimize(list->GetCurSel());
    }
    // Five actions per iteration.
    state.SetItemsProcessed(state.iterations() * 5);
}

BENCHMARK(runActions)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    dui::setTraceSink([](const std::wstring&) {});
    dui::setTextMetric(std::make_shared<dui::FixedMetric>());
    return benchsupport::runWithRatios(argc, argv, [&](const benchsupport::RatioReporter& reporter) {
        if (reporter.time("runActions/1000") > 0 && reporter.time("runActions/100000") >= 0) {
            std::printf("one action on 100000 rows: %.3f ms\n", reporter.time("runActions/100000") / 5);
            reporter.printRatio("ratio dui_list_select_scroll_100000_vs_1000_rows: %.3f\n",
                                "runActions/100000", "runActions/1000");
        }
    });
}
