// The older share dialog over alice's nodes on the test cloud: its roles, its two states and
// heights, the routing of its notifications, the recipients (one name searched, a list resolved,
// chips), the message box, the invitation, the member list with its role changes, removals and
// the copy of all names, and the share-link button.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "common/resources/ShareResMgr.h"
#include "common/session/UserInfoMgr.h"
#include "platform/clipboard/Clipboard.h"
#include "platform/dui/HtmlEscape.h"
#include "platform/messages/Messages.h"
#include "platform/messages/Window.h"
#include "zivra/controls/PageRows.h"
#include "zivra/pages/sharelinks/ShareLinkCountDialog.h"
#include "zivra/pages/sharing/ShareDialogLinks.h"
#include "zivra/pages/sharing/ShareFrameV2.h"
#include "zivra/pages/sharing/tests/ShareFrameTestSupport.h"
#include "zivra/ui_kit/LanguageHelper.h"

namespace {

using DuiLib::CControlUI;
using sharetest::kAlice;
using sharetest::kBob;
using sharetest::kCarol;
using sharetest::Person;
using Vessa::ShareFrameV2;

// Route patterns for scriptReply. The star stands for the rest of the path, so a script needn't
// know the node's id. The method passed beside the pattern picks the operation: the same
// shareships pattern serves a scripted member list (GET), invitation or role change (PUT) and
// removal (DELETE).
const char kComboRoles[] = "/uam/api/v2/authorityRole/getAuthorityRoleList/zivraapp/*";
const char kShareships[] = "/ufm/api/v2/shareships/*";

// Expected texts are looked up by their key, so the assertions hold no wording of their own. An
// edit's placeholder is compared in the same way, because it is ordinary text in the control.
std::wstring common(const wchar_t* key) { return Vessa::LanguageHelper().getCommonText(key); }

// Adds the older dialog to the shared fixture. The inherited row and list helpers find controls by
// name, so they work on this dialog too; the inherited holder dialog_ stays empty, because these
// tests run their dialog through runOld.
class ShareFrameV2Test : public sharetest::ShareFrameTest {
protected:
    // The dialog was built with a pointer to the opener's paint manager, so it goes before the
    // base class destroys the opener. The two openers are static and outlive the fixture: left
    // set, they would reach into the next test, and the one made from a lambda would refer to
    // locals that no longer exist.
    void TearDown() override {
        old_.reset();
        ShareFrameV2::setShareLinkOpener(nullptr);
        Vessa::setOlderShareDialogOpener(nullptr);
        ShareFrameTest::TearDown();
    }

    // Runs the older dialog over the opener with the actions inside its modal loop; closed
    // afterwards unless the actions closed it. The modal result.
    unsigned runOld(const Vessa::UIFileNode& n, const std::function<void(ShareFrameV2&)>& actions) {
        // A test may run the dialog several times; the opener window is made on the first run and
        // reused by the later ones.
        if (host_->GetHWND() == nullptr) {
            EXPECT_TRUE(host_->open());
        }
        // Replaces the dialog of an earlier run. The holder keeps the new one after the modal loop
        // ends, until the next run or TearDown.
        old_ = std::make_unique<ShareFrameV2>(userContext(), n, &host_->manager());
        ShareFrameV2* dialog = old_.get();
        // Registered before doModal, which doesn't return until the dialog is closed. The script
        // pumps once first, so that messages already waiting are handled before the actions look
        // at the controls.
        onModal(sharetest::kDialogClass, [this, dialog, actions](DuiLib::CWindowWnd& window) {
            pump();
            actions(*dialog);
            // The actions may have closed the window themselves, and then their modal result must
            // stand. Otherwise the close is posted rather than sent, so it is handled after this
            // script has returned to the loop.
            if (IsWindow(window.GetHWND())) PostMessageW(window.GetHWND(), WM_CLOSE, 0, 0);
        });
        return old_->doModal();
    }
    // A notification as the control would send it, through the dialog's map.
    void send(ShareFrameV2& dialog, CControlUI* sender, const wchar_t* type, WPARAM wParam = 0,
              POINT at = POINT{-1, -1}) {
        // Calling Notify directly skips the mouse and the hit test, so the sender can be hidden,
        // or a bare control made by the test that belongs to no window. The handler runs inside
        // this call, along with any modal window it opens, so scripts for such windows must be
        // registered beforehand. The pump then lets posted work finish.
        DuiLib::TNotifyUI msg{};
        msg.sType = type;
        msg.pSender = sender;
        msg.wParam = wParam;
        msg.ptMouse = at;
        dialog.Notify(msg);
        pump();
    }
    // The cast is unchecked: the control of this name must be an edit.
    DuiLib::CEditUI* usersEdit() { return static_cast<DuiLib::CEditUI*>(ctl(L"shareFrame_users")); }
    DuiLib::CRichEditUI* messageBox() {
        return static_cast<DuiLib::CRichEditUI*>(ctl(L"shareFrame_message"));
    }
    // At rest this returns the placeholder, not an empty string.
    std::wstring usersText() { return usersEdit()->GetText().GetData(); }
    // Opens the invitation area as the edit's focus does.
    void openArea(ShareFrameV2& dialog) { send(dialog, usersEdit(), L"setfocus"); }
    // Text typed into the edit and Enter pressed; busy windows are the jobs the text starts.
    void enter(ShareFrameV2& dialog, const std::wstring& text, int busy = 1) {
        // The busy window opens while the notification is being handled, so its script is
        // registered first. Pass 0 for text that is turned away before a job starts, as a list of
        // names is when there is no role to offer.
        usersEdit()->SetText(text.c_str());
        busyWindows(busy);
        send(dialog, usersEdit(), L"return");
    }
    // The outer height of the window. The tests reckon with 400 closed, 480 with the invitation
    // area open, and 25 more for one row of chips.
    int height(ShareFrameV2& dialog) {
        RECT r{};
        GetWindowRect(dialog.GetHWND(), &r);
        return r.bottom - r.top;
    }
    // A missing control counts as not shown, so a false result doesn't prove that the control
    // exists.
    bool shown(const wchar_t* name) {
        CControlUI* c = ctl(name);
        return c != nullptr && c->IsVisible();
    }
    // Names in the order of the rows; an item that isn't a member row is skipped.
    std::vector<std::string> memberNames() {
        std::vector<std::string> names;
        for (int i = 0; i < memberList()->GetCount(); ++i)
            if (auto* row = dynamic_cast<Vessa::ShareFrameListContainerElement*>(memberList()->GetItemAt(i)))
                names.push_back(row->shareNode.sharedUserName);
        return names;
    }
    // Reads the label on the row's role button, not the combo's selection, which is -1 at rest. A
    // missing row gives a marker text instead of a null access, so a waitFor condition can poll
    // this while the list changes.
    std::wstring roleShown(int64_t member) {
        CControlUI* row = memberRow(member);
        return row != nullptr ? std::wstring(inRow(row, L"shareFrame_scale_button")->GetText().GetData())
                              : L"<none>";
    }
    // Users and groups together, in the order of the chips. chosenUserList and chosenGroupList
    // give the two kinds separately.
    std::vector<std::string> chosenNames(ShareFrameV2& dialog) {
        std::vector<std::string> names;
        for (const ShareNode& entry : dialog.chosen()) names.push_back(entry.sharedUserName);
        return names;
    }
    // The inherited modelessKeys takes the other dialog's type, so the same walk over the notices
    // is repeated here. A dialog without a notice manager has shown none.
    std::vector<std::wstring> oldModelessKeys(ShareFrameV2& dialog) const {
        std::vector<std::wstring> keys;
        if (dialog.noticeManager() == nullptr) return keys;
        for (Vessa::NoticeFrame* box : dialog.noticeManager()->boxes())
            if (box->showMode() == Vessa::kShowModeless) keys.push_back(box->info().textKey);
        return keys;
    }
    // The keys pile up over the whole test, across several runs of the dialog too, so this can
    // still be the key of an earlier step if the latest one raised no modal notice.
    std::wstring lastModal() const { return modalKeys_.empty() ? L"<none>" : modalKeys_.back(); }
    std::wstring lastModeless(ShareFrameV2& dialog) const {
        const auto keys = oldModelessKeys(dialog);
        return keys.empty() ? L"<none>" : keys.back();
    }
    // The next modal notice: its key is recorded and it is closed with OK.
    void okNotice() { answerNotice(true); }
    // Reads the test cloud's record of sent mail through its control route, without a user token.
    std::vector<Json::Value> mails() {
        std::vector<Json::Value> out;
        // The reply is kept while its members are read.
        const Json::Value reply = cloud().request("GET", "/__control/mails").json();
        for (const Json::Value& m : reply["mails"]) out.push_back(m);
        return out;
    }

