#pragma once
// The one check for every place that turns a name the server gave into a local path: the
// facade's local creates and renames, the download transmitter's temporary and final names, the
// local folder creator and the scanner. A server name is outside input; without this check a
// name such as "..\..\x" or "C:\x" would write outside the folder the user chose.
#include <string>

#include "common/CommonExport.h"

class UserContext;

// 0 when name may become a child of the local folder parent, with the joined path in joined;
// -9403 (joined left empty) when the name is empty, "." or "..", holds "\", "/", ":", NUL or
// another control character, is a reserved device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with
// or without an extension), fails the context's FilterMgr::checkFileName (when a context is
// given), or when the joined path, with "." and ".." applied, would not lie under parent.
COMMON_API int makeSafeLocalPath(UserContext* context, const std::wstring& parent, const std::wstring& name,
                                 std::wstring& joined);

// The name part of the check alone: true when the name passes.
COMMON_API bool isSafeLocalName(const std::wstring& name);

// The path with "." and ".." segments applied and repeated separators folded ("/" read as "\").
// A ".." that would climb above the path's root is kept out: false then.
COMMON_API bool normalizeLocalPath(const std::wstring& path, std::wstring& normalized);
