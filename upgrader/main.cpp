// upgrader: the update service of the client.
#include <string>
#include <vector>

#include "platform/text/Text.h"
#include "upgrader/ServiceEntry.h"

int main(int argc, char** argv) {
    std::vector<std::wstring> arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back(zplat::ansiToWide(argv[i]));
    return upgrader::runCommandLine(arguments);
}
