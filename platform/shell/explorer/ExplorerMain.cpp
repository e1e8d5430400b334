// The stand-in of explorer.exe: opens the one page, file or folder it is given with the user's
// opener, by the same rules as ShellExecuteW. Started without an argument (the file manager
// started anew) it opens the user's desktop folder. Anything else opens nothing.
#include <string>
#include <vector>

#include "platform/knownfolders/KnownFolders.h"
#include "platform/shell/Shell.h"
#include "platform/text/Text.h"

int main(int argc, char** argv) {
    std::vector<std::wstring> arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back(zplat::utf8ToWide(argv[i]));
    if (arguments.empty()) {
        WCHAR desktop[MAX_PATH];
        if (!SHGetSpecialFolderPathW(nullptr, desktop, CSIDL_DESKTOPDIRECTORY, FALSE)) return 1;
        arguments.push_back(desktop);
    }
    return zplat::openWithUserOpener(arguments) == 0 ? 0 : 1;
}
