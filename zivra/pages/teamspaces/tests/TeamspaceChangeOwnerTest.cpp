// The change-owner dialog opened by the page's command in the real main window, against the test
// cloud: who can be chosen, what each choice sends, and who owns the team space afterwards.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "zivra/controls/PageRows.h"
#include "zivra/pages/teamspaces/TeamspaceDialogs.h"
#include "zivra/pages/teamspaces/tests/TeamSpacePageFixture.h"

namespace {

using teamspacetest::kTeamOne;

// The second seeded space: alice, bob and the 120 people added in SetUp give it 122 memberships,
// more than the 100 that the first test reads as one page.
constexpr int64_t kCrowded = 5003;
// Dave is planted in the directory but joins no space, which makes him the case of a chosen user
// who must first be added. The next id, 3002, is eve.
constexpr int64_t kDave = 3001;
// People 4000..4129 of the directory; the crowded space holds 120 of them beyond its first members.
constexpr int64_t kPeople = 4000;
// Must stay above 100, the page size used below; otherwise the last member would be on the first
// page and the "member past the first page" case would prove nothing.
constexpr int kCrowd = 120;

// SetUp fills the directory and the crowded space, then each test selects a tile and opens the
// dialog. The dialog is modal, so everything done inside it runs in a handler registered with
// onModal before it opens; search and choose are meant for that handler. What came of it is then
// read in two ways: the journal tells what was sent, and membershipOf and memberCount ask the
// server what it holds.
class TeamspaceChangeOwner : public teamspacetest::TeamSpacePage {
protected:
    // Alice owns both spaces, so she may hand over either. Carol is a plain member of team one and
    // needs no adding.
    std::vector<teamspacetest::SeedSpace> seedSpaces() const override {
        return {{kTeamOne, "Team One", "alice", {{"carol", "member", "viewer"}}},
                {kCrowded, "crowded", "alice", {{"bob", "manager", "auther"}}}};
    }
    // The base SetUp runs first because it brings up the cloud used here. A failed ASSERT there
    // returns from the base method alone, so HasFatalFailure has to be asked before going on.
    void SetUp() override {
        TeamSpacePage::SetUp();
        if (HasFatalFailure()) return;
        Json::Value body(Json::objectValue);
        auto person = [&](int64_t id, const std::string& login, const std::string& name,
                          const std::string& email) {
            Json::Value p(Json::objectValue);
            p["id"] = static_cast<Json::Int64>(id);
            p["loginName"] = login;
            p["name"] = name;
            p["email"] = email;
            body["people"].append(p);
        };
        person(kDave, "dave", "Dave", "dave@example.com");
        // Name and address carry markup tags on purpose: the result rows are rich text, and the
        // last test checks that these tags do not get into a row as live markup.
        person(kDave + 1, "eve", "{b}Eve{/b}", "eve{c #FF0000}@example.com");
        // Plants crowd0 to crowd129 with ids 4000 to 4129. The batch below takes the first 120, so
        // crowd119 (4119) is the last member and crowd120 onwards stay outside the space.
        for (int i = 0; i < kCrowd + 10; ++i)
            person(kPeople + i, "crowd" + std::to_string(i), "Crowd " + std::to_string(i), "");
        const testcloud::HttpResult planted = cloud().request(
            "POST", "/__control/directory", Json::writeString(Json::StreamWriterBuilder(), body));
        ASSERT_EQ(200, planted.status) << planted.body;
        Json::Value batch(Json::objectValue);
        batch["role"] = "viewer";
        for (int i = 0; i < kCrowd; ++i) {
            Json::Value u(Json::objectValue);
            u["id"] = static_cast<Json::Int64>(kPeople + i);
            u["type"] = "user";
            batch["userIds"].append(u);
        }
        int status = 0;
        serverCall("POST", "/ufm/api/v2/teamspaces/" + std::to_string(kCrowded) + "/memberships/batch", batch,
                   "alice", &status);
        ASSERT_EQ(201, status);
        // Drops the requests made by the setup itself, so that a test's counts start from nothing.
        cloud().clearJournal();
    }
    // Marks the tile and then hands the page the matching selection command. It has to come before
    // runDialog, which takes the membership from the page. The ASSERT on a missing tile leaves
    // this helper but not the test that called it.
    void selectSpace(int64_t team) {
        DuiLib::CControlUI* tile = spaceElement(team);
        ASSERT_NE(tile, nullptr) << team;
        spaceTiles()->SelectItem(spaceTiles()->GetItemIndex(tile), false, false);
        handle(L"tileLayout_listView_selectchanged", L"teamSpace_tileLayout_listView", L"selectchanged");
    }
    // Looked up again at each call because the list belongs to a dialog that comes and goes; the
    // result is null when the control is not there.
    DuiLib::CListUI* results() { return dynamic_cast<DuiLib::CListUI*>(ctl(L"teamspace_listUserView")); }
    std::wstring editText() { return ctl(L"teamspace_users")->GetText().GetData(); }
    // Types the text into the edit and presses Enter: the search runs under its busy window.
    void search(const std::wstring& text) {
        ASSERT_TRUE(click(L"teamspace_users"));
        pump();
        EXPECT_EQ(L"", editText()) << "the placeholder goes when the edit takes the focus";
        // Registered before the typing, because the Enter at the end of the text starts the search
        // and with it the busy window. The handler is empty: the test has nothing to do inside
        // that window.
        onModal(L"CommonLoadingFrame", [](DuiLib::CWindowWnd&) {});
        type(text + L"\r");
        pump();
    }
    // The result row of that login name, clicked through the queue.
    ::testing::AssertionResult choose(const std::string& loginName) {
        for (int i = 0; results() != nullptr && i < results()->GetCount(); ++i) {
            auto* row = dynamic_cast<Vessa::UserListContainerElement*>(results()->GetItemAt(i));
            if (row == nullptr || row->userInfo.loginName != loginName) continue;
            // The list may show fewer rows than it holds. The row is scrolled into view and the
            // queue pumped before its rectangle is read, or the click could land outside the
            // visible list.
            results()->EnsureVisible(i);
            pump();
            const RECT r = row->GetPos();
            ::testing::AssertionResult clicked =
                clickAt(row->GetManager(), POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
            // Lets the queued click take effect, so that the caller can look at the chosen user
            // straight away.
            pump();
            return clicked;
        }
        return ::testing::AssertionFailure() << "no result row of " << loginName;
    }
    // The dialog over the selected team space with the steps inside it; its result.
    int runDialog(const std::function<void(Vessa::TeamspaceChangeOwnerFrame&)>& steps) {
        int result = -1;
        auto* page = this->page();
        HWND parent = mainManager().GetPaintWindow();
        // Built from the page's selected membership, so the outcome depends on an earlier
        // selectSpace.
        Vessa::TeamspaceChangeOwner dialog(parent, userContext(), page->selectedMembership);
        Vessa::TeamspaceChangeOwnerFrame* frame = dialog.frame();
        // The frame pointer is captured by value and the rest by reference. The references stay
        // good because show() runs the handler before this function returns.
        onModal(L"TeamspaceChangeOwnerFrame", [&, frame](DuiLib::CWindowWnd& window) {
            pump();
            steps(*frame);
            // A successful OK may already have destroyed the window, hence the check. The close is
            // posted rather than sent, so the handler can finish first. In the tests the result is
            // 1 after a change of owner and 0 when this message closed the dialog.
            if (IsWindow(window.GetHWND())) PostMessageW(window.GetHWND(), WM_CLOSE, 0, 0);
        });
        result = dialog.show();
        return result;
    }
    // requests() also matches on part of a path, so a search for ".../memberships" can bring in
    // ".../memberships/items". Comparing the whole path leaves just the requests that add a
    // member.
    std::vector<Json::Value> exactly(const std::string& method, const std::string& path) {
        std::vector<Json::Value> out;
        for (const Json::Value& r : requests(method, path))
            if (r["path"].asString() == path) out.push_back(r);
        return out;
    }
    std::string spacePath(int64_t team) { return "/ufm/api/v2/teamspaces/" + std::to_string(team); }
    // The user's membership on the server (null when none).
    Json::Value membershipOf(int64_t team, int64_t user) {
        int status = 0;
        const Json::Value m = serverCall("GET", spacePath(team) + "/memberships/" + std::to_string(user),
                                         Json::Value(), "alice", &status);
        // Any status but 200 gives a null value. Reading teamRole from it yields an empty string,
        // so a missing membership fails a comparison instead of throwing.
        return status == 200 ? m : Json::Value();
    }
    size_t memberCount(int64_t team) {
        Json::Value body(Json::objectValue);
        body["offset"] = 0;
        // Far above the 123 memberships the crowded space reaches, so the size of the reply is the
        // full count.
        body["limit"] = 1000;
        return serverCall("POST", spacePath(team) + "/memberships/items", body)["memberships"].size();
    }
};

// A non-member is added as an editor and then made owner; a member past the first page of the
// member list is only made owner.
TEST_F(TeamspaceChangeOwner, TheChosenUserBecomesOwnerAndIsAddedOnlyWhenNoMember) {
    openPage();
    selectSpace(kCrowded);
    // Dave (3001) needs a POST that adds him; crowd119 (4119) is a member already, though a look
    // at the first 100 members would not find him.
    struct Case {
        const char* login;
        int64_t id;
        bool added;
    } cases[] = {{"dave", kDave, true}, {"crowd119", kPeople + 119, false}};
    // The crowd's last member is not on the first page the member list shows.
    Json::Value first(Json::objectValue);
    first["offset"] = 0;
    first["limit"] = 100;
    first["order"][0]["field"] = "teamRole";
    first["order"][0]["direction"] = "ASC";
    for (const Json::Value& m :
         serverCall("POST", spacePath(kCrowded) + "/memberships/items", first)["memberships"])
        ASSERT_NE(std::to_string(kPeople + 119), m["member"]["id"].asString());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.login);
        const size_t before = memberCount(kCrowded);
        cloud().clearJournal();
        // The answer is queued before the dialog opens, because the confirmation appears during
        // the click on OK, deep inside runDialog.
        answerNotice(true);
        const int result = runDialog([&](Vessa::TeamspaceChangeOwnerFrame& frame) {
            search(zplat::utf8ToWide(c.login));
            ASSERT_NE(results(), nullptr);
            EXPECT_TRUE(results()->IsVisible());
            ASSERT_TRUE(choose(c.login));
            EXPECT_EQ(c.id, frame.chosenUser().id);
            EXPECT_FALSE(ctl(L"teamspace_users")->IsEnabled()) << "no typing while a user is chosen";
            EXPECT_TRUE(ctl(L"btn_del_user")->IsVisible());
            EXPECT_FALSE(results()->IsVisible());
            EXPECT_TRUE(click(L"btn_ok"));
        });
        EXPECT_EQ(1, result);
        EXPECT_EQ(msgText(L"msg_teamSpace_change_auther_warning"), answeredNotices().back());
        const std::vector<Json::Value> adds = exactly("POST", spacePath(kCrowded) + "/memberships");
        // An ASSERT, since adds[0] is read next when an addition was expected.
        ASSERT_EQ(c.added ? 1u : 0u, adds.size());
        if (c.added) {
            Json::Value body;
            ASSERT_TRUE(Json::Reader().parse(adds[0]["body"].asString(), body));
            EXPECT_EQ("editor", body["role"].asString());
            EXPECT_EQ("member", body["teamRole"].asString());
            EXPECT_EQ(std::to_string(c.id), body["member"]["id"].asString());
        }
        // Dave takes the count from 122 to 123; crowd119 leaves it at 123.
        EXPECT_EQ(before + (c.added ? 1 : 0), memberCount(kCrowded)) << "never a second membership";
        const Json::Value owner = membershipOf(kCrowded, c.id);
        EXPECT_EQ("admin", owner["teamRole"].asString());
        EXPECT_EQ(1u, requests("PUT", spacePath(kCrowded) + "/memberships/").size());
    }
}

