// usnwatch: the change-journal service of the full backup.
#include <string>
#include <vector>

#include "platform/text/Text.h"
#include "usnwatch/ServiceEntry.h"

int main(int argc, char** argv) {
    std::vector<std::wstring> arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back(zplat::ansiToWide(argv[i]));
    return usnwatch::runCommandLine(arguments);
}
