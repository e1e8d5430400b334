#pragma once
// What the office add-in's ribbon and windows share besides the IPC client: the signed-in user's
// settings in the per-user Config.ini, the add-in's UI language and its texts, the skin folder of
// its windows, and the test whether the save-to-cloud button is available.
#include <cstdint>
#include <string>

namespace VessaDocplug {

// The add-in's current UI language (0 until the add-in connects to its host).
extern int addinLanguageId;

// The language determined when the module loaded: "Language" of the user's Config.ini when
// present, else the system's UI language; only 2052 survives, anything else is 2057.
int loadLanguageId();
// Determines it again (the module's load; tests that link the add-in's parts directly).
void determineLoadLanguage();

// The signed-in user of the registry value "UserID"; 0 when missing or not a number.
int64_t readUserId();
// Section/key of the user's Config.ini; the default when there is no user id (0) or no value. A
// 64-bit value that is not a number reads as 0.
std::wstring getUserConfigValue(const std::wstring& section, const std::wstring& key,
                                const std::wstring& defaultValue);
int64_t getUserConfigValue(const std::wstring& section, const std::wstring& key, int64_t defaultValue);
// Writes nothing when there is no user id.
void setUserConfigValue(const std::wstring& section, const std::wstring& key, const std::wstring& value);
void setUserConfigValue(const std::wstring& section, const std::wstring& key, int64_t value);

// The COMMON text of the key in the language of addinLanguageId; empty when that is 0 or the key
// is empty.
std::wstring loadCommonText(const std::wstring& key);
// The install folder, the language's skin folder ("skin\ch\" or "skin\en\"); with office, then
// "Office\" (the add-in's own windows).
std::wstring skinFolderOf(int languageId, bool office);

// Available when PersonalOnOff is set and not 0, the client's single-instance event exists and
// its session answers online. Asked afresh every time.
bool isServiceAvailable();

// A plain message box with no owner, caption "Vessa", warning icon, of the key's COMMON text.
void showServiceAbnormal();

}  // namespace VessaDocplug