// The page's command opens the dialog over the selected team space and shows the list again after
// the change.
TEST_F(TeamspaceChangeOwner, ThePageCommandHandsTheSelectedSpaceOverAndReloadsTheList) {
    openPage();
    selectSpace(kTeamOne);
    cloud().clearJournal();
    answerNotice(true);
    // This time the page creates the dialog, so there is no frame object to hold and the test
    // works through the controls alone. The handler must be in place before the command below is
    // handled.
    onModal(L"TeamspaceChangeOwnerFrame", [&](DuiLib::CWindowWnd& window) {
        pump();
        search(L"carol");
        ASSERT_TRUE(choose("carol"));
        EXPECT_TRUE(click(L"btn_ok"));
        pump();
        if (IsWindow(window.GetHWND())) PostMessageW(window.GetHWND(), WM_CLOSE, 0, 0);
    });
    handle(L"change_owner_click", L"teamSpace_change_owner");
    EXPECT_EQ("admin", membershipOf(kTeamOne, teamspacetest::kAlice + 2)["teamRole"].asString());
    EXPECT_TRUE(exactly("POST", spacePath(kTeamOne) + "/memberships").empty()) << "carol is a member";
    // The journal was cleared after the page had loaded, so a list request found here belongs to
    // the reload.
    EXPECT_FALSE(requests("POST", "/teamspaces/items").empty()) << "the list is shown again";
}

