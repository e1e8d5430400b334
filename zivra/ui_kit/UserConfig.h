#pragma once
// Single keys of the signed-in user's Config.ini, typed. Nothing is kept between calls: every
// call reads the user id again, so the next call after a sign-in of another user reaches that
// user's file. The one exception is a fill of a list (UserSettingsFill): its rows all read the
// settings of the user recorded when the fill's first row asked, and the next fill reads afresh.
#include <cstdint>
#include <string>

#include "common/foundation/CInIHelper.h"

namespace Vessa {

// Held by the code that fills a list (one row after the other on one thread): while it lives, the
// user's settings file is looked up once, not once per row, so a list of thousands of rows reads
// the registry's user id once. Every row of the list then shows the same user's settings; a
// change of user or of a setting during the fill shows from the next fill on (the file's values
// themselves are still read at each call). Fills may nest; the outermost one counts.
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

// The default when there is no user, no file, no key, or a text that does not read as T.
template <typename T>
T getUserConfigValue(const std::wstring& section, const std::wstring& key, const T& defaultValue) {
    const std::wstring path = getUserConfigPath();
    if (path.empty()) return defaultValue;
    CInIHelper ini(path);
    return ini.readValue(section, key, defaultValue);
}

// Nothing is written without a recorded user; the user's folder is not created here.
template <typename T>
void setUserConfigValue(const std::wstring& section, const std::wstring& key, const T& value) {
    const std::wstring path = getUserConfigPath();
    if (path.empty()) return;
    CInIHelper ini(path);
    ini.writeValue(section, key, value);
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
