#pragma once
// Inside the process module: the handle of a child started by another file of the module.
#include <sys/types.h>

#include "platform/win/WinTypes.h"

namespace zplat {
namespace processdetail {
// A waitable process handle for a child of this process (collected like every started child).
HANDLE registerChild(pid_t pid);
}  // namespace processdetail
}  // namespace zplat
