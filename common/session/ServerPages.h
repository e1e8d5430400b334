#pragma once
// Where the server's own web pages live, from the configured server address.
#include <string>

#include "common/CommonExport.h"

class Configure;

// The configured StorageServerURL without its last 6 characters ("<base>/api/v2" leaves
// "<base>/"): the root of the server's own pages. Empty when the address is no longer than that.
COMMON_API std::wstring serverPageRoot(const Configure& configure);
