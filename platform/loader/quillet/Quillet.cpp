// The device-information library shipped beside the program: the identity of this computer that
// every sign-in sends. The device id is a digest keyed for this application, so the machine's own
// id never leaves the computer and other programs cannot link their ids to ours.
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/win/LastError.h"

namespace {

const char kDigestKey[] = "zivra device identity v1";

bool readFile(const char* path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    out = text.str();
    return true;
}

std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

bool deviceId(std::string& out) {
    std::string machine;
    if (!readFile("/etc/machine-id", machine) && !readFile("/var/lib/dbus/machine-id", machine)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    machine = trimmed(machine);
    if (machine.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (HMAC(EVP_sha256(), kDigestKey, static_cast<int>(sizeof(kDigestKey) - 1),
             reinterpret_cast<const unsigned char*>(machine.data()), machine.size(), digest, &length) == nullptr ||
        length < 16) {
        SetLastError(ERROR_INVALID_FUNCTION);
        return false;
    }
    // Shaped as a GUID, as device ids of this kind usually are.
    char text[40];
    std::snprintf(text, sizeof(text), "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                  digest[0], digest[1], digest[2], digest[3], digest[4], digest[5], digest[6], digest[7],
                  digest[8], digest[9], digest[10], digest[11], digest[12], digest[13], digest[14], digest[15]);
    out = text;
    return true;
}

bool hostName(std::string& out) {
    char name[256] = {};
    if (gethostname(name, sizeof(name) - 1) != 0 || name[0] == '\0') {
        zplat::setLastErrorFromErrno();
        return false;
    }
    out = name;
    return true;
}

std::string osReleaseValue(const std::string& text, const std::string& key) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.compare(0, key.size() + 1, key + "=") != 0) continue;
        std::string value = trimmed(line.substr(key.size() + 1));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return std::string();
}

bool osVersion(std::string& out) {
    std::string text;
    if (!readFile("/etc/os-release", text) && !readFile("/usr/lib/os-release", text)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    out = osReleaseValue(text, "PRETTY_NAME");
    if (out.empty()) out = trimmed(osReleaseValue(text, "NAME") + " " + osReleaseValue(text, "VERSION_ID"));
    if (out.empty()) out = "Linux";
    return true;
}

}  // namespace

// Fills buffer with the property's value as UTF-8 with a closing zero; false with the last error
// set when the property is unknown (87), cannot be read, or does not fit (122).
extern "C" __attribute__((visibility("default"))) unsigned char quillet_device_get_info(const char* property,
                                                                                      char* buffer, int size,
                                                                                      int* count) {
    if (property == nullptr || buffer == nullptr || size <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string value;
    bool read = false;
    if (std::strcmp(property, "quillet_device_id") == 0) {
        read = deviceId(value);
    } else if (std::strcmp(property, "quillet_device_name") == 0) {
        read = hostName(value);
    } else if (std::strcmp(property, "quillet_device_os_version") == 0) {
        read = osVersion(value);
    } else {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (!read) return 0;
    if (value.size() + 1 > static_cast<size_t>(size)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(buffer, value.c_str(), value.size() + 1);
    if (count != nullptr) *count = static_cast<int>(value.size());
    SetLastError(ERROR_SUCCESS);
    return 1;
}