// Oneself, nobody, a cancelled confirmation and a refused change: each sends no change, and the
// dialog stays open with the choice.
TEST_F(TeamspaceChangeOwner, RefusedChoicesSendNothingAndKeepTheDialogOpen) {
    openPage();
    selectSpace(kTeamOne);
    // The notices are in the order they appear. "nobody" and "oneself" stop at their own message,
    // "cancelled" stops at the confirmation, and "refused" passes it, sends its PUT, gets status
    // 500 and shows a second notice.
    struct Case {
        const char* what;
        const char* login;  // "" chooses nobody
        const wchar_t* name;
        bool confirm;  // the answer to the confirmation
        bool refused;  // the server refuses the change
        std::vector<const wchar_t*> notices;
        bool sent;
    } cases[] = {
        {"nobody", "", L"", true, false, {L"msg_share_not_set_valid_user"}, false},
        {"oneself", "alice", L"Alice", true, false, {L"msg_teamSpace_change_owner_not_myself"}, false},
        {"cancelled", "dave", L"Dave", false, false, {L"msg_teamSpace_change_auther_warning"}, false},
        {"refused",
         "carol",
         L"Carol",
         true,
         true,
         {L"msg_teamSpace_change_auther_warning", L"msg_teamSpace_change_owner_fail"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cloud().clearJournal();
        // The star stands for whichever membership id the dialog addresses. With a count of 1 the
        // fault is used up by a single PUT.
        if (c.refused) {
            Json::Value s(Json::objectValue);
            s["method"] = "PUT";
            s["path"] = spacePath(kTeamOne) + "/memberships/*";
            s["status"] = 500;
            s["body"] = "{\"code\":\"InternalServerError\"}";
            s["count"] = 1;
            ASSERT_TRUE(cloud().script(s));
        }
        // The answered notices pile up over the cases, so each case compares from this offset
        // onwards.
        const size_t answered = answeredNotices().size();
        const int result = runDialog([&](Vessa::TeamspaceChangeOwnerFrame&) {
            if (*c.login != '\0') {
                search(zplat::utf8ToWide(c.login));
                ASSERT_TRUE(choose(c.login));
            }
            // One answer per expected notice. The first takes the case's own answer, since that
            // may be the confirmation; the one after it is a plain failure message.
            for (size_t i = 0; i < c.notices.size(); ++i) answerNotice(i == 0 ? c.confirm : true);
            EXPECT_TRUE(click(L"btn_ok"));
            pump();
            if (*c.login != '\0') {
                // After a choice the edit shows the display name, such as "Carol", and not the
                // login name that was typed.
                EXPECT_EQ(c.name, editText()) << "the choice stays";
            }
        });
        EXPECT_EQ(0, result) << "closed by the test, not by a change";
        ASSERT_EQ(answered + c.notices.size(), answeredNotices().size());
        for (size_t i = 0; i < c.notices.size(); ++i)
            EXPECT_EQ(msgText(c.notices[i]), answeredNotices()[answered + i]);
        EXPECT_TRUE(exactly("POST", spacePath(kTeamOne) + "/memberships").empty());
        EXPECT_EQ(c.sent ? 1u : 0u, requests("PUT", spacePath(kTeamOne) + "/memberships/").size());
    }
    // Checked once after the four cases: had one of them gone through, alice would no longer be
    // the owner.
    EXPECT_EQ("admin", membershipOf(kTeamOne, teamspacetest::kAlice)["teamRole"].asString());
    EXPECT_EQ("member", membershipOf(kTeamOne, teamspacetest::kAlice + 2)["teamRole"].asString());
}

// Directory names and addresses show as text in the rich result rows; a search shows at most the
// 20 users it asks for; a cleared choice stays until new text is typed.
TEST_F(TeamspaceChangeOwner, ResultRowsShowOutsideTextAsTextAndNewTypingClearsTheChoice) {
    openPage();
    selectSpace(kTeamOne);
    runDialog([&](Vessa::TeamspaceChangeOwnerFrame& frame) {
        search(L"eve");
        ASSERT_NE(results(), nullptr);
        ASSERT_EQ(1, results()->GetCount());
        auto* row = dynamic_cast<DuiLib::CContainerUI*>(results()->GetItemAt(0));
        auto* label = dynamic_cast<DuiLib::CLabelUI*>(row->FindSubControl(L"listUser_username"));
        ASSERT_NE(label, nullptr);
        const std::wstring shown = label->GetText().GetData();
        // The row adds bold markup of its own, as the check for a leading "{b}{f 13}" shows.
        // Looking for "{b}" alone would find that, so the tag is searched together with the name
        // after it.
        EXPECT_EQ(std::wstring::npos, shown.find(L"{b}Eve")) << zplat::wideToUtf8(shown);
        EXPECT_EQ(std::wstring::npos, shown.find(L"{c #FF0000}")) << zplat::wideToUtf8(shown);
        EXPECT_EQ(0u, shown.find(L"{b}{f 13}")) << zplat::wideToUtf8(shown);

        ASSERT_TRUE(click(L"teamspace_users"));
        // search() expects an empty edit after its click. The placeholder goes by itself but the
        // typed "eve" does not, so it is emptied here.
        ctl(L"teamspace_users")->SetText(L"");
        search(L"crowd");
        // 130 people of the directory have "crowd" in their login name, so the limit is what cuts
        // the list to 20.
        EXPECT_EQ(20, results()->GetCount()) << "the search asks for 20";

        // choose compares the whole login name, so crowd30 and its like do not count as crowd3,
        // whose id is 4003.
        ASSERT_TRUE(choose("crowd3"));
        EXPECT_EQ(kPeople + 3, frame.chosenUser().id);
        EXPECT_TRUE(click(L"btn_del_user"));
        EXPECT_TRUE(ctl(L"teamspace_users")->IsEnabled());
        EXPECT_FALSE(ctl(L"btn_del_user")->IsVisible());
        EXPECT_EQ(commonText(L"comment_inputemployeeid_or_username"), editText());
        EXPECT_EQ(kPeople + 3, frame.chosenUser().id) << "the choice stays until new text is typed";
        ASSERT_TRUE(click(L"teamspace_users"));
        // One typed letter is enough to drop the kept choice: the id goes from 4003 to 0.
        type(L"d");
        pump();
        EXPECT_EQ(0, frame.chosenUser().id);
    });
}

}  // namespace