    // Held by the fixture rather than by runOld, so that a callback can reach the window while the
    // modal loop runs, as the share-link test does.
    std::unique_ptr<ShareFrameV2> old_;
};

// ---- the window ----

TEST_F(ShareFrameV2Test, TheRolesOfferedFollowTheServersListAndTheKindOfNode) {
    // The manager role is not offered in any of these cases. With nothing else in the list, a file
    // still gets viewer and previewer while a folder gets no role. An empty list and a failed
    // request both fall back to viewer. In the last case the first entry has an empty type and
    // counts as "reviewer", the second is dropped as manager, and "editor" remains.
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
        {"no roles at all, a folder", "[]", 0, {"viewer"}},
        {"the server fails", nullptr, 1, {"viewer"}},
        {"an empty type goes by its name",
         R"([{"id":1,"roleType":"","roleName":"reviewer"},{"id":2,"roleType":"manager"},{"id":3,"roleType":"editor"}])",
         0,
         {"reviewer", "editor"}},
    };
    // Gives each case a node of its own, "oldroles0", "oldroles1" and so on. The reply is scripted
    // before runOld, since the roles are already loaded when the actions start.
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vessa::UIFileNode n = node("oldroles" + std::to_string(index++), c.nodeType);
        if (c.reply != nullptr)
            scriptReply("POST", kComboRoles, 200, c.reply);
        else
            scriptReply("POST", kComboRoles, 500, "");
        runOld(n, [&](ShareFrameV2& dialog) {
            EXPECT_EQ(dialog.roles(), c.roles);
            auto* menu = static_cast<DuiLib::CComboUI*>(ctl(L"shareFrame_menu"));
            // A failed ASSERT returns from this lambda, not from the test: runOld still closes the
            // dialog and the next case runs. The count is checked first because the loop below
            // indexes the menu by the roles expected.
            ASSERT_EQ(menu->GetCount(), static_cast<int>(c.roles.size()));
            // A role without a text of its own is listed under its identifier.
            for (size_t i = 0; i < c.roles.size(); ++i) {
                if (c.roles[i] == "reviewer") {
                    EXPECT_EQ(std::wstring(menu->GetItemAt(static_cast<int>(i))->GetText().GetData()),
                              L"reviewer");
                }
            }
            // With "reviewer" and "editor" the selection rests at index 1, the editor. The folder
            // that offers no role has an empty menu and is left out.
            if (!c.roles.empty()) {
                EXPECT_EQ(menu->GetCurSel(), menu->GetCount() - 1) << "the last role at rest";
            }
        });
    }
}

TEST_F(ShareFrameV2Test, AFolderWithOnlyTheManagerRoleInvitesNobodyAndSaysSo) {
    // One person in one department, so the login name "qvale" has a single match.
    plant({{1, "Sales", 0}}, {{60001, "Quentin Vale", 1, "", "quentin@example.test", "qvale"}});
    Vessa::UIFileNode n = node("manageronly");
    scriptReply("POST", kComboRoles, 200, R"([{"id":1,"roleType":"manager","roleName":"Manager"}])");
    // Cleared after the node is made, so the count of PUT requests at the end covers the dialog
    // alone.
    cloud().clearJournal();
    runOld(n, [&](ShareFrameV2& dialog) {
        openArea(dialog);
        // Choosing a recipient needs no role; it is the invitation that is refused. No busy window
        // is scripted for the click on invite below, because the refusal comes before a request is
        // made.
        enter(dialog, L"qvale");
        ASSERT_EQ(chosenNames(dialog), std::vector<std::string>{"Quentin Vale"});
        send(dialog, ctl(L"shareFrame_invite"), L"click");
        EXPECT_EQ(lastModeless(dialog), L"msg_share_no_role_to_offer");
        EXPECT_EQ(chosenNames(dialog), std::vector<std::string>{"Quentin Vale"}) << "nothing was sent";
        EXPECT_TRUE(usersEdit()->IsEnabled());
        // A list of names is not resolved either: the typed text stays.
        enter(dialog, L"qvale;someone", 0);
        EXPECT_EQ(usersText(), L"qvale;someone");
    });
    // Looks at the requests rather than at the members, so an invitation that was sent and failed
    // would show up too.
    EXPECT_EQ(puts("/shareships/"), 0);
    EXPECT_TRUE(unscriptedModals().empty());
}

