// Started by the process tests: does one small thing that the test can check from outside.
#include <fcntl.h>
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
    if (mode == "streams") {
        // The standard input back on the standard output, "to error" on the standard error, then
        // the descriptors it holds open besides the three.
        std::string input;
        char buffer[4096];
        ssize_t n;
        while ((n = read(0, buffer, sizeof buffer)) > 0) input.append(buffer, static_cast<size_t>(n));
        std::printf("in:%s\n", input.c_str());
        std::fflush(stdout);
        std::fprintf(stderr, "to error\n");
        std::string open;
        for (int fd = 3; fd < 1024; ++fd) {
            if (fcntl(fd, F_GETFD) != -1) open += " " + std::to_string(fd);
        }
        std::printf("open:%s\n", open.c_str());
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
