#pragma once
// The install folder as the installer recorded it ("AppPath" of the setting key).
#include <string>

namespace Vessa {

// Read afresh on every call: HKEY_LOCAL_MACHINE, else HKEY_CURRENT_USER; with a trailing "\" and
// every "/" turned into "\"; empty when neither holds the value.
std::wstring getInstallPath();
// The same rule for "AppPath" under the given keys of the two hives (the 64-bit plug-ins find the
// machine-wide value of the 32-bit program in its own branch of the machine hive).
std::wstring readInstallPath(const std::wstring& machineKey, const std::wstring& userKey);

// The install folder of this process: computed by the first call and kept for the process's life,
// so that every window of one run reads the same language files.
const std::wstring& processInstallPath();

}  // namespace Vessa
