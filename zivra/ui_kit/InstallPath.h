#pragma once
// The install folder as the installer recorded it ("AppPath" of the setting key).
#include <string>

namespace Vessa {

// Read afresh on every call: HKEY_LOCAL_MACHINE, else HKEY_CURRENT_USER; with a trailing "\" and
// every "/" turned into "\"; empty when neither holds the value.
std::wstring getInstallPath();

// The install folder of this process: computed by the first call and kept for the process's life,
// so that every window of one run reads the same language files.
const std::wstring& processInstallPath();

}  // namespace Vessa
