// The links paragraph of a mail: where it goes, that a second write replaces exactly the mail's
// own paragraph, that the user's text and a link pasted by hand stay, and that nothing from a file
// name or a server's link can put markup into the mail.
#include <gtest/gtest.h>

#include <string>

#include "mailplug/LinksParagraph.h"

namespace {

using VessaMailplug::MailLinks;
using VessaMailplug::placeLinksParagraph;

const std::wstring kKey = L"0f8fad5b-d9cb-469f-a165-70867728950e";
// The id is written without quotes, which works because the key holds only hex digits and hyphens.
// The expected texts below depend on this exact opening, so a change of the heading or the
// attribute style must be made here too.
const std::wstring kOpen = L"<p id=" + kKey + L">Zivra links:<br>";

// Builds the expected entry for one file and escapes nothing, so callers pass the name and link
// already in escaped form. The link appears twice, as the target and as the visible text; the
// target stands in single quotes, so a raw apostrophe in a link would end it early.
std::wstring line(const std::wstring& name, const std::wstring& link) {
    return name + L": <a href='" + link + L"'> " + link + L"</a> <br>";
}

struct Written {
    int result;
    bool changed;
    std::wstring body;
};

// Fills the outputs with a marker body and false beforehand, so a test can tell a body left alone
// from one written back with the same text.
Written write(const std::wstring& body, const MailLinks& links) {
    Written w{0, false, L"(unchanged)"};
    w.result = placeLinksParagraph(body, kKey, links, w.body, w.changed);
    return w;
}

// The section division wins over the body tag when both are present, the body tag is found in
// either case, and the paragraph goes behind the whole tag, attributes included.
TEST(LinksParagraphTest, GoesAfterTheSectionOrTheBodyTag) {
    const MailLinks one = {{L"C:\\docs\\b.docx", L"https://cloud.example/p/B1"}};
    const std::wstring paragraph = kOpen + line(L"b.docx", L"https://cloud.example/p/B1") + L"</p>";
    struct Case {
        const char* what;
        std::wstring body;
        std::wstring expected;
    } cases[] = {
        {"the first section", L"<html><body lang=EN><div class=WordSection1><p>Hi</p></div></body></html>",
         L"<html><body lang=EN><div class=WordSection1>" + paragraph + L"<p>Hi</p></div></body></html>"},
        {"no section", L"<html><body style='x'><p>Hi</p></body></html>",
         L"<html><body style='x'>" + paragraph + L"<p>Hi</p></body></html>"},
        {"upper case body tag only", L"<HTML><BODY><P>Hi</P></BODY></HTML>",
         L"<HTML><BODY>" + paragraph + L"<P>Hi</P></BODY></HTML>"},
        {"a path without a backslash", L"<body>x</body>", L""},
    };
    for (const Case& c : cases) {
        // An empty expectation marks the case that brings its own file. The name is what follows
        // the last backslash, so plain.txt gives an empty name and its entry starts with the
        // colon, but the link is still written.
        if (c.expected.empty()) {
            const Written w = write(c.body, {{L"plain.txt", L"https://cloud.example/p/P"}});
            EXPECT_EQ(w.body, L"<body>" + kOpen + line(L"", L"https://cloud.example/p/P") + L"</p>x</body>") << c.what;
            continue;
        }
        const Written w = write(c.body, one);
        EXPECT_EQ(w.result, 0) << c.what;
        EXPECT_TRUE(w.changed) << c.what;
        EXPECT_EQ(w.body, c.expected) << c.what;
    }
}

// Having no links is a success with nothing to do, while a missing body tag is an error, and both
// leave the outputs alone. A longer tag name that merely begins with body does not count, nor does
// a body tag that is never closed by its angle bracket.
TEST(LinksParagraphTest, NothingIsWrittenWithoutLinksOrWithoutABodyTag) {
    struct Case {
        std::wstring body;
        MailLinks links;
        int result;
    } cases[] = {
        {L"<html><body><p>Hi</p></body></html>", {}, 0},
        {L"<html><p>no body tag</p></html>", {{L"C:\\a.txt", L"https://cloud.example/p/A"}}, -1},
        {L"<html><bodyx>not a body tag</bodyx></html>", {{L"C:\\a.txt", L"https://cloud.example/p/A"}}, -1},
        {L"<html><body", {{L"C:\\a.txt", L"https://cloud.example/p/A"}}, -1},
    };
    for (const Case& c : cases) {
        const Written w = write(c.body, c.links);
        EXPECT_EQ(w.result, c.result) << std::string(c.body.begin(), c.body.end());
        EXPECT_FALSE(w.changed);
        EXPECT_EQ(w.body, L"(unchanged)");
    }
}

TEST(LinksParagraphTest, ASecondWriteReplacesOnlyTheMailsOwnParagraph) {
    // The typed text and the pasted anchor both carry the first file's link, so a replacement that
    // searched by link instead of by paragraph id would damage them.
    const std::wstring typed = L"<p>Dear team, see https://cloud.example/p/A1 as we said.</p>";
    const std::wstring pasted = L"<p><a href='https://cloud.example/p/A1'>pasted by hand</a></p>";
    const std::wstring start = L"<html><body><div class=WordSection1>" + typed + pasted + L"</div></body></html>";
    MailLinks links = {{L"C:\\a.txt", L"https://cloud.example/p/A1"}};
    Written first = write(start, links);
    ASSERT_TRUE(first.changed);
    // The caller passes the full list on each write, not just the additions: the second write gets
    // both files and its paragraph lists both.
    links.push_back({L"C:\\b.txt", L"https://cloud.example/p/B2"});
    const Written second = write(first.body, links);
    ASSERT_TRUE(second.changed);
    EXPECT_EQ(second.body, L"<html><body><div class=WordSection1>" + kOpen +
                               line(L"a.txt", L"https://cloud.example/p/A1") +
                               line(L"b.txt", L"https://cloud.example/p/B2") + L"</p>" + typed + pasted +
                               L"</div></body></html>");
    // Text the user typed above the paragraph after the first write stays above it.
    const std::wstring above = L"<p>Typed later</p>";
    std::wstring edited = first.body;
    edited.insert(edited.find(L"<p id="), above);
    const Written third = write(edited, links);
    // Shows that a rewrite happens where the paragraph stands; moving it back to the top of the
    // section would put it above the later text.
    EXPECT_NE(third.body.find(above + kOpen), std::wstring::npos);
    // Equal first and last positions mean a single occurrence; the check before it rules out that
    // both searches found nothing.
    EXPECT_EQ(third.body.find(kOpen), third.body.rfind(kOpen)) << "one paragraph only";
}

TEST(LinksParagraphTest, AnUnclosedParagraphNeverCutsTheBody) {
    // Here the next closing paragraph tag belongs to the user's own paragraph, so cutting up to it
    // would swallow that text. The second body has no closing paragraph tag at all.
    const std::wstring body = L"<html><body>" + kOpen + L"old line <br><p>the user's text</p></body></html>";
    // The mail's paragraph lost its end: the user's text after it must survive.
    const std::wstring broken = L"<html><body>" + kOpen + L"old line <br><div>the user's text</div></body></html>";
    for (const std::wstring& start : {body, broken}) {
        const Written w = write(start, {{L"C:\\a.txt", L"https://cloud.example/p/A"}});
        ASSERT_TRUE(w.changed);
        EXPECT_NE(w.body.find(L"the user's text"), std::wstring::npos);
        EXPECT_NE(w.body.find(line(L"a.txt", L"https://cloud.example/p/A")), std::wstring::npos);
        EXPECT_NE(w.body.find(L"</body></html>"), std::wstring::npos);
    }
}

// Names and links are escaped, and a link is also filtered by how it starts: https and upper-case
// HTTP pass, while javascript, data, a leading space and an empty link drop the entry. The link
// with a script behind a valid start is kept, in escaped form.
TEST(LinksParagraphTest, NamesAndLinksCannotAddMarkup) {
    struct Case {
        std::wstring path;
        std::wstring link;
        std::wstring expectedLine;  // empty: left out
    } cases[] = {
        {L"C:\\O'Brien & Sons.docx", L"https://cloud.example/p/A",
         line(L"O&#39;Brien &amp; Sons.docx", L"https://cloud.example/p/A")},
        {L"C:\\<img src=x onerror=alert(1)>.txt", L"https://cloud.example/p/B",
         line(L"&lt;img src=x onerror=alert(1)&gt;.txt", L"https://cloud.example/p/B")},
        {L"C:\\c.txt", L"https://cloud.example/p/C'><script>alert(1)</script>",
         line(L"c.txt", L"https://cloud.example/p/C&#39;&gt;&lt;script&gt;alert(1)&lt;/script&gt;")},
        {L"C:\\d.txt", L"HTTP://cloud.example/p/D", line(L"d.txt", L"HTTP://cloud.example/p/D")},
        {L"C:\\e.txt", L"javascript:alert(1)", L""},
        {L"C:\\f.txt", L" https://cloud.example/p/F", L""},
        {L"C:\\g.txt", L"data:text/html,<script>x</script>", L""},
        {L"C:\\h.txt", L"", L""},
        {L"C:\\报告 ünïcode.pdf", L"https://cloud.example/p/H", line(L"报告 ünïcode.pdf", L"https://cloud.example/p/H")},
    };
    for (const Case& c : cases) {
        // Calls the builder directly, as no mail body is involved. With its only entry dropped, it
        // still returns the opening and closing of the paragraph.
        const std::wstring paragraph = VessaMailplug::buildLinksParagraph(kKey, {{c.path, c.link}});
        // The link labels a failure because this character-by-character narrowing suits only
        // ASCII, and the last path is not ASCII.
        EXPECT_EQ(paragraph, kOpen + c.expectedLine + L"</p>") << std::string(c.link.begin(), c.link.end());
        EXPECT_EQ(paragraph.find(L"<script"), std::wstring::npos);
    }
}

}  // namespace
