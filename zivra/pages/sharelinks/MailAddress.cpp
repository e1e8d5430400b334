/*
 * Accepts a text only if it comes back unchanged from the conversion to wide characters, holds a
 * single @ between two non-empty sides, and has no separator, blank or control character.
 */
#include "zivra/pages/sharelinks/MailAddress.h"

#include "platform/text/Text.h"

namespace Vessa {

bool isSingleMailAddress(const std::string& address) {
    const std::wstring text = zplat::utf8ToWide(address);
    if (zplat::wideToUtf8(text) != address) return false;  // not UTF-8 as sent
    size_t ats = 0;
    for (const wchar_t c : text) {
        if (c == L'@') {
            ++ats;
            continue;
        }
        if (c <= 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F)) return false;
        switch (c) {
            case L',':
            case L';':
            case L'<':
            case L'>':
            case L'"':
            case 0x00A0:  // no-break space
            case 0x2028:  // line separator
            case 0x2029:  // paragraph separator
            case 0x3000:  // ideographic space
            case 0xFF0C:  // full-width comma
            case 0xFF1B:  // full-width semicolon
                return false;
            default:
                break;
        }
    }
    const size_t at = text.find(L'@');
    // For a@b the @ is at 1 and 1 + 1 < 3, so it passes; @b fails on position 0, a@ on 2 < 2.
    return ats == 1 && at > 0 && at + 1 < text.size();
}

}  // namespace Vessa
