#pragma once
// The core foundations are one source compiled into every deliverable. The core library
// exports them; every other deliverable keeps a hidden copy with state of its own.
#if defined(ZIVRA_FOUNDATION_HIDDEN)
#define FOUNDATION_API __attribute__((visibility("hidden")))
#else
#define FOUNDATION_API __attribute__((visibility("default")))
#endif
