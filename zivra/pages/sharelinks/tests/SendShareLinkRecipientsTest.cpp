// The send-link dialog's recipients and sending against the test cloud: one-name searches, list
// resolution, chips and their removal, the window growing with the chips, the mails the cloud
// was asked to send, the stored message, failures, and hostile directory entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/text/Text.h"
#include "platform/dui/HtmlText.h"
#include "platform/text/Text.h"
#include "zivra/controls/InputControls.h"
#include "zivra/controls/PageRows.h"
#include "zivra/pages/sharelinks/tests/SendShareLinkSupport.h"

namespace {

using namespace DuiLib;
using sharelinktest::SeedGroup;
using sharelinktest::SeedUser;
using sharelinktest::SendLinkTest;

// Pads with zeros to three digits, so 7 gives "007" and 123 gives "123". The fixed width makes
// search results countable: "Person 12" is the start of Person 120 to 129 but not of Person 012.
std::string padded(int n) {
    char text[8];
    std::snprintf(text, sizeof text, "%03d", n);
    return text;
}

// Seeding resets the cloud, so a derived fixture seeds first and calls openForFolder afterwards.
// The link stays in a member because the sending tests compare its url with the one in the mails.
class RecipientsTest : public SendLinkTest {
protected:
    // A dialog for a fresh folder's link (static code "c0de", both times none).
    void openForFolder() {
        // The ASSERT lines leave only this helper when they fail, so the dialog is not opened for
        // a folder or link that was not made.
        folder_ = makeFolder("Shared plans");
        ASSERT_NE(folder_, 0);
        link_ = makeLink(folder_, "viewer", "static", "c0de", 0, 0);
        ASSERT_FALSE(link_.url.empty());
        open(link_, folderItem(folder_, L"Shared plans"));
    }
    // One entry with its busy window.
    void enterOne(const std::wstring& text) {
        // The handler is scripted before the text is typed because the Enter at its end already
        // opens the busy window.
        expectBusyWindow();
        enterRecipients(text);
    }
    // A group has no address of its own here: its record carries the group's name in
    // sharedUserEmail, so a chosen group appears as "Group 007" among the addresses.
    std::vector<std::string> chosenEmails() const {
        std::vector<std::string> out;
        for (const ShareNode& r : dialog()->chosenRecipients()) out.push_back(r.sharedUserEmail);
        return out;
    }
    CListUI* results() const { return static_cast<CListUI*>(ctl(L"SendShareLink_listUserView")); }
    // Sends and waits for the final notice and the close.
    void send() {
        // The click itself brings up the notice, so its handler has to be waiting. A failed send
        // also raises one, which lets the failure tests use this helper too.
        expectNotice();
        ASSERT_TRUE(click(L"SendShareLink_send"));
        pump();
    }