TEST_F(ShareFrameV2Test, TheInvitationAreaOpensAndClosesWithTheWindowsHeight) {
    plant({{1, "Sales", 0}}, {{60001, "Quentin Vale", 1, "", "quentin@example.test", "qvale"}});
    Vessa::UIFileNode n = node("states");
    // One existing member makes the button that deletes all visible in the closed state; with an
    // empty member list it is hidden.
    shareUsers(n, {kBob}, "viewer");
    runOld(n, [&](ShareFrameV2& dialog) {
        EXPECT_EQ(height(dialog), 400);
        EXPECT_TRUE(shown(L"shareFrame_close"));
        EXPECT_TRUE(shown(L"shareFrame_deleteall"));
        EXPECT_FALSE(shown(L"shareFrame_menulayout"));
        EXPECT_FALSE(shown(L"shareFrame_invite"));
        EXPECT_EQ(usersText(), common(L"comment_inputuserid")) << "the placeholder";

        openArea(dialog);
        // Opening adds 80 to the height and swaps the buttons: invite and cancel appear, close and
        // delete-all go. Cancelling undoes both.
        EXPECT_EQ(height(dialog), 480);
        EXPECT_EQ(usersText(), L"") << "the placeholder went";
        for (const wchar_t* name : {L"shareFrame_menulayout", L"shareFrame_messagelayout",
                                    L"shareFrame_invite", L"shareFrame_cancel"})
            EXPECT_TRUE(shown(name)) << name;
        EXPECT_FALSE(shown(L"shareFrame_close"));
        EXPECT_FALSE(shown(L"shareFrame_deleteall"));
        EXPECT_FALSE(ctl(L"shareFrame_invite")->IsEnabled()) << "nobody chosen yet";
        openArea(dialog);
        EXPECT_EQ(height(dialog), 480) << "a window of the open height is not enlarged";

        // Cancelling without chosen recipients leaves the edit's text.
        usersEdit()->SetText(L"half");
        EXPECT_TRUE(click(L"shareFrame_cancel"));
        pump();
        EXPECT_EQ(height(dialog), 400);
        EXPECT_EQ(usersText(), L"half");
        EXPECT_TRUE(shown(L"shareFrame_close"));
        EXPECT_TRUE(shown(L"shareFrame_deleteall"));
        EXPECT_FALSE(shown(L"shareFrame_invite"));
        // Sent to the handler instead of clicked, so that it runs although the area is already
        // closed. The height must not drop by another 80 to 320.
        send(dialog, ctl(L"shareFrame_cancel"), L"click");
        EXPECT_EQ(height(dialog), 400) << "a window below the open height is not shrunk";

        // With a chosen recipient the chips stay and only the edit is emptied.
        openArea(dialog);
        // The login name has a single match, so the person becomes a chip at once. The chip row's
        // 25 and the area's 80 are independent: 400 + 80 + 25 = 505 when open, and 400 + 25 = 425
        // after cancelling, because the chips stay.
        enter(dialog, L"qvale");
        ASSERT_EQ(dialog.chosen().size(), 1u);
        EXPECT_EQ(height(dialog), 480 + 25) << "one row of chips";
        EXPECT_TRUE(ctl(L"shareFrame_invite")->IsEnabled());
        usersEdit()->SetText(L"more");
        EXPECT_TRUE(click(L"shareFrame_cancel"));
        pump();
        EXPECT_EQ(usersText(), L"");
        EXPECT_EQ(dialog.chosen().size(), 1u);
        EXPECT_EQ(height(dialog), 400 + 25);
    });
    EXPECT_TRUE(unscriptedModals().empty());
}

// The modal result tells the caller how the dialog ended. In each run the actions close the window
// themselves, so the close that runOld posts for a window still standing doesn't blur the result.
TEST_F(ShareFrameV2Test, TheButtonsCloseWithOneAndTheSystemMenuWithZero) {
    Vessa::UIFileNode n = node("oldclosing");
    EXPECT_EQ(1u, runOld(n, [&](ShareFrameV2&) { EXPECT_TRUE(click(L"shareFrame_close")); }));
    EXPECT_EQ(1u, runOld(n, [&](ShareFrameV2&) { EXPECT_TRUE(click(L"btn_close")); }));
    EXPECT_EQ(1u, runOld(n, [&](ShareFrameV2& dialog) {
                  // The control is made here instead of being looked up in the window: the handler
                  // is found by the sender's name. It must live until send has returned, since the
                  // message holds a bare pointer to it.
                  auto done = std::make_unique<CControlUI>();
                  done->SetName(L"shareFrame_compelete");
                  send(dialog, done.get(), L"click");
              }));
    EXPECT_EQ(0u, runOld(n, [&](ShareFrameV2& dialog) {
                  // SendMessage returns after the message has been handled, so the check below
                  // already sees its effect. The window has to survive this command for the next
                  // one, the close from the system menu, to decide the result.
                  SendMessageW(dialog.GetHWND(), WM_SYSCOMMAND, 0xF032, 0);
                  pump();
                  EXPECT_TRUE(IsWindow(dialog.GetHWND())) << "a caption double click changes nothing";
                  SendMessageW(dialog.GetHWND(), WM_SYSCOMMAND, SC_CLOSE, 0);
              }));
}

TEST_F(ShareFrameV2Test, KeysOutsideTheHandlerMapDoNothingBeyondTheClick) {
    plant({{1, "Sales", 0}}, {{60001, "Quentin Vale", 1, "", "quentin@example.test", "qvale"}});
    Vessa::UIFileNode n = node("oldroutes");
    shareUsers(n, {kBob}, "viewer");
    runOld(n, [&](ShareFrameV2& dialog) {
        // Makes a stand-alone control that carries just a name. The temporary lives until the end
        // of the whole send statement, so the pointer handed over stays valid during the handling
        // and the pump.
        auto named = [](const wchar_t* name) {
            auto control = std::make_unique<CControlUI>();
            control->SetName(name);
            return control;
        };
        openArea(dialog);
        // A recipient is chosen first so that a wrongly routed notification would leave a trace: a
        // chip gone, a request sent or a changed height.
        enter(dialog, L"qvale");
        ASSERT_EQ(dialog.chosen().size(), 1u);
        const int before = height(dialog);
        // A handler is picked by name and notification type together, so the right name with
        // another type does nothing. The lines below turn to the name: its case counts,
        // "userDelete_x" holds no number, and "userDelete_7" points beyond the single chip.
        for (const wchar_t* type : {L"selectchanged", L"itemclick", L"textchanged", L"killfocus"})
            send(dialog, named(L"shareFrame_invite").get(), type);
        send(dialog, named(L"shareFrame_Invite").get(), L"click");
        send(dialog, named(L"userDelete_x").get(), L"click");
        send(dialog, named(L"userDelete_7").get(), L"click");
        EXPECT_EQ(dialog.chosen().size(), 1u) << "no handler, no chip of that number";
        EXPECT_EQ(puts("/shareships/"), 0);
        EXPECT_EQ(memberList()->GetCount(), 1);
        EXPECT_TRUE(IsWindow(dialog.GetHWND()));
        EXPECT_EQ(height(dialog), before);
    });
}

