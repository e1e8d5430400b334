// A program that the update service starts in the tests. It appends one line to the file that
// the environment variable RECORD_VARIABLE names: its uid, then its arguments, separated by
// blanks; then it exits.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const char* path = std::getenv(RECORD_VARIABLE);
    if (path == nullptr) return 2;
    FILE* record = std::fopen(path, "a");
    if (record == nullptr) return 3;
    std::fprintf(record, "%u", static_cast<unsigned>(getuid()));
    for (int i = 1; i < argc; ++i) std::fprintf(record, " %s", argv[i]);
    std::fprintf(record, "\n");
    std::fclose(record);
    return 0;
}
