/*
 * Answers two yes-or-no questions about a file name by comparing its extension with a list from
 * the user's settings. Both checks go through one helper, which reads the list, falls back to a
 * built-in one and lowers the case of list and extension; they differ just in the match that
 * follows.
 */
#include "zivra/ui_kit/FileNameChecks.h"

#include <algorithm>
#include <vector>

#include "common/foundation/Utility.h"
#include "zivra/ui_kit/UserConfig.h"

namespace Vessa {
namespace {

const wchar_t kThumbnailDefault[] = L"jpg;jpeg;gif;bmp;png";
const wchar_t kOnlineOpenDefault[] =
    L"doc;docx;txt;csv;execl;xls;xlsx;ppt;pptx;pdf;png;bmp;img;ico;jpg;jpeg;docm;xlsm;pptm";

// The lower-case list and extension; false when the name, the list or the extension is empty.
bool readListAndExtension(const std::wstring& name, const wchar_t* key, const wchar_t* fallback,
                          std::wstring& list, std::wstring& extension) {
    if (name.empty()) return false;
    list = getUserConfigValue(L"SETTINGS", key, std::wstring(fallback));
    if (list.empty()) return false;
    extension = getFileExtension(name);
    if (extension.empty()) return false;
    list = toLowerW(list);
    extension = toLowerW(extension);
    return true;
}

}  // namespace

bool isSupportThumbnail(const std::wstring& name) {
    std::wstring list, extension;
    if (!readListAndExtension(name, L"ThumbNameExt", kThumbnailDefault, list, extension)) return false;
    return list.find(extension) != std::wstring::npos;
}

bool isSupportOnlineOpen(const std::wstring& name) {
    std::wstring list, extension;
    if (!readListAndExtension(name, L"OpenNameExt", kOnlineOpenDefault, list, extension)) return false;
    std::vector<std::wstring> entries;
    splitString(list, entries, L";");
    // Whole entries are compared: "a.pp" is refused although "ppt" is listed, where a substring
    // search would let it pass.
    return std::find(entries.begin(), entries.end(), extension) != entries.end();
}

}  // namespace Vessa
