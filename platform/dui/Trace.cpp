/*
 * Formats trace lines and hands each to the sink, or to standard error as UTF-8 when none is set.
 * DUI__Trace is the formatting front end of dui::trace.
 */
#include "platform/dui/Trace.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/text/Text.h"

namespace {

std::mutex sinkLock;
std::function<void(const std::wstring&)>& sink() {
    // Never deleted, so it is still there for code that traces while static objects are destroyed.
    static auto* s = new std::function<void(const std::wstring&)>();
    return *s;
}

}  // namespace

void DUI__Trace(LPCTSTR pstrFormat, ...) {
    if (pstrFormat == nullptr) return;
    std::vector<wchar_t> buffer(1024);
    va_list args;
    va_start(args, pstrFormat);
    const int n = std::vswprintf(buffer.data(), buffer.size(), pstrFormat, args);
    va_end(args);
    // A line longer than the buffer is cut.
    buffer.back() = L'\0';
    dui::trace(n >= 0 ? std::wstring(buffer.data(), static_cast<size_t>(n)) : std::wstring(buffer.data()));
}

namespace dui {

void setTraceSink(std::function<void(const std::wstring& line)> s) {
    std::lock_guard<std::mutex> guard(sinkLock);
    sink() = std::move(s);
}

void trace(const std::wstring& line) {
    std::function<void(const std::wstring&)> s;
    {
        // The sink is copied under the lock and called after its release; a sink that itself
        // traces or replaces the sink would otherwise deadlock.
        std::lock_guard<std::mutex> guard(sinkLock);
        s = sink();
    }
    if (s) {
        s(line);
        return;
    }
    std::fprintf(stderr, "dui: %s\n", zplat::wideToUtf8(line).c_str());
}

}  // namespace dui
