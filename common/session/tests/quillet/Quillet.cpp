// A device-information library of the tests, with the export the account manager reads. What it
// answers is chosen by the environment variable ZIVRA_TEST_QUILLET at each call:
//   (unset)      id "test-device-1", host "test-host", OS "Test OS 1.0"
//   "next"       the same with id "test-device-2", host "test-host-2", OS "Test OS 2.0"
//   "empty-name" a new id ("test-device-3"), then an empty host name
//   "refuse-os"  id and host, then a refusal of the OS version with last error 1168
//   "long-id"    an id of 1023 bytes, then a host name of one byte written without its zero
// The variant built with QUILLET_NO_EXPORT has no export at all.
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/win/LastError.h"

#ifndef QUILLET_NO_EXPORT
namespace {

bool answer(char* buffer, int size, const std::string& value, bool withZero = true) {
    if (static_cast<int>(value.size()) + (withZero ? 1 : 0) > size) {
        SetLastError(122);
        return false;
    }
    std::memcpy(buffer, value.data(), value.size());
    if (withZero) buffer[value.size()] = 0;
    return true;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) unsigned char quillet_device_get_info(const char* property,
                                                                                        char* buffer,
                                                                                        int size,
                                                                                        int* count) {
    if (count != nullptr) *count = 0;
    const char* modeText = std::getenv("ZIVRA_TEST_QUILLET");
    const std::string mode = modeText != nullptr ? modeText : "";
    const std::string name = property != nullptr ? property : "";
    if (name == "quillet_device_id") {
        if (mode == "long-id") return answer(buffer, size, std::string(1023, 'd'));
        if (mode == "empty-name") return answer(buffer, size, "test-device-3");
        return answer(buffer, size, mode == "next" ? "test-device-2" : "test-device-1");
    }
    if (name == "quillet_device_name") {
        if (mode == "empty-name") return answer(buffer, size, "");
        if (mode == "long-id") return answer(buffer, size, "h", false);
        return answer(buffer, size, mode == "next" ? "test-host-2" : "test-host");
    }
    if (name == "quillet_device_os_version") {
        if (mode == "refuse-os") {
            SetLastError(1168);
            return 0;
        }
        return answer(buffer, size, mode == "next" ? "Test OS 2.0" : "Test OS 1.0");
    }
    SetLastError(87);
    return 0;
}
#else
extern "C" __attribute__((visibility("default"))) int quillet_other_export() { return 0; }
#endif
