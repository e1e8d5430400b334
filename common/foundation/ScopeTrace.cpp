/*
 * Logs the start and end of a scope with the time between them; the constructor and destructor
 * only call the static functions, which other code can also use directly with a start tick taken
 * from now().
 */
#include "common/foundation/ScopeTrace.h"

#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "platform/clock/Clock.h"

uint32_t CScopeTrace::now() { return static_cast<uint32_t>(GetTickCount()); }

void CScopeTrace::entered(const std::string& module, const std::string& label) {
    CLogAssist::WriteLog("TraceObject::TraceObject", __LINE__, module, loglevel::kEvent, resultcode::kOk,
                         "%s Entered", label.c_str());
}

void CScopeTrace::left(const std::string& module, const std::string& label, uint32_t start) {
    try {
        // Unsigned subtraction covers a counter wrap: start 0xFFFFFFF0 and now 0x10 give 0x20, so
        // 32 ms.
        const uint32_t spent = elapsedMs(start, now());
        CLogAssist::WriteLog("TraceObject::~TraceObject", __LINE__, module, loglevel::kEvent, resultcode::kOk,
                             "%s Exited | %d ms", label.c_str(), static_cast<int>(spent));
    } catch (...) {
        // A trace must never turn the end of a scope into a failure.
    }
}

CScopeTrace::CScopeTrace(const std::string& module, const std::string& label)
    : module_(module), label_(label), start_(now()) {
    // If this throws, the destructor does not run and no exit line follows.
    entered(module_, label_);
}

CScopeTrace::~CScopeTrace() { left(module_, label_, start_); }
