#include "zivra/ui_kit/UserConfig.h"

#include "common/foundation/Utility.h"
#include "platform/text/Text.h"
#include "zivra/ui_kit/RegistryAccess.h"

namespace Vessa {

std::wstring getUserConfigPath() { return userConfigPathOf(getUserId()); }

std::wstring userConfigPathOf(int64_t userId) {
    if (userId == 0) return std::wstring();
    const std::wstring localAppData = getLocalAppDataPath();
    if (localAppData.empty()) return std::wstring();
    const std::wstring id = zplat::formatInt64W(userId);
    return toWindowsPath(localAppData + L"\\Zivra\\UserData\\" + id + L"\\" + id + L"\\Config.ini");
}

}  // namespace Vessa