// ---- recipients ----

TEST(ShareFrameV2SplitTest, NamesAreCutAtEverySeparator) {
    // The escapes are the full-width comma and semicolon. Such an escape takes exactly four hex
    // digits, so the d and e after them are names. Pieces are kept as typed: "a; b" keeps the
    // blank before b, "a;;b" gives an empty middle name and ";a" an empty first one. A separator
    // at the very end adds nothing, so "a;" gives just "a".
    const struct {
        const wchar_t* text;
        std::vector<std::wstring> names;
    } cases[] = {
        {L"a,b;c\uFF0Cd\uFF1Be", {L"a", L"b", L"c", L"d", L"e"}},
        {L"a; b", {L"a", L" b"}},
        {L"a;;b", {L"a", L"", L"b"}},
        {L"a;", {L"a"}},
        {L";a", {L"", L"a"}},
        {L"a", {L"a"}},
    };
    for (const auto& c : cases) EXPECT_EQ(ShareFrameV2::splitRecipients(c.text), c.names) << c.text;
}

TEST_F(ShareFrameV2Test, OneNameIsChosenAtOnceSeveralAreListedNoneIsSaid) {
    // The data gives each outcome of a search: "qvale" fits one person, "Rhea" two, and the last
    // entry carries markup in both its name and its address.
    plant({{1, "Sales", 0}}, {{60001, "Quentin Vale", 1, "", "quentin@example.test", "qvale"},
                              {60002, "Rhea Marsh", 1, "", "rhea@example.test", "rmarsh"},
                              {60003, "Rhea Stone", 1, "", "stone@example.test", "rstone"},
                              {60004, "{c #FF0000}x", 1, "", "<b>mark@example.test", "markup"}});
    Vessa::UIFileNode n = node("single");
    runOld(n, [&](ShareFrameV2& dialog) {
        openArea(dialog);
        enter(dialog, L"qvale  ");
        EXPECT_EQ(chosenNames(dialog), std::vector<std::string>{"Quentin Vale"}) << "trailing blanks go";
        EXPECT_FALSE(resultList()->IsVisible());
        EXPECT_EQ(usersText(), L"") << "the edit has the focus again, ready for the next name";

        enter(dialog, L"Rhea");
        ASSERT_TRUE(resultList()->IsVisible());
        ASSERT_EQ(resultList()->GetCount(), 2);
        EXPECT_EQ(resultList()->GetCurSel(), 0) << "the first row selected";
        // The list of matches is placed against the recipients' area, so it has to move down when
        // rows of chips make that area taller.
        const RECT area = ctl(L"shareFrame_user_Layout")->GetPos();
        EXPECT_EQ(resultList()->GetPos().top, area.bottom) << "under the recipients";
        // A click on a row chooses that person and hides the list. Index 1 is the second match,
        // Rhea Stone, although the first row was the selected one.
        send(dialog, resultList()->GetItemAt(1), L"itemclick");
        EXPECT_EQ(chosenNames(dialog), (std::vector<std::string>{"Quentin Vale", "Rhea Stone"}));
        EXPECT_FALSE(resultList()->IsVisible());

        enter(dialog, L"nobody-at-all");
        EXPECT_EQ(lastModeless(dialog), L"msg_share_not_found");
        EXPECT_FALSE(resultList()->IsVisible());

        // Markup in a name or address is drawn as text.
        enter(dialog, L"mark");
        enter(dialog, L"Rhea");
        ASSERT_EQ(resultList()->GetCount(), 2);
        enter(dialog, L"x");
        bool seen = false;
        for (int i = 0; i < resultList()->GetCount(); ++i) {
            const std::wstring title =
                inRow(resultList()->GetItemAt(i), L"shareFrame_Team_user")->GetText().GetData();
            // Looks for the escaped form of the name and passes over the rows of other people.
            if (title.find(dui::escapeHtmlText(L"{c #FF0000}x")) == std::wstring::npos) continue;
            seen = true;
            EXPECT_EQ(title.find(L"{c #FF0000}"), std::wstring::npos) << "the colour tag reached the markup";
            EXPECT_NE(title.find(dui::escapeHtmlText(L"<b>mark@example.test")), std::wstring::npos);
        }
        // A search with a single match turns the person into a chip and shows no row to inspect.
        // Then the last chip must bear the name exactly as it was planted.
        EXPECT_TRUE(seen || chosenNames(dialog).back() == "{c #FF0000}x");

        // The same user twice is refused.
        okNotice();
        enter(dialog, L"qvale");
        EXPECT_EQ(lastModal(), L"msg_share_has_shared");
        // Enter on the placeholder is an empty edit.
        usersEdit()->SetText(common(L"comment_inputuserid").c_str());
        send(dialog, usersEdit(), L"return");
        EXPECT_EQ(lastModeless(dialog), L"msg_share_not_set_valid_user");
    });
    EXPECT_TRUE(unscriptedModals().empty());
}

TEST_F(ShareFrameV2Test, TheSignedInUserIsKnownByIdNotByName) {
    // A colleague named as alice is shown, and alice herself goes by her id.
    std::wstring aliceName = userContext()->getUserInfoMgr()->getDisplayName();
    // The colleague has alice's display name but another id, 60010. A check by name would refuse
    // the colleague as being alice.
    plant({{1, "Sales", 0}}, {{60010, wstringToUtf8(aliceName), 1, "", "namesake@example.test", "namesake"}});
    Vessa::UIFileNode n = node("myself");
    runOld(n, [&](ShareFrameV2& dialog) {
        openArea(dialog);
        enter(dialog, L"namesake");
        EXPECT_EQ(chosenNames(dialog), std::vector<std::string>{wstringToUtf8(aliceName)});
        // A single name that leads to alice herself is refused with a modal notice. The list
        // entered after it gets no such script: there her entry simply goes back into the edit
        // with the unknown name, and the colleague remains the one chip.
        okNotice();
        enter(dialog, L"alice@example.com");
        EXPECT_EQ(lastModal(), L"msg_share_not_share_myself");
        enter(dialog, L"alice@example.com;nobody-here");
        EXPECT_EQ(usersText(), L"alice@example.com;nobody-here") << "neither resolved";
        EXPECT_EQ(dialog.chosen().size(), 1u);
    });
    EXPECT_TRUE(unscriptedModals().empty());
}

