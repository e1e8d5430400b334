/*
 * Builds the paragraph of share links and splices it into a mail's HTML as plain string work,
 * without parsing the document. placeLinksParagraph finds the place by searching for the body tag,
 * the mail's own opening tag and the first section, then joins the text before, the new paragraph
 * and the text after. The same openingTag text is used for writing and for finding, so a paragraph
 * is recognised only while that tag stays exactly as written.
 */
#include "mailplug/LinksParagraph.h"

#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/Utility.h"

#include <cwchar>

namespace VessaMailplug {

namespace {

const char kModule[] = "Mailplug";
const wchar_t kHeading[] = L"Zivra links:<br>";
const wchar_t kSection[] = L"<div class=WordSection1>";

// The prefix must be given in lower case, as only the text is folded. Folding covers A to Z alone,
// so the result does not depend on the locale.
bool startsWithNoCase(const std::wstring& text, const wchar_t* prefix) {
    size_t i = 0;
    for (; prefix[i] != L'\0'; ++i) {
        if (i >= text.size()) return false;
        wchar_t c = text[i];
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// Changes characters one for one and keeps the length, so positions found in the copy are valid in
// the original.
std::wstring lowerAscii(const std::wstring& text) {
    std::wstring lower = text;
    for (wchar_t& c : lower)
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    return lower;
}

std::wstring openingTag(const std::wstring& mailKey) { return L"<p id=" + escapeHtml(mailKey) + L">"; }

}  // namespace

// Works in one pass over the input, so the ampersands it writes are not escaped again.
std::wstring escapeHtml(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        switch (c) {
            case L'&': out += L"&amp;"; break;
            case L'<': out += L"&lt;"; break;
            case L'>': out += L"&gt;"; break;
            case L'"': out += L"&quot;"; break;
            case L'\'': out += L"&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

bool isWebLink(const std::wstring& link) {
    return startsWithNoCase(link, L"http://") || startsWithNoCase(link, L"https://");
}

std::wstring fileNameOfPath(const std::wstring& path) {
    const size_t slash = path.rfind(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(slash + 1);
}

std::wstring buildLinksParagraph(const std::wstring& mailKey, const MailLinks& links) {
    std::wstring paragraph = openingTag(mailKey) + kHeading;
    for (const auto& entry : links) {
        const std::wstring name = escapeHtml(fileNameOfPath(entry.first));
        // Refused entries are logged and skipped. If all are refused, the paragraph still appears
        // with its heading and no lines.
        if (!isWebLink(entry.second)) {
            CLogAssist::WriteLog("VessaMailplug::buildLinksParagraph", __LINE__, kModule, loglevel::kEvent, 0,
                                 "a link that is not http or https is left out of the mail (file %s)",
                                 wstringToUtf8(fileNameOfPath(entry.first)).c_str());
            continue;
        }
        // The address sits in single quotes, so the escaped apostrophe is what keeps a link from
        // ending the attribute early.
        const std::wstring link = escapeHtml(entry.second);
        paragraph += name + L": <a href='" + link + L"'> " + link + L"</a> <br>";
    }
    return paragraph + L"</p>";
}

int placeLinksParagraph(const std::wstring& body, const std::wstring& mailKey, const MailLinks& links,
                        std::wstring& result, bool& changed) {
    changed = false;
    size_t tag = std::wstring::npos;
    // Tried in this order, and only all-lower or all-upper case spellings match. The space or
    // bracket at the end keeps longer tag names from matching.
    for (const wchar_t* candidate : {L"<body ", L"<BODY ", L"<body>", L"<BODY>"}) {
        tag = body.find(candidate);
        if (tag != std::wstring::npos) break;
    }
    if (tag == std::wstring::npos) return -1;
    const size_t end = body.find(L'>', tag);
    if (end == std::wstring::npos) return -1;
    // Comes after the tag checks, so a body without a body tag gives -1 even when there is nothing
    // to write.
    if (links.empty()) return 0;

    size_t cut = end + 1;     // where the paragraph goes
    size_t resume = end + 1;  // where the body's text goes on after it
    const std::wstring marker = openingTag(mailKey);
    const size_t own = body.find(marker, end + 1);
    if (own != std::wstring::npos) {
        cut = own;
        // Everything written into the paragraph is escaped, so it holds no tag that opens a
        // paragraph or ends a block: its end is the first "</p>" before any of those. A paragraph
        // that lost its end drops nothing of the body: the new one goes before the remains and is
        // the one found next time.
        const size_t from = own + marker.size();
        // Tag names may come back in another case, so the end is searched for in a lower-case
        // copy.
        const std::wstring lower = lowerAscii(body);
        size_t close = lower.find(L"</p>", from);
        // An opening or closing tag found before the end shows that the end belongs to something
        // else, so it is discarded.
        for (const wchar_t* stop : {L"<p", L"</div", L"</body"}) {
            const size_t at = lower.find(stop, from);
            if (at != std::wstring::npos && at < close) close = std::wstring::npos;
        }
        // The 4 is the length of the closing tag. With the own tag at 6 and 9 characters long, old
        // text at 15 to 17 and the close at 18, the body resumes at 22. Without an end, nothing is
        // skipped.
        resume = close != std::wstring::npos ? close + 4 : own;
    } else {
        const size_t section = body.find(kSection, end + 1);
        if (section != std::wstring::npos) cut = resume = section + wcslen(kSection);
    }
    // When inserting, cut and resume are equal and no text is lost; when replacing, the old
    // paragraph lies between them.
    result = body.substr(0, cut) + buildLinksParagraph(mailKey, links) + body.substr(resume);
    changed = true;
    return 0;
}

}  // namespace VessaMailplug
