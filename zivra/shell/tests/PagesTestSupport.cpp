#include "zivra/shell/tests/PagesTestSupport.h"

#include <dirent.h>

#include <string>

#include "common/foundation/Utility.h"
#include "common/session/UserContext.h"
#include "common/session/UserInfoMgr.h"
#include "zivra/ui_kit/RegistryAccess.h"
#include "zivra/ui_kit/UserConfig.h"

namespace shelltest {

bool recordSignedInUser(UserContext* userContext) {
    UserInfoMgr* userInfo = userContext != nullptr ? userContext->getUserInfoMgr() : nullptr;
    if (userInfo == nullptr ||
        Vessa::writeRegistryValue(Vessa::kSettingKey, L"UserID", std::to_wstring(userInfo->getUserId())) != 0)
        return false;
    const std::wstring configFile = Vessa::getUserConfigPath();
    if (configFile.empty()) return false;
    createDirectories(configFile.substr(0, configFile.rfind(L'\\')));
    return true;
}

int threadCount() {
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.';
        closedir(tasks);
    }
    return count;
}

}  // namespace shelltest
