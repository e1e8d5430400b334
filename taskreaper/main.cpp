// taskreaper <switch> [argument]: ends processes by image name or window title, or creates or
// removes the scheduled start task. Opens no window; the exit code is always 0.
#include <string>
#include <vector>

#include "platform/text/Text.h"
#include "taskreaper/ProcessReaper.h"

int main(int argc, char** argv) {
    std::vector<std::wstring> arguments;
    for (int i = 0; i < argc; ++i) arguments.push_back(zplat::utf8ToWide(argv[i]));
    return taskreaper::runReaper(arguments);
}
