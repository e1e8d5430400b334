// The share dialog over alice's nodes on the test cloud: the roles it offers, its placeholder and
// closing, the member list with its role changes and removals, the organisation tree with its
// selection and invitation, and the search with its direct share.
#include <gtest/gtest.h>

#include <set>

#include "common/session/NotifyMgr.h"
#include "common/session/UserInfoMgr.h"
#include "platform/dui/HtmlEscape.h"
#include "platform/messages/Messages.h"
#include "platform/messages/Window.h"
#include "tools/testkit/LogCapture.h"
#include "tools/testkit/session/RecordingWindow.h"
#include "zivra/controls/InputControls.h"
#include "zivra/controls/PageRows.h"
#include "zivra/pages/sharing/tests/ShareFrameTestSupport.h"
#include "zivra/ui_kit/LanguageHelper.h"

namespace {

using DuiLib::CCheckBoxUI;
using DuiLib::CComboUI;
using DuiLib::CControlUI;
using sharetest::Department;
using sharetest::kAlice;
using sharetest::kBob;
using sharetest::kCarol;
using sharetest::Person;
using Vessa::ShareFrameV3;

// Path pattern for scriptReply, used to replace the server's role list with a case's own reply or
// with a failure. The tests that don't use it get the list the test cloud offers by itself.
const char kComboRoles[] = "/uam/api/v2/authorityRole/getAuthorityRoleList/zivraapp/*";

// Expected texts go through the same language lookup as the dialog's, so the comparisons hold
// whatever language is loaded. The result is a std::wstring, so EXPECT_EQ compares contents and
// not pointers.
std::wstring common(const wchar_t* key) { return Vessa::LanguageHelper().getCommonText(key); }

// Shared helpers for reading and clicking the dialog's controls, which the tree and search
// fixtures below inherit. The tests first prepare nodes, shares and switches, then call these
// helpers inside the callback given to runDialog, where the dialog and its rows exist, and read
// the server's state through members() once runDialog has returned.
class ShareFrameV3Test : public sharetest::ShareFrameTest {
protected:
    // Without a row the combo is looked up in the whole dialog, with one only inside that row,
    // because each member row has a combo of the same name. An empty result means either a combo
    // without entries or no combo under that name.
    std::vector<std::wstring> comboTexts(const wchar_t* name, CControlUI* row = nullptr) {
        auto* combo = dynamic_cast<CComboUI*>(row != nullptr ? inRow(row, name) : ctl(name));
        std::vector<std::wstring> texts;
        if (combo == nullptr) return texts;
        for (int i = 0; i < combo->GetCount(); ++i) texts.push_back(combo->GetItemAt(i)->GetText().GetData());
        return texts;
    }
    std::wstring roleShown(int64_t member) {
        CControlUI* row = memberRow(member);
        return row != nullptr ? std::wstring(inRow(row, L"shareFrame_scale_button")->GetText().GetData())
                              : L"<none>";
    }
    // Checks a member row's box through a click.
    void tick(int64_t member) {
        // The click toggles, so a second call for the same member takes the check away again. A
        // failed ASSERT leaves only this helper: the failure is recorded, but the calling test
        // goes on with its next statement.
        CControlUI* row = memberRow(member);
        ASSERT_NE(row, nullptr) << member;
        ASSERT_TRUE(clickIn(row, L"shareFrame_Item_check"));
    }
};

// ---- the window ----

TEST_F(ShareFrameV3Test, TheRolesOfferedFollowTheServersListAndTheKindOfNode) {
    // The node type is 1 for a file and 0 for a folder. "manager" is never offered, and what
    // remains may be empty, as in the folder case. In the last case id 1 has an empty type and
    // goes by its name "reviewer", id 2 is dropped as manager, and id 3 keeps its type "editor"
    // although its name is "E", which gives {"reviewer", "editor"}.
    struct Case {
        const char* name;
        const char* reply;  // the combined role list; null: the server fails
        int nodeType;
        std::vector<std::string> roles;
    } cases[] = {
        {"manager only, a file",
         R"([{"id":1,"roleType":"manager","roleName":"Manager"}])",
         1,
         {"viewer", "previewer"}},
        {"manager only, a folder", R"([{"id":1,"roleType":"manager","roleName":"Manager"}])", 0, {}},
        {"no roles, a folder", "[]", 0, {"viewer"}},
        {"no roles, a file", "[]", 1, {"viewer"}},
        {"the server fails", nullptr, 0, {"viewer"}},
        {"an empty type goes by its name",
         R"([{"id":1,"roleType":"","roleName":"reviewer"},{"id":2,"roleType":"manager"},{"id":3,"roleType":"editor","roleName":"E"}])",
         0,
         {"reviewer", "editor"}},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a node of its own, roles0, roles1 and so on, so that bob's share from one
        // case can't show up in the next.
        Vessa::UIFileNode n = node("roles" + std::to_string(index++), c.nodeType);
        shareUsers(n, {kBob}, "viewer");
        // The reply has to be in place before runDialog, because the callback already finds the
        // roles loaded.
        if (c.reply != nullptr)
            scriptReply("POST", kComboRoles, 200, c.reply);
        else
            scriptReply("POST", kComboRoles, 500, "");
        runDialog(n, [&](ShareFrameV3& dialog) {
            EXPECT_EQ(dialog.roles(), c.roles);
            std::vector<std::wstring> labels;
            // The expected labels keep the order of the roles, so this also checks that entry i of
            // a combo stands for roles()[i]. Later tests rely on that when they turn a position in
            // roles() into an entry to select.
            for (const std::string& role : c.roles) labels.push_back(ShareFrameV3::roleLabel(role));
            EXPECT_EQ(comboTexts(L"shareFrame_ComboRole"), labels);
            ASSERT_NE(memberRow(kBob), nullptr);
            EXPECT_EQ(comboTexts(L"shareFrame_item_combo", memberRow(kBob)), labels)
                << "every role combo alike";
        });
    }
}

TEST_F(ShareFrameV3Test, ARolesLabelIsItsTextOrElseItsIdentifier) {
    EXPECT_EQ(ShareFrameV3::roleLabel("viewer"), common(L"teamSpace_viewer"));
    // Without this check the comparison above would also pass if both sides were empty because the
    // text was missing.
    EXPECT_FALSE(common(L"teamSpace_viewer").empty());
    EXPECT_EQ(ShareFrameV3::roleLabel("reviewer"), L"reviewer");
}

TEST_F(ShareFrameV3Test, ThePlaceholderFollowsTheAccountAndPhoneSwitches) {
    // The two switches don't read other numbers alike. The last case, account 2 with phone 5,
    // expects the same text as account 0 with phone 1, so the account switch is on only at 1,
    // while a phone value of 5 still counts as on.
    struct Case {
        int account, phone;
        const wchar_t* key;
    } cases[] = {
        {1, 1, L"comment_search_name_account"}, {1, 0, L"comment_search_name_account1"},
        {0, 1, L"comment_search_name_setting"}, {0, 0, L"comment_search_name1_setting"},
        {2, 5, L"comment_search_name_setting"},
    };
    Vessa::UIFileNode n = node("placeholder");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Both switches are set before the dialog opens, since the placeholder is compared as soon
        // as the callback starts.
        setSwitch(L"AccountOnOff", c.account);
        setSwitch(L"PhoneOnOff", c.phone);
        runDialog(n, [&](ShareFrameV3&) {
            auto* box = dynamic_cast<Vessa::CSearchTxtUI*>(ctl(L"shareFrame_searchtxt"));
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->placeholder, common(c.key));
            EXPECT_TRUE(box->showingPlaceholder);
            // The placeholder is kept apart from the box's text, so code that reads GetText sees
            // an empty search and not the hint.
            EXPECT_EQ(std::wstring(box->GetText().GetData()), L"");
        });
    }
}

