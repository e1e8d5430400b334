// The send-link dialog on a real X server in both languages: recipients typed with XTest keys and
// Enter, a candidate picked from the result list, a group, a message, send; screenshots of each
// step among the artefacts.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "zivra/pages/sharelinks/tests/SendShareLinkSupport.h"
#include "zivra/testkit/X11WindowTest.h"

namespace {

using namespace DuiLib;
using sharelinktest::SendLinkTest;

// Runs the same fixture on a real display, once per language, so the seeding and dialog helpers
// work here unchanged.
class SendLinkX11Test : public zivratest::X11WindowTest<SendLinkTest> {
protected:
    // Lower-case letters, digits and Return, pressed and released one by one.
    void keys(const std::string& text) {
        for (char c : text) {
            // For lower-case letters, digits and the space, the X key symbol equals the character
            // code, so only Return needs mapping. Capitals would need Shift, which is not pressed
            // here.
            const unsigned long sym = c == '\r' ? XK_Return : static_cast<unsigned long>(c);
            ASSERT_TRUE(dui::x11input::key(sym, true));
            ASSERT_TRUE(dui::x11input::key(sym, false));
        }
    }
};

TEST_P(SendLinkX11Test, RecipientsTypedWithKeysAreChosenAndMailed) {
    // "dana" begins both names and so gives two candidates, while "crew" matches only the group.
    seedDirectory({{3401, "dana1", "Dana Kim", "dana1@example.com", "Corp,Sales,North"},
                   {3402, "dana2", "Dana Lee", "dana2@example.com", "Corp,Sales,South"}},
                  {{8401, "crew", "The crew", {"bob"}}});
    if (HasFatalFailure()) return;
    const int64_t folder = makeFolder("Quarter");
    ASSERT_NE(folder, 0);
    const ShareLinkNode link = makeLink(folder, "viewer", "static", "q1q1", 134486292300000000LL,
                                        134514243590000000LL);
    Vessa::SendShareLinkDialog* shown = open(link, folderItem(folder, L"Quarter"));
    CPaintManagerUI* manager = managerOf(L"SendShareLink_users");
    ASSERT_TRUE(viewable(manager));
    EXPECT_TRUE(zivratest::whollyOnScreen(shown->GetHWND()));
    screenshot("sendlink", manager, "opened");

    // Two candidates: the list opens below the recipients.
    xclick(L"SendShareLink_users");
    // Keys go to whatever has the focus, and the click is handled asynchronously, so typing waits
    // until the edit has it.
    ASSERT_TRUE(waitTyping([&] { return ctl(L"SendShareLink_users")->IsFocused(); }));
    expectBusyWindow();
    keys("dana\r");
    auto* results = static_cast<CListUI*>(ctl(L"SendShareLink_listUserView"));
    ASSERT_TRUE(waitTyping([&] { return results->IsVisible() && results->GetCount() == 2; }));
    screenshot("sendlink", manager, "candidates");
    const RECT row = results->GetItemAt(1)->GetPos();
    POINT at{(row.left + row.right) / 2, (row.top + row.bottom) / 2};
    // Row positions are relative to the window, but the X pointer needs screen coordinates, so the
    // row's centre is converted first.
    ClientToScreen(manager->GetPaintWindow(), &at);
    ASSERT_TRUE(dui::x11input::click(at.x, at.y));
    ASSERT_TRUE(waitTyping([&] { return shown->chosenRecipients().size() == 1; }));
    EXPECT_EQ(shown->chosenRecipients()[0].sharedUserEmail, "dana2@example.com");

    // A group by its name, chosen at once.
    ASSERT_TRUE(waitTyping([&] { return ctl(L"SendShareLink_users")->IsFocused(); }));
    expectBusyWindow();
    keys("crew\r");
    ASSERT_TRUE(waitTyping([&] { return shown->chosenRecipients().size() == 2; }));
    EXPECT_TRUE(ctl(L"SendShareLink_list")->IsVisible());
    // Checked again because the chips have made the window taller since it was opened.
    EXPECT_TRUE(zivratest::whollyOnScreen(shown->GetHWND()));

    xclick(L"SendShareLink_messsage");
    ASSERT_TRUE(waitTyping([&] { return ctl(L"SendShareLink_messsage")->IsFocused(); }));
    keys("see you");
    // Waits for the complete text, so that Send is not clicked while keys are still on their way.
    ASSERT_TRUE(waitTyping([&] { return ctl(L"SendShareLink_messsage")->GetText() == L"see you"; }));
    screenshot("sendlink", manager, "chosen");

    expectNotice();
    xclick(L"SendShareLink_send");
    ASSERT_TRUE(waitTyping([&] { return dialogClosed(); }));
    std::vector<std::string> to = mailedAddresses();
    ASSERT_FALSE(to.empty());
    EXPECT_EQ(to[0], "dana2@example.com");
    // The user chosen directly is mailed first. The group's mails, to bob and to alice as owner,
    // may come in either order, so sorting starts at the second entry; the check for an empty list
    // above keeps that start valid.
    std::sort(to.begin() + 1, to.end());
    EXPECT_EQ(to, (std::vector<std::string>{"dana2@example.com", "alice@example.com", "bob@example.com"}));
    ASSERT_EQ(noticeTexts().size(), 1u);
    EXPECT_EQ(noticeTexts()[0], msg(L"msg_share_mail_send_success"));
    // The two busy windows and the one notice were the only modal windows that appeared.
    EXPECT_TRUE(unscriptedModals().empty());
}

INSTANTIATE_TEST_SUITE_P(Languages, SendLinkX11Test, ::testing::Values(zivratest::kChinese, zivratest::kEnglish),
                         zivratest::languageName);

}  // namespace
