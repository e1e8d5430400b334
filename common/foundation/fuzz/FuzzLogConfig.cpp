// The rewriting of a logging properties file: an arbitrary file in, the module's own copy out.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/foundation/CLogAssist.h"

namespace {

// Set once by the initializer and then shared by the runs of one process.
std::string folder;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The process id keeps fuzzers that run side by side out of each other's files.
    folder = std::filesystem::temp_directory_path() / ("zivra-fuzz-logconf-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const std::string config = folder + "/log4cpp.conf";
    {
        // The block ends the stream's life, so the bytes are flushed and the file closed before it
        // is read.
        std::ofstream out(config, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    }
    CLogAssist::ReplaceLogFileName(config, folder + "/module.log", folder + "/copy.conf");
    CLogAssist::ReplaceLogFileName(config, "", folder + "/copy.conf");
    return 0;
}
