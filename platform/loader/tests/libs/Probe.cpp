// A small library for the loader tests: one export of its own, and a call into the C library so
// that the library's dependencies hold symbols the loader must not hand out as its exports.
#include <cstdlib>
#include <cstring>

extern "C" __attribute__((visibility("default"))) int probe_answer(const char* text) {
    char* copy = static_cast<char*>(std::malloc(std::strlen(text) + 1));
    std::strcpy(copy, text);
    const int length = static_cast<int>(std::strlen(copy));
    std::free(copy);
    return 40 + length;
}

// Not exported: hidden like everything the build does not mark.
extern "C" int probe_hidden() { return 7; }