TEST_F(ShareFrameV2Test, AListOfNamesResolvesEachAndSendsBackTheAmbiguous) {
    plant({{1, "Sales", 0}}, {{60001, "Quentin Vale", 1, "", "quentin@example.test", "qvale"},
                              {60002, "Rhea Marsh", 1, "", "rhea@example.test", "rmarsh"},
                              {60003, "Sid Pike", 1, "", "sid@example.test", "spike"},
                              {60004, "Falcons Fan", 1, "", "fan@example.test", "falconsfan"},
                              {60005, "Twin A", 1, "", "twina@example.test", "twin1"},
                              {60006, "Twin B", 1, "", "twinb@example.test", "twin2"}});
    makeGroup("Falcons");
    makeGroup("Herons");
    Vessa::UIFileNode n = node("batch");
    runOld(n, [&](ShareFrameV2& dialog) {
        openArea(dialog);
        // Mixed separators; "Falcons" names a group and a user; "twin" two users.
        enter(dialog, L"qvale,rmarsh;spike\uFF0CHerons\uFF1BFalcons;twin");
        EXPECT_EQ(chosenNames(dialog),
                  (std::vector<std::string>{"Quentin Vale", "Rhea Marsh", "Sid Pike", "Herons"}));
        // The three users and the group Herons are kept in separate lists, while chosen() shows
        // all four together.
        EXPECT_EQ(dialog.chosenUserList().size(), 3u);
        ASSERT_EQ(dialog.chosenGroupList().size(), 1u);
        EXPECT_EQ(usersText(), L"Falcons;twin");
        EXPECT_EQ(lastModeless(dialog), L"msg_share_batch_add");
        EXPECT_EQ(height(dialog), 480 + 25);
        // Everything resolved: the edit is empty.
        enter(dialog, L"falconsfan;");
        EXPECT_EQ(usersText(), L"");
        EXPECT_EQ(dialog.chosen().size(), 5u);
    });
    EXPECT_TRUE(unscriptedModals().empty());
}

TEST_F(ShareFrameV2Test, DeletingAChipRemovesTheRecipientAtItsPlace) {
    plant({{1, "Sales", 0}}, {{60001, "Sam Lee", 1, "", "sam1@example.test", "samlee1"},
                              {60002, "Sam Lee", 1, "", "sam2@example.test", "samlee2"},
                              {60003, "Quentin Vale", 1, "", "quentin@example.test", "qvale"}});
    Vessa::UIFileNode n = node("chips");
    runOld(n, [&](ShareFrameV2& dialog) {
        openArea(dialog);
        // Two different people share a name, so a deletion that went by name could take the wrong
        // one. Chip numbers start at 1: "userDelete_2" is the second entry, id 60002.
        enter(dialog, L"samlee1;samlee2;qvale");
        ASSERT_EQ(dialog.chosen().size(), 3u);
        send(dialog, ctl(L"userDelete_2"), L"click");
        ASSERT_EQ(dialog.chosenUserList().size(), 2u);
        EXPECT_EQ(dialog.chosenUserList()[0].id, 60001) << "the first of that name stays";
        EXPECT_EQ(dialog.chosenUserList()[1].id, 60003);
        EXPECT_EQ(chosenNames(dialog), (std::vector<std::string>{"Sam Lee", "Quentin Vale"}));
        EXPECT_EQ(usersText(), common(L"comment_inputuserid"));
        // The chips are renumbered after a deletion. The same control name now means Quentin Vale,
        // who moved up to second place, which leaves id 60001 alone to be invited.
        send(dialog, ctl(L"userDelete_2"), L"click");
        busyWindows(1);
        send(dialog, ctl(L"shareFrame_invite"), L"click");
    });
    // The server's member list shows that the deleted chips were left out of the request too, not
    // just out of the display.
    const auto shared = members(n);
    EXPECT_EQ(shared.size(), 1u);
    EXPECT_EQ(shared.count("user:60001"), 1u);
    EXPECT_TRUE(unscriptedModals().empty());
}

// ---- message and invitation ----

TEST_F(ShareFrameV2Test, EnterInTheMessageBreaksTheLineAtTheCaret) {
    // With the caret at the end of the text, Enter adds two line breaks, and an empty text counts
    // as the end as well. Anywhere else it adds one: "abcd" with the caret at 2 becomes "ab", a
    // break, "cd".
    const struct {
        const wchar_t* text;
        long start, end;
        const wchar_t* after;
    } cases[] = {
        {L"ab", 2, 2, L"ab\r\n\r\n"},
        {L"abcd", 2, 2, L"ab\r\ncd"},
        {L"", 0, 0, L"\r\n\r\n"},
        {L"abcd", 0, 0, L"\r\nabcd"},
    };
    Vessa::UIFileNode n = node("message");
    runOld(n, [&](ShareFrameV2& dialog) {
        openArea(dialog);
        // The focus has to come first: it clears the placeholder, which would otherwise be part of
        // the message.
        send(dialog, messageBox(), L"setfocus");
        EXPECT_EQ(std::wstring(messageBox()->GetText().GetData()), L"") << "the placeholder went";
        EXPECT_EQ(messageBox()->GetLimitText(), 2000);
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.start);
            messageBox()->SetText(c.text);
            messageBox()->SetSel(c.start, c.end);
            send(dialog, messageBox(), L"return");
            EXPECT_EQ(std::wstring(messageBox()->GetText().GetData()), c.after);
            long s = 0, e = 0;
            messageBox()->GetSel(s, e);
            // The caret moves on by one, not two: a rich edit counts a line break as a single
            // position, although the text read back holds two characters for it.
            EXPECT_EQ(s, c.start + 1);
            EXPECT_EQ(e, c.end + 1);
        }
        // Leaving the box brings the placeholder back when the text is empty.
        messageBox()->SetText(L"");
        send(dialog, messageBox(), L"killfocus");
        EXPECT_EQ(std::wstring(messageBox()->GetText().GetData()), common(L"descriptionDescription_b"));
    });
}

