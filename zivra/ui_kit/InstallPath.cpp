/*
 * Finds the install folder in the registry, machine hive first, and gives it one form that callers
 * can append relative names to; the process-wide copy is taken from the first such read.
 */
#include "zivra/ui_kit/InstallPath.h"

#include "common/foundation/Utility.h"
#include "zivra/ui_kit/RegistryAccess.h"

namespace Vessa {

std::wstring getInstallPath() { return readInstallPath(kSettingKey, kSettingKey); }

std::wstring readInstallPath(const std::wstring& machineKey, const std::wstring& userKey) {
    std::wstring path;
    if (readRegistryString(HKEY_LOCAL_MACHINE, machineKey, L"AppPath", path) != ERROR_SUCCESS) {
        path.clear();
        if (readRegistryString(HKEY_CURRENT_USER, userKey, L"AppPath", path) != ERROR_SUCCESS)
            return std::wstring();
    }
    if (!path.empty() && path.back() != L'\\' && path.back() != L'/') path += L'\\';
    return replaceAll(path, L"/", L"\\");
}

const std::wstring& processInstallPath() {
    // An empty first result is kept too, until the process ends.
    static const std::wstring path = getInstallPath();
    return path;
}

}  // namespace Vessa
