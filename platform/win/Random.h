#pragma once
// rand_s: random numbers from the kernel's random source (getrandom), as the C runtime of
// Windows takes them from the system's. Safe to call from any number of threads at once.
#include "platform/Export.h"
#include "platform/win/WinTypes.h"

typedef int errno_t;

// 0 and *value set; EINVAL for a null pointer, or the errno of the kernel's refusal (*value 0).
ZPLAT_API errno_t rand_s(unsigned int* value);
