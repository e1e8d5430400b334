// testcloud --data DIR [--port N] [--plain] [--seed FILE]
// Prints one line with its base address once it accepts connections, then serves until it is
// stopped (SIGTERM or SIGINT).
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <thread>

#include "tools/testcloud/CloudServer.h"

namespace {

int usage() {
    std::cerr << "usage: testcloud --data DIR [--port N] [--plain] [--seed FILE]" << std::endl;
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    testcloud::ServerOptions options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string text;
        if (arg == "--data") {
            if (!value(options.dataDir)) return usage();
        } else if (arg == "--seed") {
            if (!value(options.seedPath)) return usage();
        } else if (arg == "--port") {
            if (!value(text)) return usage();
            char* end = nullptr;
            long port = std::strtol(text.c_str(), &end, 10);
            if (*end != '\0' || port < 0 || port > 65535) return usage();
            options.port = static_cast<int>(port);
        } else if (arg == "--plain") {
            options.plain = true;
        } else {
            return usage();
        }
    }
    if (options.dataDir.empty()) return usage();

    // Stop signals are taken by one thread; all others inherit the blocked mask.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    try {
        testcloud::CloudServer server(options);
        std::string base = server.start();
        std::thread([&server] { server.run(); }).detach();
        std::cout << base << std::endl;
        int signal = 0;
        sigwait(&stops, &signal);
        // Every answered change is already committed; nothing is left to write.
        std::cout.flush();
        std::_Exit(0);
    } catch (const std::exception& e) {
        std::cerr << "testcloud: " << e.what() << std::endl;
        return 1;
    }
}
