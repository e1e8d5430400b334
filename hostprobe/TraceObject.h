#pragma once
// Scope trace of this library, in this library's own log (the foundations' trace, compiled into
// this library).
#include "common/foundation/ScopeTrace.h"

namespace Hostprobe {

using TraceObject = CScopeTrace;

}  // namespace Hostprobe
