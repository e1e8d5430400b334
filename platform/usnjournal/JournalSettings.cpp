/*
 * Turns environment variables and the clock into the values the journals work with. Nothing is
 * cached, so a changed variable counts from the next call on.
 */
#include "platform/usnjournal/JournalSettings.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>

#include "platform/fs/FileSystem.h"

namespace zplat {
namespace usn {
namespace {

// Takes only a whole non-negative decimal number: "250" gives 250, while "250ms", "-1" or an empty
// value gives the fallback.
long longSetting(const char* name, long fallback) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return fallback;
    char* end = nullptr;
    long parsed = std::strtol(value, &end, 10);
    return (end != nullptr && *end == '\0' && parsed >= 0) ? parsed : fallback;
}

}  // namespace

std::string stateRoot() {
    const char* dir = std::getenv("ZIVRA_USNJOURNAL_DIR");
    if (dir != nullptr && *dir != '\0') return dir;
    return "/var/lib/zivra/usnjournal";
}

std::string stateFolderOf(const MappedDrive& drive) {
    DWORD serial = 0;
    std::wstring root;
    root += drive.letter;
    root += L":\\";
    GetVolumeInformationW(root.c_str(), nullptr, 0, &serial, nullptr, nullptr, nullptr, 0);
    char name[32];
    // Drive C with serial 0x1A2B gives "C-00001A2B".
    std::snprintf(name, sizeof(name), "%c-%08X", static_cast<char>(drive.letter), serial);
    return stateRoot() + "/" + name;
}

long watchLimit() { return longSetting("ZIVRA_USNJOURNAL_WATCH_LIMIT", 0); }
long overflowAfter() { return longSetting("ZIVRA_USNJOURNAL_OVERFLOW_AFTER", 0); }
int64_t deletionMilliseconds() { return longSetting("ZIVRA_USNJOURNAL_DELETE_MS", 0); }

int64_t nowFileTime() {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    // Counts in 100 ns units from 1601: 1 s and 500 ns after 1970 give 10000005 plus the distance
    // between the two epochs.
    return static_cast<int64_t>(ts.tv_sec) * 10000000 + ts.tv_nsec / 100 + 116444736000000000ll;
}

}  // namespace usn
}  // namespace zplat
