#pragma once
// Single keys of the signed-in user's Config.ini, typed. Nothing is kept between calls: every
// call reads the user id and the file again, so the next call after a sign-in of another user, or
// after a change of the file, sees it. The one exception is a fill of a list (UserSettingsFill):
// its rows all read the settings of the user recorded, and the values the file held, when the
// fill's first row asked; the next fill reads afresh.
#include <cstdint>
#include <string>

#include "common/foundation/CInIHelper.h"

namespace Vessa {

// Held by the code that fills a list (one row after the other on one thread): while it lives, the
// user's settings file is looked up once, and each key read from it once, not once per row, so a
// list of thousands of rows reads the registry's user id and the file once. Every row of the list
// then shows the same user's settings. A setting written through setUserConfigValue (on any
// thread) during the fill shows at the next read; a change of user, or of the file by another
// program, shows from the next fill on. Fills may nest; the outermost one counts.
class UserSettingsFill {
public:
    UserSettingsFill();
    ~UserSettingsFill();
    UserSettingsFill(const UserSettingsFill&) = delete;
    UserSettingsFill& operator=(const UserSettingsFill&) = delete;
};

// LocalAppData\Zivra\UserData\<id>\<id>\Config.ini of the user that "UserID" names; empty when
// no user is recorded or the local application data folder is unknown.
std::wstring getUserConfigPath();
// The same file of the user with that id; empty for id 0 or when the folder is unknown.
std::wstring userConfigPathOf(int64_t userId);

namespace user_config_detail {
// The text of section/key (or defaultText when the file lacks it) in the file at path: read from
// the file, or during a fill the text its first read in the fill gave.
std::wstring readText(const std::wstring& path, const std::wstring& section, const std::wstring& key,
                      const std::wstring& defaultText);
// A setting was written: fills read their keys again.
void written();
}  // namespace user_config_detail

// The default when there is no user, no file, no key, or a text that does not read as T.
template <typename T>
T getUserConfigValue(const std::wstring& section, const std::wstring& key, const T& defaultValue) {
    const std::wstring path = getUserConfigPath();
    if (path.empty()) return defaultValue;
    const std::wstring text =
        user_config_detail::readText(path, section, key, ini_value::toText(defaultValue));
    T value = defaultValue;
    if (!ini_value::fromText(text, value)) return defaultValue;
    return value;
}

// Nothing is written without a recorded user; the user's folder is not created here.
template <typename T>
void setUserConfigValue(const std::wstring& section, const std::wstring& key, const T& value) {
    const std::wstring path = getUserConfigPath();
    if (path.empty()) return;
    CInIHelper ini(path);
    ini.writeValue(section, key, value);
    user_config_detail::written();
}

template <typename T>
T getUserInfoConfig(const std::wstring& key, const T& defaultValue) {
    return getUserConfigValue(L"USERINFO", key, defaultValue);
}

template <typename T>
void setUserInfoConfig(const std::wstring& key, const T& value) {
    setUserConfigValue(L"USERINFO", key, value);
}

}  // namespace Vessa
