// Paints a list window of 1 000 rows (alternating row colours, a name and a size in each) through
// the image backend: layout, display list and the cairo picture of it, beside cairo drawing the
// same rectangles and the same text bars directly. After the runs the program prints
//   ratio dui_paint_1000_rows_vs_cairo: image backend paint / direct cairo drawing
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "platform/dui/Dui.h"

namespace {

using namespace DuiLib;

// The skin text repeats these numbers as literals: 24000 is kRows * kRowHeight, and 320, 24 and 80
// are the other three. Change them together, or the two sides no longer draw the same picture.
constexpr int kRows = 1000;
constexpr int kRowHeight = 24;
constexpr int kWidth = 320;
constexpr int kSizeWidth = 80;

// Both sides take their texts and colours from these three functions, so the content cannot drift
// apart.
std::wstring rowName(int i) { return L"Quarterly report " + std::to_wstring(i) + L".docx"; }
std::wstring rowSize(int i) { return std::to_wstring(i % 97) + L".4 MB"; }
DWORD rowColour(int i) { return i % 2 ? 0xFFF7F7F7u : 0xFFFFFFFFu; }

std::wstring makeSkin() {
    std::wstring xml =
        L"<Window size=\"320,24000\"><Font id=\"12\" name=\"fixed\" size=\"12\" default=\"true\"/>";
    xml += L"<VerticalLayout>";
    for (int i = 0; i < kRows; ++i) {
        wchar_t colour[16];
        // Eight hex digits, the sign and the closing zero need 10 of the 16 places; row 1 becomes
        // #FFF7F7F7.
        std::swprintf(colour, 16, L"#%08X", rowColour(i));
        xml += L"<HorizontalLayout height=\"24\" bkcolor=\"" + std::wstring(colour) + L"\">";
        xml += L"<Label text=\"" + rowName(i) + L"\" textcolor=\"#FF333333\"/>";
        xml += L"<Label text=\"" + rowSize(i) + L"\" textcolor=\"#FF999999\" width=\"80\"/>";
        xml += L"</HorizontalLayout>";
    }
    xml += L"</VerticalLayout></Window>";
    return xml;
}

void BM_ImageBackendPaint(benchmark::State& state) {
    CPaintManagerUI manager;
    CDialogBuilder builder;
    const std::wstring skin = makeSkin();
    CControlUI* root = builder.Create(skin.c_str(), nullptr, nullptr, &manager);
    if (root == nullptr) {
        state.SkipWithError("the skin was not built");
        return;
    }
    manager.AttachDialog(root);
    // The size is set once, ahead of the timed loop; an iteration covers Invalidate, Paint and
    // rendering the canvas to pixels.
    root->SetPos(RECT{0, 0, kWidth, kRows * kRowHeight});
    for (auto _ : state) {
        manager.Invalidate();
        manager.Paint();
        dui::Picture picture = dui::renderCanvas(manager.GetCanvas());
        benchmark::DoNotOptimize(picture.pixels.data());
    }
}

// The same rows drawn by hand: each row's fill, and each character of its two texts as the bar
// the fixed metric draws, placed as a single-line, vertically centred label places it.
void drawBars(cairo_t* cr, const std::wstring& text, const LOGFONTW& font, int left, int top) {
    const dui::TextMetric& metric = dui::textMetric();
    const int s = dui::fontPixelSize(font);
    double x = left;
    for (wchar_t c : text) {
        // A bar is one pixel narrower than its character, which leaves a gap: at width 7 it covers
        // 6 pixels and the next starts 7 further on. Spaces only advance x.
        const int w = metric.charWidth(c, font);
        if (c != L' ') cairo_rectangle(cr, x, top + 2, w - 1, s);
        x += w;
    }
    // The bars are gathered into one path and filled once per text, in the source colour the
    // caller has set.
    cairo_fill(cr);
}

void BM_DirectCairo(benchmark::State& state) {
    const LOGFONTW font = dui::defaultFont();
    const int lineHeight = dui::textMetric().lineHeight(font);
    for (auto _ : state) {
        // A fresh zeroed buffer of 320 * 24000 pixels is part of each iteration's cost. Cairo
        // draws straight into it and does not own it, so it has to outlive the surface.
        std::vector<uint32_t> pixels(static_cast<size_t>(kWidth) * kRows * kRowHeight, 0);
        cairo_surface_t* surface =
            cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels.data()),
                                                CAIRO_FORMAT_ARGB32, kWidth, kRows * kRowHeight, kWidth * 4);
        cairo_t* cr = cairo_create(surface);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        for (int i = 0; i < kRows; ++i) {
            const int top = i * kRowHeight;
            const DWORD c = rowColour(i);
            // The top byte, alpha, is dropped; both row colours have it at FF, so an opaque source
            // is equivalent.
            cairo_set_source_rgb(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                                 (c & 0xFF) / 255.0);
            cairo_rectangle(cr, 0, top, kWidth, kRowHeight);
            cairo_fill(cr);
            // Centres the line in the row: with a line height of 16, row 3 starts at 72, its text
            // at 76 and its bars, two pixels lower, at 78.
            const int textTop = top + (kRowHeight - lineHeight) / 2;
            // Clips only ever shrink by intersection. Without the restore after the name, the size
            // column's clip would meet the name's in an empty area and no size would be drawn.
            cairo_save(cr);
            cairo_rectangle(cr, 0, top, kWidth - kSizeWidth, kRowHeight);
            cairo_clip(cr);
            cairo_set_source_rgb(cr, 0x33 / 255.0, 0x33 / 255.0, 0x33 / 255.0);
            drawBars(cr, rowName(i), font, 0, textTop);
            cairo_restore(cr);
            cairo_save(cr);
            cairo_rectangle(cr, kWidth - kSizeWidth, top, kSizeWidth, kRowHeight);
            cairo_clip(cr);
            cairo_set_source_rgb(cr, 0x99 / 255.0, 0x99 / 255.0, 0x99 / 255.0);
            drawBars(cr, rowSize(i), font, kWidth - kSizeWidth, textTop);
            cairo_restore(cr);
        }
        // The context and surface go before the buffer is handed to DoNotOptimize and freed at the
        // end of the iteration.
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        benchmark::DoNotOptimize(pixels.data());
    }
}

BENCHMARK(BM_ImageBackendPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectCairo)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    dui::setTraceSink([](const std::wstring&) {});
    // Set before any benchmark runs, because the direct side also measures characters and line
    // height through the shared metric.
    dui::setTextMetric(std::make_shared<dui::FixedMetric>());
    return benchsupport::runWithRatios(argc, argv, [&](const benchsupport::RatioReporter& reporter) {
        // The backend's time is the numerator, so lower is better: 150 ms against 100 ms prints
        // 1.500.
        reporter.printRatio("ratio dui_paint_1000_rows_vs_cairo: %.3f\n", "BM_ImageBackendPaint", "BM_DirectCairo");
    });
}
