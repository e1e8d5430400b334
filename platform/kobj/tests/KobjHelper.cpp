// Started by the kernel object tests: looks at named objects from a second process.
// Exit codes: 0 done / object seen / signalled, 1 object not found / timed out, 2 anything else.
#include <cstdlib>
#include <string>

#include "platform/kobj/KernelObjects.h"
#include "platform/text/Text.h"
#include "platform/win/LastError.h"

namespace {
std::wstring w(const char* s) { return zplat::utf8ToWide(s); }

int waitFor(HANDLE h, DWORD ms) {
    const DWORD r = WaitForSingleObject(h, ms);
    return r == WAIT_OBJECT_0 || r == WAIT_ABANDONED ? 0 : (r == WAIT_TIMEOUT ? 1 : 2);
}

// Tells the test that this process is ready (it waits on that event), then waits until told to end.
int signalAndHold(const char* ready, const char* quit) {
    HANDLE r = OpenEventW(EVENT_ALL_ACCESS, FALSE, w(ready).c_str());
    HANDLE q = OpenEventW(EVENT_ALL_ACCESS, FALSE, w(quit).c_str());
    if (!r || !q || !SetEvent(r)) return 2;
    return waitFor(q, INFINITE);
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string mode = argv[1];
    const std::wstring name = w(argv[2]);
    if (mode == "open-event") {
        HANDLE h = OpenEventW(EVENT_ALL_ACCESS, FALSE, name.c_str());
        if (h) return 0;
        return GetLastError() == ERROR_FILE_NOT_FOUND ? 1 : 2;
    }
    if (mode == "wait-event" && argc == 4) {
        HANDLE h = OpenEventW(SYNCHRONIZE, FALSE, name.c_str());
        return h ? waitFor(h, static_cast<DWORD>(std::strtoul(argv[3], nullptr, 10))) : 2;
    }
    if (mode == "set-event") {
        HANDLE h = OpenEventW(EVENT_MODIFY_STATE, FALSE, name.c_str());
        return h && SetEvent(h) ? 0 : 2;
    }
    if (mode == "hold-event" && argc == 5) {
        HANDLE h = CreateEventW(nullptr, TRUE, FALSE, name.c_str());
        if (!h || GetLastError() == ERROR_ALREADY_EXISTS) return 2;
        return signalAndHold(argv[3], argv[4]);
    }
    if (mode == "hold-mutex" && argc == 5) {
        // Takes the mutex and ends without releasing it.
        HANDLE h = CreateMutexW(nullptr, TRUE, name.c_str());
        if (!h) return 2;
        return signalAndHold(argv[3], argv[4]);
    }
    if (mode == "release-semaphore" && argc == 4) {
        HANDLE h = OpenSemaphoreW(SEMAPHORE_MODIFY_STATE, FALSE, name.c_str());
        return h && ReleaseSemaphore(h, std::atoi(argv[3]), nullptr) ? 0 : 2;
    }
    return 2;
}
