/*
 * Measures text and cuts it into lines through one process-wide metric. textMetric installs the
 * environment's choice on its first call and returns the current metric; breakLines and
 * endEllipsis fetch it once per call and add up its character widths. The current metric and
 * metricReplaced are shared state, used under metricLock.
 */
#include "platform/dui/TextMetric.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <string>

#include "platform/dui/Surface.h"
#include "platform/dui/Trace.h"

namespace dui {

namespace {

std::mutex metricLock;
bool metricReplaced = false;  // set by setTextMetric: the environment's choice no longer applies
std::shared_ptr<const TextMetric>& currentMetric() {
    static std::shared_ptr<const TextMetric> metric = std::make_shared<FixedMetric>();
    return metric;
}

}  // namespace

int TextMetric::textWidth(const wchar_t* text, int count, const LOGFONTW& font) const {
    if (text == nullptr) return 0;
    // Saturates instead of overflowing for texts no line could show anyway.
    long long width = 0;
    // A zero character ends the sum early, and a negative count gives 0.
    for (int i = 0; i < count && text[i] != L'\0'; ++i) {
        width += charWidth(text[i], font);
        if (width > (1LL << 30)) return 1 << 30;
    }
    return static_cast<int>(width);
}

int FixedMetric::charWidth(wchar_t c, const LOGFONTW& font) const {
    const int s = fontPixelSize(font);
    // Rounds up: size 13 gives half = 7, so 'a' is 7 wide, 'A' 8 and a wide character 13. A tab
    // lies below 0x20 and gets width 0.
    const int half = (s + 1) / 2;
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return 0;
    if (c >= 0x1100) return s;
    if (c >= L'A' && c <= L'Z') return half + 1;
    return half;
}

int FixedMetric::lineHeight(const LOGFONTW& font) const { return fontPixelSize(font) + 4; }

namespace {
bool isBlank(wchar_t c) { return c == L' ' || c == L'\t'; }
bool isWide(wchar_t c) { return c >= 0x1100; }
}  // namespace

std::vector<TextLine> breakLines(const wchar_t* text, int count, const LOGFONTW& font, int width,
                                 UINT format) {
    std::vector<TextLine> lines;
    const TextMetric& metric = textMetric();
    // Must come before the next test: with a count of 0, wcslen is not called on the null text.
    if (text == nullptr) count = 0;
    if (count < 0) count = static_cast<int>(std::wcslen(text));
    const bool single = (format & DT_SINGLELINE) != 0;
    const bool wrap = !single && (format & DT_WORDBREAK) != 0;
    int lineStart = 0;
    int i = 0;
    int running = 0;  // the width of text[lineStart, i)
    // Records text[lineStart, end) and starts the next line at next; what lies between, a line end
    // or blanks, belongs to no line. The width is measured afresh because running may include
    // dropped blanks or the part of a word that moves down.
    auto finish = [&](int end, int next) {
        int w = metric.textWidth(text + lineStart, end - lineStart, font);
        lines.push_back(TextLine{lineStart, end - lineStart, w});
        lineStart = next;
        running = 0;
    };
    while (i < count) {
        const wchar_t c = text[i];
        if (!single && c == L'\n') {
            int end = i;
            if (end > lineStart && text[end - 1] == L'\r') --end;
            finish(end, i + 1);
            ++i;
            continue;
        }
        if (wrap) {
            const int lineWidth = std::min(running + metric.charWidth(c, font), 1 << 30);
            // Requiring i > lineStart lets a line take at least one character before it breaks, so
            // even a width of 0 moves forward.
            if (lineWidth > width && i > lineStart) {
                // Break at the last chance in this line: after a blank, or before a wide character.
                int breakAt = -1;
                // Example in size 12 of the fixed metric with width 29: in "ab cd" the 'd' would
                // make 30, the search goes back to j = 3 behind the blank, and the lines are "ab"
                // and "cd", each 12 wide.
                for (int j = i; j > lineStart; --j) {
                    if (isBlank(text[j - 1]) || isWide(text[j]) || isWide(text[j - 1])) {
                        breakAt = j;
                        break;
                    }
                }
                if (breakAt <= lineStart) breakAt = i;  // one word wider than the line
                int end = breakAt;
                while (end > lineStart && isBlank(text[end - 1])) --end;
                int next = breakAt;
                while (next < count && isBlank(text[next])) ++next;
                finish(end, next);
                // This can step back to the start of the moved word, whose characters are then
                // added up again for the new line.
                i = next;
                continue;
            }
            running = lineWidth;
        }
        ++i;
    }
    // Empty text still yields one empty line, while a final "\n" opens no further one: "ab\n" is a
    // single line.
    if (lineStart < count || lines.empty()) {
        int end = count;
        if (!single && end > lineStart && text[end - 1] == L'\r') --end;
        finish(end, count);
    }
    return lines;
}

std::wstring endEllipsis(const std::wstring& text, const LOGFONTW& font, int width) {
    const TextMetric& metric = textMetric();
    const int whole = metric.textWidth(text.c_str(), static_cast<int>(text.size()), font);
    if (whole <= width) return text;
    const int dots = metric.textWidth(L"...", 3, font);
    int used = 0;
    size_t keep = 0;
    while (keep < text.size()) {
        const int w = metric.charWidth(text[keep], font);
        // Room for the dots is reserved at each step. In size 12 of the fixed metric they take 18,
        // so "abcdef" in width 30 keeps two characters and becomes "ab...". Below 18 nothing is
        // kept and the bare dots exceed the width.
        if (used + w + dots > width) break;
        used += w;
        ++keep;
    }
    return text.substr(0, keep) + L"...";
}

int fontPixelSize(const LOGFONTW& font) {
    const LONG h = font.lfHeight;
    // Negative heights count by magnitude, so -16 and 16 both give 16.
    if (h == 0) return 12;
    // Beyond any real font; keeps the arithmetic of widths far from overflow.
    const long size = std::labs(static_cast<long>(h));
    return size > 4096 ? 4096 : static_cast<int>(size);
}

const TextMetric& textMetric() {
    // The initialiser runs once per process. It is the one place here that asks for the backend,
    // so a later setBackendKind does not change the metric.
    static const bool chosen = [] {
        const char* asked = std::getenv("ZIVRA_DUI_METRIC");
        const std::string name = asked ? asked : "";
        bool pango = name.empty() ? backendKind() == BackendKind::X11 : name == "pango";
        if (!name.empty() && name != "fixed" && name != "pango")
            trace(L"ZIVRA_DUI_METRIC=" + std::wstring(name.begin(), name.end()) +
                  L" is not known; the fixed metric is used");
        if (pango) {
            std::lock_guard<std::mutex> guard(metricLock);
            // A metric set before the first call wins over the environment.
            if (!metricReplaced) currentMetric() = std::make_shared<PangoMetric>();
        }
        return true;
    }();
    (void)chosen;
    std::lock_guard<std::mutex> guard(metricLock);
    return *currentMetric();
}

void setTextMetric(std::shared_ptr<const TextMetric> metric) {
    std::lock_guard<std::mutex> guard(metricLock);
    // Set for null too, so a return to the fixed metric is not undone by textMetric's first call.
    metricReplaced = true;
    currentMetric() = metric ? std::move(metric) : std::make_shared<FixedMetric>();
}

}  // namespace dui
