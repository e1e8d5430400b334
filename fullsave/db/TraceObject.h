#pragma once
// Scope trace of the backup databases, in this library's own log (the foundations' trace, compiled into
// this library).
#include "common/foundation/ScopeTrace.h"

namespace Fullsave {

using TraceObject = CScopeTrace;

}  // namespace Fullsave