TEST_F(ShareFrameV2Test, ThreeUsersAndAGroupAreInvitedWithTheRoleAndTheMessage) {
    plant({{1, "Sales", 0}}, {{60001, "Quentin Vale", 1, "", "quentin@example.test", "qvale"},
                              {60002, "Rhea Marsh", 1, "", "rhea@example.test", "rmarsh"},
                              {60003, "Sid Pike", 1, "", "sid@example.test", "spike"}});
    const int64_t herons = makeGroup("Herons");
    Vessa::UIFileNode n = node("invite");
    // Empties the record of mails, so that the addresses and texts checked below come from this
    // invitation.
    cloud().request("DELETE", "/__control/mails");
    runOld(n, [&](ShareFrameV2& dialog) {
        // The position found below is used as a menu index, so "editor" must be among the roles;
        // otherwise the index would lie past the last item.
        ASSERT_NE(std::find(dialog.roles().begin(), dialog.roles().end(), "editor"), dialog.roles().end());
        EXPECT_EQ(std::wstring(messageBox()->GetText().GetData()), common(L"descriptionDescription_b"));
        openArea(dialog);
        enter(dialog, L"qvale;rmarsh;spike;Herons");
        ASSERT_EQ(dialog.chosen().size(), 4u);
        auto* menu = static_cast<DuiLib::CComboUI*>(ctl(L"shareFrame_menu"));
        // The menu lists the roles in the order of roles(), so a position there is also the menu's
        // index.
        const auto editor =
            std::find(dialog.roles().begin(), dialog.roles().end(), "editor") - dialog.roles().begin();
        menu->SelectItem(static_cast<int>(editor));
        pump();
        EXPECT_EQ(std::wstring(menu->GetToolTip().GetData()), common(L"teamSpace_editor"));
        send(dialog, messageBox(), L"setfocus");
        messageBox()->SetText(L"Plans for the spring");
        busyWindows(1);
        send(dialog, ctl(L"shareFrame_invite"), L"click");
        // A successful invitation returns the dialog to its resting state: area closed, chips
        // gone, placeholder back. The member list has been reloaded and shows the three users and
        // the group.
        EXPECT_EQ(height(dialog), 400);
        EXPECT_TRUE(dialog.chosen().empty());
        EXPECT_FALSE(shown(L"shareFrame_invite"));
        EXPECT_TRUE(shown(L"shareFrame_close"));
        EXPECT_EQ(memberList()->GetCount(), 4);
        EXPECT_EQ(std::wstring(messageBox()->GetText().GetData()), common(L"descriptionDescription_b"));
    });
    const auto shared = members(n);
    // Keys in the form that members() builds, the kind and then the id. The users and the group
    // must all have received the role selected in the menu.
    const std::vector<std::string> invited{"user:60001", "user:60002", "user:60003",
                                           "group:" + std::to_string(herons)};
    for (const std::string& key : invited) {
        ASSERT_EQ(shared.count(key), 1u) << key;
        EXPECT_EQ(shared.at(key), "editor") << key;
    }
    // A set, so the order of the mails doesn't matter. The message is looked for in each mail, the
    // addresses just for the three users.
    std::set<std::string> mailed;
    for (const Json::Value& m : mails()) {
        mailed.insert(m["to"].asString());
        EXPECT_NE(notifytest::jsonText(m["params"]).find("Plans for the spring"), std::string::npos);
    }
    for (const char* to : {"quentin@example.test", "rhea@example.test", "sid@example.test"})
        EXPECT_EQ(mailed.count(to), 1u) << to;

    // The message stored for the node shows the next time.
    runOld(n, [&](ShareFrameV2&) {
        EXPECT_EQ(std::wstring(messageBox()->GetText().GetData()), L"Plans for the spring");
    });
    EXPECT_TRUE(unscriptedModals().empty());
}

TEST_F(ShareFrameV2Test, AFailedInvitationResetsTheDialogAndSaysSo) {
    plant({{1, "Sales", 0}}, {{60001, "Quentin Vale", 1, "", "quentin@example.test", "qvale"}});
    Vessa::UIFileNode n = node("failedinvite");
    runOld(n, [&](ShareFrameV2& dialog) {
        openArea(dialog);
        enter(dialog, L"qvale");
        ASSERT_EQ(dialog.chosen().size(), 1u);
        // Scripted after the recipient has been found, right before the PUT it is meant for. Two
        // modal windows then open inside the one click, the busy window and the notice of the
        // failure, and both need their scripts beforehand.
        scriptReply("PUT", kShareships, 500, "");
        busyWindows(1);
        okNotice();
        send(dialog, ctl(L"shareFrame_invite"), L"click");
        EXPECT_EQ(lastModal(), L"msg_share_share_failed");
        // The recipients are dropped on failure as well: the dialog goes back to its closed
        // height, and a new attempt means choosing them again.
        EXPECT_TRUE(dialog.chosen().empty());
        EXPECT_EQ(height(dialog), 400);
        EXPECT_FALSE(ctl(L"shareFrame_tileLayout_listView")->IsVisible());
    });
    EXPECT_TRUE(members(n).empty());
}

// ---- members ----

TEST_F(ShareFrameV2Test, ThirtyMembersAreListedWithTheirCountAndRoles) {
    std::vector<Person> people;
    // Ids 61000 to 61029. They are all shared in one request below, as a list joined by commas.
    for (int i = 0; i < 30; ++i)
        people.push_back({61000 + i, "Member " + std::to_string(i), 1, "",
                          "m" + std::to_string(i) + "@example.test", "member" + std::to_string(i)});
    plant({{1, "Sales", 0}}, people);
    Vessa::UIFileNode n = node("thirty");
    std::vector<int64_t> ids;
    for (const Person& p : people) ids.push_back(p.id);
    shareUsers(n, ids, "viewer");
    runOld(n, [&](ShareFrameV2& dialog) {
        EXPECT_EQ(memberList()->GetCount(), 30);
        const std::wstring label = ctl(L"shareFrame_text")->GetText().GetData();
        // The count follows the label's text after exactly one blank: " (30)" must be there and
        // the same with two blanks must not.
        EXPECT_NE(label.find(L" (30)"), std::wstring::npos) << label;
        EXPECT_EQ(label.find(L"  ("), std::wstring::npos) << "one blank before the bracket";
        EXPECT_EQ(roleShown(61000), common(L"teamSpace_viewer"));
        auto* combo = dynamic_cast<DuiLib::CComboUI*>(inRow(memberRow(61000), L"shareFrame_item_combo"));
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(combo->GetCount(), static_cast<int>(dialog.roles().size()));
        // Nothing is selected at rest, so that choosing any role, even the one the member already
        // has, counts as a change.
        EXPECT_EQ(combo->GetCurSel(), -1);
        EXPECT_FALSE(inRow(memberRow(61000), L"shareFrame_Item_check")->IsVisible());
        // Rewritten, the label keeps one blank.
        dialog.updateSharedCount(3);
        // The second call works on a label that already carries a count, here 3, so the old one
        // must be taken off together with its blank.
        dialog.updateSharedCount(4);
        EXPECT_EQ(std::wstring(ctl(L"shareFrame_text")->GetText().GetData()).find(L"  ("),
                  std::wstring::npos);
    });
}

