// Paints a 1 000-row list page twice through the image backend (layout, display list and the
// picture of it): once with the program's shaded rows (alternating row colours, a 50 % progress
// shade as a gradient of 100 steps, the list's bottom line), once with the library's plain rows
// of the same page (the same children, the list's own row colours). After the runs the program
// prints
//   ratio shade_rows_vs_plain_rows: plain rows' paint time / shaded rows' (goal: at least 0.7)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench/RatioReporter.h"
#include "platform/dui/Dui.h"
#include "zivra/controls/CShadeListContainerElement.h"

namespace {

using namespace DuiLib;

constexpr int kRows = 1000;
constexpr int kRowHeight = 24;
constexpr int kHeaderHeight = 20;
constexpr int kWidth = 400;

class ShadeRows : public IDialogBuilderCallback {
public:
    CControlUI* CreateControl(LPCTSTR name) override {
        if (std::wstring(name) == L"ShadeRow") return new Vessa::CShadeListContainerElement;
        return nullptr;
    }
};

// The page: a list with a header of three columns and the rows, each with a name, a size and a
// date label in the columns' places.
std::wstring makeSkin(bool shaded) {
    const std::wstring element = shaded ? L"ShadeRow" : L"ListContainerElement";
    const std::wstring rowColours =
        shaded ? L" singularrowcolor=\"#FFFFFFFF\" dualrowcolor=\"#FFF7F7F7\" shadecolor=\"#FFB0D8FF\" "
                 L"shadecolor2=\"#FF60A8F0\""
               : L"";
    std::wstring xml = L"<Window size=\"400," + std::to_wstring(kHeaderHeight + kRows * kRowHeight) +
                       L"\"><Font id=\"12\" name=\"fixed\" size=\"12\" default=\"true\"/>"
                       L"<List name=\"list\" itembkcolor=\"#FFFFFFFF\" itemlinecolor=\"#FFEEEEEE\">"
                       L"<ListHeader height=\"20\"><ListHeaderItem text=\"Name\" width=\"200\"/>"
                       L"<ListHeaderItem text=\"Size\" width=\"100\"/><ListHeaderItem text=\"Date\"/></ListHeader>";
    for (int i = 0; i < kRows; ++i) {
        xml += L"<" + element + L" height=\"24\"" + rowColours + L">";
        xml += L"<Label float=\"true\" pos=\"0,0,200,24\" text=\"Quarterly report " + std::to_wstring(i) +
               L".docx\" textcolor=\"#FF333333\"/>";
        xml += L"<Label float=\"true\" pos=\"200,0,300,24\" text=\"" + std::to_wstring(i % 97) +
               L".4 MB\" textcolor=\"#FF999999\"/>";
        xml += L"<Label float=\"true\" pos=\"300,0,400,24\" text=\"2024-05-01\" textcolor=\"#FF999999\"/>";
        xml += L"</" + element + L">";
    }
    return xml + L"</List></Window>";
}

void paintPage(benchmark::State& state, bool shaded) {
    CPaintManagerUI manager;
    CDialogBuilder builder;
    ShadeRows factory;
    const std::wstring skin = makeSkin(shaded);
    CControlUI* root = builder.Create(skin.c_str(), nullptr, shaded ? &factory : nullptr, &manager);
    if (root == nullptr) {
        state.SkipWithError("the skin was not built");
        return;
    }
    manager.AttachDialog(root);
    root->SetPos(RECT{0, 0, kWidth, kHeaderHeight + kRows * kRowHeight});
    if (shaded) {
        auto* list = static_cast<CListUI*>(root->GetInterface(L"List"));
        for (int i = 0; i < list->GetCount(); ++i)
            static_cast<Vessa::CShadeListContainerElement*>(list->GetItemAt(i))->setShadePercent(50);
    }
    for (auto _ : state) {
        manager.Invalidate();
        manager.Paint();
        dui::Picture picture = dui::renderCanvas(manager.GetCanvas());
        benchmark::DoNotOptimize(picture.pixels.data());
    }
}

void BM_ShadeRows(benchmark::State& state) { paintPage(state, true); }
void BM_PlainRows(benchmark::State& state) { paintPage(state, false); }

BENCHMARK(BM_ShadeRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRows)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    dui::setTraceSink([](const std::wstring&) {});
    dui::setTextMetric(std::make_shared<dui::FixedMetric>());
    return benchsupport::runWithRatios(argc, argv, [&](const benchsupport::RatioReporter& reporter) {
        reporter.printRatio("ratio shade_rows_vs_plain_rows: %.2f\n", "BM_PlainRows", "BM_ShadeRows");
    });
}