    int64_t folder_ = 0;
    ShareLinkNode link_;
};

// ---- a directory of 500 users and 30 groups ----

class DirectoryTest : public RecipientsTest {
protected:
    // A fatal failure in a called function ends only that function. HasFatalFailure is therefore
    // asked after each step, so that no dialog opens over a cloud that was not seeded.
    void SetUp() override {
        RecipientsTest::SetUp();
        if (HasFatalFailure()) return;
        std::vector<SeedUser> users;
        for (int i = 1; i <= 500; ++i) {
            // User 120 gets id 2120, login "p120" and the department "Zivra Corp,Research,Team 1",
            // since 120 % 7 is 1. The three levels are there for the shortened department in the
            // result rows.
            users.push_back({2000 + i, "p" + padded(i), "Person " + padded(i), "p" + padded(i) + "@example.com",
                             "Zivra Corp,Research,Team " + std::to_string(i % 7)});
        }
        // Names that meet a group, the signed-in user's display name, markup.
        users.push_back({3001, "mixed", "Mixed", "mixed@example.com", ""});
        // This login name equals the display name that directorySeed gives alice, so a comparison
        // of names would take this user for the signed-in one.
        users.push_back({3002, "wonder", "Wonder Two", "wonder2@example.com", "Sales"});
        users.push_back({3003, "hostile1", "{b}{c #FF0000}x", "hostile1@example.com", "{b}dept{/b}"});
        users.push_back({3004, "hostile2", "{b}{c #FF0000}y", "hostile2@example.com", ""});
        std::vector<SeedGroup> groups;
        // Ids run from 8001 to 8030. Group 003 alone has no description, which the test of the
        // dash relies on.
        for (int i = 1; i <= 30; ++i)
            groups.push_back({8000 + i, "Group " + padded(i), i == 3 ? "" : "The group " + padded(i), {"bob"}});
        // User 3001 has the same name, so the entry "Mixed" matches one user and one group and
        // cannot be resolved to a single recipient.
        groups.push_back({8100, "Mixed", "", {"carol"}});
        seedDirectory(users, groups);
        if (HasFatalFailure()) return;
        openForFolder();
    }
};

TEST_F(DirectoryTest, AUniqueNameIsChosenAtOnceAndTheWindowGrowsWithTheChips) {
    // Measured before the first chip, so the later checks compare growth and shrinking without
    // depending on the window's absolute size.
    const int before = windowHeight();
    // The recipient edit has the focus and nothing is chosen: send is off.
    EXPECT_FALSE(ctl(L"SendShareLink_send")->IsEnabled());
    // The full three digits match one user only, so the recipient is taken without the candidate
    // list being shown.
    enterOne(L"Person 123");
    EXPECT_EQ(chosenEmails(), std::vector<std::string>{"p123@example.com"});
    EXPECT_EQ(chipTexts(), std::vector<std::wstring>{L"p123@example.com"});
    EXPECT_EQ(usersText(), L"");
    EXPECT_FALSE(results()->IsVisible());
    EXPECT_TRUE(ctl(L"SendShareLink_send")->IsEnabled());
    EXPECT_TRUE(ctl(L"SendShareLink_list")->IsVisible());
    EXPECT_EQ(windowHeight(), before + 25);
    // The recipients area becomes 56 high; 25 of that is the same amount by which the window grew.
    EXPECT_EQ(ctl(L"SendShareLink_userArea")->GetFixedHeight(), 25 + 31);

    // A group found by its name is chosen the same way; its chip is its name.
    enterOne(L"Group 007");
    // Users and groups share this one list in the order they were chosen, while chosenGroupList
    // holds the group alone.
    EXPECT_EQ(chosenEmails(), (std::vector<std::string>{"p123@example.com", "Group 007"}));
    ASSERT_EQ(dialog()->chosenGroupList().size(), 1u);
    EXPECT_EQ(dialog()->chosenGroupList()[0].id, 8007);

    // Removing every chip shrinks the window back and disables send.
    ASSERT_TRUE(click(L"userDelete_2"));
    // The higher number goes first. Chips are numbered from 1 without gaps, so after removing the
    // first of two there would be no userDelete_2 left to click.
    ASSERT_TRUE(click(L"userDelete_1"));
    EXPECT_TRUE(dialog()->chosenRecipients().empty());
    EXPECT_TRUE(dialog()->chosenUserList().empty());
    EXPECT_TRUE(dialog()->chosenGroupList().empty());
    // The height returns exactly to the starting value, so adding and removing chips leaves no
    // remainder in the window's size.
    EXPECT_EQ(windowHeight(), before);
    EXPECT_FALSE(ctl(L"SendShareLink_send")->IsEnabled());
    EXPECT_FALSE(ctl(L"SendShareLink_list")->IsVisible());
}

TEST_F(DirectoryTest, AnAmbiguousNameListsItsCandidatesBelowTheRecipientsWithTheFirstSelected) {
    enterOne(L"Person 12");
    CListUI* list = results();
    ASSERT_TRUE(list->IsVisible());
    ASSERT_EQ(list->GetCount(), 10);  // Person 120 to 129
    EXPECT_TRUE(dialog()->chosenRecipients().empty());
    // The list hangs directly under the recipients area, with the same left and right edges and a
    // height of 115. It is compared with the area's current position, not with fixed coordinates.
    const RECT area = ctl(L"SendShareLink_userArea")->GetPos();
    const RECT placed = list->GetPos();
    EXPECT_EQ(placed.left, area.left);
    EXPECT_EQ(placed.right, area.right);
    EXPECT_EQ(placed.top, area.bottom);
    EXPECT_EQ(placed.bottom - placed.top, 115);
    EXPECT_EQ(list->GetCurSel(), 0);
    auto* first = dynamic_cast<Vessa::ShareFrameListContainerElement*>(list->GetItemAt(0));
    ASSERT_NE(first, nullptr);
    // The rows come in name order here, so index 0 is Person 120 and index 2, used below, is
    // Person 122.
    EXPECT_EQ(first->shareUserInfo.loginName, "p120");
    // The department beyond two levels shows its rest; its tooltip is the same text.
    CControlUI* dept = topManager()->FindSubControlByName(first, L"sendShareLink_listItem_dept");
    EXPECT_EQ(std::wstring(dept->GetText().GetData()), L"Team " + std::to_wstring(120 % 7));
    EXPECT_EQ(std::wstring(dept->GetToolTip().GetData()), L"Team " + std::to_wstring(120 % 7));

    // Double-clicking a candidate chooses it, empties the edit and hides the list.
    auto* third = list->GetItemAt(2);
    // The notification is sent straight to the window's manager in place of two mouse clicks, so
    // this covers the dialog's handling of the event and not the hit-testing.
    topManager()->SendNotify(third, DUI_MSGTYPE_ITEMDBCLICK);
    pump();
    EXPECT_EQ(chosenEmails(), std::vector<std::string>{"p122@example.com"});
    EXPECT_FALSE(results()->IsVisible());
    // The list is emptied as well as hidden, so no old candidate is left in it for the next
    // search.
    EXPECT_EQ(results()->GetCount(), 0);
    EXPECT_TRUE(ctl(L"SendShareLink_users")->IsFocused());

    // Typing after a search hides what it found.
    enterOne(L"Person 13");
    ASSERT_TRUE(results()->IsVisible());
    // The click puts the focus back into the edit, so that the typed letter arrives there.
    ASSERT_TRUE(click(L"SendShareLink_users"));
    type(L"x");
    EXPECT_FALSE(results()->IsVisible());
}

TEST_F(DirectoryTest, GroupRowsShowTheirPictureAndDescriptionOrADash) {
    enterOne(L"Group 00");  // Group 001 .. 009
    CListUI* list = results();
    ASSERT_TRUE(list->IsVisible());
    ASSERT_EQ(list->GetCount(), 9);
    auto* third = dynamic_cast<Vessa::ShareFrameListContainerElement*>(list->GetItemAt(2));
    ASSERT_NE(third, nullptr);
    // Index 2 is Group 003, the one seeded without a description. A group's data sits in
    // memberItem, and shareUserInfo stays without a name, as the next check shows.
    EXPECT_EQ(third->memberItem.id, 8003);
    EXPECT_TRUE(third->shareUserInfo.name.empty());
    EXPECT_EQ(std::wstring(topManager()->FindSubControlByName(third, L"sendShareLink_listItem_dept")->GetText().GetData()),
              L"-");
    EXPECT_EQ(std::wstring(
                  topManager()->FindSubControlByName(third, L"sendShareLink_listItem_user_icon")->GetBkImage()),
              L"..\\Image\\ic_popup_share_group.png");
    auto* first = list->GetItemAt(0);
    EXPECT_EQ(std::wstring(topManager()->FindSubControlByName(first, L"sendShareLink_listItem_dept")->GetText().GetData()),
              L"The group 001");
}

TEST_F(DirectoryTest, AnAddressMatchingNobodyBecomesAChipAndAgainIsAlreadyChosen) {
    enterOne(L"nobody@example.com");
    EXPECT_EQ(chipTexts(), std::vector<std::wstring>{L"nobody@example.com"});
    ASSERT_EQ(dialog()->chosenUserList().size(), 1u);
    // With no directory entry to draw on, the typed address itself serves as the login name, and
    // the user id stays 0.
    EXPECT_EQ(dialog()->chosenUserList()[0].loginName, "nobody@example.com");
    EXPECT_EQ(dialog()->chosenRecipients()[0].sharedUserId, 0);
    EXPECT_EQ(usersText(), L"");

    // This entry needs two handlers: one for the busy window, which enterOne scripts, and one for
    // the notice that reports the duplicate.
    expectNotice();
    enterOne(L"nobody@example.com");
    ASSERT_EQ(noticeTexts().size(), 1u);
    EXPECT_EQ(noticeTexts()[0], msg(L"msg_share_has_shared"));
    EXPECT_EQ(chipTexts(), std::vector<std::wstring>{L"nobody@example.com"});

    // A name that is no address and matches nobody: not found, nothing chosen.
    expectNotice();
    enterOne(L"zzz-nobody");
    ASSERT_EQ(noticeTexts().size(), 2u);
    EXPECT_EQ(noticeTexts()[1], msg(L"msg_share_not_found"));
    // The one recipient is still the address from the start of the test; neither refused entry
    // added or removed anything.
    EXPECT_EQ(dialog()->chosenRecipients().size(), 1u);
    EXPECT_FALSE(results()->IsVisible());

    // An empty edit is refused with a warning, without a search.
    clearRecipientEdit();
    expectNotice();
    ASSERT_TRUE(click(L"SendShareLink_users"));
    // Typed directly and not through enterOne, because an empty edit opens no busy window and a
    // handler scripted for one would go unused.
    type(L"\r");
    ASSERT_EQ(noticeTexts().size(), 3u);
    EXPECT_EQ(noticeTexts()[2], msg(L"msg_share_not_set_valid_user"));
}

TEST_F(DirectoryTest, AListPutsBackItsUnresolvedEntriesJoinedBySemicolons) {
    // Scripted once for the whole list: however many entries stay unresolved, a single notice
    // reports them together.
    expectNotice();
    // Doubled, full-width and trailing separators; a name of one group and one user; nobody.
    enterOne(L"Person 201;;Person 202\uFF0Cnomatch\uFF1BGroup 003,Mixed;");
    EXPECT_EQ(chosenEmails(), (std::vector<std::string>{"p201@example.com", "p202@example.com", "Group 003"}));
    // The text splits into Person 201, an empty entry from the doubled separator, Person 202,
    // nomatch, Group 003 and Mixed. The empty entry, nomatch and Mixed stay unresolved, and
    // joining them gives ";nomatch;Mixed". The separator at the end adds nothing.
    EXPECT_EQ(usersText(), L";nomatch;Mixed");
    ASSERT_EQ(noticeTexts().size(), 1u);
    EXPECT_EQ(noticeTexts()[0], msg(L"msg_share_batch_add"));
    EXPECT_FALSE(results()->IsVisible());
    EXPECT_TRUE(ctl(L"SendShareLink_users")->IsFocused());

    // Every entry resolves: nothing is put back and no notice comes.
    clearRecipientEdit();
    // The spaces after the last name do not keep it from being found. The three recipients from
    // the first list remain, so two more make five.
    enterOne(L"Person 301,Person 302   ");
    EXPECT_EQ(chosenEmails().size(), 5u);
    EXPECT_EQ(usersText(), L"");
}

TEST_F(DirectoryTest, TheSignedInUserIsKnownByIdNotByADisplayNameSomeoneElseSharesAsLoginName) {
    // wonder2's login name is "wonder", the signed-in user's display name.
    expectNotice();
    enterOne(L"wonder2@example.com;alice@example.com");
    // The user whose login name is "wonder" is accepted, while alice's own address is put back
    // into the edit as unresolved.
    EXPECT_EQ(chosenEmails(), std::vector<std::string>{"wonder2@example.com"});
    EXPECT_EQ(usersText(), L"alice@example.com");
    ASSERT_EQ(noticeTexts().size(), 1u);
    EXPECT_EQ(noticeTexts()[0], msg(L"msg_share_batch_add"));
}

TEST_F(DirectoryTest, MarkupInDirectoryEntriesIsDrawnAsText) {
    // Both users are found although their display names do not contain this word; it occurs in
    // their login names and addresses.
    enterOne(L"hostile");
    CListUI* list = results();
    ASSERT_EQ(list->GetCount(), 2);
    CControlUI* label = topManager()->FindSubControlByName(list->GetItemAt(0), L"sendShareLink_listItem_user");
    // The label's text is run through the same markup parser the controls use, and the runs are
    // joined again. If the braces were not escaped, they would vanish from the joined text and
    // show up as bold or coloured runs.
    const dui::HtmlText parsed = dui::parseHtmlText(label->GetText().GetData());
    std::wstring shown;
    for (const dui::HtmlRun& run : parsed.runs) {
        shown += run.text;
        EXPECT_EQ(run.color, 0u) << "no colour run";
    }
    EXPECT_EQ(shown, L"{b}{c #FF0000}x(hostile1@example.com)");
    // The name's own bold is the row's; nothing after the name is bold.
    for (const dui::HtmlRun& run : parsed.runs) {
        if (run.text.find(L"hostile1@") != std::wstring::npos) {
            EXPECT_FALSE(run.bold);
        }
    }
    CControlUI* dept = topManager()->FindSubControlByName(list->GetItemAt(0), L"sendShareLink_listItem_dept");
    // The department label has markup switched off, so "{b}dept{/b}" needs no escaping there.
    EXPECT_FALSE(static_cast<CLabelUI*>(dept)->IsShowHtml());
}

// ---- sending ----

class SendingTest : public RecipientsTest {
protected:
    // Fills the cloud and then opens the dialog. Callers ask HasFatalFailure afterwards, because a
    // failed ASSERT in here does not end the test.
    void seed(std::vector<SeedUser> extra, std::vector<SeedGroup> groups) {
        seedDirectory(extra, groups);
        if (HasFatalFailure()) return;
        openForFolder();
    }
    void typeMessage(const std::wstring& text) {
        ASSERT_TRUE(click(L"SendShareLink_messsage"));
        type(text);
    }
};

TEST_F(SendingTest, UsersThenEveryMemberOfAGroupGetOneMailEachAndTheMessageIsStored) {
    std::vector<SeedUser> users;
    SeedGroup big{8200, "Big team", "Everyone", {}};
    for (int i = 1; i <= 250; ++i) {
        users.push_back({4000 + i, "m" + padded(i), "Member " + padded(i), "m" + padded(i) + "@example.com", ""});
        // Members are named by login, so each one has to be among the users seeded with the group.
        big.members.push_back("m" + padded(i));
    }
    seed(users, {big});
    if (HasFatalFailure()) return;
    enterOne(L"bob@example.com;carol@example.com;Big team");
    ASSERT_EQ(chosenEmails(), (std::vector<std::string>{"bob@example.com", "carol@example.com", "Big team"}));
    typeMessage(L"Hello team");
    send();
    ASSERT_EQ(noticeTexts().size(), 1u);
    EXPECT_EQ(noticeTexts().back(), msg(L"msg_share_mail_send_success"));
    EXPECT_TRUE(dialogClosed());

    // bob and carol, then the group's 250 members and alice, who owns it.
    const Json::Value sent = mails();
    ASSERT_EQ(sent.size(), 253u);
    std::vector<std::string> to = mailedAddresses();
    EXPECT_EQ(to[0], "bob@example.com");
    EXPECT_EQ(to[1], "carol@example.com");
    // Only the two directly chosen users have a fixed place. The group's mails are compared as a
    // set, which leaves their order open; its size of 251 shows that no address occurs twice.
    const std::set<std::string> distinct(to.begin() + 2, to.end());
    EXPECT_EQ(distinct.size(), 251u) << "one mail per address";
    EXPECT_EQ(distinct.count("alice@example.com"), 1u);
    for (int i = 1; i <= 250; ++i) EXPECT_EQ(distinct.count("m" + padded(i) + "@example.com"), 1u) << i;
    for (const Json::Value& m : sent) {
        EXPECT_EQ(m["type"].asString(), "link");
        EXPECT_EQ(m["params"]["linkUrl"].asString(), link_.url);
        EXPECT_EQ(m["params"]["plainAccessCode"].asString(), "c0de");
        EXPECT_EQ(m["params"]["message"].asString(), "Hello team");
        // The sender is alice's display name, not her login name.
        EXPECT_EQ(m["params"]["sender"].asString(), "wonder");
        EXPECT_EQ(m["params"]["nodeName"].asString(), "Shared plans");
    }

    // Opening the dialog again shows the stored message.
    open(link_, folderItem(folder_, L"Shared plans"));
    // open has replaced the dialog object, so this text cannot be left over from the edit it was
    // typed into.
    EXPECT_EQ(std::wstring(ctl(L"SendShareLink_messsage")->GetText().GetData()), L"Hello team");
}

TEST_F(SendingTest, AFailedFirstSendIsReportedThoughTheLastSucceeded) {
    seed({}, {});
    if (HasFatalFailure()) return;
    enterOne(L"bob@example.com;carol@example.com");
    Json::Value failure(Json::objectValue);
    failure["method"] = "POST";
    failure["path"] = "/uam/api/v2/mails";
    failure["status"] = 500;
    // A count of 1 makes the first mail request fail with 500 and lets the second through, so
    // bob's mail fails and carol's succeeds. A result taken from the last request alone would read
    // as success.
    failure["count"] = 1;
    ASSERT_TRUE(cloud().script(failure));
    send();
    ASSERT_FALSE(noticeTexts().empty());
    EXPECT_EQ(noticeTexts().back(), msg(L"msg_share_mail_send_failed"));
    EXPECT_EQ(mailedAddresses(), std::vector<std::string>{"carol@example.com"});
    EXPECT_TRUE(dialogClosed());
}

// A group whose members the server will not list got no mail: the send is a failure, though the
// chosen user was mailed.
TEST_F(SendingTest, AGroupWhoseMembersCannotBeListedMakesTheSendAFailure) {
    seed({{4301, "gm1", "Group Member", "gm1@example.com", ""}},
         {{8301, "Closed team", "Nobody may list", {"gm1"}}});
    if (HasFatalFailure()) return;
    enterOne(L"bob@example.com;Closed team");
    ASSERT_EQ(chosenEmails(), (std::vector<std::string>{"bob@example.com", "Closed team"}));
    Json::Value failure(Json::objectValue);
    failure["method"] = "POST";
    // The route carries the group's id, 8301, so only the listing of this group's members fails
    // and the mail route keeps working.
    failure["path"] = "/ufm/api/v2/groups/8301/memberships/items";
    failure["status"] = 500;
    failure["count"] = 1;
    ASSERT_TRUE(cloud().script(failure));
    send();
    ASSERT_FALSE(noticeTexts().empty());
    EXPECT_EQ(noticeTexts().back(), msg(L"msg_share_mail_send_failed"));
    // Neither gm1 nor alice, the group's owner, is mailed, since both would have come from the
    // refused listing.
    EXPECT_EQ(mailedAddresses(), std::vector<std::string>{"bob@example.com"});
}

TEST_F(SendingTest, AChosenUserWithoutAddressStopsTheSendingAndKeepsTheDialogOpen) {
    seed({{3100, "noaddr", "No Address", "", ""}}, {});
    if (HasFatalFailure()) return;
    enterOne(L"noaddr");
    enterOne(L"bob@example.com");
    ASSERT_EQ(dialog()->chosenUserList().size(), 2u);
    send();
    ASSERT_FALSE(noticeTexts().empty());
    EXPECT_EQ(noticeTexts().back(), msg(L"msg_share_mail_is_invalid"));
    // Addresses are checked before the first request: bob has a valid one, yet he is not mailed
    // either.
    EXPECT_EQ(mailRequests(), 0);
    EXPECT_FALSE(dialogClosed());
}

TEST_F(SendingTest, DeletingTheSecondOfTwoSameNamedRecipientsMailsTheFirstOnly) {
    // Both users have the display name "Twin", so a deletion that looked for the name could remove
    // the wrong one or both. They are entered by address because the name alone would be
    // ambiguous.
    seed({{3201, "twin1", "Twin", "twin1@example.com", ""}, {3202, "twin2", "Twin", "twin2@example.com", ""}}, {});
    if (HasFatalFailure()) return;
    enterOne(L"twin1@example.com;twin2@example.com");
    ASSERT_EQ(chosenEmails(), (std::vector<std::string>{"twin1@example.com", "twin2@example.com"}));
    ASSERT_TRUE(click(L"userDelete_2"));
    EXPECT_EQ(chipTexts(), std::vector<std::wstring>{L"twin1@example.com"});
    ASSERT_EQ(dialog()->chosenUserList().size(), 1u);
    // The login name tells the two apart and shows that the user list lost the same entry as the
    // chips.
    EXPECT_EQ(dialog()->chosenUserList()[0].loginName, "twin1");
    send();
    EXPECT_EQ(mailedAddresses(), std::vector<std::string>{"twin1@example.com"});
}

TEST_F(SendingTest, HostileMemberAddressesAreNeverSent) {
    // One address holds a line break followed by a second header, one two addresses joined by a
    // semicolon, and one two joined by a space. Only "good" has a plain single address.
    seed({{3301, "good", "Good", "good@example.com", ""},
          {3302, "evil1", "Evil One", "a@b.com\r\nBcc: c@d.com", ""},
          {3303, "evil2", "Evil Two", "x@example.com;y@example.com", ""},
          {3304, "evil3", "Evil Three", "p@example.com q@example.com", ""}},
         {{8300, "Crew", "", {"evil1", "good", "evil2", "evil3"}}});
    if (HasFatalFailure()) return;
    enterOne(L"Crew");
    ASSERT_EQ(dialog()->chosenGroupList().size(), 1u);
    send();
    std::vector<std::string> to = mailedAddresses();
    std::sort(to.begin(), to.end());
    // The group stands for five people, its four members and alice as owner. Three addresses are
    // refused, which leaves these two, sorted because the order of members is not checked here.
    EXPECT_EQ(to, (std::vector<std::string>{"alice@example.com", "good@example.com"}));
    EXPECT_EQ(mailRequests(), 2) << "the refused addresses never reach the server";
    EXPECT_EQ(dialog()->refusedAddresses().size(), 3u);
    // Not every member was mailed: the user is told.
    EXPECT_EQ(noticeTexts().back(), msg(L"msg_share_mail_send_failed"));
}

}  // namespace