TEST_F(ShareFrameV2Test, AMemberWithARoleWithoutTextIsListedByTheIdentifierAndTheLoadGoesOn) {
    Vessa::UIFileNode n = node("oddrole");
    // The neighbouring literals join into one JSON text. Its members exist in this reply alone,
    // not on the server. Bob's and Carol's ids are written out as numbers, so Carol's 1003 has to
    // stay equal to kCarol, by which her row is looked up.
    const std::string reply =
        R"({"totalCount":3,"contents":[)"
        R"({"id":1,"sharedUserId":1002,"sharedUserType":"user","sharedUserName":"Bob","roleName":"viewer"},)"
        R"({"id":2,"sharedUserId":1003,"sharedUserType":"user","sharedUserName":"Carol","roleName":"auditor"},)"
        R"({"id":3,"sharedUserId":7001,"sharedUserType":"group","sharedUserName":"Group One","roleName":"editor"}]})";
    scriptReply("GET", kShareships, 200, reply);
    runOld(n, [&](ShareFrameV2&) {
        // Carol's role has no text of its own and she stands in the middle, so the group after her
        // shows that the load went on past her row.
        EXPECT_EQ(memberNames(), (std::vector<std::string>{"Bob", "Carol", "Group One"}));
        EXPECT_EQ(roleShown(kCarol), L"auditor");
        EXPECT_EQ(roleShown(7001), common(L"teamSpace_editor"));
        EXPECT_NE(std::wstring(ctl(L"shareFrame_text")->GetText().GetData()).find(L"(3)"),
                  std::wstring::npos);
    });
}

TEST_F(ShareFrameV2Test, ARoleChangeReachesTheServerWhenTheTimerFiresAndARefusalKeepsTheLabel) {
    Vessa::UIFileNode n = node("rolechange");
    shareUsers(n, {kBob, kCarol}, "viewer");
    runOld(n, [&](ShareFrameV2& dialog) {
        const auto editor =
            std::find(dialog.roles().begin(), dialog.roles().end(), "editor") - dialog.roles().begin();
        ASSERT_LT(static_cast<size_t>(editor), dialog.roles().size());
        // Finds the row anew on each call, so no pointer to a row is kept across a change of the
        // list.
        auto comboOf = [&](int64_t id) {
            return static_cast<DuiLib::CComboUI*>(inRow(memberRow(id), L"shareFrame_item_combo"));
        };
        // Opening the dialog and making the shares sent requests of their own; from here the PUT
        // counts start at zero.
        cloud().clearJournal();
        busyWindows(1);
        comboOf(kBob)->SelectItem(static_cast<int>(editor));
        // Selecting the role sends nothing yet: the request leaves later, once the combo's
        // notification has returned. Until the server has accepted it the row keeps its old label,
        // and so the test has to wait below.
        EXPECT_EQ(puts("/shareships/"), 0) << "not inside the combo's own notification";
        EXPECT_EQ(roleShown(kBob), common(L"teamSpace_viewer"));
        EXPECT_TRUE(waitFor([&] { return roleShown(kBob) == common(L"teamSpace_editor"); }));
        EXPECT_EQ(puts("/shareships/"), 1);
        EXPECT_EQ(roleShown(kBob), common(L"teamSpace_editor"));
        EXPECT_EQ(comboOf(kBob)->GetCurSel(), -1) << "cleared for the next choice";

        // The same role again is a new change.
        busyWindows(1);
        // This works because the selection was cleared to -1: choosing the same item again is
        // still a change, and a second request goes out.
        comboOf(kBob)->SelectItem(static_cast<int>(editor));
        EXPECT_TRUE(waitFor([&] { return puts("/shareships/") == 2; }));

        scriptReply("PUT", kShareships, 403, R"({"code":"Forbidden"})");
        busyWindows(1);
        okNotice();
        comboOf(kCarol)->SelectItem(static_cast<int>(editor));
        // Waits for the first modal notice of the test. The earlier steps raised none, so a
        // non-empty list means that the refusal has been reported.
        EXPECT_TRUE(waitFor([&] { return !modalKeys_.empty(); }));
        EXPECT_EQ(lastModal(), L"msg_teamSpace_manager_fail_setting");
        EXPECT_EQ(roleShown(kCarol), common(L"teamSpace_viewer")) << "the role the server kept";
        EXPECT_EQ(comboOf(kCarol)->GetCurSel(), -1);
    });
    EXPECT_EQ(members(n).at("user:" + std::to_string(kBob)), "editor");
    EXPECT_EQ(members(n).at("user:" + std::to_string(kCarol)), "viewer");
    EXPECT_TRUE(unscriptedModals().empty());
}

TEST_F(ShareFrameV2Test, DeletingTheOnlyMemberEndsTheShareDeletingOneOfSeveralDoesNot) {
    Vessa::UIFileNode several = node("several");
    shareUsers(several, {kBob, kCarol}, "viewer");
    Vessa::UIFileNode only = node("only");
    shareUsers(only, {kBob}, "viewer");
    // The shares are in place by now, so cancels() counts what the two dialogs below withdraw.
    cloud().clearJournal();
    runOld(several, [&](ShareFrameV2&) {
        ASSERT_TRUE(clickIn(memberRow(kBob), L"shareFrame_item_delete"));
        pump();
        EXPECT_EQ(memberNames().size(), 1u);
        EXPECT_EQ(memberRow(kBob), nullptr);
    });
    // Removing one of two members names that member in the query, which cancels() leaves out.
    // Removing the last one withdraws the whole share without naming anybody, and that is the one
    // counted after the second run.
    EXPECT_EQ(cancels(), 0);
    runOld(only, [&](ShareFrameV2&) {
        ASSERT_TRUE(clickIn(memberRow(kBob), L"shareFrame_item_delete"));
        pump();
        EXPECT_EQ(memberList()->GetCount(), 0);
        EXPECT_FALSE(shown(L"shareFrame_deleteall"));
    });
    EXPECT_EQ(cancels(), 1);
    EXPECT_TRUE(members(only).empty());

    // A refused removal changes nothing and says so.
    scriptReply("DELETE", kShareships, 403, R"({"code":"Forbidden"})");
    runOld(several, [&](ShareFrameV2& dialog) {
        ASSERT_TRUE(clickIn(memberRow(kCarol), L"shareFrame_item_delete"));
        pump();
        EXPECT_EQ(lastModeless(dialog), L"msg_share_delete_failed");
        EXPECT_NE(memberRow(kCarol), nullptr);
    });
}

