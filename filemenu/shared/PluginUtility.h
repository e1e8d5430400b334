#pragma once
// What the plug-ins ask of the machine: where the client is installed, its registry values and
// the signed-in user's settings, the texts of the menu, whether the client runs, whether a path
// lies in the sync root, and the small text and path helpers they share.
//
// The plug-ins are 64-bit programs beside a 32-bit client: machine-wide values of the client are
// read from the 32-bit branch of the machine hive (Wow6432Node). Everything here answers an empty
// text or the default instead of failing.
#include <cstdarg>
#include <cstdint>
#include <string>

#include "common/foundation/Utility.h"
#include "platform/registry/Registry.h"
#include "zivra/ui_kit/RegistryAccess.h"
#include "zivra/ui_kit/TextUtility.h"

namespace plugin {

// ---- the install folder and registry values ----
// "AppPath" of the client's setting key (machine hive first, then the user's), ending with one
// backslash, "/" turned into "\"; empty when neither holds it.
std::wstring getInstallPath();
// Win32 error (0 on success); the value's text is appended, or read as an unsigned number. Values
// longer than the first buffer are read whole.
using Vessa::readRegistryDword;
using Vessa::readRegistryString;

// ---- the signed-in user's settings ----
// The user of "UserID", read as the full 64-bit decimal the client writes; 0 when missing.
int64_t getUserId();
// An int of the user's Config.ini (LocalAppData\Zivra\UserData\<id>\<id>\Config.ini); the default
// for user 0, an unknown local application data folder, or a missing file or key.
int getUserConfigValue(const std::wstring& section, const std::wstring& key, int defaultValue);
int getUserConfigValue(int64_t userId, const std::wstring& section, const std::wstring& key,
                       int defaultValue);

// ---- texts and the client's state ----
// The texts of section FILEMENU of the language file, in the language of the user the client
// reports (the system's language when it reports nobody). The client is asked once, when the
// object is made: a menu reads all its texts from one.
class MenuTexts {
public:
    MenuTexts();
    // The key's text; empty when missing.
    std::wstring get(const std::wstring& key) const;

private:
    std::wstring file_;
};
// One text (the client asked for it alone).
std::wstring getMenuText(const std::wstring& key);
// True while the client's single-instance event exists: the client has started (its session may
// still be offline).
bool isMainProgramStarted();
// True while the client has started and its session is online.
bool isMainProgramRunning();
// True while the user's personal space is switched on (PersonalOnOff of the client's setting key,
// set and not 0) and the client has started. Each add-in then asks its own client whether the
// session is online.
bool isPersonalServiceOn();
// The COMMON text of the key in that language; empty for language 0 (the add-in has not learnt
// its host's language yet) or an empty key.
std::wstring commonText(int languageId, const std::wstring& key);
// Whether the path holds the other sync product's monitored root anywhere in it, without regard
// to the case of ASCII letters; false without that product or its root.
bool isInSyncRoot(const std::wstring& path);

// ---- text and path helpers ----
// printf-style; as long as the text needs; empty when memory runs out.
std::wstring formatString(const wchar_t* format, ...);
std::wstring formatStringV(const wchar_t* format, va_list arguments);
// Every "/" turned into "\".
std::wstring normalizeSlashes(const std::wstring& path);
inline std::wstring ansiToUnicode(const std::string& text) { return ::ansiToWString(text); }
inline std::wstring utf8ToUnicode(const std::string& text) { return ::utf8ToWString(text); }
inline std::string unicodeToAnsi(const std::wstring& text) { return ::wstringToAnsi(text); }
inline std::string unicodeToUtf8(const std::wstring& text) { return ::wstringToUtf8(text); }
inline std::wstring toLowerCase(const std::wstring& text) { return ::toLowerW(text); }
using ::getFileExtension;
using ::getLocalAppDataPath;
using ::isDirectory;
using ::isPathExist;
using ::replaceAll;
using Vessa::createGuid;
using Vessa::toUpperCase;
std::wstring valueToWString(int value);
std::wstring toWString(int64_t value);
// The unsigned decimal number at the start of the text; 0 when there is none.
uint64_t wstringToValue(const std::wstring& text);

}  // namespace plugin
