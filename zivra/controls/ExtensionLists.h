#pragma once
// Which files the lists show with a thumbnail and which can be opened online, by the extension of
// the file's name (the part after its last dot, compared without regard to case) against the
// lists of the signed-in user's settings, read again at every call:
//   - thumbnails: "ThumbNameExt" of "SETTINGS" (default "jpg;jpeg;gif;bmp;png"); the extension
//     qualifies when it occurs anywhere in the list's text, so "pe" does (inside "jpeg");
//   - online opening: "OpenNameExt" of "SETTINGS" (default kDefaultOpenNameExt); the extension
//     must be one of the list's entries.
// A list set to an empty text lets no file qualify; a name without an extension never does.
#include <string>

namespace Vessa {

constexpr const wchar_t* kDefaultThumbNameExt = L"jpg;jpeg;gif;bmp;png";
// "execl" as the settings have always had it.
constexpr const wchar_t* kDefaultOpenNameExt =
    L"doc;docx;txt;csv;execl;xls;xlsx;ppt;pptx;pdf;png;bmp;img;ico;jpg;jpeg;docm;xlsm;pptm";

bool isSupportThumbnail(const std::wstring& fileName);
bool isSupportOnlineOpen(const std::wstring& fileName);

}  // namespace Vessa
