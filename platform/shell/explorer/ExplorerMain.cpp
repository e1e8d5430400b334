// The stand-in of explorer.exe: opens the one page, file or folder it is given with the user's
// opener, by the same rules as ShellExecuteW. Anything else opens nothing.
#include <string>
#include <vector>

#include "platform/shell/Shell.h"
#include "platform/text/Text.h"

int main(int argc, char** argv) {
    std::vector<std::wstring> arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back(zplat::utf8ToWide(argv[i]));
    return zplat::openWithUserOpener(arguments) == 0 ? 0 : 1;
}
