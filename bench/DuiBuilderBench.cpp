// Builds a window tree of 200 nested containers and 2 000 controls from skin XML and lays it out,
// beside parsing the same XML with TinyXML alone, and lays the built tree out again on its own.
// After the runs the program prints
//   ratio dui_build_layout_vs_tinyxml_parse: building and laying out / parsing alone
//   ratio dui_layout_share_of_frame: one layout of the whole tree / 16.7 ms (a frame at 60 Hz)
#include <benchmark/benchmark.h>
#include <tinyxml.h>

#include <cstdio>
#include <string>

#include "bench/RatioReporter.h"
#include "platform/dui/Dui.h"
#include "platform/text/Text.h"

namespace {

using namespace DuiLib;

constexpr int kContainers = 200;
constexpr int kControlsPerContainer = 10;

// Containers nest one in the next, stacking alternately down and across; each holds ten
// controls, some with a fixed size, some with text and images, and every fifth floats.
std::string makeSkin() {
    std::string xml = "<Window size=\"1920,1080\"><Font id=\"12\" size=\"12\"/><Font id=\"14\" size=\"14\"/>";
    for (int level = 0; level < kContainers; ++level) {
        const bool vertical = level % 2 == 0;
        xml += vertical ? "<VerticalLayout" : "<HorizontalLayout";
        xml += " name=\"box" + std::to_string(level) + "\" inset=\"1,1,1,1\" childpadding=\"1\">";
        for (int i = 0; i < kControlsPerContainer; ++i) {
            const std::string name = "c" + std::to_string(level) + "_" + std::to_string(i);
            switch (i % 5) {
                case 0:
                    xml += "<Button name=\"" + name + "\" text=\"Button " + name +
                           "\" font=\"12\" height=\"2\" normalimage=\"file='b.png' source='0,0,10,10'\"/>";
                    break;
                case 1:
                    xml += "<Label name=\"" + name + "\" text=\"{b}rich{/b} {f 14}" + name +
                           "{/f}\" showhtml=\"true\" width=\"3\"/>";
                    break;
                case 2:
                    xml += "<Control name=\"" + name +
                           "\" bkcolor=\"#FFEEEEEE\" minwidth=\"1\" maxheight=\"4\"/>";
                    break;
                case 3:
                    xml += "<Label name=\"" + name + "\" text=\"" + name +
                           " with an ending\" endellipsis=\"true\"/>";
                    break;
                default:
                    xml += "<Control name=\"" + name + "\" float=\"true\" pos=\"1,1,5,5\"/>";
                    break;
            }
        }
    }
    for (int level = kContainers - 1; level >= 0; --level)
        xml += level % 2 == 0 ? "</VerticalLayout>" : "</HorizontalLayout>";
    xml += "</Window>";
    return xml;
}

const std::string& skin() {
    static const std::string text = makeSkin();
    return text;
}

const std::wstring& wideSkin() {
    static const std::wstring text = zplat::utf8ToWide(skin());
    return text;
}

void BM_BuildAndLayout(benchmark::State& state) {
    for (auto _ : state) {
        CPaintManagerUI manager;
        CDialogBuilder builder;
        CControlUI* root = builder.Create(wideSkin().c_str(), nullptr, nullptr, &manager);
        if (root == nullptr) {
            state.SkipWithError("the skin was not built");
            return;
        }
        manager.AttachDialog(root);
        root->SetPos(RECT{0, 0, 1920, 1080});
        benchmark::DoNotOptimize(root->GetPos());
    }
}

void BM_TinyXmlParse(benchmark::State& state) {
    for (auto _ : state) {
        TiXmlDocument document;
        document.Parse(skin().c_str(), nullptr, TIXML_ENCODING_UTF8);
        benchmark::DoNotOptimize(document.RootElement());
    }
}

void BM_LayoutOnly(benchmark::State& state) {
    CPaintManagerUI manager;
    CDialogBuilder builder;
    CControlUI* root = builder.Create(wideSkin().c_str(), nullptr, nullptr, &manager);
    if (root == nullptr) {
        state.SkipWithError("the skin was not built");
        return;
    }
    manager.AttachDialog(root);
    int width = 1920;
    for (auto _ : state) {
        // Another width each time, so every rectangle is computed anew.
        width = width == 1920 ? 1919 : 1920;
        root->SetPos(RECT{0, 0, width, 1080});
        benchmark::DoNotOptimize(root->GetPos());
    }
}

BENCHMARK(BM_BuildAndLayout)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TinyXmlParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutOnly)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    dui::setTraceSink([](const std::wstring&) {});
    return benchsupport::runWithRatios(argc, argv, [&](const benchsupport::RatioReporter& reporter) {
        reporter.printRatio("ratio dui_build_layout_vs_tinyxml_parse: %.3f\n", "BM_BuildAndLayout", "BM_TinyXmlParse");
        if (reporter.time("BM_LayoutOnly") >= 0)
            std::printf("ratio dui_layout_share_of_frame: %.4f\n", reporter.time("BM_LayoutOnly") / 16.667);
    });
}
