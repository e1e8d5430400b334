#pragma once
// What the loader's resource table needs of the library table.
#include "platform/loader/Loader.h"

namespace zplat {
// The load address of a loaded library (null: the running program); null with *error 6 for a
// handle that is not loaded.
const void* moduleBase(HMODULE module, DWORD* error);
}  // namespace zplat
