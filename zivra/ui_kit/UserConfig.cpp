#include "zivra/ui_kit/UserConfig.h"

#include "common/foundation/Utility.h"
#include "platform/text/Text.h"
#include "zivra/ui_kit/RegistryAccess.h"

namespace Vessa {

namespace {

// The fill running on this thread: its depth, and the file once a row asked for it.
struct FillState {
    int depth = 0;
    bool known = false;
    std::wstring path;
};
thread_local FillState t_fill;

}  // namespace

UserSettingsFill::UserSettingsFill() { ++t_fill.depth; }

UserSettingsFill::~UserSettingsFill() {
    if (--t_fill.depth > 0) return;
    t_fill.known = false;
    t_fill.path.clear();
}

std::wstring getUserConfigPath() {
    if (t_fill.depth == 0) return userConfigPathOf(getUserId());
    if (!t_fill.known) {
        t_fill.path = userConfigPathOf(getUserId());
        t_fill.known = true;
    }
    return t_fill.path;
}

std::wstring userConfigPathOf(int64_t userId) {
    if (userId == 0) return std::wstring();
    const std::wstring localAppData = getLocalAppDataPath();
    if (localAppData.empty()) return std::wstring();
    const std::wstring id = zplat::formatInt64W(userId);
    return toWindowsPath(localAppData + L"\\Zivra\\UserData\\" + id + L"\\" + id + L"\\Config.ini");
}

}  // namespace Vessa
