// The main program: wWinMain with the program's own module and command line.
#include <csignal>

#include "platform/loader/Loader.h"
#include "platform/shell/Shell.h"
#include "zivra/pages/sharing/ShareDialogLinks.h"
#include "zivra/shell/ProgramEntry.h"

int main() {
    // A restarted program gets a pipe as its standard output and error whose reading end is
    // already closed; a write there fails as on Windows instead of ending the program.
    std::signal(SIGPIPE, SIG_IGN);
    // The share-link list and the older share dialog open each other.
    Vessa::installShareDialogLinks();
    return wWinMain(GetModuleHandleW(nullptr), nullptr, GetCommandLineW(), SW_SHOWNORMAL);
}
