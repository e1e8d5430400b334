// The tile view of the file pages with 1 000 and 100 000 tiles of 100 x 100 px (four columns in a
// 420 x 330 view): selecting every tile and then a rubber band over all of them (selectAllItem,
// then the band's selection from above the first row to below the last), and one step of the
// wheel's glide (a notch and the timer's step that moves the view, which is then painted). After
// the runs the program prints
//   ratio tile_select_100k_vs_1k: time per tile of the selections on 100 000 tiles / on 1 000
//                                 (goal: at most 1.5, no worse than linear)
//   ratio tile_glide_100k_vs_1k:  time of a glide step on 100 000 tiles / on 1 000 (goal: at most 2)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench/RatioReporter.h"
#include "platform/dui/Dui.h"
#include "zivra/controls/BaseContainerElement.h"
#include "zivra/controls/CTileLayoutListUI.h"

namespace {

using namespace DuiLib;

constexpr int kWidth = 420;
constexpr int kHeight = 330;

class Tiles : public IDialogBuilderCallback {
public:
    CControlUI* CreateControl(LPCTSTR name) override {
        if (std::wstring(name) == L"TileLayoutList") return new Vessa::CTileLayoutListUI;
        return nullptr;
    }
};

struct TilePage {
    CPaintManagerUI manager;
    Vessa::CTileLayoutListUI* tiles = nullptr;
    explicit TilePage(int count) {
        CDialogBuilder builder;
        Tiles factory;
        CControlUI* root = builder.Create(
            L"<Window size=\"420,330\"><Font id=\"12\" name=\"fixed\" size=\"12\" default=\"true\"/>"
            L"<VerticalLayout bkcolor=\"#FFFFFFFF\"><TileLayoutList name=\"tiles\" vscrollbar=\"true\" "
            L"itemsize=\"100,100\" encloseselect=\"true\"/></VerticalLayout></Window>",
            nullptr, &factory, &manager);
        manager.AttachDialog(root);
        tiles = static_cast<Vessa::CTileLayoutListUI*>(manager.FindControl(L"tiles"));
        for (int i = 0; i < count; ++i) {
            auto* tile = new Vessa::BaseContainerElement;
            tile->SetMouseChildEnabled(false);
            auto* name = new CLabelUI;
            name->SetAttribute(L"float", L"true");
            name->SetAttribute(L"pos", L"4,70,96,94");
            name->SetText((L"Photo " + std::to_wstring(i) + L".png").c_str());
            tile->Add(name);
            tiles->Add(tile);
        }
        root->SetPos(RECT{0, 0, kWidth, kHeight});
        manager.Paint();
    }
};

// Every tile selected, then every tile under a band from above the first row to below the last.
void selectAll(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    TilePage page(count);
    const int content = page.tiles->GetScrollRange().cy + kHeight;
    for (auto _ : state) {
        page.tiles->selectAllItem(true);
        page.tiles->selectByBand(POINT{1, -1}, POINT{kWidth - 1, content + 1});
        benchmark::DoNotOptimize(page.tiles->GetCurSel());
    }
    if (page.tiles->GetSelects().size() != static_cast<size_t>(count)) state.SkipWithError("not every tile selected");
}

// A wheel notch and one step of the glide, the view painted; the notches turn round near the ends.
void glideStep(benchmark::State& state) {
    TilePage page(static_cast<int>(state.range(0)));
    const int range = page.tiles->GetScrollRange().cy;
    page.tiles->SetScrollPos(SIZE{0, range / 2});
    WPARAM notch = 1;  // down
    int moved = 0;
    for (auto _ : state) {
        const int before = page.tiles->GetScrollPos().cy;
        if (before > range - 2000) notch = 0;
        if (before < 2000) notch = 1;
        TEventUI event{};
        event.Type = UIEVENT_SCROLLWHEEL;
        event.wParam = notch;
        event.pSender = page.tiles;
        page.tiles->DoEvent(event);
        event.Type = UIEVENT_TIMER;
        event.wParam = Vessa::ListWheelGlide::kTimer;
        page.tiles->DoEvent(event);
        page.manager.Paint();
        moved += page.tiles->GetScrollPos().cy != before;
    }
    if (moved == 0) state.SkipWithError("the glide never moved");
}

BENCHMARK(selectAll)->Arg(1000)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(glideStep)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    dui::setTraceSink([](const std::wstring&) {});
    dui::setTextMetric(std::make_shared<dui::FixedMetric>());
    return benchsupport::runWithRatios(argc, argv, [&](const benchsupport::RatioReporter& reporter) {
        const double big = reporter.time("selectAll/100000");
        const double small = reporter.time("selectAll/1000");
        if (big > 0 && small > 0) std::printf("ratio tile_select_100k_vs_1k: %.2f\n", (big / 100000) / (small / 1000));
        if (big > 0) std::printf("selecting all and a full band on 100 000 tiles: %.1f ms\n", big);
        reporter.printRatio("ratio tile_glide_100k_vs_1k: %.2f\n", "glideStep/100000", "glideStep/1000");
    });
}
