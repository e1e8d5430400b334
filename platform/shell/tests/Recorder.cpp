// A program that records how it was started: its user, its arguments and the display variables
// of its environment, in records/<pid>.txt beside itself, for the launcher tests.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    char self[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length <= 0) return 2;
    std::string folder(self, static_cast<size_t>(length));
    folder = folder.substr(0, folder.find_last_of('/'));
    const std::string path = folder + "/records/" + std::to_string(getpid()) + ".txt";
    const std::string partial = path + ".part";
    FILE* out = std::fopen(partial.c_str(), "w");
    if (out == nullptr) return 3;
    std::fprintf(out, "uid=%u\n", static_cast<unsigned>(getuid()));
    for (int i = 1; i < argc; ++i) std::fprintf(out, "arg=%s\n", argv[i]);
    for (const char* name : {"DISPLAY", "XDG_RUNTIME_DIR", "HOME", "USER"}) {
        const char* value = std::getenv(name);
        if (value != nullptr) std::fprintf(out, "env=%s=%s\n", name, value);
    }
    std::fclose(out);
    // Whole records only: the tests read a file once it has its name.
    return std::rename(partial.c_str(), path.c_str()) == 0 ? 0 : 4;
}
