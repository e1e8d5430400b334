#pragma once
// Scope trace of the caches, in this library's own log (the foundations' trace, compiled into
// this library).
#include "common/foundation/ScopeTrace.h"

namespace Metastore {

using TraceObject = CScopeTrace;

}  // namespace Metastore
