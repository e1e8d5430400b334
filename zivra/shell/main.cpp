// The main program: wWinMain with the program's own module and command line.
#include "platform/loader/Loader.h"
#include "platform/shell/Shell.h"
#include "zivra/shell/ProgramEntry.h"

int main() { return wWinMain(GetModuleHandleW(nullptr), nullptr, GetCommandLineW(), SW_SHOWNORMAL); }
