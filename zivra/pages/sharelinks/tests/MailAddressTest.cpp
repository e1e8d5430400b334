// The one-address rule of every mail the send-link dialog sends, and the split of a typed list.
#include <gtest/gtest.h>

#include "platform/text/Text.h"
#include "zivra/pages/sharelinks/MailAddress.h"
#include "zivra/pages/sharelinks/SendShareLinkDialog.h"

namespace {

// Each row is one UTF-8 text and whether it counts as a single address. The refused rows cover
// missing parts, a second "@", separators, blanks and control characters, also in their Unicode
// forms. A line break matters most, because in a mail it would begin a new header. Some literals
// are split before "c", since a hex escape would otherwise swallow it as a further digit.
TEST(MailAddressTest, OnlyOnePlainAddressPasses) {
    struct Case {
        const char* address;
        bool passes;
    } cases[] = {
        {"a@b.com", true},
        {"first.last+tag@mail.example.test", true},
        {"\xE5\xBC\xA0\xE4\xB8\x89@example.cn", true},  // a name in Chinese
        {"", false},
        {"@b.com", false},
        {"a@", false},
        {"ab.com", false},
        {"a@b@c.com", false},
        {"a@b.com\r\nBcc: c@d.com", false},
        {"a@b.com\nc@d.com", false},
        {"a@b.com c@d.com", false},
        {"a@b.com\tc", false},
        {"a@b.com;c@d.com", false},
        {"a@b.com,c@d.com", false},
        {"a@b.com\xEF\xBC\x8C" "c", false},  // full-width comma
        {"a@b.com\xEF\xBC\x9B" "c", false},  // full-width semicolon
        {"Name <a@b.com>", false},
        {"a@b.com\x7F", false},
        {"a@b.com\xC2\x85", false},  // a C1 control (next line)
        {"a@b.com\xE2\x80\xA8", false},  // line separator
        {"a@b.com\xE3\x80\x80", false},  // ideographic space
        {"a@b.c\xFF" "om", false},       // not UTF-8
    };
    for (const Case& c : cases) EXPECT_EQ(Vessa::isSingleMailAddress(c.address), c.passes) << c.address;
}

// Commas and semicolons cut, in plain and full-width form. Empty entries in front or in the middle
// stay, and just one empty rest at the end goes: "bob;;" gives "bob" and "". Blanks around a name
// are kept.
TEST(SplitRecipientsTest, EverySeparatorCutsAndOnlyATrailingEmptyRestIsDropped) {
    struct Case {
        const wchar_t* text;
        std::vector<std::wstring> entries;
    } cases[] = {
        {L"bob", {L"bob"}},
        {L"bob;carol", {L"bob", L"carol"}},
        {L"bob,carol\uFF0Cdave\uFF1Beve", {L"bob", L"carol", L"dave", L"eve"}},
        {L"bob;;carol", {L"bob", L"", L"carol"}},
        {L"bob;", {L"bob"}},
        {L"bob;;", {L"bob", L""}},
        {L";bob", {L"", L"bob"}},
        {L"", {}},
        {L"a b ; c", {L"a b ", L" c"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Vessa::splitRecipients(c.text), c.entries) << zplat::wideToUtf8(c.text);
}

}  // namespace
