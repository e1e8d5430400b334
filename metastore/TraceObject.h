#pragma once
// Scope trace of the caches: a line when a traced scope is entered and one with the milliseconds
// spent when it is left, in this library's own log (the REST library keeps its own trace).
#include <cstdint>
#include <string>

namespace Metastore {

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

}  // namespace Metastore
