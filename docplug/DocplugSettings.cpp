/*
 * Gives the add-in its per-user settings, texts, skin paths and availability test. Each settings
 * access reads the user id from the registry again and opens that user's file anew, so a change of
 * user takes effect with the next call. The language lives in two globals: languageAtLoad is
 * determined once and kept, while addinLanguageId is assigned by the add-in's windows and selects
 * the texts.
 */
#include "docplug/DocplugSettings.h"

#include "common/foundation/CInIHelper.h"
#include "docplug/DocplugThriftClient.h"
#include "filemenu/shared/PluginUtility.h"
#include "platform/dui/Menu.h"
#include "zivra/ui_kit/LanguageHelper.h"
#include "zivra/ui_kit/UserConfig.h"

namespace VessaDocplug {

namespace {

const wchar_t kSettingKey[] = L"SOFTWARE\\Halvern\\ZivraApp\\Zivra\\Setting";

// 0 stands for not determined yet and makes loadLanguageId() determine it on demand.
int languageAtLoad = 0;

// The user's Config.ini; empty without a user id.
std::wstring configPath() {
    const int64_t user = readUserId();
    // The empty path is the signal for no user: the getters then return their default and the
    // setters write nothing.
    if (user <= 0) return std::wstring();
    return plugin::normalizeSlashes(Vessa::userConfigPathOf(user));
}

}  // namespace

int addinLanguageId = 0;

void determineLoadLanguage() { languageAtLoad = Vessa::LanguageHelper(0).languageId; }

int loadLanguageId() {
    if (languageAtLoad == 0) determineLoadLanguage();
    return languageAtLoad;
}

int64_t readUserId() {
    std::wstring text;
    // A non-zero result means that the value could not be read. It becomes 0, which configPath()
    // treats as no user.
    if (Vessa::readRegistryString(HKEY_CURRENT_USER, kSettingKey, L"UserID", text) != 0) return 0;
    return static_cast<int64_t>(plugin::wstringToValue(text));
}

std::wstring getUserConfigValue(const std::wstring& section, const std::wstring& key,
                                const std::wstring& defaultValue) {
    const std::wstring path = configPath();
    if (path.empty()) return defaultValue;
    CInIHelper ini(path);
    return ini.readString(section, key, defaultValue);
}

int64_t getUserConfigValue(const std::wstring& section, const std::wstring& key, int64_t defaultValue) {
    const std::wstring path = configPath();
    if (path.empty()) return defaultValue;
    CInIHelper ini(path);
    return ini.readInt64(section, key, defaultValue);
}

void setUserConfigValue(const std::wstring& section, const std::wstring& key, const std::wstring& value) {
    const std::wstring path = configPath();
    if (path.empty()) return;
    CInIHelper ini(path);
    ini.writeString(section, key, value);
}

void setUserConfigValue(const std::wstring& section, const std::wstring& key, int64_t value) {
    const std::wstring path = configPath();
    if (path.empty()) return;
    CInIHelper ini(path);
    ini.writeValue(section, key, value);
}

std::wstring loadCommonText(const std::wstring& key) {
    if (addinLanguageId == 0 || key.empty()) return std::wstring();
    return Vessa::LanguageHelper(addinLanguageId).getCommonText(key);
}

std::wstring skinFolderOf(int languageId, bool office) {
    // Nothing is inserted after the install path, so it has to end with a backslash. Language 2057
    // with office set gives that path followed by "skin\en\Office\".
    std::wstring folder = plugin::getInstallPath() + (languageId == 2052 ? L"skin\\ch\\" : L"skin\\en\\");
    if (office) folder += L"Office\\";
    return folder;
}

bool isServiceAvailable() {
    std::wstring text;
    // The local checks come first, so the client is called only when the switch is on and the
    // program is running.
    if (Vessa::readRegistryString(HKEY_CURRENT_USER, kSettingKey, L"PersonalOnOff", text) != 0) return false;
    if (plugin::wstringToValue(text) == 0) return false;
    if (!plugin::isMainProgramStarted()) return false;
    // A failed call yields -1 and so also counts as unavailable.
    return DocplugThriftClient::getInstance()->getServiceStatus() == 0;
}

void showServiceAbnormal() {
    MessageBoxW(nullptr, loadCommonText(L"msg_service_abnormal").c_str(), L"Vessa", MB_OK | MB_ICONWARNING);
}

}  // namespace VessaDocplug
