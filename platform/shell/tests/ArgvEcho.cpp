// Prints each argument of its own command line as CommandLineToArgvW splits GetCommandLineW, one a
// line, after the count.
#include <cstdio>

#include "platform/crypt/ProtectedData.h"
#include "platform/shell/Shell.h"
#include "platform/text/Text.h"

int main() {
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr) return 2;
    std::printf("%d\n", count);
    for (int i = 1; i < count; ++i) std::printf("[%s]\n", zplat::wideToUtf8(arguments[i]).c_str());
    LocalFree(arguments);
    return 0;
}
