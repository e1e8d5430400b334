// A stand-in of the outside check library that tells classified files apart, for the tests. A
// file whose name holds "classified" is classified; one whose name holds "unanswered" gets no
// result. Variants leave an export out. ScrutinStats tells the tests how the library was used.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::atomic<int> environments{0};
std::atomic<int> checks{0};
std::atomic<int> releases{0};
std::atomic<int> outstanding{0};

[[maybe_unused]] const char kClassified[] =
    "<Result><ResultType>4</ResultType><Level>secret</Level></Result>";
[[maybe_unused]] const char kPlain[] = "<Result><ResultType>0</ResultType></Result>";

[[maybe_unused]] std::u16string nameOf(const char16_t* path) {
    std::u16string text(path);
    const size_t slash = text.find_last_of(u'\\');
    return slash == std::u16string::npos ? text : text.substr(slash + 1);
}

[[maybe_unused]] bool holds(const std::u16string& text, const char* word) {
    std::u16string wide(word, word + std::strlen(word));
    return text.find(wide) != std::u16string::npos;
}

}  // namespace

extern "C" {

#ifndef SCRUTIN_NO_SETCHECKENV
__attribute__((visibility("default"))) int SetCheckEnv(const char16_t*, int) {
    ++environments;
    return 0;
}
#endif

#ifndef SCRUTIN_NO_CHECKFILE
__attribute__((visibility("default"))) const char* CheckFile(const char16_t* path, int, int, const char16_t*,
                                                             const char16_t*, int) {
    ++checks;
    const std::u16string name = nameOf(path);
    if (holds(name, "unanswered")) return nullptr;
    const char* text = holds(name, "classified") ? kClassified : kPlain;
    // The result belongs to the library until it is given back.
    char* result = static_cast<char*>(std::malloc(std::strlen(text) + 1));
    std::strcpy(result, text);
    ++outstanding;
    return result;
}
#endif

#ifndef SCRUTIN_NO_RELEASEMEMORY
__attribute__((visibility("default"))) void ReleaseMemory(const char* result) {
    if (result == nullptr) return;
    ++releases;
    --outstanding;
    std::free(const_cast<char*>(result));
}
#endif

__attribute__((visibility("default"))) void ScrutinStats(int* setEnv, int* checked, int* released,
                                                         int* held) {
    *setEnv = environments.load();
    *checked = checks.load();
    *released = releases.load();
    *held = outstanding.load();
}
}