TEST_F(ShareFrameV3Test, TheButtonsCloseWithOneTheSystemMenuWithZeroAndTheCaptionDoesNotMaximise) {
    Vessa::UIFileNode n = node("closing");
    // runDialog returns the value the dialog closed with, so callers can tell a button, which
    // gives 1, from the system menu, which gives 0.
    EXPECT_EQ(1u, runDialog(n, [&](ShareFrameV3&) { EXPECT_TRUE(click(L"btn_close")); }));
    EXPECT_EQ(1u, runDialog(n, [&](ShareFrameV3&) { EXPECT_TRUE(click(L"btn_cancel")); }));
    EXPECT_EQ(0u, runDialog(n, [&](ShareFrameV3& dialog) {
                  // Windows uses the low four bits of a WM_SYSCOMMAND wParam for itself, so 0xF032
                  // is SC_MAXIMIZE (0xF030) with 2 in those bits. A handler that compares the
                  // whole value with SC_MAXIMIZE would miss it; it has to mask with 0xFFF0 first.
                  SendMessageW(dialog.GetHWND(), WM_SYSCOMMAND, 0xF032, 0);
                  pump();
                  EXPECT_TRUE(IsWindow(dialog.GetHWND())) << "a caption double click changes nothing";
                  SendMessageW(dialog.GetHWND(), WM_SYSCOMMAND, SC_CLOSE, 0);
              }));
}

