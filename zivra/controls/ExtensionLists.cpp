/*
 * Both checks read their setting, compare in lower case and answer false as soon as the name, the
 * list or the extension is empty. They differ in the match: one searches the list as plain text,
 * the other splits it into entries.
 */
#include "zivra/controls/ExtensionLists.h"

#include <algorithm>
#include <vector>

#include "common/foundation/Utility.h"
#include "zivra/ui_kit/UserConfig.h"

namespace Vessa {

bool isSupportThumbnail(const std::wstring& fileName) {
    if (fileName.empty()) return false;
    const std::wstring list =
        getUserConfigValue<std::wstring>(L"SETTINGS", L"ThumbNameExt", kDefaultThumbNameExt);
    if (list.empty()) return false;
    const std::wstring extension = getFileExtension(fileName);
    // Needed because find reports an empty text at position 0, which would let a name without an
    // extension qualify.
    if (extension.empty()) return false;
    // A plain search of the text: the separators are not looked at.
    return toLowerW(list).find(toLowerW(extension)) != std::wstring::npos;
}

bool isSupportOnlineOpen(const std::wstring& fileName) {
    if (fileName.empty()) return false;
    const std::wstring list = getUserConfigValue<std::wstring>(L"SETTINGS", L"OpenNameExt", kDefaultOpenNameExt);
    if (list.empty()) return false;
    const std::wstring extension = toLowerW(getFileExtension(fileName));
    if (extension.empty()) return false;
    std::vector<std::wstring> entries;
    splitString(toLowerW(list), entries, L";");
    // With the default list "XLS" matches the entry "xls", but "xl" matches none.
    return std::find(entries.begin(), entries.end(), extension) != entries.end();
}

}  // namespace Vessa
