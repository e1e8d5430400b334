// Device-information libraries that misbehave, for the sign-in tests: one refuses every property,
// one answers an empty device name, one answers a value of exactly 1023 bytes, one lacks the export.
#include <cstring>
#include <string>

#include "platform/win/LastError.h"

#ifndef QUILLET_NO_EXPORT
extern "C" __attribute__((visibility("default"))) unsigned char quillet_device_get_info(const char* property,
                                                                                      char* buffer, int size,
                                                                                      int*) {
    std::string value;
    if (std::strcmp(property, "quillet_device_id") == 0) {
        value = "test-device-id";
    } else if (std::strcmp(property, "quillet_device_name") == 0) {
        value = "test-host";
    } else if (std::strcmp(property, "quillet_device_os_version") == 0) {
        value = "Test OS 1.0";
    } else {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
#ifdef QUILLET_FAIL
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
#endif
#ifdef QUILLET_EMPTY_NAME
    if (std::strcmp(property, "quillet_device_name") == 0) value.clear();
#endif
#ifdef QUILLET_LONG_VALUE
    if (std::strcmp(property, "quillet_device_id") == 0) value.assign(1023, 'i');
#endif
    if (value.size() + 1 > static_cast<size_t>(size)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(buffer, value.c_str(), value.size() + 1);
    return 1;
}
#else
extern "C" __attribute__((visibility("default"))) int quillet_other_call() { return 0; }
#endif