TEST_F(ShareFrameV3Test, OnlyPassiveControlsOfTheCaptionDragTheWindow) {
    Vessa::UIFileNode n = node("drag");
    runDialog(n, [&](ShareFrameV3& dialog) {
        // Asks the window what lies under the centre of a control, the way the system does before
        // it handles a mouse press there. HTCAPTION lets the system drag the window, while
        // HTCLIENT leaves the click to the control.
        auto hit = [&](CControlUI* control, int dx = 0) {
            const RECT r = control->GetPos();
            POINT p{(r.left + r.right) / 2 + dx, (r.top + r.bottom) / 2};
            // GetPos gives client coordinates, but WM_NCHITTEST carries screen coordinates in its
            // lParam, so the point has to be converted first.
            ClientToScreen(dialog.GetHWND(), &p);
            return SendMessageW(dialog.GetHWND(), WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
        };
        CControlUI* close = ctl(L"btn_close");
        ASSERT_NE(close, nullptr);
        // The title label sits left of the close button in the caption's row.
        CControlUI* title = static_cast<DuiLib::CContainerUI*>(close->GetParent())->GetItemAt(0);
        EXPECT_EQ(hit(title), HTCAPTION) << "a label inside plain layouts";
        EXPECT_EQ(hit(close), HTCLIENT) << "a button";
        EXPECT_EQ(hit(ctl(L"shareFrame_fileSearchbtn")), HTCLIENT) << "below the caption";
    });
}

TEST_F(ShareFrameV3Test, ASkinWithoutARequiredControlShowsNoDataButStillCloses) {
    Vessa::UIFileNode n = node("bare");
    shareUsers(n, {kBob}, "viewer");
    // Renaming the control in the skin makes the dialog's lookup of shareFrame_counts fail. The
    // edit must come before runDialog, which loads the skin. Bob's share on the node proves that
    // the empty member list below comes from the missing control and not from a node without
    // members.
    editSkin("shareFrameNew.xml", "name=\"shareFrame_counts\"", "name=\"shareFrame_counted\"");
    EXPECT_EQ(1u, runDialog(n, [&](ShareFrameV3& dialog) {
                  EXPECT_EQ(memberList()->GetCount(), 0);
                  EXPECT_TRUE(dialog.roles().empty());
                  EXPECT_EQ(dialog.noticeManager(), nullptr);
                  EXPECT_TRUE(click(L"btn_close"));
              }));
}

TEST_F(ShareFrameV3Test, NotificationsReachTheirHandlerByExactNameAndType) {
    Vessa::UIFileNode n = node("routes");
    shareUsers(n, {kBob}, "viewer");
    runDialog(n, [&](ShareFrameV3& dialog) {
        // Hands the dialog a notification directly, without a mouse click, so a test can combine a
        // sender and a type that the real controls would not produce. The pump afterwards lets
        // messages posted by the handler run before the next check.
        auto send = [&](CControlUI* sender, const wchar_t* type) {
            DuiLib::TNotifyUI msg{};
            msg.sType = type;
            msg.pSender = sender;
            dialog.Notify(msg);
            pump();
        };
        // A stand-in sender of any name: only the name and the type route.
        auto named = [](const wchar_t* name) {
            auto control = std::make_unique<CControlUI>();
            control->SetName(name);
            return control;
        };
        auto* box = static_cast<Vessa::CSearchTxtUI*>(ctl(L"shareFrame_searchtxt"));
        CControlUI* clear = ctl(L"shareFrame_clearbtn");
        box->setSearchText(L"bob");
        EXPECT_TRUE(clear->IsVisible()) << "textchanged of the search box shows the clear button";

        send(named(L"shareFrame_Clearbtn").get(), L"click");
        send(clear, L"itemclick");
        EXPECT_TRUE(clear->IsVisible()) << "another case or another type reaches nothing";
        send(clear, L"click");
        EXPECT_FALSE(clear->IsVisible());
        EXPECT_TRUE(box->showingPlaceholder);

        // The sender is a plain control with no check state, so the handler can't take the new
        // state from it. Bob still ends up checked, as he would after a click on the real box.
        send(named(L"shareFrame_treeItem_check").get(), L"click");
        EXPECT_EQ(dialog.checkedUsers(), std::vector<int64_t>{kBob})
            << "the select-all reload, by name alone";

        send(named(L"shareFrame_invite").get(), L"selectchanged");
        EXPECT_TRUE(modelessKeys(dialog).empty());
        // Nobody is selected in the tree at this point, so an invitation that reaches its handler
        // shows itself through this notice box and needs no server request.
        send(named(L"shareFrame_invite").get(), L"click");
        EXPECT_EQ(modelessKeys(dialog), std::vector<std::wstring>{L"msg_share_delete_allow"});

        // A close button of the same name that is not the dialog's own closes nothing.
        send(named(L"btn_close").get(), L"click");
        EXPECT_TRUE(IsWindow(dialog.GetHWND()));
    });
}

// ---- the member list ----

TEST_F(ShareFrameV3Test, FortyMembersWithRolesTenCheckedTakeOneRoleOnTheServer) {
    // A directory of three levels with 2 000 people; the first 30 of them become members.
    std::vector<Department> departments;
    // Builds 4 divisions, each with 5 departments, each of which has one team: 4 * (1 + 5 * 2) =
    // 44 entries. The ids are 10 to 13 for divisions, 100 to 134 for departments and 1000 to 1034
    // for teams, so the ranges don't meet and a parent is always listed before its children.
    for (int d = 0; d < 4; ++d) {
        departments.push_back({10 + d, "Division " + std::to_string(d), 0});
        for (int e = 0; e < 5; ++e) {
            departments.push_back({100 + d * 10 + e, "Department " + std::to_string(d * 10 + e), 10 + d});
            departments.push_back(
                {1000 + d * 10 + e, "Team " + std::to_string(d * 10 + e), 100 + d * 10 + e});
        }
    }
    std::vector<Person> people;
    std::vector<int64_t> users;
    for (int i = 0; i < 2000; ++i) {
        // Spreads the people evenly over all levels: person 0 goes to division 10, person 1 to
        // department 100, person 2 to team 1000, and person 44 starts again at division 10.
        const int64_t place = departments[static_cast<size_t>(i % departments.size())].id;
        people.push_back(Person{20001 + i, "Member " + std::to_string(i), place, "", "", ""});
        if (i < 30) users.push_back(20001 + i);
    }
    plant(departments, people);
    Vessa::UIFileNode n = node("forty");
    shareUsers(n, users, "viewer");
    std::vector<int64_t> groups;
    // Ten groups join the 30 users, which makes the 40 rows expected below. They get another role
    // than the users, so a change that wrongly reached them would be noticed.
    for (int i = 0; i < 10; ++i) {
        groups.push_back(makeGroup("Team " + std::to_string(i)));
        shareGroup(n, groups.back(), "previewer");
    }
    runDialog(n, [&](ShareFrameV3& dialog) {
        ASSERT_EQ(memberList()->GetCount(), 40);
        EXPECT_EQ(dialog.shared().size(), 40u);
        EXPECT_EQ(roleShown(users[0]), common(L"teamSpace_viewer"));
        EXPECT_EQ(roleShown(groups[0]), common(L"teamSpace_previewer"));
        const std::wstring userIcon = inRow(memberRow(users[0]), L"shareFrame_item_icon")->GetBkImage();
        const std::wstring groupIcon = inRow(memberRow(groups[0]), L"shareFrame_item_icon")->GetBkImage();
        EXPECT_EQ(userIcon, installFolder() + L"skin\\Image\\ic_popup_share_person.png");
        // The folder is spelled "IMage" here and "Image" for the person icon. Windows opens
        // either, but this comparison is case-sensitive, so the expected string must match the
        // dialog's spelling letter for letter.
        EXPECT_EQ(groupIcon, installFolder() + L"skin\\IMage\\ic_popup_share_group.png");
        EXPECT_EQ(std::wstring(inRow(memberRow(users[3]), L"shareFrame_userName")->GetText().GetData()),
                  L"Member 3");

        for (int i = 0; i < 10; ++i) tick(users[static_cast<size_t>(i)]);
        EXPECT_EQ(dialog.checkedUsers().size(), 10u);
        const auto& roles = dialog.roles();
        // The position of "editor" in roles() is also its entry in the combo. It is looked up
        // rather than fixed, because the order comes from the server's list, and the ASSERT keeps
        // a missing role from becoming an index past the end.
        const auto editor = std::find(roles.begin(), roles.end(), "editor");
        ASSERT_NE(editor, roles.end());
        static_cast<CComboUI*>(ctl(L"shareFrame_ComboRole"))
            ->SelectItem(static_cast<int>(editor - roles.begin()));
        ASSERT_TRUE(click(L"shareFrame_upadta"));
        EXPECT_TRUE(dialog.checkedUsers().empty()) << "the reload clears every check";
        EXPECT_EQ(roleShown(users[0]), common(L"teamSpace_editor"));
    });
    // Read after the dialog has closed, so these are the server's roles and not what the rows
    // showed. The keys are "user:" or "group:" followed by the id, and at() throws on a member
    // that is gone, which fails the test.
    const auto held = members(n);
    ASSERT_EQ(held.size(), 40u);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(held.at("user:" + std::to_string(users[static_cast<size_t>(i)])),
                  i < 10 ? "editor" : "viewer")
            << i;
    for (int64_t g : groups) EXPECT_EQ(held.at("group:" + std::to_string(g)), "previewer");
}

TEST_F(ShareFrameV3Test, SelectAllAndRowChecksKeepTheCheckedListsInStep) {
    Vessa::UIFileNode n = node("checks");
    shareUsers(n, {kBob, kCarol}, "viewer");
    const int64_t group = makeGroup("Checkers");
    shareGroup(n, group, "viewer");
    runDialog(n, [&](ShareFrameV3& dialog) {
        ASSERT_EQ(memberList()->GetCount(), 3);
        ASSERT_TRUE(click(L"shareFrame_treeItem_check"));
        // Sets are compared because the order of the checked users is not part of what is tested.
        // The begin and end iterators come from two separate calls, so checkedUsers has to return
        // a reference to one list; returning a copy would pair iterators of different vectors.
        EXPECT_EQ((std::set<int64_t>(dialog.checkedUsers().begin(), dialog.checkedUsers().end())),
                  (std::set<int64_t>{kBob, kCarol}));
        EXPECT_EQ(dialog.checkedGroups(), std::vector<int64_t>{group});
        // memberRow takes user ids and group ids alike. The boxes themselves are checked too,
        // since the lists could be right while the rows show something else.
        for (int64_t id : {kBob, kCarol, group})
            EXPECT_TRUE(
                static_cast<CCheckBoxUI*>(inRow(memberRow(id), L"shareFrame_Item_check"))->GetCheck());
        ASSERT_TRUE(click(L"shareFrame_treeItem_check"));
        EXPECT_TRUE(dialog.checkedUsers().empty());
        EXPECT_TRUE(dialog.checkedGroups().empty());

        tick(kBob);
        tick(group);
        EXPECT_EQ(dialog.checkedUsers(), std::vector<int64_t>{kBob});
        EXPECT_EQ(dialog.checkedGroups(), std::vector<int64_t>{group});
        tick(kBob);
        tick(group);
        EXPECT_TRUE(dialog.checkedUsers().empty()) << "on and off leaves the lists as before";
        EXPECT_TRUE(dialog.checkedGroups().empty());
    });
}

TEST_F(ShareFrameV3Test, BulkChangesWithGroupsOnlyOrNothingChecked) {
    Vessa::UIFileNode n = node("bulk");
    shareUsers(n, {kBob}, "viewer");
    const int64_t group = makeGroup("Bulk");
    shareGroup(n, group, "viewer");
    runDialog(n, [&](ShareFrameV3& dialog) {
        // The journal is emptied after the dialog has loaded its data, so the counts below cover
        // only the two clicks. With nothing checked, each click must end in the notice and send
        // nothing.
        cloud().clearJournal();
        ASSERT_TRUE(click(L"shareFrame_upadta"));
        ASSERT_TRUE(click(L"shareFrame_dele"));
        EXPECT_EQ(modelessKeys(dialog), (std::vector<std::wstring>{L"msg_share_delete_allow"}))
            << "one notice box of each kind: the second takes the first's place";
        EXPECT_EQ(cloud().countRequests("editRoleName"), 0);
        EXPECT_EQ(cloud().countRequests("deleteSharedUsers"), 0);

        tick(group);
        // No role list is scripted here, so entry 0 is the first role of the test cloud's own
        // list. Its identifier is spelled "auther" there, and the check below must use that
        // spelling.
        static_cast<CComboUI*>(ctl(L"shareFrame_ComboRole"))->SelectItem(0);
        ASSERT_TRUE(click(L"shareFrame_upadta"));
    });
    const auto held = members(n);
    EXPECT_EQ(held.at("group:" + std::to_string(group)), "auther") << "the first role the server offers";
    EXPECT_EQ(held.at("user:" + std::to_string(kBob)), "viewer");
}

// A bulk change of a user and a group whose users' half the server refuses: the list shows what
// the server holds (the user's old role, the group's new one), and the refusal is logged, not
// hidden by the groups' success.
TEST_F(ShareFrameV3Test, ARefusedUsersChangeBesideAGroupsSuccessIsReportedAndTheListShowsTheServer) {
    Vessa::UIFileNode n = node("mixed");
    shareUsers(n, {kBob}, "viewer");
    const int64_t group = makeGroup("Mixed");
    shareGroup(n, group, "viewer");
    std::string logged;
    {
        // The capture covers the whole run of the dialog. Its text is copied into a string
        // declared outside the block, because the capture is gone when the block ends.
        testkit::LogCapture log;
        runDialog(n, [&](ShareFrameV3&) {
            tick(kBob);
            tick(group);
            // Scripted only once the dialog is open and both rows are ticked, so that the next
            // role change meets it. The refusal hits the users' request, while the groups' change
            // still reaches the server, which leaves bob a viewer and gives the group its new
            // role.
            scriptReply("PUT", "/ufm/api/v2/editRoleName/*", 403, R"({"code":"Forbidden","message":"no"})");
            static_cast<CComboUI*>(ctl(L"shareFrame_ComboRole"))->SelectItem(0);
            ASSERT_TRUE(click(L"shareFrame_upadta"));
            EXPECT_EQ(roleShown(kBob), common(L"teamSpace_viewer"));
        });
        logged = log.text();
    }
    const auto held = members(n);
    EXPECT_EQ(held.at("user:" + std::to_string(kBob)), "viewer") << "the refused half";
    EXPECT_EQ(held.at("group:" + std::to_string(group)), "auther") << "the group's half was taken";
    // The search is for the literal text of the log entry, so rewording that message in the
    // dialog's code breaks this test.
    EXPECT_NE(logged.find("upDataShareUserRole failed."), std::string::npos) << logged;
}

TEST_F(ShareFrameV3Test, ARowsRoleChangeShowsTheNewRoleOnlyWhenTheServerTookIt) {
    struct Case {
        const char* name;
        int refusal;  // 0: the server takes it
        const char* held;
    } cases[] = {{"taken", 0, "editor"}, {"refused", 403, "viewer"}};
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vessa::UIFileNode n = node("row" + std::to_string(index++));
        shareUsers(n, {kBob}, "viewer");
        runDialog(n, [&](ShareFrameV3& dialog) {
            ASSERT_EQ(roleShown(kBob), common(L"teamSpace_viewer"));
            if (c.refusal != 0)
                scriptReply("PUT", "/ufm/api/v2/editRoleName/*", c.refusal,
                            R"({"code":"Forbidden","message":"no"})");
            auto* combo = static_cast<CComboUI*>(inRow(memberRow(kBob), L"shareFrame_item_combo"));
            const auto& roles = dialog.roles();
            const int editor =
                static_cast<int>(std::find(roles.begin(), roles.end(), "editor") - roles.begin());
            // Selecting an entry in a row's own combo changes that member's role at once, without
            // the bulk button. The pump lets the messages this leaves behind run before the row is
            // read.
            combo->SelectItem(editor);
            pump();
            EXPECT_EQ(roleShown(kBob),
                      c.refusal == 0 ? common(L"teamSpace_editor") : common(L"teamSpace_viewer"));
            EXPECT_EQ(combo->GetCurSel(), -1) << "cleared, so the same role again is a new choice";
        });
        // The row and the server are checked separately: a row that showed the new role after a
        // refusal would fail above, and a change that never reached the server would fail here.
        EXPECT_EQ(members(n).at("user:" + std::to_string(kBob)), c.held);
    }
}

