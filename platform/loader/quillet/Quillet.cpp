// The device-information library shipped beside the program: the identity of this computer that
// every sign-in sends. The device id is a digest keyed for this application, so the machine's own
// id never leaves the computer and other programs cannot link their ids to ours.
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/registry/Registry.h"
#include "platform/win/LastError.h"

// Where the system keeps the machine's own id (tests of a machine without one point it elsewhere).
#ifndef QUILLET_MACHINE_ID_FILES
#define QUILLET_MACHINE_ID_FILES "/etc/machine-id", "/var/lib/dbus/machine-id"
#endif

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

// The machine's id in the machine's store, as Windows keeps one: made once at random by the first
// caller that finds none. The user's store stands in when the machine's cannot be written.
const wchar_t kStoreKey[] = L"SOFTWARE\\Microsoft\\Cryptography";
const wchar_t kStoreValue[] = L"MachineGuid";

bool readStoredId(HKEY root, std::string& out) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, kStoreKey, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
        return false;
    wchar_t text[64] = {};
    DWORD type = 0;
    DWORD size = sizeof(text) - sizeof(wchar_t);
    const LONG result =
        RegQueryValueExW(key, kStoreValue, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS || type != REG_SZ) return false;
    out.clear();
    for (const wchar_t* c = text; *c != 0; ++c)
        if (*c < 128) out.push_back(static_cast<char>(*c));
    out = trimmed(out);
    return !out.empty();
}

bool storeNewId(HKEY root, const std::string& id) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(root, kStoreKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE | KEY_WOW64_64KEY,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    const std::wstring text(id.begin(), id.end());
    const LONG result =
        RegSetValueExW(key, kStoreValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
}

bool storedMachineId(std::string& out) {
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER})
        if (readStoredId(root, out)) return true;
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof(bytes)) != 1) return false;
    char text[40];
    std::snprintf(text, sizeof(text), "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                  bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], (bytes[6] & 0x0f) | 0x40,
                  bytes[7], (bytes[8] & 0x3f) | 0x80, bytes[9], bytes[10], bytes[11], bytes[12], bytes[13],
                  bytes[14], bytes[15]);
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        // What the store holds afterwards counts, should another caller have been quicker.
        if (storeNewId(root, text) && readStoredId(root, out)) return true;
    }
    return false;
}

// The machine's own id: the system's file, else (containers have none) the machine's store.
bool machineId(std::string& out) {
    for (const char* path : {QUILLET_MACHINE_ID_FILES}) {
        if (readFile(path, out) && !trimmed(out).empty()) {
            out = trimmed(out);
            return true;
        }
    }
    return storedMachineId(out);
}

bool deviceId(std::string& out) {
    std::string machine;
    if (!machineId(machine)) {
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
