// The link texts without a window: the copy text in both languages, the code of an address, the
// order of an item's links and the one mail address of a dynamic code; and the clipboard
// hand-over as the dialogs make it.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "cloudwire/model/ShareLinkNode.h"
#include "platform/clipboard/Clipboard.h"
#include "platform/text/Text.h"
#include "tools/testkit/TempDir.h"
#include "zivra/pages/sharelinks/ShareLinkText.h"

namespace {

// Without a code the copy text is the bare address in either language. 2057 and 1033 both give the
// English labels, 2052 the Chinese ones, and the five spaces before the second label are part of
// the text.
TEST(ShareLinkTextTest, CopyTextCarriesTheCodeWithTheLabelsOfTheLanguage) {
    struct Case {
        const wchar_t* code;
        int language;
        const wchar_t* text;
    } cases[] = {
        {L"", 2057, L"https://h/p/aB3"},
        {L"", 2052, L"https://h/p/aB3"},
        {L"x7Y", 2057, L"Link: https://h/p/aB3     Extraction Code: x7Y"},
        {L"x7Y", 1033, L"Link: https://h/p/aB3     Extraction Code: x7Y"},
        {L"x7Y", 2052, L"\u94FE\u63A5: https://h/p/aB3     \u63D0\u53D6\u7801: x7Y"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Vessa::linkCopyText(L"https://h/p/aB3", c.code, c.language), c.text);
}

TEST(ShareLinkTextTest, TheCodeIsWhatFollowsTheFirstPathMark) {
    EXPECT_EQ(Vessa::linkCodeOfAddress(L"https://h:8443/p/aB3"), L"aB3");
    // A second mark belongs to the code, and "/api/" in the next case is no mark because the p
    // needs a slash on both sides.
    EXPECT_EQ(Vessa::linkCodeOfAddress(L"https://h/p/aB3/p/x"), L"aB3/p/x");
    EXPECT_EQ(Vessa::linkCodeOfAddress(L"https://h/api/aB3"), L"");
}

TEST(ShareLinkTextTest, LinksListByRoleRankThenNewestFirst) {
    auto make = [](const char* id, const char* role, int64_t created) {
        ShareLinkNode link;
        link.id = id;
        link.role = role;
        link.createdAt = created;
        return link;
    };
    // The input is out of order on purpose: oldView stands before newView, so a stable sort swaps
    // them only if the creation time is compared. "up" is the newest with 9 yet comes fifth, which
    // shows that role outranks time.
    std::vector<ShareLinkNode> links = {make("both", "uploadAndView", 5), make("oldView", "viewer", 1),
                                        make("up", "uploader", 9),        make("newView", "viewer", 7),
                                        make("odd", "editor", 2),         make("peek", "previewer", 3)};
    std::stable_sort(links.begin(), links.end(), Vessa::compareLinks);
    std::vector<std::string> order;
    for (const ShareLinkNode& l : links) order.push_back(l.id);
    EXPECT_EQ(order, (std::vector<std::string>{"odd", "peek", "newView", "oldView", "up", "both"}));
}

// The table is stricter than general mail syntax: a capital in the domain is refused, and so is a
// trailing semicolon, so the whole text has to be the address.
TEST(ShareLinkTextTest, OneMailAddressWithALowerCaseDomain) {
    struct Case {
        const wchar_t* text;
        bool valid;
    } cases[] = {
        {L"bob@example.com", true},
        {L"b.o-b_1@mail.example.co", false},
        {L"bob@example.co.uk", true},
        {L"bob@example.com;", false},
        {L"bob@Example.com", false},
        {L"bob@example", false},
        {L"a@b.c", false},
        {L"bob@example.comm", false},
        {L"bob smith@example.com", false},
        {L"\u00E9@example.com", false},
        {L"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Vessa::isValidMailAddress(c.text), c.valid) << zplat::wideToUtf8(c.text);
}

TEST(ShareLinkTextTest, TheClipboardGetsTheTextAsUtf16AndNothingWhileAnotherHoldsIt) {
    testkit::TempDir runtime;
    // Declared after the directory, so it is destroyed before the directory is.
    testkit::ScopedEnv env("ZIVRA_RUNTIME_DIR", runtime.path());
    ASSERT_TRUE(Vessa::copyTextToClipboard(L"\u94FE\u63A5: https://h/p/aB3"));
    // Stays open until CloseClipboard, both for reading the block and for making the second copy
    // fail. The block belongs to the clipboard, so it is unlocked but not freed.
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE block = GetClipboardData(CF_UNICODETEXT);
    ASSERT_NE(block, nullptr);
    // Two Chinese characters, a colon and a space, and 15 for the address make 19; with the zero
    // that is 20 units or 40 bytes. char16_t keeps the sum right where wchar_t is four bytes wide.
    EXPECT_EQ(GlobalSize(block), (19 + 1) * sizeof(char16_t)) << "two bytes per character and the zero";
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(GlobalLock(block))),
              u"\u94FE\u63A5: https://h/p/aB3");
    GlobalUnlock(block);
    // While this thread holds it, another caller's copy does nothing.
    bool copied = true;
    // copied starts as true, so the false checked below must come from the call, and the join
    // makes sure it has been written by then.
    std::thread([&] { copied = Vessa::copyTextToClipboard(L"other"); }).join();
    EXPECT_FALSE(copied);
    EXPECT_TRUE(CloseClipboard());
    // The first text must survive, which shows that the refused copy neither emptied nor replaced
    // it.
    EXPECT_EQ(zplat::clipboardText(), L"\u94FE\u63A5: https://h/p/aB3");
}

}  // namespace
