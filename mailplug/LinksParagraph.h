#pragma once
// The paragraph of share links that the mail add-in keeps in a mail's HTML body: one paragraph per
// mail, marked by the mail key as its id, holding one line per uploaded file. Every write replaces
// exactly that paragraph (or inserts it the first time), so the user's own text, and any link the
// user pasted by hand, stay as they are.
//
// Names and links come from the user's disk and from the server: both are escaped for HTML text and
// attributes, and only http and https links are written, so nothing that reaches the body can add
// markup or script to an outgoing mail.
#include <string>
#include <utility>
#include <vector>

namespace VessaMailplug {

// (local path, share link) of each uploaded file, in the order they are to be listed.
typedef std::vector<std::pair<std::wstring, std::wstring>> MailLinks;

// & < > " ' as character references; everything else unchanged.
std::wstring escapeHtml(const std::wstring& text);
// True for a link whose scheme is http or https (any case) followed by "://".
bool isWebLink(const std::wstring& link);
// The part of a path after its last backslash; empty when it has none.
std::wstring fileNameOfPath(const std::wstring& path);

// "<p id=KEY>Zivra links:<br>" + one "name: <a href='link'> link</a> <br>" per web link + "</p>".
std::wstring buildLinksParagraph(const std::wstring& mailKey, const MailLinks& links);

// The body with the mail's paragraph written: 0 with `changed` set when `body` became `result`;
// 0 with `changed` false when there are no links (nothing to write); -1 when the body has no body
// tag (nothing written). The paragraph goes in place of the mail's own earlier paragraph, else
// right after the opening tag of the first section "<div class=WordSection1>" when the body has
// one, else right after the body tag.
int placeLinksParagraph(const std::wstring& body, const std::wstring& mailKey, const MailLinks& links,
                        std::wstring& result, bool& changed);

}  // namespace VessaMailplug
