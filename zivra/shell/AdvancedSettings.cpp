// The settings window's advanced tab: which stored value each control shows, the change test and
// the store, with the start options (Run value, start tasks, update flag and "Type.ini") and the
// daily full-backup schedule.
#include <cstdlib>
#include <string>

#include "cloudwire/model/Configure.h"
#include "common/foundation/Utility.h"
#include "common/session/ConfigureMgr.h"
#include "common/session/UserContext.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/Text.h"
#include "zivra/pages/backup/FullBackUpMgr.h"
#include "zivra/shell/ProgramEntry.h"
#include "zivra/shell/SettingFrame.h"
#include "zivra/ui_kit/InstallPath.h"
#include "zivra/ui_kit/RegistryAccess.h"
#include "zivra/ui_kit/UserConfig.h"

namespace Vessa {

using namespace DuiLib;

// The break between the two lines is a lone carriage return, and writeTypeIni() adds no line end
// of its own, so the text reaches the file just as it stands here.
const wchar_t* const kTypeIniUpdate = L"[com]\rUpdateType=Update";
const wchar_t* const kTypeIniNoUpdate = L"[com]\rUpdateType=NoUpdate";

namespace {

// Serves twice: as the stored interval of the daily backup and as the step to tomorrow in
// nextBackupTimeAfter().
constexpr int64_t kDaySeconds = 86400;
// Ten minutes: the interval stored while the daily schedule is off, and also how far ahead the
// next start is then set.
constexpr int64_t kShortBackupInterval = 600;

// A number of the setting key under HKEY_CURRENT_USER; a missing or unreadable value is 0.
DWORD settingNumber(const wchar_t* name) {
    DWORD value = 0;
    readRegistryDword(HKEY_CURRENT_USER, kSettingKey, name, value);
    return value;
}

// A control the skin lacks reads as unticked; code that must tell the two apart tests the pointer
// first, as the change test and the store do.
bool ticked(const CCheckBoxUI* box) { return box != nullptr && box->GetCheck(); }

void tick(CCheckBoxUI* box, bool on) {
    if (box != nullptr) box->SetCheck(on, false);
}

// A stored hour or minute as the edit shows it: at most two characters, so a value the window
// never writes (100 or more) shows its first two digits.
std::wstring timeText(int value) { return std::to_wstring(value).substr(0, 2); }

}  // namespace

// Takes the local date of now, puts the wanted hour and minute into it and converts back. The
// result is strictly later than now: at 14:00:00, 15:30 gives today, while 13:00 and 14:00 itself
// both give tomorrow.
int64_t nextBackupTimeAfter(int hour, int minute, time_t now) {
    struct tm local = {};
    localtime_r(&now, &local);
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = 0;
    // Minus one lets mktime() work out whether summer time applies at the new hour, which need not
    // match what applies at now.
    local.tm_isdst = -1;
    const int64_t today = static_cast<int64_t>(mktime(&local));
    return today > static_cast<int64_t>(now) ? today : today + kDaySeconds;
}

int64_t nextBackupTime(int hour, int minute) { return nextBackupTimeAfter(hour, minute, time(nullptr)); }

bool writeTypeIni(const std::wstring& text) {
    const char* folder = std::getenv("programdata");
    if (folder == nullptr || *folder == '\0') return false;
    const std::wstring path = zplat::utf8ToWide(folder) + L"\\Type.ini";
    if (!DeleteFileW(path.c_str())) {
        const DWORD error = GetLastError();
        // Having no old file, or no folder, is as good as having deleted it. Any other failure
        // stops here, before the new file is begun, with the old content still in place.
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return false;
    }
    // Written beside it and moved into place, so that the update service never reads half a file.
    const std::wstring partial = path + L".new";
    HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    // The byte order mark of little-endian UTF-16. The loop matches it by writing the low byte
    // first, so "U" (0x55) becomes 55 00; splitting the units by hand keeps the file the same
    // whatever the width of wchar_t.
    std::string bytes = "\xFF\xFE";
    for (char16_t unit : zplat::wideToUtf16(text)) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    DWORD written = 0;
    const bool whole = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                       written == bytes.size();
    // Closed before the move: the file was opened without sharing, so moving it while this handle
    // is open would fail.
    CloseHandle(file);
    if (!whole || !MoveFileExW(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileW(partial.c_str());
        return false;
    }
    return true;
}

// Returns the first error code met. saveStartOptions() drops it, so a refused write under
// HKEY_LOCAL_MACHINE, which an ordinary user may not be allowed, does not hold up the one for the
// current user.
LONG writeUpdateType(HKEY hive, const std::wstring& value) {
    HKEY key = nullptr;
    LONG result = RegCreateKeyExW(hive, kSettingKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                                  nullptr, &key, nullptr);
    if (result != ERROR_SUCCESS) return result;
    // The size is in bytes and includes the closing null: "Update" counts as 7 characters, not 6.
    result = RegSetValueExW(key, L"UpdateType", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                            static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return result;
}

// ---- loading ----

void CSettingFrame::loadAdvancedSettings() {
    // The controls are about to show what is stored, so there is nothing to confirm yet.
    setOkEnabled(false);
    tick(autoRun_, settingNumber(L"AutoStart") != 0);
    tick(systemNotification_, getUserConfigValue<bool>(L"SETTINGS", L"SystemBubbleRemind", true));
    tick(resourceNotification_, getUserConfigValue<bool>(L"SETTINGS", L"ResourceBubbleRemind", true));
    tick(domainLogin_, settingNumber(L"AutoDomain") != 0);
    tick(rememberPassword_, getUserInfoConfig<int64_t>(L"RemPassWord", 0) == 1);
    tick(autoLogin_, getUserInfoConfig<int64_t>(L"AutoLogin", 0) == 1);
    const bool backup = getUserConfigValue<bool>(L"SETTINGS", L"AutoBackup", false);
    tick(autoBackup_, backup);
    struct TimeEdit {
        CEditUI* edit;
        const wchar_t* key;
    } edits[] = {{backupHour_, L"ModifiedBackupTimeHour"}, {backupMinute_, L"ModifiedBackupTimeMinute"}};
    for (const TimeEdit& t : edits) {
        if (t.edit == nullptr) continue;
        t.edit->SetNumberOnly(true);
        // A missing time shows as 0, and a stored 7 shows as "7", without a leading zero. The
        // edits can be used only while the daily backup is on.
        t.edit->SetText(timeText(getUserConfigValue<int>(L"SETTINGS", t.key, 0)).c_str());
        t.edit->SetEnabled(backup);
    }
    if (version_ != nullptr && userContext_ != nullptr && userContext_->getConfigureMgr() != nullptr &&
        userContext_->getConfigureMgr()->getConfigure() != nullptr)
        version_->SetText(userContext_->getConfigureMgr()->getConfigure()->Version.c_str());
}

// ---- the change test ----

bool CSettingFrame::advancedSettingsChanged() {
    // The keys and defaults are those of loadAdvancedSettings(); if a default differed here, an
    // option that was never stored would count as changed at once. Controls the skin lacks are
    // passed over, and the first difference settles the answer.
    if (autoRun_ != nullptr && static_cast<DWORD>(ticked(autoRun_) ? 1 : 0) != settingNumber(L"AutoStart"))
        return true;
    if (systemNotification_ != nullptr &&
        ticked(systemNotification_) != getUserConfigValue<bool>(L"SETTINGS", L"SystemBubbleRemind", true))
        return true;
    if (resourceNotification_ != nullptr &&
        ticked(resourceNotification_) != getUserConfigValue<bool>(L"SETTINGS", L"ResourceBubbleRemind", true))
        return true;
    if (rememberPassword_ != nullptr &&
        ticked(rememberPassword_) != (getUserInfoConfig<int64_t>(L"RemPassWord", 0) != 0))
        return true;
    if (domainLogin_ != nullptr &&
        static_cast<DWORD>(ticked(domainLogin_) ? 1 : 0) != settingNumber(L"AutoDomain"))
        return true;
    if (autoLogin_ != nullptr && ticked(autoLogin_) != (getUserInfoConfig<int64_t>(L"AutoLogin", 0) != 0))
        return true;
    if (autoBackup_ == nullptr) return false;
    if (ticked(autoBackup_) != getUserConfigValue<bool>(L"SETTINGS", L"AutoBackup", false)) return true;
    // With the backup off in both places the times do not count, since saveBackupSchedule() stores
    // 0 for them in that case.
    if (!ticked(autoBackup_)) return false;
    if (backupHour_ != nullptr &&
        editNumber(backupHour_) != getUserConfigValue<int>(L"SETTINGS", L"ModifiedBackupTimeHour", 0))
        return true;
    return backupMinute_ != nullptr &&
           editNumber(backupMinute_) != getUserConfigValue<int>(L"SETTINGS", L"ModifiedBackupTimeMinute", 0);
}

// 0:00 and 23:59 pass, 24:00 does not. saveBackupSchedule() stores the numbers without a test of
// its own, so this has to be asked before saving with the daily backup ticked.
bool CSettingFrame::isBackupTimeValid() {
    // Compared unsigned: a negative number is out of range too.
    return static_cast<unsigned>(editNumber(backupHour_)) <= 23u &&
           static_cast<unsigned>(editNumber(backupMinute_)) <= 59u;
}

// ---- storing ----

void CSettingFrame::saveStartOptions(bool autoRun) {
    // The Run value takes over from the start tasks, so those go first; one left behind would give
    // the client two ways to start.
    if (autoRun) {
        for (const wchar_t* task : kStartTaskNames) deleteScheduledTask(task);
        // The quotes keep a path with spaces together as one program name. The file name is
        // appended directly, so the install path has to end in a backslash.
        writeRegistryValue(kRunKey, L"Zivra", L"\"" + processInstallPath() + L"zivra.exe\"");
        // The update choice is kept in three places: this hive, the current user's and "Type.ini".
        // The branch for no automatic start writes the same three, so a change to one place
        // belongs in both branches.
        writeUpdateType(HKEY_LOCAL_MACHINE, L"Update");
        writeUpdateType(HKEY_CURRENT_USER, L"Update");
        writeRegistryValue(kSettingKey, L"AutoStart", std::wstring(L"1"));
        writeTypeIni(kTypeIniUpdate);
        return;
    }
    // The older product's entry goes with ours.
    deleteRegistryValue(kRunKey, L"Pelorn");
    deleteRegistryValue(kRunKey, L"Zivra");
    writeRegistryValue(kSettingKey, L"AutoStart", std::wstring(L"0"));
    writeUpdateType(HKEY_LOCAL_MACHINE, L"NoUpdate");
    writeUpdateType(HKEY_CURRENT_USER, L"NoUpdate");
    // The first task is the installer's; turning automatic start off leaves it.
    deleteScheduledTask(kStartTaskNames[1]);
    writeTypeIni(kTypeIniNoUpdate);
}

void CSettingFrame::saveBackupSchedule(bool autoBackup) {
    FullBackUpMgr* panel = FullBackUpMgr::getInstance(userContext_, &m_PaintManager);
    if (autoBackup) {
        setUserConfigValue(L"SETTINGS", L"AutoBackup", true);
        setUserConfigValue(L"SETTINGS", L"BackupInterval", kDaySeconds);
        const int hour = editNumber(backupHour_);
        const int minute = editNumber(backupMinute_);
        setUserConfigValue(L"SETTINGS", L"ModifiedBackupTimeHour", hour);
        setUserConfigValue(L"SETTINGS", L"ModifiedBackupTimeMinute", minute);
        // The settings are stored by now; without a panel only the running schedule and its
        // display are left as they were.
        if (panel == nullptr) return;
        const std::wstring hourText = backupHour_ != nullptr ? backupHour_->GetText().GetData() : L"";
        const std::wstring minuteText = backupMinute_ != nullptr ? backupMinute_->GetText().GetData() : L"";
        // The label uses the text as typed, the time uses the parsed numbers: 15 and 30 give
        // "_15:30", while 7 and 5 give "_7:5".
        panel->setNextStartTime({L"_" + hourText + L":" + minuteText, nextBackupTime(hour, minute)});
        panel->showNextTime();
        panel->notifyPeriodChanged();
        panel->setEngineFlag(false);
        return;
    }
    // Zero is also the default when loading, so the tab shows 0 and 0 the next time it is filled.
    setUserConfigValue(L"SETTINGS", L"ModifiedBackupTimeHour", 0);
    setUserConfigValue(L"SETTINGS", L"ModifiedBackupTimeMinute", 0);
    setUserConfigValue(L"SETTINGS", L"BackupInterval", kShortBackupInterval);
    setUserConfigValue(L"SETTINGS", L"AutoBackup", false);
    if (panel == nullptr) return;
    // No label here, and the start is counted from now instead of from a time of day.
    panel->setNextStartTime({L"", static_cast<int64_t>(time(nullptr)) + kShortBackupInterval});
    panel->setEngineFlag(true);
}

// Stores the state of each control that exists, changed or not; a control missing from the skin
// leaves its stored value alone.
void CSettingFrame::saveAdvancedSettings() {
    if (autoRun_ != nullptr) saveStartOptions(ticked(autoRun_));
    if (systemNotification_ != nullptr)
        setUserConfigValue(L"SETTINGS", L"SystemBubbleRemind", ticked(systemNotification_));
    if (resourceNotification_ != nullptr)
        setUserConfigValue(L"SETTINGS", L"ResourceBubbleRemind", ticked(resourceNotification_));
    if (domainLogin_ != nullptr)
        writeRegistryValue(kSettingKey, L"AutoDomain", std::wstring(ticked(domainLogin_) ? L"1" : L"0"));
    if (rememberPassword_ != nullptr)
        setUserInfoConfig(L"RemPassWord", static_cast<int64_t>(ticked(rememberPassword_) ? 1 : 0));
    if (autoLogin_ != nullptr)
        setUserInfoConfig(L"AutoLogin", static_cast<int64_t>(ticked(autoLogin_) ? 1 : 0));
    if (autoBackup_ != nullptr) saveBackupSchedule(ticked(autoBackup_));
}

}  // namespace Vessa
