#pragma once
// Whether a file name's extension is one the user's settings list for thumbnails or for opening
// online. Both read the signed-in user's settings at every call, so a change of the list counts at
// once; both ignore letter case and answer false for a name without extension.
#include <string>

namespace Vessa {

// The extension is looked for anywhere in the list text ("ThumbNameExt" of "SETTINGS", default
// "jpg;jpeg;gif;bmp;png"), separators not considered: "pe" passes, as part of "jpeg".
bool isSupportThumbnail(const std::wstring& name);

// The extension must equal one of the ";"-separated entries of "OpenNameExt" of "SETTINGS".
bool isSupportOnlineOpen(const std::wstring& name);

}  // namespace Vessa
