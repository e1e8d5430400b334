// A library for the loader tests with an entry point and resources of its own: DllMain writes
// "attach" and "detach" lines into the file LOADER_ENTRY_LOG names and refuses the attach when
// LOADER_ENTRY_FAIL is set; the resources come from Resourceful.rc.
#include <cstdio>
#include <cstdlib>

#include "platform/loader/Loader.h"

extern "C" __attribute__((visibility("default"))) BOOL DllMain(HMODULE, DWORD reason, LPVOID) {
    if (const char* log = std::getenv("LOADER_ENTRY_LOG")) {
        if (FILE* f = std::fopen(log, "a")) {
            std::fputs(reason == DLL_PROCESS_ATTACH ? "attach\n" : "detach\n", f);
            std::fclose(f);
        }
    }
    return reason == DLL_PROCESS_ATTACH && std::getenv("LOADER_ENTRY_FAIL") != nullptr ? FALSE : TRUE;
}

extern "C" __attribute__((visibility("default"))) int resourceful_marker() { return 79; }
