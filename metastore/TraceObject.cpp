#include "metastore/TraceObject.h"

#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "platform/clock/Clock.h"

namespace Metastore {

TraceObject::TraceObject(const std::string& module, const std::string& label)
    : module_(module), label_(label), start_(static_cast<uint32_t>(GetTickCount())) {
    CLogAssist::WriteLog("TraceObject::TraceObject", __LINE__, module_, loglevel::kEvent, resultcode::kOk,
                         "%s Entered", label_.c_str());
}

TraceObject::~TraceObject() {
    try {
        // Unsigned difference: right across a wrap of the 32-bit tick count.
        const uint32_t spent = static_cast<uint32_t>(GetTickCount()) - start_;
        CLogAssist::WriteLog("TraceObject::~TraceObject", __LINE__, module_, loglevel::kEvent, resultcode::kOk,
                             "%s Exited | %d ms", label_.c_str(), static_cast<int>(spent));
    } catch (...) {
        // A trace must never turn the end of a scope into a failure.
    }
}

}  // namespace Metastore
