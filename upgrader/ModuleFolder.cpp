#include "upgrader/ModuleFolder.h"

#include "platform/process/Process.h"

namespace upgrader {

std::wstring getModuleFolder() {
    // Longer than the 260 characters of the Windows buffer: a program deep in a test folder or a
    // long install path would otherwise lose its folder.
    wchar_t path[4096] = {0};
    const DWORD length = GetModuleFileNameW(nullptr, path, 4096);
    const std::wstring full(path, length);
    const size_t slash = full.rfind(L'\\');
    if (slash == std::wstring::npos) return std::wstring();
    return full.substr(0, slash + 1);
}

}  // namespace upgrader
