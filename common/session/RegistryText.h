#pragma once
// Reading one text value of the registry store, shared by the session managers that look up
// installation paths.
#include <string>

#include "platform/registry/Registry.h"

// The text of the value under root\subKey, up to its first zero: read into 260 bytes first, then
// again into the size the store asks for. False when the key or the value cannot be read.
bool readRegistryText(HKEY root, const std::wstring& subKey, const std::wstring& valueName,
                      std::wstring& text);
