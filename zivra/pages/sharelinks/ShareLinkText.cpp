/*
 * Takes link addresses apart, composes the text to copy, orders and checks link data, and puts
 * text on the clipboard. The functions keep no state between calls beyond one constant pattern,
 * and only the listing order builds on another function here, the role rank. The clipboard is the
 * one outside resource, and each path that opened it closes it again.
 */
#include "zivra/pages/sharelinks/ShareLinkText.h"

#include <cstring>
#include <regex>

#include "cloudwire/model/ShareLinkNode.h"
#include "platform/clipboard/Clipboard.h"
#include "platform/text/Text.h"

namespace Vessa {

std::wstring linkCodeOfAddress(const std::wstring& address) {
    const std::wstring::size_type at = address.find(L"/p/");
    return at == std::wstring::npos ? std::wstring() : address.substr(at + 3);
}

std::wstring linkCopyText(const std::wstring& address, const std::wstring& code, int languageId) {
    if (code.empty()) return address;
    if (languageId == 2052) return L"\u94FE\u63A5: " + address + L"     \u63D0\u53D6\u7801: " + code;
    return L"Link: " + address + L"     Extraction Code: " + code;
}

int linkRoleRank(const std::string& role) {
    if (role == "previewer") return 1;
    if (role == "viewer") return 2;
    if (role == "uploader") return 3;
    if (role == "uploadAndView") return 4;
    return 0;
}

bool compareLinks(const ShareLinkNode& a, const ShareLinkNode& b) {
    const int rankA = linkRoleRank(a.role);
    const int rankB = linkRoleRank(b.role);
    if (rankA != rankB) return rankA < rankB;
    // Strictly greater, so two links of equal rank and time are equivalent, as a sort comparator
    // requires.
    return a.createdAt > b.createdAt;
}

bool isValidMailAddress(const std::wstring& text) {
    // The domain is one label, an ending of two or three letters and optionally two more:
    // "b.co.uk" fits, "b.info" does not.
    static const std::regex pattern(R"(([0-9A-Za-z\-_\.]+)@([0-9a-z]+\.[a-z]{2,3}(\.[a-z]{2})?))",
                                    std::regex::ECMAScript);
    return std::regex_match(zplat::wideToUtf8(text), pattern);
}

bool copyTextToClipboard(const std::wstring& text) {
    if (!OpenClipboard(nullptr)) return false;
    if (!EmptyClipboard()) {
        CloseClipboard();
        return false;
    }
    const std::u16string units = zplat::wideToUtf16(text);
    // The size covers the closing zero, which c_str() supplies: "abc" takes 8 bytes.
    const size_t bytes = (units.size() + 1) * sizeof(char16_t);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (block == nullptr) {
        CloseClipboard();
        return false;
    }
    void* target = GlobalLock(block);
    if (target == nullptr) {
        GlobalFree(block);
        CloseClipboard();
        return false;
    }
    std::memcpy(target, units.c_str(), bytes);
    GlobalUnlock(block);
    // From here the block is the clipboard's; only a refused hand-over leaves it ours to free.
    const bool handedOver = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
    if (!handedOver) GlobalFree(block);
    CloseClipboard();
    return handedOver;
}

}  // namespace Vessa
