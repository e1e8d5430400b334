/*
 * Compares two states of one entry and sorts the difference into independent flags, so one entry
 * can come out both moved and rewritten.
 */
#include "fullsave/engine/ChangeRule.h"

namespace Fullsave {

bool isMailStore(const std::wstring& name) {
    const size_t dot = name.rfind(L'.');
    if (dot == std::wstring::npos) return false;
    const std::wstring extension = name.substr(dot + 1);
    return extension == L"pst" || extension == L"ost" || extension == L"nsf";
}

std::wstring lastPathPart(const std::wstring& path) {
    const size_t slash = path.rfind(L'\\');
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

Change decideChange(const FullsaveBaseNode& stored, const FullsaveBaseNode& now,
                    const std::function<bool(int64_t)>& leaveMailStore) {
    Change change;
    change.moved = now.local_parent != stored.local_parent;
    change.renamed = lastPathPart(now.path) != lastPathPart(stored.path);
    // A folder's stamp is ignored. For a file the test is inequality, so an older stamp counts as
    // a change too.
    if (now.type != 0 && now.mtime != stored.mtime) {
        // An empty leaveMailStore counts as a no, so the store is uploaded.
        if (isMailStore(now.path) && leaveMailStore && leaveMailStore(now.local_id))
            change.mailStoreLeft = true;
        else
            change.rewritten = true;
    }
    return change;
}

}  // namespace Fullsave
