#pragma once
// Scope trace: a log line when a traced scope is entered and one with the milliseconds spent when
// it is left by any way, exceptions included. Every deliverable carries the foundations, so the
// lines go to the log of the deliverable that traces (each library keeps its own).
#include <cstdint>
#include <string>

#include "common/foundation/FoundationExport.h"

class FOUNDATION_API CScopeTrace {
public:
    CScopeTrace(const std::string& module, const std::string& label);
    ~CScopeTrace();

    CScopeTrace(const CScopeTrace&) = delete;
    CScopeTrace& operator=(const CScopeTrace&) = delete;

    // The two lines, for a trace class of a library's own interface that cannot hold this one.
    static void entered(const std::string& module, const std::string& label);
    static void left(const std::string& module, const std::string& label, uint32_t start);
    static uint32_t now();
    // Milliseconds between two tick counts, right across a wrap of the 32-bit counter.
    static uint32_t elapsedMs(uint32_t start, uint32_t now) { return now - start; }

private:
    std::string module_;
    std::string label_;
    uint32_t start_;
};
