#pragma once
// Scope trace of the REST library's interface: one log line when a traced scope is entered and
// one, with the milliseconds spent, when it is left by any way, exceptions included. The lines
// are written by the foundations' trace (kept hidden inside the library).
#include <cstdint>
#include <string>

#include "cloudwire/CloudwireExport.h"

class CLOUDWIRE_API TraceObject {
public:
    TraceObject(const std::string& module, const std::string& label);
    ~TraceObject();

    TraceObject(const TraceObject&) = delete;
    TraceObject& operator=(const TraceObject&) = delete;

    // Milliseconds between two tick counts, right across a wrap of the 32-bit counter.
    static uint32_t elapsedMs(uint32_t start, uint32_t now) { return now - start; }

private:
    std::string module_;
    std::string label_;
    uint32_t start_;
};
