#pragma once
#include "platform/Export.h"
#include "platform/win/WinTypes.h"

// The calling thread's last error, as every platform call leaves it.
ZPLAT_API DWORD GetLastError();
ZPLAT_API void SetLastError(DWORD error);

namespace zplat {
// The Win32 error number that stands for a Linux errno (ENOENT -> 2, EACCES -> 5, EEXIST -> 183, ...).
ZPLAT_API DWORD win32ErrorFromErrno(int err);
// Sets the last error from errno and returns it.
ZPLAT_API DWORD setLastErrorFromErrno();
}  // namespace zplat
