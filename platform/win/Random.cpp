/*
 * Fills one unsigned int from the kernel's random source, going on after a short read or an
 * interruption, so the caller gets a full value or an error number.
 */
#include "platform/win/Random.h"

#include <sys/random.h>

#include <cerrno>

errno_t rand_s(unsigned int* value) {
    if (value == nullptr) return EINVAL;
    unsigned int result = 0;
    size_t filled = 0;
    while (filled < sizeof(result)) {
        ssize_t got = getrandom(reinterpret_cast<char*>(&result) + filled, sizeof(result) - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            *value = 0;
            return errno;
        }
        filled += static_cast<size_t>(got);
    }
    *value = result;
    return 0;
}
