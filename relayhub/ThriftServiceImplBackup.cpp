// The two steps of the menu extension's full-backup verb.
#include <list>
#include <set>
#include <string>

#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "common/session/SysConfigureMgr.h"
#include "common/session/UserContext.h"
#include "common/session/UserInfoMgr.h"
#include "fullsave/engine/FullsaveMgr.h"
#include "fullsave/engine/FullsaveTaskState.h"
#include "platform/fs/FileSystem.h"
#include "relayhub/ThriftServiceImpl.h"
#include "relayhub/ThriftServiceSupport.h"
#include "zivra/ui_kit/LanguageHelper.h"
#include "zivra/ui_kit/UserConfig.h"

namespace relayhub {

namespace {

constexpr int kChineseLanguage = 2052;

// The remote root folder's name of a task that has none yet: the generic text with the device's
// name, in the order of the interface language.
std::wstring newRootName(UserContext* context) {
    const Vessa::LanguageHelper& language = Vessa::processLanguage();
    const std::wstring text = language.getCommonText(L"myspace_backup_folder_name");
    UserInfoMgr* account = context->getUserInfoMgr();
    const std::wstring device = account != nullptr ? account->getDeviceName() : std::wstring();
    return language.languageId == kChineseLanguage ? device + text : text + L" " + device;
}

}  // namespace

bool ThriftServiceImpl::needAddFullBackup(const std::string& strPath) {
    UserContext* context = defaultContext("needAddFullBackup", false);
    if (context == nullptr) return false;
    SysConfigureMgr* system = context->getSysConfigureMgr();
    if (system == nullptr) return false;
    const std::wstring path = fromWire(strPath);
    // The drive itself is never tested; each deeper folder and then the path are, shallowest first.
    std::wstring prefix = path.substr(0, 2);
    while (prefix != path) {
        const size_t next = path.find(L'\\', prefix.size() + 1);
        prefix = next == std::wstring::npos ? path : path.substr(0, next);
        if (system->isBackupDisablePath(prefix)) {
            logHandlerError("needAddFullBackup", __LINE__, -1, "isBackupDisable path:%s",
                            forLog(prefix).c_str());
            return false;
        }
        const uint32_t attributes = fileAttributesOf(prefix);
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            logHandlerError("needAddFullBackup", __LINE__, static_cast<int>(GetLastError()),
                            "failed to get attributes of %s.", forLog(prefix).c_str());
            return false;
        }
        if (system->isBackupDisableAttr(attributes)) {
            logHandlerError("needAddFullBackup", __LINE__, -1, "isBackupDisableAttr. path:%s",
                            forLog(prefix).c_str());
            return false;
        }
    }
    return true;
}

int32_t ThriftServiceImpl::addFullBackup(const std::string& strPath) {
    const std::wstring path = fromWire(strPath);
    UserContext* context = defaultContext("addFullBackup", false);
    if (context == nullptr) return resultcode::kFailed;
    // A path this short names no folder unless it is a drive root; taking it would answer success
    // for a task that backs nothing up.
    if (path.size() < 4 && !isDriveRoot(path)) return resultcode::kInvalidArgument;
    FullsaveMgr* backup = FullsaveMgr::getInstance(context);
    if (backup == nullptr) return resultcode::kFailed;
    std::set<std::wstring> selectedNow, filteredNow;
    backup->getPathInfo(selectedNow, filteredNow);
    std::list<std::wstring> selected, filtered;
    for (const std::wstring& element : selectedNow) {
        if (element == path) return 0;  // already backed up: nothing changes
        selected.push_back(element);
    }
    selected.push_back(path);
    for (const std::wstring& element : filteredNow) {
        if (element != path) filtered.push_back(element);
    }
    std::wstring rootName;
    if (FullsaveTaskState* state = backup->getBackupTaskInfo()) rootName = state->root_name;
    if (rootName.empty()) rootName = newRootName(context);
    if (Vessa::getUserConfigValue<bool>(L"SETTINGS", L"AutoBackup", false)) {
        const int hour = Vessa::getUserConfigValue<int>(L"SETTINGS", L"ModifiedBackupTimeHour", 0);
        const int minute = Vessa::getUserConfigValue<int>(L"SETTINGS", L"ModifiedBackupTimeMinute", 0);
        const std::wstring schedule = L"_" + std::to_wstring(hour) + L":" + std::to_wstring(minute);
        return backup->setBackupTask(selected, filtered, 1, schedule, rootName);
    }
    return backup->setBackupTask(selected, filtered, 0, std::wstring(), rootName);
}

}  // namespace relayhub
