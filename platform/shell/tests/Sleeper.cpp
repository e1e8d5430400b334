// A program that waits until it is ended, for the tests of the tools that end processes: copied
// under the image names they look for. With SLEEPER_PIDFILE set it writes its pid there first.
// Plain C++, so that a copy runs as any user.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main() {
    const char* pidFile = std::getenv("SLEEPER_PIDFILE");
    if (pidFile != nullptr && *pidFile != '\0') {
        const std::string partial = std::string(pidFile) + ".part";
        FILE* out = std::fopen(partial.c_str(), "w");
        if (out == nullptr) return 3;
        std::fprintf(out, "%d\n", static_cast<int>(getpid()));
        std::fclose(out);
        if (std::rename(partial.c_str(), pidFile) != 0) return 4;
    }
    for (;;) pause();
}