TEST_F(ShareFrameV3Test, RemovingTheLastMemberThroughItsRowEndsTheShare) {
    Vessa::UIFileNode n = node("last");
    shareUsers(n, {kBob, kCarol}, "viewer");
    runDialog(n, [&](ShareFrameV3&) {
        // The answer is set before the click because the confirmation is modal: the click doesn't
        // return until the box has been answered.
        answerNotice(false);
        ASSERT_TRUE(clickIn(memberRow(kBob), L"shareFrame_item_delete"));
        EXPECT_EQ(memberList()->GetCount(), 2) << "not confirmed: nothing goes";
        answerNotice(true);
        ASSERT_TRUE(clickIn(memberRow(kBob), L"shareFrame_item_delete"));
        EXPECT_EQ(memberList()->GetCount(), 1);
        EXPECT_EQ(stripText(), message(L"msg_trash_deletebatch_succeed"));
        EXPECT_EQ(cancels(), 0) << "a member left: the share stays";
        answerNotice(true);
        ASSERT_TRUE(clickIn(memberRow(kCarol), L"shareFrame_item_delete"));
        EXPECT_EQ(memberList()->GetCount(), 0);
    });
    // Three confirmations were asked for: bob's declined one, bob's accepted one and carol's. The
    // declined click counts too, since the box was shown before the answer was given.
    EXPECT_EQ(modalKeys_, (std::vector<std::wstring>(3, L"msg_share_delete_allsharer")));
    EXPECT_TRUE(members(n).empty());
    EXPECT_EQ(cancels(), 1) << "the last member's removal cancels the share";
}

