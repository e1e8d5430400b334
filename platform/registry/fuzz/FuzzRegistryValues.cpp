// The decoding of stored registry values: data of any type set through the calls, and data that
// someone else left in the store file (bytes that are no valid UTF-8 in a text value), read back
// through every call that hands values out.
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/registry/Registry.h"

namespace {

const wchar_t kKey[] = L"SOFTWARE\\Halvern\\ZivraApp\\Zivra\\Setting";

void readBack(HKEY key) {
    DWORD type = 0;
    DWORD size = 0;
    RegQueryValueExW(key, L"v", nullptr, &type, nullptr, &size);
    std::vector<BYTE> small(3);
    DWORD smallSize = static_cast<DWORD>(small.size());
    RegQueryValueExW(key, L"v", nullptr, &type, small.data(), &smallSize);
    std::vector<BYTE> whole(size + 2);
    DWORD wholeSize = static_cast<DWORD>(whole.size());
    RegQueryValueExW(key, L"v", nullptr, &type, whole.data(), &wholeSize);
    wchar_t name[64];
    DWORD nameLength = 64;
    DWORD enumSize = static_cast<DWORD>(whole.size());
    RegEnumValueW(key, 0, name, &nameLength, nullptr, &type, whole.data(), &enumSize);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::string folder = std::filesystem::temp_directory_path() / ("zivra-fuzz-registry-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    setenv("ZIVRA_REGISTRY_DIR", folder.c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size < 1) return 0;
    // The first byte picks the type (all of the registry's types and a few beyond them).
    const DWORD type = bytes[0] % 13;
    const BYTE* data = bytes + 1;
    const DWORD dataSize = static_cast<DWORD>(size - 1);
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS) {
        return 0;
    }
    RegSetValueExW(key, L"v", 0, type, data, dataSize);
    readBack(key);

    // The same bytes as another writer of the store would leave them.
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(zplat::registryHiveFile(HKEY_CURRENT_USER).c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) ==
        SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "UPDATE vals SET type = ?, data = ? WHERE folded = 'v'", -1, &statement,
                               nullptr) == SQLITE_OK) {
            sqlite3_bind_int64(statement, 1, type);
            sqlite3_bind_blob(statement, 2, data, static_cast<int>(dataSize), SQLITE_TRANSIENT);
            sqlite3_step(statement);
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close_v2(db);
    readBack(key);
    RegDeleteValueW(key, L"v");
    RegCloseKey(key);
    return 0;
}
