/*
 * Answers the plug-ins' questions from registry values, ini files and the running client. Settings
 * and menu texts follow one path: a user id leads to that user's settings, and the language number
 * found there selects the file the texts come from. Nothing is cached here except the language
 * file path a MenuTexts object holds, so the other answers are worked out again on each call.
 */
#include "filemenu/shared/PluginUtility.h"

#include <locale>
#include <sstream>

#include "common/foundation/CInIHelper.h"
#include "filemenu/shared/SyncServiceClientWrapper.h"
#include "platform/kobj/KernelObjects.h"
#include "platform/win/Handle.h"
#include "zivra/ui_kit/InstallPath.h"
#include "zivra/ui_kit/LanguageHelper.h"
#include "zivra/ui_kit/UserConfig.h"

namespace plugin {

namespace {

const wchar_t kMachineSettingKey[] = L"SOFTWARE\\Wow6432Node\\Halvern\\ZivraApp\\Zivra\\Setting";
const wchar_t kUserSettingKey[] = L"SOFTWARE\\Halvern\\ZivraApp\\Zivra\\Setting";
const wchar_t kSyncProductKey[] = L"SOFTWARE\\Wow6432Node\\Halvern\\KestroApp\\KestroMate\\Setting";
const wchar_t kMainProgramEvent[] = L"A1CCCA3C-64DA-4BF7-8153-ADAEF7E163D7";

// Adds the backslash only when the folder lacks one: "C:\App" and "C:\App\" both give
// "C:\App\Config.ini". An empty folder gives "\Config.ini".
std::wstring joinPath(const std::wstring& folder, const std::wstring& name) {
    if (!folder.empty() && folder.back() == L'\\') return folder + name;
    return folder + L"\\" + name;
}

}  // namespace

std::wstring getInstallPath() { return Vessa::readInstallPath(kMachineSettingKey, kUserSettingKey); }

int64_t getUserId() { return Vessa::getUserId(); }

int getUserConfigValue(const std::wstring& section, const std::wstring& key, int defaultValue) {
    // The user here is the one getUserId returns, while MenuTexts takes the one the client
    // reports, so the two can differ.
    return getUserConfigValue(getUserId(), section, key, defaultValue);
}

int getUserConfigValue(int64_t userId, const std::wstring& section, const std::wstring& key,
                       int defaultValue) {
    const std::wstring path = Vessa::userConfigPathOf(userId);
    if (path.empty()) return defaultValue;
    CInIHelper ini(normalizeSlashes(path));
    return ini.readValue(section, key, defaultValue);
}

MenuTexts::MenuTexts() {
    const int64_t userId = SyncServiceClientWrapper::getInstance()->getCurrentUserId();
    const int language = getUserConfigValue(userId, L"SETTINGS", L"Language", -1);
    file_ = Vessa::LanguageHelper(language).getLanguageIniPath();
}

std::wstring MenuTexts::get(const std::wstring& key) const {
    CInIHelper ini(file_);
    return ini.readString(L"FILEMENU", key, L"");
}

std::wstring getMenuText(const std::wstring& key) { return MenuTexts().get(key); }

bool isMainProgramStarted() {
    HANDLE event = OpenEventW(EVENT_ALL_ACCESS, FALSE, kMainProgramEvent);
    if (event == nullptr) return false;
    // Opening never creates the event, so success means that another handle holds it. Ours must be
    // closed at once: kept open, it would keep the event alive after the client ends, and this
    // would go on answering true.
    CloseHandle(event);
    return true;
}

bool isMainProgramRunning() {
    // The event is checked first, so the client is not asked for its status before it has started.
    return isMainProgramStarted() && SyncServiceClientWrapper::getInstance()->getServiceStatus() == 0;
}

bool isPersonalServiceOn() {
    std::wstring text;
    if (readRegistryString(HKEY_CURRENT_USER, kUserSettingKey, L"PersonalOnOff", text) != 0) return false;
    // The value is judged as a number: "1" is on, while "0", an empty text or "off" is off.
    if (wstringToValue(text) == 0) return false;
    return isMainProgramStarted();
}

std::wstring commonText(int languageId, const std::wstring& key) {
    if (languageId == 0 || key.empty()) return std::wstring();
    return Vessa::LanguageHelper(languageId).getCommonText(key);
}

bool isInSyncRoot(const std::wstring& path) {
    std::wstring folder;
    if (readRegistryString(HKEY_LOCAL_MACHINE, kSyncProductKey, L"AppPath", folder) != ERROR_SUCCESS)
        return false;
    CInIHelper ini(joinPath(folder, L"Config.ini"));
    const std::wstring root = ini.readString(L"CONFIGURE", L"MonitorRootPath", L"");
    // An empty root would be found in any path, at position 0, so it has to be turned away before
    // the search.
    if (root.empty()) return false;
    return toUpperCase(path).find(toUpperCase(root)) != std::wstring::npos;
}

std::wstring formatString(const wchar_t* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::wstring text = formatStringV(format, arguments);
    va_end(arguments);
    return text;
}

std::wstring formatStringV(const wchar_t* format, va_list arguments) {
    return ::formatWStringV(format, arguments);
}

std::wstring normalizeSlashes(const std::wstring& path) { return replaceAll(path, L"/", L"\\"); }

std::wstring valueToWString(int value) { return std::to_wstring(value); }

std::wstring toWString(int64_t value) { return std::to_wstring(value); }

uint64_t wstringToValue(const std::wstring& text) {
    std::wistringstream in(text);
    // The stream would otherwise take the global locale, whose digit grouping could change what is
    // read; here "1,234" gives 1.
    in.imbue(std::locale::classic());
    uint64_t value = 0;
    in >> std::ws;
    // Reading into an unsigned type accepts a minus sign and wraps, so "-1" would become
    // 18446744073709551615. A number too large for 64 bits fails the read and gives 0 too; "42abc"
    // gives 42.
    if (in.peek() == L'-' || !(in >> value)) return 0;
    return value;
}

}  // namespace plugin