TEST_F(ShareFrameV3Test, TheBulkRemovalRemovesTheCheckedMembersAndReportsAFailure) {
    Vessa::UIFileNode n = node("bulkgone");
    shareUsers(n, {kBob, kCarol}, "viewer");
    const int64_t group = makeGroup("Leaving");
    shareGroup(n, group, "viewer");
    runDialog(n, [&](ShareFrameV3&) {
        tick(kBob);
        tick(group);
        answerNotice(true);
        busyWindows(1);
        ASSERT_TRUE(click(L"shareFrame_dele"));
        EXPECT_EQ(stripText(), message(L"msg_trash_deletebatch_succeed"));
        EXPECT_EQ(memberList()->GetCount(), 1);

        tick(kCarol);
        // The failure is scripted after the first removal has gone through, so one dialog run
        // covers both outcomes. Carol is therefore still a member on the server, and she is the
        // one entry expected in the final comparison.
        scriptReply("DELETE", "/ufm/api/v2/deleteSharedUsers/*", 500, "");
        answerNotice(true);
        busyWindows(1);
        ASSERT_TRUE(click(L"shareFrame_dele"));
        EXPECT_EQ(stripText(), message(L"msg_share_delete_failed"));
        EXPECT_EQ(memberList()->GetCount(), 1) << "a failure leaves the list as it is";
    });
    EXPECT_EQ(members(n), (std::map<std::string, std::string>{{"user:" + std::to_string(kCarol), "viewer"}}));
    EXPECT_EQ(cancels(), 0) << "the bulk removal never cancels the share";
}

TEST_F(ShareFrameV3Test, WithTheAccountSwitchOffNoLoginNameShowsAndAnEmptyPathShowsItsText) {
    // Carol sits in a department, bob in none.
    plant({{1, "Sales", 0}, {11, "North", 1}}, {{kCarol, "carol", 11, "", "", ""}});
    Vessa::UIFileNode n = node("account");
    shareUsers(n, {kBob, kCarol}, "viewer");
    for (int account : {1, 0}) {
        SCOPED_TRACE(account);
        // Set before each opening, because the columns are already shown or hidden when the
        // callback starts. The same node serves both rounds, so only the switch differs between
        // them.
        setSwitch(L"AccountOnOff", account);
        runDialog(n, [&](ShareFrameV3&) {
            CControlUI* row = memberRow(kBob);
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(inRow(row, L"shareFrame_account")->IsVisible(), account != 0);
            // The column's title has to go together with the cells; otherwise a heading would
            // remain above an empty column.
            EXPECT_EQ(ctl(L"shareFrame_account_title")->IsVisible(), account != 0);
            if (account != 0) {
                EXPECT_EQ(std::wstring(inRow(row, L"shareFrame_account")->GetText().GetData()), L"bob");
            }
            EXPECT_EQ(std::wstring(inRow(row, L"shareFrame_userNamePath")->GetText().GetData()),
                      common(L"comment_deptpath_name"));
            // Carol's department 11 (North) has department 1 (Sales) as its parent, so the path
            // names them from the top down, joined by a comma.
            EXPECT_EQ(std::wstring(inRow(memberRow(kCarol), L"shareFrame_userNamePath")->GetText().GetData()),
                      L"Sales,North");
        });
    }
}

// ---- the organisation tree ----

class ShareFrameTreeTest : public ShareFrameV3Test {
protected:
    // Sales (1) with North (11, itself with Team N1 111) and South (12); Support (2). Alice sits in
    // North; the others are planted people.
    void plantCompany(int northPeople) {
        std::vector<Person> people;
        // People with an even number get a mobile and those with an odd number none: "North 0" has
        // 1390, "North 1" has an empty one. The tree's labels are checked for both kinds.
        for (int i = 0; i < northPeople; ++i)
            people.push_back(Person{30000 + i, "North " + std::to_string(i), 11,
                                    i % 2 ? "" : "139" + std::to_string(i),
                                    "n" + std::to_string(i) + "@corp.example", ""});
        people.push_back(Person{kAlice, "alice", 11, "", "", ""});
        people.push_back(Person{31000, "South 0", 12, "137", "", ""});
        // This id is above 2147483647, the largest 32-bit signed value, so a narrowing anywhere
        // between tree, selection and request would change it. The person sits one level below
        // North, so ticking North reaches this id only if subdepartments are included.
        people.push_back(Person{3000000000LL, "Big Id", 111, "", "", ""});
        people.push_back(Person{32000, "Support 0", 2, "", "", ""});
        plant({{1, "Sales", 0}, {2, "Support", 0}, {11, "North", 1}, {12, "South", 1}, {111, "Team N1", 11}},
              people);
    }
    // Clicks the node's expand button, so a call on an open node closes it. Only loaded nodes can
    // be found, which is why parents have to be opened first, for example Sales before North.
    void open(const std::string& name) {
        Vessa::MemberTreeNode* n = treeNode(name);
        ASSERT_NE(n, nullptr) << name;
        ASSERT_TRUE(clickIn(n, L"Member_treeItem_expand")) << name;
    }
    // Toggles the node's box like tick does for a member row. The node itself must be loaded, but
    // its children need not be.
    void tickNode(const std::string& name) {
        Vessa::MemberTreeNode* n = treeNode(name);
        ASSERT_NE(n, nullptr) << name;
        ASSERT_TRUE(clickIn(n, L"Member_treeItem_check")) << name;
    }
    std::wstring count() { return ctl(L"shareFrame_counts")->GetText().GetData(); }
};

