// Started by the process tests: does one small thing that the test can check from outside.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) return 100;
    const std::string mode = argv[1];
    if (mode == "exit" && argc == 3) return std::atoi(argv[2]);
    if (mode == "args" && argc >= 3) {
        // The folder, then every further argument, each ended by a NUL byte.
        FILE* f = std::fopen(argv[2], "wb");
        if (!f) return 101;
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd)) return 102;
        std::fwrite(cwd, 1, std::strlen(cwd) + 1, f);
        for (int i = 3; i < argc; ++i) std::fwrite(argv[i], 1, std::strlen(argv[i]) + 1, f);
        std::fclose(f);
        return 0;
    }
    if (mode == "session" && argc == 3) {
        FILE* f = std::fopen(argv[2], "wb");
        if (!f) return 101;
        char c = 0;
        const bool ownSession = getsid(0) == getpid();
        const bool stdinEmpty = read(0, &c, 1) == 0;
        std::fprintf(f, "%d %d", ownSession ? 1 : 0, stdinEmpty ? 1 : 0);
        std::fclose(f);
        return 0;
    }
    if (mode == "sleep") {
        for (;;) pause();
    }
    if (mode == "signal" && argc == 3) {
        signal(std::atoi(argv[2]), SIG_DFL);
        raise(std::atoi(argv[2]));
        return 103;
    }
    return 100;
}
