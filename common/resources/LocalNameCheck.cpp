/*
 * Decides whether a name may be appended to a parent folder and builds the joined path.
 * makeSafeLocalPath runs the whole chain: the name by itself, the context's filter, then parent
 * and joined path in normalised form, where the second must lie below the first. Normalising works
 * on the text alone and does not ask the disk, so links are not followed.
 */
#include "common/resources/LocalNameCheck.h"

#include <cwctype>
#include <vector>

#include "common/foundation/ResultCodes.h"
#include "common/session/FilterMgr.h"
#include "common/session/UserContext.h"

namespace {

// Maps character by character, so the length stays the same and the prefix comparison below lines
// up. It stands in for Windows' case-insensitive path matching.
std::wstring upper(const std::wstring& text) {
    std::wstring out(text);
    for (auto& c : out) c = static_cast<wchar_t>(std::towupper(c));
    return out;
}

// CON, PRN, AUX, NUL, COM1-9 and LPT1-9 open devices on Windows whatever extension follows, and
// trailing spaces or dots do not change that.
bool isDeviceName(const std::wstring& name) {
    // Cut at the first dot, not the last: "nul.tar.gz" gives "nul", and "con .txt" gives "con ",
    // which the loop then trims.
    std::wstring base = name.substr(0, name.find(L'.'));
    while (!base.empty() && (base.back() == L' ' || base.back() == L'.')) base.pop_back();
    base = upper(base);
    if (base == L"CON" || base == L"PRN" || base == L"AUX" || base == L"NUL") return true;
    // The length test lets "COM10" through, and the digit test "COM0".
    if (base.size() == 4 && (base.compare(0, 3, L"COM") == 0 || base.compare(0, 3, L"LPT") == 0)) {
        return base[3] >= L'1' && base[3] <= L'9';
    }
    return false;
}

// The root of a Windows path and where the rest begins: "\\?\C:\", "\\server\share\", "C:\", "\".
bool splitRoot(const std::wstring& path, std::wstring& root, size_t& rest) {
    auto isSep = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    // Has to come before the share branch, which would take "?" for a server name. Only drive
    // paths are accepted behind this prefix: "\\?\UNC\..." has no colon at index 5 and is refused.
    if (path.compare(0, 4, L"\\\\?\\") == 0) {
        if (path.size() < 6 || path[5] != L':') return false;
        root = path.substr(0, 6);
        rest = 6;
        return true;
    }
    if (path.size() >= 2 && isSep(path[0]) && isSep(path[1])) {
        // \\server\share
        size_t server = path.find_first_of(L"\\/", 2);
        if (server == std::wstring::npos || server == 2) return false;
        size_t share = path.find_first_of(L"\\/", server + 1);
        if (share == std::wstring::npos) share = path.size();
        if (share == server + 1) return false;
        // "\\srv\data\x" gives the root "\\srv\data" and rest 10. The share belongs to the root,
        // so ".." cannot remove it.
        root = L"\\\\" + path.substr(2, server - 2) + L"\\" + path.substr(server + 1, share - server - 1);
        rest = share;
        return true;
    }
    if (path.size() >= 2 && path[1] == L':') {
        root = path.substr(0, 2);
        rest = 2;
        return true;
    }
    root.clear();
    rest = 0;
    return true;
}

}  // namespace

bool normalizeLocalPath(const std::wstring& path, std::wstring& normalized) {
    std::wstring root;
    size_t rest = 0;
    if (!splitRoot(path, root, rest)) return false;
    std::vector<std::wstring> parts;
    size_t at = rest;
    // at may equal the size, which yields an empty last part that is dropped; the next step goes
    // past the end and stops the loop.
    while (at <= path.size()) {
        size_t end = path.find_first_of(L"\\/", at);
        if (end == std::wstring::npos) end = path.size();
        std::wstring part = path.substr(at, end - at);
        if (part == L"..") {
            // Climbing above the root is refused, not clamped: "C:\a\..\b" becomes "C:\b", but
            // "C:\..\b" fails.
            if (parts.empty()) return false;
            parts.pop_back();
        } else if (!part.empty() && part != L".") {
            parts.push_back(part);
        }
        at = end + 1;
    }
    normalized = root;
    for (const auto& part : parts) normalized += L"\\" + part;
    if (parts.empty() && !root.empty()) normalized += L"\\";
    return true;
}

bool isSafeLocalName(const std::wstring& name) {
    if (name.empty() || name == L"." || name == L"..") return false;
    for (wchar_t c : name) {
        // Separators would add path levels, and a colon can select a drive or an NTFS stream.
        if (c == L'\\' || c == L'/' || c == L':' || c < 0x20 || c == 0x7f) return false;
    }
    return !isDeviceName(name);
}

int makeSafeLocalPath(UserContext* context, const std::wstring& parent, const std::wstring& name,
                      std::wstring& joined) {
    joined.clear();
    if (parent.empty() || !isSafeLocalName(name)) return resultcode::kInvalidName;
    std::wstring candidate = parent;
    if (candidate.back() != L'\\') candidate += L'\\';
    candidate += name;
    if (context != nullptr) {
        FilterMgr* filter = context->getFilterMgr();
        // The filter sees the full joined path, before normalising; a nonzero answer refuses it.
        if (filter != nullptr && filter->checkFileName(candidate) != 0) return resultcode::kInvalidName;
    }
    // The name alone cannot climb out, but the check belongs to the path that is written, so a
    // parent with "." or ".." of its own is judged as the file system will resolve it.
    std::wstring normalParent, normalJoined;
    if (!normalizeLocalPath(parent, normalParent) || !normalizeLocalPath(candidate, normalJoined)) {
        return resultcode::kInvalidName;
    }
    // The closing separator keeps "C:\database\x" from counting as inside "C:\data".
    std::wstring prefix = upper(normalParent);
    if (prefix.back() != L'\\') prefix += L'\\';
    const std::wstring full = upper(normalJoined);
    if (full.size() <= prefix.size() || full.compare(0, prefix.size(), prefix) != 0)
        return resultcode::kInvalidName;
    // The caller gets the path as joined, not the normalised or upper-case form; on failure joined
    // stays empty.
    joined = candidate;
    return resultcode::kOk;
}