TEST_F(ShareFrameTreeTest, TheTreeLoadsALevelAtATimeAndTheSignedInUserHasNoCheckBox) {
    plantCompany(3);
    // With the phone switch on, the tree adds a person's mobile in parentheses after the name,
    // which the label checks below depend on.
    setSwitch(L"PhoneOnOff", 1);
    Vessa::UIFileNode n = node("tree");
    runDialog(n, [&](ShareFrameV3& dialog) {
        ASSERT_NE(dialog.treeRoot(), nullptr);
        EXPECT_EQ(dialog.enterprise(), "Enterprise 1");
        EXPECT_EQ(dialog.treeRoot()->GetCountChild(), 2) << "the enterprise level shows departments only";
        EXPECT_NE(treeNode("Sales"), nullptr);
        EXPECT_EQ(treeNode("North"), nullptr) << "not loaded before Sales opens";
        open("Sales");
        ASSERT_NE(treeNode("North"), nullptr);
        EXPECT_NE(treeNode("South"), nullptr);
        open("North");
        ASSERT_NE(treeNode("North 0"), nullptr);
        EXPECT_NE(treeNode("Team N1"), nullptr);
        EXPECT_EQ(treeNode("Big Id"), nullptr) << "a level at a time";
        EXPECT_EQ(std::wstring(inRow(treeNode("North 0"), L"Member_treeItem_name")->GetText().GetData()),
                  L"North 0(1390)");
        EXPECT_EQ(std::wstring(inRow(treeNode("North 1"), L"Member_treeItem_name")->GetText().GetData()),
                  L"North 1")
            << "no mobile, nothing in parentheses";
        EXPECT_EQ(std::wstring(inRow(treeNode("North"), L"Member_treeItem_name")->GetText().GetData()),
                  L"North");
        // Alice is listed in North like her colleagues, but without a box to tick she can't select
        // herself for an invitation.
        EXPECT_FALSE(inRow(treeNode("alice"), L"Member_treeItem_check")->IsVisible());
        EXPECT_TRUE(inRow(treeNode("North 0"), L"Member_treeItem_check")->IsVisible());
        EXPECT_FALSE(inRow(treeNode("North 0"), L"Member_treeItem_expand")->IsVisible())
            << "a person opens nothing";
        // These icon paths are relative, unlike those of the member list, which start with the
        // install folder, so the two lists need different expected strings for the same kind of
        // picture.
        EXPECT_EQ(std::wstring(inRow(treeNode("North 0"), L"Member_treeItem_icon")->GetBkImage()),
                  L"..\\image\\ic_popup_share_person.png");
        EXPECT_EQ(std::wstring(inRow(treeNode("North"), L"Member_treeItem_icon")->GetBkImage()),
                  L"..\\image\\icon_org.png");
        // A second open of an opened node closes it and asks nothing.
        cloud().clearJournal();
        open("North");
        EXPECT_FALSE(treeNode("North")->IsExpanded());
        EXPECT_EQ(cloud().countRequests("queryDepartmentUsers"), 0);
    });
}

TEST_F(ShareFrameTreeTest, ADoubleClickOpensAndClosesANodeAndTheTopListHasNothingBelowADepartment) {
    plantCompany(2);
    Vessa::UIFileNode n = node("doubleclick");
    runDialog(n, [&](ShareFrameV3& dialog) {
        // Sends the double click straight to the dialog, since its wParam tells where it came
        // from: 0 is used for the tree and 1 for the top list. The same type of message leads to
        // different results for the two.
        auto doubleClickOn = [&](Vessa::MemberTreeNode* node, WPARAM wParam) {
            DuiLib::TNotifyUI msg{};
            msg.sType = L"itemdbclick";
            msg.pSender = node;
            msg.wParam = wParam;
            dialog.Notify(msg);
            pump();
        };
        Vessa::MemberTreeNode* sales = treeNode("Sales");
        ASSERT_NE(sales, nullptr);
        doubleClickOn(sales, 0);
        ASSERT_NE(treeNode("North"), nullptr) << "the double click loads the children";
        EXPECT_TRUE(sales->IsExpanded());
        // The expand button must follow the node's state after a double click. If it stayed
        // behind, the next click on the button would toggle from the wrong state.
        EXPECT_TRUE(sales->folderButton()->GetCheck());
        doubleClickOn(sales, 0);
        EXPECT_FALSE(sales->IsExpanded()) << "an open node closes";
        EXPECT_FALSE(sales->folderButton()->GetCheck());
        cloud().clearJournal();
        // The third double click opens Sales again. Its children are still there from the first
        // one, so the node can expand without asking the server.
        doubleClickOn(sales, 0);
        EXPECT_EQ(cloud().countRequests("queryDepartmentUsers"), 0)
            << "a node with children is never reloaded";

        // From the top list: a department has no entries below it there.
        Vessa::MemberTreeNode* support = treeNode("Support");
        ASSERT_NE(support, nullptr);
        // Support has never been opened, so it has no children that could hide a load: a request
        // or a new child would show at once that the top list's double click was treated like the
        // tree's.
        doubleClickOn(support, 1);
        EXPECT_EQ(support->GetCountChild(), 0);
        EXPECT_EQ(cloud().countRequests("queryDepartmentUsers"), 0);
        EXPECT_TRUE(dialog.treeRoot()->IsSelected()) << "the root is selected instead";
    });
}

TEST_F(ShareFrameTreeTest, TickingCountsEachPersonOnceAndNeverTheSignedInUser) {
    plantCompany(4);
    Vessa::UIFileNode n = node("ticks");
    runDialog(n, [&](ShareFrameV3& dialog) {
        open("Sales");
        open("North");
        tickNode("North 0");
        EXPECT_EQ(count(), L"1");
        // Counts North 0 to North 3 and Big Id. North 0 was ticked before and is not added twice,
        // or the label would show 6.
        tickNode("North");
        // North 0..3 and Big Id below Team N1; alice is left out.
        EXPECT_EQ(count(), L"5");
        // The selection is kept in ascending order of id, and this has to hold after every tick.
        // As with the checked lists, the two calls must refer to the same container.
        EXPECT_TRUE(std::is_sorted(dialog.invited().begin(), dialog.invited().end()));
        EXPECT_EQ(std::count(dialog.invited().begin(), dialog.invited().end(), kAlice), 0);
        EXPECT_TRUE(
            static_cast<CCheckBoxUI*>(inRow(treeNode("North 2"), L"Member_treeItem_check"))->GetCheck())
            << "the children follow the department";
        tickNode("North 1");
        EXPECT_EQ(count(), L"4") << "clearing one person drops only that person";
        // North's own box stayed ticked when North 1 was cleared, so this click unticks it. It
        // drops the remaining four people, among them Big Id, whose node was never loaded.
        tickNode("North");
        EXPECT_EQ(count(), L"0") << "clearing the department drops all of its people";
    });
}

