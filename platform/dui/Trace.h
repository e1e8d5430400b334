#pragma once
// The library's trace: the reasons of failures (a skin that cannot be built) and what programs
// write with DUI__Trace. Lines go to standard error unless a sink is set (tests read them).
#include <functional>
#include <string>

#include "platform/Export.h"
#include "platform/dui/DuiString.h"

// printf-style as swprintf reads formats here (%ls for a wide text).
ZPLAT_API void DUI__Trace(LPCTSTR pstrFormat, ...);

namespace dui {
// Replaces where trace lines go; an empty function goes back to standard error.
ZPLAT_API void setTraceSink(std::function<void(const std::wstring& line)> sink);
ZPLAT_API void trace(const std::wstring& line);
}  // namespace dui