TEST_F(ShareFrameV2Test, DeletingAllReloadsTheListAndReportsTheMembersThatStayed) {
    std::vector<Person> people;
    std::vector<int64_t> ids;
    for (int i = 0; i < 30; ++i) {
        people.push_back({62000 + i, "Crew " + std::to_string(i), 1, "", "", "crew" + std::to_string(i)});
        ids.push_back(62000 + i);
    }
    plant({{1, "Sales", 0}}, people);
    Vessa::UIFileNode n = node("all");
    shareUsers(n, ids, "viewer");
    runOld(n, [&](ShareFrameV2& dialog) {
        // Cancel first: the confirmation must stop everything, and all 30 rows stay.
        answerNotice(false);
        EXPECT_TRUE(click(L"shareFrame_deleteall"));
        pump();
        EXPECT_EQ(memberList()->GetCount(), 30) << "not confirmed";
        // Members are removed by separate requests, so refusing the first two leaves 30 - 28 = 2
        // members. The dialog goes on after a refusal, then reloads the list and reports the rest
        // in one modeless notice.
        scriptReply("DELETE", kShareships, 403, R"({"code":"Forbidden"})", 2);
        answerNotice(true);
        EXPECT_TRUE(click(L"shareFrame_deleteall"));
        pump();
        EXPECT_EQ(memberList()->GetCount(), 2);
        EXPECT_NE(std::wstring(ctl(L"shareFrame_text")->GetText().GetData()).find(L"(2)"),
                  std::wstring::npos);
        EXPECT_EQ(lastModeless(dialog), L"msg_share_delete_some_failed");
    });
    EXPECT_EQ(members(n).size(), 2u);
    // Both clicks asked the same question. The partial failure isn't among these keys, since its
    // notice is modeless.
    EXPECT_EQ(modalKeys_,
              (std::vector<std::wstring>{L"msg_share_delete_allsharer", L"msg_share_delete_allsharer"}));
}

TEST_F(ShareFrameV2Test, CopyAllPutsTheNamesInOrderOnTheClipboardForAnotherProcess) {
    Vessa::UIFileNode n = node("copy");
    shareUsers(n, {kBob, kCarol}, "viewer");
    // A name beyond ASCII: the clipboard holds UTF-16 for every reader.
    const int64_t group = makeGroup("研发组");
    // A group is shared by a different route than users, so the list holds both kinds and the copy
    // has to include them alike.
    shareGroup(n, group, "viewer");
    std::vector<std::string> expected;
    runOld(n, [&](ShareFrameV2& dialog) {
        // The order is taken from the rows on the screen rather than assumed from the order of
        // sharing.
        expected = memberNames();
        ASSERT_EQ(expected.size(), 3u);
        EXPECT_TRUE(click(L"shareFrame_copyall"));
        pump();
        EXPECT_EQ(oldModelessKeys(dialog), std::vector<std::wstring>{L"msg_share_copy_success"})
            << "the second notice replaced the first";
    });
    std::string joinedNames;
    // The names are joined by semicolons with none at the end, as the clipboard text is expected
    // to be.
    for (const std::string& name : expected) joinedNames += (joinedNames.empty() ? "" : ";") + name;
    const std::wstring want = utf8ToWString(joinedNames);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, so it doesn't run the exit handlers or flush the output
    // buffers it inherited from the test process. It can't report through the test framework, so
    // its exit code carries the answer: 0 for the same text, 2 for another.
    if (child == 0) _exit(zplat::clipboardText() == want ? 0 : 2);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The exit code has a meaning just for a child that ended normally, so that is checked before
    // the code is read.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process read something else";
}

// ---- the share-link button ----

TEST_F(ShareFrameV2Test, TheShareLinkButtonOpensTheLinkListOfTheSameItem) {
    Vessa::UIFileNode n = node("links");
    // Run before an opener is set: without one the button is hidden.
    runOld(n, [&](ShareFrameV2&) { EXPECT_FALSE(shown(L"shareFrame_ShareLink")) << "no link list to open"; });
    int64_t opened = 0;
    bool hiddenMeanwhile = false;
    // The lambda refers to locals of this test; TearDown clears the opener before another test can
    // call it.
    ShareFrameV2::setShareLinkOpener(
        [&](DuiLib::CPaintManagerUI* opener, UserContext* context, const Vessa::UIFileNode& item) {
            opened = item.fileInfo.id;
            EXPECT_EQ(opener, &host_->manager());
            EXPECT_EQ(context, userContext());
            // While the opener runs the dialog's window is hidden but the object still exists, so
            // its handle can be asked here. The dialog ends afterwards with 1, as with its close
            // button.
            hiddenMeanwhile = !IsWindowVisible(old_->GetHWND());
        });
    EXPECT_EQ(1u, runOld(n, [&](ShareFrameV2&) {
                  ASSERT_TRUE(shown(L"shareFrame_ShareLink"));
                  EXPECT_TRUE(click(L"shareFrame_ShareLink"));
                  pump();
              }));
    EXPECT_EQ(opened, n.fileInfo.id);
    EXPECT_TRUE(hiddenMeanwhile);
}

TEST_F(ShareFrameV2Test, TheLinkListAndTheOlderDialogOpenEachOtherForTheSameItem) {
    // Connects the two dialogs in both directions through their static openers, both of which
    // TearDown clears.
    Vessa::installShareDialogLinks();
    Vessa::UIFileNode n = node("joined");
    ShareLinkNode link;
    // With a link the list shows itself rather than the link dialog.
    ASSERT_EQ(userContext()->getShareResMgr()->addShareLink(n.fileInfo.id, "static", link), 0);
    int listRuns = 0, olderRuns = 0;
    // The windows nest: the first share dialog opens the link list, and the list opens a second
    // share dialog. The inner script is registered from within the list's own, after the first
    // dialog has used up the script runOld gave it, since both share dialogs have the same window
    // class.
    onModal(L"CreateLinkDialogClass", [&](DuiLib::CWindowWnd&) {
        ++listRuns;
        pump();
        ASSERT_TRUE(shown(L"CreateLinkDialog_BtnShare"));
        onModal(sharetest::kDialogClass, [&](DuiLib::CWindowWnd& window) {
            ++olderRuns;
            pump();
            const std::wstring title = ctl(L"shareFrame_title")->GetText().GetData();
            EXPECT_NE(title.find(L"\"" + n.fileInfo.name + L"\""), std::wstring::npos) << "the same item";
            // The second dialog is run by the link list, not by runOld, so its script has to close
            // it. Then the loops can unwind from the inside out.
            PostMessageW(window.GetHWND(), WM_CLOSE, 0, 0);
        });
        EXPECT_TRUE(click(L"CreateLinkDialog_BtnShare"));
        pump();
    });
    EXPECT_EQ(1u, runOld(n, [&](ShareFrameV2&) {
                  ASSERT_TRUE(shown(L"shareFrame_ShareLink"));
                  EXPECT_TRUE(click(L"shareFrame_ShareLink"));
                  pump();
              }));
    // One run of each shows that the two opened each other a single time and didn't go on in a
    // circle.
    EXPECT_EQ(listRuns, 1);
    EXPECT_EQ(olderRuns, 1);
    EXPECT_TRUE(unscriptedModals().empty());
}

}  // namespace