TEST_F(ShareFrameTreeTest, InvitingSendsEverySelectedIdAsPreviewerAndNamesTheMembersAmongThem) {
    // North holds 300 people with alice.
    plantCompany(298);
    Vessa::UIFileNode n = node("invite");
    std::vector<int64_t> already;
    // Ids 30000 to 30019, that is North 0 to North 19, are members beforehand. They make the later
    // invitation a mixed one, with 20 known people and 279 new ones.
    for (int i = 0; i < 20; ++i) already.push_back(30000 + i);
    shareUsers(n, already, "viewer");
    runDialog(n, [&](ShareFrameV3& dialog) {
        ASSERT_TRUE(click(L"shareFrame_invite"));
        EXPECT_EQ(modelessKeys(dialog), std::vector<std::wstring>{L"msg_share_delete_allow"})
            << "nobody selected";
        open("Sales");
        // North is ticked without being opened, so its people are not in the tree yet. The count
        // of 299, which is 298 planted people plus Big Id, shows that the selection covers the
        // whole department and not just loaded nodes.
        tickNode("North");
        ASSERT_EQ(count(), L"299");
        cloud().clearJournal();
        busyWindows(1);
        ASSERT_TRUE(click(L"shareFrame_invite"));
        // The text for a partial success appears because 20 of the 299 selected people were
        // members already.
        EXPECT_EQ(stripText(), message(L"msg_teamSpace_add_manager_part_fail_setting"));
        const Json::Value sent = cloud().lastRequest("addShares");
        ASSERT_FALSE(sent.isNull());
        // The journal keeps the request's body as a string, so it has to be parsed a second time.
        // The null check above comes first, since without a recorded request there would be no
        // body to look into.
        const Json::Value body = testkit::parseJson(sent["body"].asString());
        EXPECT_EQ(body["roleName"].asString(), "previewer");
        // The request names all 299 selected ids, the 20 existing members included. They are not
        // filtered out on the way, so the server is left to deal with them.
        EXPECT_EQ(body["sharedUserIds"].asString(), sharetest::joined(dialog.invited()));
        EXPECT_EQ(memberList()->GetCount(), 299) << "the list follows the invitation";

        // Everybody is a member now: nothing goes to the server.
        cloud().clearJournal();
        // The selection survives the first invitation, so this click tries the same 299 people
        // again. The notice is modal and needs its answer in advance.
        answerNotice(true);
        ASSERT_TRUE(click(L"shareFrame_invite"));
        EXPECT_EQ(cloud().countRequests("addShares"), 0);
    });
    EXPECT_EQ(modalKeys_, std::vector<std::wstring>{L"msg_share_has_shared"});
    const auto held = members(n);
    EXPECT_EQ(held.at("user:3000000000"), "previewer") << "a cloud user id above 2^31 is invited as itself";
    EXPECT_EQ(held.at("user:30250"), "previewer");
    // 1001 is alice's id. She belongs to the ticked department and must still not become a member
    // of her own node.
    EXPECT_EQ(held.count("user:1001"), 0u);
}

// ---- the search and the direct share ----

