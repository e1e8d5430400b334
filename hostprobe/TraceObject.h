#pragma once
// Scope trace of this library: a line when a traced scope is entered and one with the
// milliseconds spent when it is left, in this library's own log.
#include <cstdint>
#include <string>

namespace Hostprobe {

class TraceObject {
public:
    TraceObject(const std::string& module, const std::string& label);
    ~TraceObject();

    TraceObject(const TraceObject&) = delete;
    TraceObject& operator=(const TraceObject&) = delete;

private:
    std::string module_;
    std::string label_;
    uint32_t start_;
};

}  // namespace Hostprobe
