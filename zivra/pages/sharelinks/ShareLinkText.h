#pragma once
// What the link dialogs share about a link's text: the code read back from a link address, the
// text a copy button puts on the clipboard, the order in which an item's links are listed, the one
// mail address a dynamic-code link is bound to, and the clipboard hand-over itself.
#include <string>

class ShareLinkNode;

namespace Vessa {

// The text after the first "/p/" of a link address; empty when the address holds none.
std::wstring linkCodeOfAddress(const std::wstring& address);

// The clipboard text of a link: the address alone for a link without a code, else the labelled
// address and code ("Link: " ... "     Extraction Code: " ..., the Chinese labels for 2052).
std::wstring linkCopyText(const std::wstring& address, const std::wstring& code, int languageId);

// The rank of a link role in the list: "previewer" 1, "viewer" 2, "uploader" 3, "uploadAndView" 4,
// any other role 0.
int linkRoleRank(const std::string& role);
// Whether a is listed before b: lower rank first, equal ranks newest first.
bool compareLinks(const ShareLinkNode& a, const ShareLinkNode& b);

// Whether the whole text is one mail address of the form the server mails dynamic codes to (the
// domain in lower case, a final ";" not allowed).
bool isValidMailAddress(const std::wstring& text);

// Empties the clipboard and puts the text there as CF_UNICODETEXT (UTF-16 with its zero, in
// movable global memory that the clipboard then owns); false, with nothing copied, when the
// clipboard cannot be opened or emptied or the memory cannot be had.
bool copyTextToClipboard(const std::wstring& text);

}  // namespace Vessa