class ShareFrameSearchTest : public ShareFrameV3Test {
protected:
    void search(const std::wstring& text) {
        auto* box = dynamic_cast<Vessa::CSearchTxtUI*>(ctl(L"shareFrame_searchtxt"));
        ASSERT_NE(box, nullptr);
        // Setting the text only fills the box; the click on the search button below starts the
        // search.
        box->setSearchText(text);
        ASSERT_TRUE(click(L"shareFrame_fileSearchbtn"));
    }
    // The rows of the result list: "group:<name>" or "user:<id>".
    std::vector<std::string> results() {
        std::vector<std::string> out;
        for (int i = 0; i < resultList()->GetCount(); ++i) {
            auto* row = dynamic_cast<Vessa::ShareFrameListContainerElement*>(resultList()->GetItemAt(i));
            if (row == nullptr) continue;
            // A user's row carries a user id other than 0, so an id of 0 marks a group, whose name
            // is then taken from the row's other record. Groups are listed by name because tests
            // search for them by name.
            out.push_back(row->shareUserInfo.id != 0 ? "user:" + std::to_string(row->shareUserInfo.id)
                                                     : "group:" + zplat::wideToUtf8(row->memberItem.name));
        }
        return out;
    }
    ::testing::AssertionResult clickResult(const std::string& which) {
        // The position in results() is used as the row number in the list. This holds as long as
        // results() skips no row, so a row of another type in the list would shift the click to
        // the wrong entry.
        const std::vector<std::string> shown = results();
        auto it = std::find(shown.begin(), shown.end(), which);
        if (it == shown.end()) return ::testing::AssertionFailure() << which << " is not listed";
        CControlUI* row = resultList()->GetItemAt(static_cast<int>(it - shown.begin()));
        // A row scrolled out of sight has no position that can be clicked. The list is scrolled
        // first and the pump lets the new layout take effect, and only then is the rectangle read.
        resultList()->EnsureVisible(static_cast<int>(it - shown.begin()));
        pump();
        const RECT r = row->GetPos();
        return clickAt(row->GetManager(), POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    }
};

TEST_F(ShareFrameSearchTest, ASearchListsGroupsThenUsersUnderTheSearchArea) {
    plant({}, {{40001, "Lee One", 0, "", "one@corp.example", ""}, {40002, "Lee Two", 0, "", "", ""}});
    // One group matches the search and the other doesn't, so the result shows that groups are
    // filtered and not simply listed in full.
    makeGroup("Lee team");
    makeGroup("Other team");
    Vessa::UIFileNode n = node("search");
    runDialog(n, [&](ShareFrameV3&) {
        EXPECT_FALSE(resultList()->IsVisible());
        cloud().clearJournal();
        ASSERT_TRUE(click(L"shareFrame_fileSearchbtn"));
        EXPECT_EQ(cloud().countRequests("queryUsers"), 0) << "the placeholder searches nothing";
        search(L"Lee  ");
        EXPECT_EQ(results(), (std::vector<std::string>{"group:Lee team", "user:40001", "user:40002"}));
        const Json::Value sent = cloud().lastRequest("queryUsers");
        EXPECT_EQ(testkit::parseJson(sent["body"].asString())["searchName"].asString(), "Lee")
            << "blanks at the end go";
        ASSERT_TRUE(resultList()->IsVisible());
        // The list hangs 10 below the search area, is as wide as the area and has a fixed height
        // of 405. With an area ending at 100 it would reach from 110 to 515, however many rows it
        // holds.
        const RECT area = ctl(L"shareFrame_fileSearchLayout")->GetPos();
        const RECT list = resultList()->GetPos();
        EXPECT_EQ(list.top, area.bottom + 10);
        EXPECT_EQ(list.bottom - list.top, 405);
        EXPECT_EQ(list.left, area.left);
        EXPECT_EQ(list.right, area.right);
        EXPECT_TRUE(ctl(L"shareFrame_clearbtn")->IsVisible());
        ASSERT_TRUE(click(L"shareFrame_clearbtn"));
        EXPECT_FALSE(resultList()->IsVisible());
        EXPECT_FALSE(ctl(L"shareFrame_clearbtn")->IsVisible());
    });
}

TEST_F(ShareFrameSearchTest, NoUserFoundWarnsEvenWithGroupsFound) {
    makeGroup("Zed team");
    Vessa::UIFileNode n = node("nouser");
    runDialog(n, [&](ShareFrameV3& dialog) {
        search(L"Zed");
        EXPECT_EQ(results(), std::vector<std::string>{"group:Zed team"});
        // The number of users alone decides about this warning. The matching group is listed and
        // the box appears all the same.
        EXPECT_EQ(modelessKeys(dialog), std::vector<std::wstring>{L"msg_share_not_search_valid_user"});
    });
}

TEST_F(ShareFrameSearchTest, ClickingAUserSharesAtOnceAndTellsTheMainWindow) {
    plant({}, {{40001, "Lee One", 0, "", "one@corp.example", ""}});
    sessiontest::RecordingWindow mainWindow;
    ASSERT_NE(0, mainWindow.handle());
    // The window must be registered before the dialog runs, since a notice sent earlier would not
    // reach it. The count is taken after that, so only notices caused by the share are counted.
    userContext()->getNotifyMgr()->addNotifyWnd(mainWindow.handle());
    const size_t before = mainWindow.count();
    Vessa::UIFileNode n = node("direct");
    runDialog(n, [&](ShareFrameV3&) {
        search(L"Lee");
        busyWindows(1);
        ASSERT_TRUE(clickResult("user:40001"));
        EXPECT_EQ(stripText(), message(L"msg_teamSpace_add_manager_success_setting"));
        // A successful share resets the search: the results close, the box returns to its
        // placeholder and the member list shows the new row without the dialog being reopened.
        EXPECT_FALSE(resultList()->IsVisible());
        EXPECT_TRUE(static_cast<Vessa::CSearchTxtUI*>(ctl(L"shareFrame_searchtxt"))->showingPlaceholder);
        EXPECT_NE(memberRow(40001), nullptr);
    });
    // A direct share gives the role viewer, whereas an invitation from the tree gives previewer.
    EXPECT_EQ(members(n).at("user:40001"), "viewer");
    // The notice may arrive after the dialog has closed, so the test waits for it instead of
    // reading the count at once. The ASSERT also keeps back() below from being called on an empty
    // list.
    ASSERT_TRUE(mainWindow.waitForCount(before + 1));
    const auto got = mainWindow.received();
    EXPECT_EQ(got.back().number, 300);
    for (const auto& s : got.back().strings) EXPECT_TRUE(s.empty());
}

TEST_F(ShareFrameSearchTest, MembersAndTheSignedInUserAreRefusedAColleagueOfTheSameNameIsShared) {
    // Another person with alice's display name.
    plant({}, {{40010, "alice", 0, "", "", "alice2"}});
    Vessa::UIFileNode n = node("refusals");
    shareUsers(n, {kBob}, "viewer");
    runDialog(n, [&](ShareFrameV3&) {
        cloud().clearJournal();
        search(L"bob");
        answerNotice(true);
        ASSERT_TRUE(clickResult("user:1002"));
        search(L"alice");
        // The signed-in user is recognised by id and not by name. The search finds two people
        // called alice: 1001 is refused as herself, 40010 is shared like any colleague.
        answerNotice(true);
        ASSERT_TRUE(clickResult("user:1001"));
        EXPECT_TRUE(resultList()->IsVisible()) << "a refused click leaves the results open";
        EXPECT_EQ(puts("shareships"), 0);
        busyWindows(1);
        // Needs no new search, because the refused click before it left the results open.
        ASSERT_TRUE(clickResult("user:40010"));
    });
    EXPECT_EQ(modalKeys_,
              (std::vector<std::wstring>{L"msg_share_has_shared", L"msg_share_not_share_myself"}));
    const auto held = members(n);
    EXPECT_EQ(held.count("user:40010"), 1u);
    EXPECT_EQ(held.count("user:1001"), 0u);
}

TEST_F(ShareFrameSearchTest, AGroupIsSharedWithoutARoleAndARefusedShareKeepsTheResults) {
    const int64_t group = makeGroup("Shared team");
    Vessa::UIFileNode n = node("group");
    // A node of bob's: alice may not share it, and the server says so.
    Vessa::UIFileNode bobs = node("bobs", 0, kBob);
    runDialog(n, [&](ShareFrameV3&) {
        search(L"Shared");
        busyWindows(1);
        ASSERT_TRUE(clickResult("group:Shared team"));
    });
    // Only the group's presence is checked here, not a role. The name of the test says why: the
    // direct share of a group sends none.
    EXPECT_EQ(members(n).count("group:" + std::to_string(group)), 1u);
    runDialog(bobs, [&](ShareFrameV3&) {
        search(L"Shared");
        // The refusal is reported in a modal box, so its answer is set in advance. The share to
        // the node above needed none, which leaves exactly one key in the list at the end.
        answerNotice(true);
        busyWindows(1);
        ASSERT_TRUE(clickResult("group:Shared team"));
        EXPECT_TRUE(resultList()->IsVisible()) << "a failed share leaves the results";
    });
    EXPECT_EQ(modalKeys_, std::vector<std::wstring>{L"msg_share_share_failed"});
}

TEST_F(ShareFrameSearchTest, ResultLabelsShowOutsideTextAsTextInTheFormOfTheSwitches) {
    plant({}, {{40020, "{b}x{/b}", 0, "138{c #FF0000}", "x@corp.example", "lx"},
               {40021, "Nomobile", 0, "", "", "nm"}});
    // The label is drawn with {b}, {f} and {c} markup, so names, logins and phones must be escaped
    // or they would change the formatting. The tooltip takes the same text unescaped. With both
    // switches on, the parentheses hold login/phone, with a substitute text for a missing phone;
    // with the account alone, "(nm)"; with the phone alone and none known, "()"; with both off
    // there are no parentheses.
    struct Case {
        int account, phone;
        const char* who;
        std::wstring label, tip;
    } cases[] = {
        {1, 1, "{b}",
         L"{b}{f 13}" + dui::escapeHtmlText(L"{b}x{/b}") + L"{/f}{/b}{f 12}(lx/" +
             dui::escapeHtmlText(L"138{c #FF0000}") + L"){/f}",
         L"{b}x{/b}(lx/138{c #FF0000})"},
        {1, 1, "Nomobile",
         L"{b}{f 13}Nomobile{/f}{/b}{f 12}(nm/" + dui::escapeHtmlText(common(L"comment_no_phone")) + L"){/f}",
         L"Nomobile(nm/" + common(L"comment_no_phone") + L")"},
        {1, 0, "Nomobile", L"{b}{f 13}Nomobile{/f}{/b}{f 12}(nm){/f}", L"Nomobile(nm)"},
        {0, 1, "Nomobile", L"{b}{f 13}Nomobile{/f}{/b}{f 12}(){/f}", L"Nomobile()"},
        {0, 0, "Nomobile", L"{b}{f 13}Nomobile{/f}{/b}", L"Nomobile"},
    };
    Vessa::UIFileNode n = node("labels");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.account) + std::to_string(c.phone) + c.who);
        setSwitch(L"AccountOnOff", c.account);
        setSwitch(L"PhoneOnOff", c.phone);
        runDialog(n, [&](ShareFrameV3&) {
            // The search "{b}" matches the person whose name contains those characters, so markup
            // in the search text must also be treated as plain text.
            search(zplat::utf8ToWide(c.who));
            ASSERT_GE(resultList()->GetCount(), 1);
            CControlUI* label = inRow(resultList()->GetItemAt(0), L"shareFrame_Team_user");
            EXPECT_EQ(std::wstring(label->GetText().GetData()), c.label);
            EXPECT_EQ(std::wstring(label->GetToolTip().GetData()), c.tip);
        });
    }
}

}  // namespace
