// The team-space page in the real main window signed in to the test cloud: the list of team
// spaces with its order, pins and tool bar, the history with back, forward and the breadcrumb,
// folder pages, sorting and search, what the main window's notifications do, and the delay window.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>

#include "cloudwire/model/Configure.h"
#include "common/session/ConfigureMgr.h"
#include "common/session/NotifyMgr.h"
#include "common/session/NotifyMsg.h"
#include "common/session/UserContext.h"
#include "common/session/UserContextMgr.h"
#include "zivra/controls/CGroupButtonUI.h"
#include "zivra/controls/InputControls.h"
#include "zivra/pages/teamspaces/tests/TeamSpacePageFixture.h"

namespace {

using teamspacetest::kAlice;
using teamspacetest::kTeamOne;
using teamspacetest::TeamSpacePage;
using Entry = Vessa::MyTeamSpaceFilesDirNode;

// Shared helpers for the page tests below. They turn what the page or the test server holds into
// plain vectors, so that a test can compare a whole state (breadcrumb, history, listing requests)
// in one line and a failure prints both sides. The page itself, the seeded cloud and the calls
// that drive them come from the base fixture.
class TeamSpaceMgrTest : public TeamSpacePage {
protected:
    // A core notification as the core posts it, handled by the main window.
    void deliver(const NotifyMsg& msg) {
        // The count is taken before the notification goes out, so the wait below is for one
        // message more than that. An earlier message with the same number, as when a test delivers
        // 225 twice, cannot satisfy it.
        const size_t before = received(msg.number).size();
        userContext()->getNotifyMgr()->notify(msg);
        ASSERT_TRUE(waitForReceived(msg.number, before + 1));
        pump();
    }
    UserContext* spaceContext(int64_t team, const std::wstring& name) {
        return UserContextMgr::getInstance()->createUserContext(userContext(), team, UserContext_Teamspace,
                                                                name);
    }
    // The breadcrumb's items as the page last gave them: the ids of its folder buttons, left to right.
    std::vector<int64_t> crumbIds() {
        std::vector<int64_t> ids;
        // A missing or differently typed control leaves the pointer null, and the loop then runs
        // zero times. The result is an empty vector, which the comparing test reports, rather than
        // a crash.
        auto* crumbs = dynamic_cast<CGroupButtonUI*>(ctl(L"teamSpace_groupBtn"));
        for (int i = 0; crumbs != nullptr && i < crumbs->GetCount(); ++i) {
            const std::wstring name = crumbs->GetItemAt(i)->GetName().GetData();
            const std::wstring prefix = L"teamSpace_groupMain_";
            // The rfind with position 0 is a starts-with test, so other children of the group are
            // passed over. What follows the prefix must be a number, since std::stoll throws
            // otherwise. The sign is kept: "teamSpace_groupMain_-2" gives -2, the id of the
            // team-space list.
            if (name.rfind(prefix, 0) == 0) ids.push_back(std::stoll(name.substr(prefix.size())));
        }
        return ids;
    }
    // Reads a copy of the page's history and keeps the ids alone, oldest entry first. In the
    // result -2 stands for the list of team spaces as tiles and 0 for the root folder of a team
    // space; other values are folder ids. Two entries for the same folder in different views look
    // alike here.
    std::vector<int64_t> historyIds() {
        std::vector<int64_t> ids;
        for (const Entry& e : page()->historyCopy()) ids.push_back(e.id);
        return ids;
    }
    // The order of the team-space listing requests, as "offset limit field direction".
    std::vector<std::string> spaceListings() {
        std::vector<std::string> out;
        for (const Json::Value& entry : requests("POST", "/teamspaces/items")) {
            Json::Value body;
            Json::Reader().parse(entry["body"].asString(), body);
            // One request becomes one string, for example "0 100 teamRole ASC" for the first page.
            // Just the first element of the order array is read, so a second sort criterion would
            // not show up in a comparison.
            out.push_back(
                std::to_string(body["offset"].asInt64()) + " " + std::to_string(body["limit"].asInt64()) +
                " " + body["order"][0]["field"].asString() + " " + body["order"][0]["direction"].asString());
        }
        return out;
    }
};

// ---- the list of team spaces ----

// Alice owns 50 team spaces, manages 50 of bob's and is a member of 50 more under three roles.
class HundredFiftySpaces : public TeamSpaceMgrTest {
protected:
    // The ids run from 5001 to 5150 in three blocks of 50: alice's own from 5001, the managed ones
    // from 5051 and the memberships from 5101. The test computes its expected ids from these
    // offsets, so the two must change together. With 150 team spaces and pages of 100, the plain
    // memberships fall beyond the first page unless they are pinned.
    std::vector<teamspacetest::SeedSpace> seedSpaces() const override {
        std::vector<teamspacetest::SeedSpace> spaces;
        const char* roles[] = {"editor", "viewer", "uploader"};
        for (int i = 0; i < 150; ++i) {
            const int64_t id = 5001 + i;
            if (i < 50) {
                spaces.push_back({id, "own-" + std::to_string(i), "alice", {{"carol", "member", "viewer"}}});
            } else if (i < 100) {
                spaces.push_back(
                    {id, "managed-" + std::to_string(i - 50), "bob", {{"alice", "manager", "auther"}}});
            } else {
                // The role cycles with i, not with the number in the name: i = 100 gives 100 % 3 =
                // 1, so member-0 is a viewer, member-1 an uploader and member-2 an editor.
                spaces.push_back(
                    {id, "member-" + std::to_string(i - 100), "bob", {{"alice", "member", roles[i % 3]}}});
            }
        }
        return spaces;
    }
};

// Follows one page of team spaces through both of its forms: the tiles first, then the rows, where
// a pin is removed, then the tiles again, where one is added. Later steps build on the pins left
// by the earlier ones, so the order of the sections matters.
TEST_F(HundredFiftySpaces, TheFirstHundredShowInTeamRoleOrderWithThePinnedFirst) {
    std::vector<int64_t> own, managed, member;
    for (int i = 0; i < 50; ++i) {
        own.push_back(5001 + i);
        managed.push_back(5051 + i);
        member.push_back(5101 + i);
    }
    // These are 5108, 5131 and 5053. The two memberships would not be on the first page by role
    // alone, because 50 owned and 50 managed team spaces already fill it. Their presence in the
    // tiles therefore shows that the pin counts before the role.
    const std::vector<int64_t> pinned = {member[7], member[30], managed[2]};
    for (int64_t team : pinned) pin(team);
    // Drops what the journal holds so far, so that the listings examined below are those made from
    // opening the page onwards.
    cloud().clearJournal();

    openPage();
    EXPECT_EQ(Entry::kSpacesAsTiles, current().id);
    EXPECT_EQ(0, tabOf(L"teamSpace_listTab"));
    // Every listing asks for one page of 100 by team role (the navigation shows the page, then
    // refreshes it as it does every page it shows again).
    const std::vector<std::string> listings = spaceListings();
    ASSERT_FALSE(listings.empty());
    for (const std::string& listing : listings) EXPECT_EQ("0 100 teamRole ASC", listing);
    const std::vector<int64_t> tiles = spaceIdsOf(spaceTiles());
    // This has to be an ASSERT: the iterator arithmetic and the indexes below rely on there being
    // at least three tiles.
    ASSERT_EQ(100u, tiles.size());
    // The pinned first, then alice's own (team space one among them), then the managed ones.
    EXPECT_EQ(std::set<int64_t>(pinned.begin(), pinned.end()),
              std::set<int64_t>(tiles.begin(), tiles.begin() + 3));
    // Checks that the role never decreases from one unpinned tile to the next, without spelling
    // out the role values. It starts after the three pinned tiles, which stand outside the role
    // order: a pinned membership comes before the owned ones.
    int lastRank = 0;
    for (size_t i = 3; i < tiles.size(); ++i) {
        auto* tile = dynamic_cast<Vessa::TeamSpaceTileLayoutListContainerElement*>(spaceElement(tiles[i]));
        ASSERT_NE(tile, nullptr);
        EXPECT_LE(lastRank, static_cast<int>(tile->membership.teamRole)) << i;
        lastRank = tile->membership.teamRole;
        EXPECT_EQ(0, tile->membership.top);
    }
    // All 50 of her own come before any she manages; 47 managed ones fill the hundred.
    EXPECT_EQ(50, std::count_if(tiles.begin(), tiles.end(), [&](int64_t t) {
                  return std::find(own.begin(), own.end(), t) != own.end();
              }));
    // Index 3 is the first place after the pins, and the owned team space with the lowest id,
    // 5001, takes it.
    EXPECT_EQ(own.front(), tiles[3]);
    // A tile shows its name, owner and member count as plain text, its pin while pinned.
    auto* first = dynamic_cast<Vessa::TeamSpaceTileLayoutListContainerElement*>(spaceElement(pinned[0]));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(L"member-7", std::wstring(first->FindSubControl(L"teamSpace_name")->GetText().GetData()));
    EXPECT_EQ(commonText(L"teamSpace_auther") + L": Bob",
              std::wstring(first->FindSubControl(L"teamSpace_owner")->GetText().GetData()));
    // Team space member-7 was seeded with bob as owner and alice as its one further member, which
    // makes the 2.
    EXPECT_EQ(commonText(L"teamSpace_memNum") + L" 2",
              std::wstring(first->FindSubControl(L"teamSpace_memNum")->GetText().GetData()));
    EXPECT_TRUE(first->FindSubControl(L"teamSpace_top")->IsVisible());

    // The rows show the same hundred in the same order.
    handle(L"topfilelist_selectchanged", L"teamSpace_topfilelist", L"selectchanged");
    EXPECT_EQ(Entry::kSpacesAsRows, current().id);
    EXPECT_EQ(1u, page()->historyCopy().size()) << "the list turned into its other form in place";
    // The tiles vector was read before the switch, so this compares both forms item by item,
    // including the order among the pinned ones.
    EXPECT_EQ(tiles, spaceIdsOf(spaceRows()));
    EXPECT_TRUE(shown(L"teamSpace_Layout_toplistView"));
    EXPECT_FALSE(shown(L"teamSpace_Files"));

    // Unpinning a row's team space under the mouse: the server's new order shows.
    DuiLib::CControlUI* row = spaceElement(pinned[0], false);
    ASSERT_NE(row, nullptr);
    // The notification is put together by hand because its sender has to be this very row. The
    // same object is used again further down with a tile as its sender.
    DuiLib::TNotifyUI enter;
    enter.sType = L"mouseenter";
    enter.pSender = row;
    page()->executeFunc(L"topItem_mouseenter", enter);
    auto* rowPin = static_cast<DuiLib::CContainerUI*>(row)->FindSubControl(L"teamspace_topicon");
    ASSERT_NE(rowPin, nullptr);
    DuiLib::TNotifyUI click;
    click.sType = L"click";
    click.pSender = rowPin;
    page()->executeFunc(L"topicon_click", click);
    pump();
    EXPECT_EQ(1u, requests("DELETE", "/teamspaces/" + std::to_string(pinned[0]) + "/memberships/top").size());
    // The ids are read again because the unpinning made the page take a new order from the server.
    // The row pointer obtained before the click is not used after this point.
    const std::vector<int64_t> after = spaceIdsOf(spaceRows());
    ASSERT_EQ(100u, after.size());
    EXPECT_EQ(std::set<int64_t>({pinned[1], pinned[2]}), std::set<int64_t>(after.begin(), after.begin() + 2));
    // std::find returns the end of its range when the value is absent, so equality with begin() +
    // 3 means that the unpinned team space is no longer among the first three. Its new place is
    // left open: as a plain membership it can fall off the page of 100 altogether.
    EXPECT_EQ(after.begin() + 3, std::find(after.begin(), after.begin() + 3, pinned[0]));

    // Pinning a tile's team space under the mouse brings it to the front of the tiles.
    handle(L"toplargeIcon_selectchanged", L"teamSpace_toplargeIcon", L"selectchanged");
    // Team space 5011 stands in the middle of the owned block, so its arrival among the first
    // three can be told apart from the place it had before.
    DuiLib::CControlUI* tile = spaceElement(own[10]);
    ASSERT_NE(tile, nullptr);
    enter.pSender = tile;
    page()->executeFunc(L"largeIconItem_mouseenter", enter);
    EXPECT_TRUE(static_cast<DuiLib::CContainerUI*>(tile)->FindSubControl(L"teamSpace_top")->IsVisible())
        << "the pin shows under the mouse";
    click.pSender = static_cast<DuiLib::CContainerUI*>(tile)->FindSubControl(L"teamSpace_top");
    page()->executeFunc(L"top_click", click);
    pump();
    EXPECT_EQ(1u, requests("PUT", "/teamspaces/" + std::to_string(own[10]) + "/memberships/top").size());
    const std::vector<int64_t> pinnedNow = spaceIdsOf(spaceTiles());
    // Two pins are left from the start and one is new. They are compared as a set, since the order
    // among pinned team spaces is not part of this check.
    EXPECT_EQ(std::set<int64_t>({pinned[1], pinned[2], own[10]}),
              std::set<int64_t>(pinnedNow.begin(), pinnedNow.begin() + 3));
}

// Team space one is alice's own; she manages 5002 with all rights, edits in 5003 and views 5004.
class FourSpaces : public TeamSpaceMgrTest {
protected:
    // Gives alice one team space for each kind of right that the button table tells apart: owner,
    // manager with all rights, editor and viewer. The ids of the last three are repeated as
    // constants below the function and must stay equal to them.
    std::vector<teamspacetest::SeedSpace> seedSpaces() const override {
        return {{kTeamOne, "Team One", "alice", {{"carol", "member", "viewer"}}},
                {5002, "managed", "bob", {{"alice", "manager", "auther"}}},
                {5003, "edited", "bob", {{"alice", "member", "editor"}}},
                {5004, "viewed", "bob", {{"alice", "member", "viewer"}}}};
    }
    static constexpr int64_t managed = 5002, edited = 5003, viewed = 5004;
};

// Runs a table of selections against the state of six buttons. The last row goes back from two
// selected team spaces to one, which shows that the buttons return after having been switched off
// for a multiple selection.
TEST_F(FourSpaces, TheSixTeamSpaceButtonsFollowTheSelectionAndTheRole) {
    openPage();
    // The order of this array is the order of the digits in Case::on. For the owner's "101110"
    // this means member_mgr, change_owner, detail and delete are on, while view_member and exit
    // are off. Moving a name here requires moving its digit in every row.
    const wchar_t* buttons[] = {L"teamSpace_member_mgr", L"teamSpace_view_member", L"teamSpace_change_owner",
                                L"teamSpace_detail",     L"teamSpace_delete",      L"teamSpace_exit"};
    struct Case {
        const char* what;
        std::vector<int64_t> selected;
        std::string on;  // member_mgr, view_member, change_owner, detail, delete, exit
    } cases[] = {
        {"nothing selected", {}, "000000"},
        {"the owner's own", {kTeamOne}, "101110"},
        {"a manager with all rights", {managed}, "100101"},
        {"an editor", {edited}, "010101"},
        {"a viewer", {viewed}, "010101"},
        {"two selected", {kTeamOne, viewed}, "000000"},
        {"one of the two again", {viewed}, "010101"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Takes away the selection of the previous case. Without it the teams would pile up from
        // case to case and the single selections would be judged as multiple ones.
        spaceTiles()->SelectItem(-1, false, false);
        for (int64_t team : c.selected) {
            DuiLib::CControlUI* tile = spaceElement(team);
            ASSERT_NE(tile, nullptr);
            spaceTiles()->SelectItem(spaceTiles()->GetItemIndex(tile), true, false);
        }
        // The page is told once, after the whole selection stands, so the buttons are judged for
        // the final state and not for a half-built selection of two.
        DuiLib::TNotifyUI msg;
        msg.sType = L"selectchanged";
        msg.pSender = spaceTiles();
        page()->executeFunc(L"tileLayout_listView_selectchanged", msg);
        std::string seen;
        for (const wchar_t* name : buttons) {
            DuiLib::CControlUI* button = ctl(name);
            ASSERT_NE(button, nullptr);
            // Visible and enabled have to agree: a button that is shown but greyed out, or hidden
            // but still enabled, fails here even if its digit below would come out right.
            EXPECT_EQ(button->IsEnabled(), button->IsVisible()) << zplat::wideToUtf8(name);
            seen += button->IsVisible() && button->IsEnabled() ? "1" : "0";
        }
        EXPECT_EQ(c.on, seen);
        EXPECT_TRUE(shown(L"teamSpace_create"));
    }
}

// Carol is a viewer of team space one, her only one.
class CarolsPage : public TeamSpaceMgrTest {
protected:
    // Signs the page in as carol instead of the fixture's usual account. She is a plain member of
    // the one team space seeded here, so she is offered the exit button and leaving empties her
    // list.
    std::string account() const override { return "carol"; }
    std::vector<teamspacetest::SeedSpace> seedSpaces() const override {
        return {{kTeamOne, "Team One", "alice", {{"carol", "member", "viewer"}}}};
    }
};

// The same click is made twice with opposite answers. The declined round has to come first,
// because the confirmed one removes the team space that both need.
TEST_F(CarolsPage, LeavingTheOnlyTeamSpaceAsksFirstAndThenShowsTheEmptyList) {
    openPage();
    ASSERT_EQ(std::vector<int64_t>{kTeamOne}, spaceIdsOf(spaceTiles()));
    spaceTiles()->SelectItem(0, false, false);
    DuiLib::TNotifyUI changed;
    changed.sType = L"selectchanged";
    changed.pSender = spaceTiles();
    page()->executeFunc(L"tileLayout_listView_selectchanged", changed);
    ASSERT_TRUE(shown(L"teamSpace_exit"));

    // Declined: nothing reaches the server.
    answerNotice(false);
    handle(L"exit_click", L"teamSpace_exit");
    ASSERT_EQ(1u, answeredNotices().size());
    EXPECT_EQ(msgText(L"quitTeamSpace_desc_text"), answeredNotices()[0]);
    EXPECT_TRUE(requests("DELETE", "/exit").empty());
    EXPECT_EQ(1u, spaceIdsOf(spaceTiles()).size());

    // Confirmed: the membership ends and the reload shows no team space, every button off.
    answerNotice(true);
    handle(L"exit_click", L"teamSpace_exit");
    // The path contains 5001, the id of the team space seeded for carol. Exactly one request also
    // shows that the declined round sent none to this path.
    EXPECT_EQ(1u, requests("DELETE", "/teamspaces/5001/memberships/").size());
    EXPECT_TRUE(spaceIdsOf(spaceTiles()).empty());
    EXPECT_TRUE(shown(L"teamSpace_noTeamSpace"));
    for (const wchar_t* name : {L"teamSpace_member_mgr", L"teamSpace_view_member", L"teamSpace_change_owner",
                                L"teamSpace_detail", L"teamSpace_delete", L"teamSpace_exit"})
        EXPECT_FALSE(shown(name)) << zplat::wideToUtf8(name);
}

// Covers the way where the user confirms but the server refuses. The page has to report it and
// keep the tile, since the membership still exists.
TEST_F(FourSpaces, AFailedExitIsReportedAndTheListStays) {
    openPage();
    DuiLib::CControlUI* tile = spaceElement(viewed);
    ASSERT_NE(tile, nullptr);
    spaceTiles()->SelectItem(spaceTiles()->GetItemIndex(tile), false, false);
    handle(L"tileLayout_listView_selectchanged", L"teamSpace_tileLayout_listView", L"selectchanged");
    // Tells the test server to answer the next DELETE whose path ends in /exit with status 500.
    // The count of 1 limits this to a single request, so later ones are answered as usual.
    Json::Value script(Json::objectValue);
    script["method"] = "DELETE";
    script["path"] = "*/exit";
    script["count"] = 1;
    script["status"] = 500;
    script["body"] = "{\"code\":\"InternalServerError\"}";
    ASSERT_TRUE(cloud().script(script));
    // Two answers are needed: the first confirms the question whether to leave, the second closes
    // the message about the failure. That is why the message is looked for at index 1.
    answerNotice(true);
    answerNotice(true);
    handle(L"exit_click", L"teamSpace_exit");
    ASSERT_EQ(2u, answeredNotices().size());
    EXPECT_EQ(msgText(L"msg_teamSpace_exit_fail"), answeredNotices()[1]);
    EXPECT_NE(nullptr, spaceElement(viewed)) << "no reload after the failure";
}

// ---- the history and the breadcrumb ----

TEST_F(TeamSpaceMgrTest, BackTwiceThenANewFolderDropsTheEntriesAfterIt) {
    // Builds A with the children B and D, and C inside B. D is a sibling of B, so that going back
    // to A leaves a different folder to open than the one the history holds next.
    const int64_t a = makeFolder(kTeamOne, 0, "A");
    const int64_t b = makeFolder(kTeamOne, a, "B");
    const int64_t c = makeFolder(kTeamOne, b, "C");
    const int64_t d = makeFolder(kTeamOne, a, "D");
    openPage();
    openSpace(kTeamOne);
    EXPECT_EQ(0, current().id);
    EXPECT_EQ(1, tabOf(L"teamSpace_listTab"));
    EXPECT_EQ(std::vector<std::wstring>{L"A"}, namesOf(fileRows()));
    // The context of the team space is kept for opening folders later on, when the current entry
    // may already be another one.
    UserContext* space = current().context;
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(kTeamOne, space->id.id);
    for (int64_t folder : {a, b, c}) page()->openTeamSpaceFolder(space, folder, L"");
    pump();
    // History and breadcrumb agree here because the folders were opened one by one from the top.
    // In general they are different things: the history holds the visits, the breadcrumb the way
    // down to the current folder.
    EXPECT_EQ((std::vector<int64_t>{-2, 0, a, b, c}), historyIds());
    // The breadcrumb: the list, the team space, then the folders down to C (rightmost).
    EXPECT_EQ((std::vector<int64_t>{-2, 0, a, b, c}), crumbIds());
    handle(L"back_click", L"teamSpace_back");
    handle(L"back_click", L"teamSpace_back");
    // The five entries have the indexes 0 to 4. Two steps back lead from C at 4 to A at 2, and B
    // and C remain in the history as the way forward.
    EXPECT_EQ(a, current().id);
    EXPECT_EQ((std::vector<std::wstring>{L"B", L"D"}), namesOf(fileRows()));
    page()->openTeamSpaceFolder(space, d, L"");
    pump();
    // Opening D from index 2 cuts off B and C and appends D, which makes four entries with D at
    // index 3. If the old entries stayed, the step forward below would lead to a folder that was
    // left before D was opened.
    EXPECT_EQ((std::vector<int64_t>{-2, 0, a, d}), historyIds());
    EXPECT_EQ(3u, page()->currentIndex());
    handle(L"next_click", L"teamSpace_next");
    EXPECT_EQ(d, current().id) << "nothing after D to go forward to";

    // initPage, even twice, leaves the team-space tiles as the only entry.
    page()->initPage();
    page()->initPage();
    pump();
    EXPECT_EQ(std::vector<int64_t>{-2}, historyIds());
    EXPECT_EQ(Entry::kSpacesAsTiles, current().id);
}

// The cases run on from one another. The first two must leave B open, so they only show something
// while B is still the current folder; the third then moves to A and the fourth from A to the list
// of team spaces.
TEST_F(TeamSpaceMgrTest, BreadcrumbKeysOpenTheirFolderOnlyForAClick) {
    const int64_t a = makeFolder(kTeamOne, 0, "A");
    const int64_t b = makeFolder(kTeamOne, a, "B");
    openPage();
    openSpace(kTeamOne);
    // B is opened straight from the root without passing through A, so A is not in the history
    // when its breadcrumb key is used.
    page()->openTeamSpaceFolder(current().context, b, L"");
    pump();
    const std::string id = std::to_string(a);
    struct Case {
        std::string key;
        const wchar_t* type;
        int64_t shows;
    } cases[] = {
        {"groupMain_" + id + "_mouseenter", L"mouseenter", b},
        {"groupMain_" + id, L"click", b},
        {"groupMain_" + id + "_click", L"click", a},
        {"groupMain_-2_click", L"click", Entry::kSpacesAsTiles},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        handle(zplat::utf8ToWide(c.key), nullptr, c.type);
        EXPECT_EQ(c.shows, current().id);
    }
    // The list item takes the signed-in user's context even from inside a team space.
    EXPECT_EQ(userContext(), current().context);
    EXPECT_EQ(0, tabOf(L"teamSpace_listTab"));
    EXPECT_EQ(std::vector<int64_t>{-2}, crumbIds());
}

TEST_F(TeamSpaceMgrTest, BackToAFolderTheServerNoLongerHasShowsNoSuchDestAndStays) {
    const int64_t a = makeFolder(kTeamOne, 0, "A");
    const int64_t b = makeFolder(kTeamOne, a, "B");
    openPage();
    openSpace(kTeamOne);
    UserContext* space = current().context;
    page()->openTeamSpaceFolder(space, a, L"");
    page()->openTeamSpaceFolder(space, b, L"");
    pump();
    // A is put in the trash only now, after it was visited, so the history still holds an entry
    // whose folder the server can no longer deliver.
    ASSERT_TRUE(trashNode(kTeamOne, a, 0));
    answerNotice(true);
    handle(L"back_click", L"teamSpace_back");
    ASSERT_EQ(1u, answeredNotices().size());
    EXPECT_EQ(msgText(L"NoSuchDest"), answeredNotices()[0]);
    EXPECT_EQ(b, current().id);
    // The entries are the list, the root, A and B, so index 3 is B. The position must not move
    // before the folder is known to exist; otherwise the page would show B while its history
    // pointed at A.
    EXPECT_EQ(3u, page()->currentIndex());
}

// ---- folders: paging, sorting, views, search ----

TEST_F(TeamSpaceMgrTest, TwoHundredFiftyItemsPageInAHundredAtATimeAndTwoHundredAsTiles) {
    const int64_t folder = makeFolder(kTeamOne, 0, "Big");
    children(kTeamOne, folder, 250, "f-", 1);
    openPage();
    openSpace(kTeamOne);
    page()->openTeamSpaceFolder(current().context, folder, L"");
    pump();
    ASSERT_EQ(100u, itemsOf(fileRows()).size());
    // Further than 100 from the end: nothing.
    handle(L"FilelistView_nextPage", L"teamSpace_FilelistView", L"nextPage", 1000, 899);
    EXPECT_EQ(100u, itemsOf(fileRows()).size());
    // The limit is inclusive: 1000 - 900 = 100 from the end loads the next page, while 1000 - 899
    // = 101 above did not.
    handle(L"FilelistView_nextPage", L"teamSpace_FilelistView", L"nextPage", 1000, 900);
    EXPECT_EQ(200u, itemsOf(fileRows()).size());
    handle(L"FilelistView_nextPage", L"teamSpace_FilelistView", L"nextPage", 1000, 1000);
    EXPECT_EQ(250u, itemsOf(fileRows()).size());
    handle(L"FilelistView_nextPage", L"teamSpace_FilelistView", L"nextPage", 1000, 1000);
    EXPECT_EQ(250u, itemsOf(fileRows()).size()) << "the end was reached";
    // The count of 250 alone would also come out if one page were loaded twice and another left
    // out. Collecting the ids in a set rules that out.
    std::set<int64_t> distinct;
    for (auto* row : itemsOf(fileRows())) distinct.insert(row->getFileNode().fileInfo.id);
    EXPECT_EQ(250u, distinct.size()) << "pages never overlap";

    // Tiles: a new history entry, two pages' worth at once; back returns to the rows.
    handle(L"largeIcon_selectchanged", L"teamSpace_largeIcon", L"selectchanged");
    EXPECT_EQ(0, current().viewMode);
    EXPECT_EQ(2, tabOf(L"teamSpace_listTab"));
    EXPECT_EQ(200u, itemsOf(fileTiles()).size());
    EXPECT_TRUE(itemsOf(fileRows()).empty()) << "the other view was emptied";
    handle(L"tile_FilelistView_nextPage", L"teamSpace_tile_FilelistView", L"nextPage", 500, 500);
    EXPECT_EQ(250u, itemsOf(fileTiles()).size());
    // Going back lists the folder anew from its first page, so the rows are 100 again and not the
    // 250 that had been loaded before the switch.
    handle(L"back_click", L"teamSpace_back");
    EXPECT_EQ(1, current().viewMode);
    EXPECT_EQ(100u, itemsOf(fileRows()).size());
}

TEST_F(TeamSpaceMgrTest, HeaderClicksSortAscendingThenDescendingAndShowOnlyTheirOwnArrow) {
    const int64_t folder = makeFolder(kTeamOne, 0, "Sorted");
    // The files are made so that the size grows with the index while the time goes back with it.
    // Name and size therefore share one ascending order and the time has the opposite one, which
    // is what the expected rows below rest on.
    children(kTeamOne, folder, 5, "s-", 1, ".txt", 700, 60000);
    openPage();
    openSpace(kTeamOne);
    page()->openTeamSpaceFolder(current().context, folder, L"");
    pump();
    const std::vector<std::wstring> byName = {L"s-0.txt", L"s-1.txt", L"s-2.txt", L"s-3.txt", L"s-4.txt"};
    const std::vector<std::wstring> reversed(byName.rbegin(), byName.rend());
    // The rows depend on their order. Two neighbouring cases use the same column through different
    // keys, and the second must turn the direction round; a change of column starts again with
    // ascending. For the type no rows are given, as the files all have the same extension and
    // their order would say nothing.
    struct Case {
        const wchar_t* key;
        const wchar_t* sender;
        std::string field, direction;
        std::vector<std::wstring> rows;
        bool nameArrow, sizeArrow, timeArrow;
    } cases[] = {
        {L"listHeaderItemName_click", L"teamSpace_listHeaderItemName", "name", "asc", byName, true, false,
         false},
        {L"listheaderitem_name_headerclick", nullptr, "name", "desc", reversed, true, false, false},
        {L"listHeaderItemSize_click", L"teamSpace_listHeaderItemSize", "size", "asc", byName, false, true,
         false},
        {L"listHeaderItemSizeSortIcon_click", nullptr, "size", "desc", reversed, false, true, false},
        // Older first: the higher the index, the earlier the time.
        {L"listHeaderItemCtime_click", nullptr, "mtime", "asc", reversed, false, false, true},
        {L"listheaderitem_mtime_headerclick", nullptr, "mtime", "desc", byName, false, false, true},
        {L"listheaderitem_type_headerclick", nullptr, "typeStr", "asc", {}, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(zplat::wideToUtf8(c.key));
        handle(c.key, c.sender);
        EXPECT_EQ(c.field, page()->order.field);
        EXPECT_EQ(c.direction, page()->order.direction);
        if (!c.rows.empty()) {
            EXPECT_EQ(c.rows, namesOf(fileRows()));
        }
        EXPECT_EQ(c.nameArrow, shown(L"teamSpace_listHeaderItemNameSortIcon"));
        EXPECT_EQ(c.sizeArrow, shown(L"teamSpace_listHeaderItemSizeSortIcon"));
        EXPECT_EQ(c.timeArrow, shown(L"teamSpace_listHeaderItemCtimeSortIcon"));
    }
    // The order stays when another folder opens.
    page()->openTeamSpaceFolder(current().context, 0, L"");
    // The sort order belongs to the page and not to a history entry, so the root folder opens with
    // the order last chosen in the folder before.
    EXPECT_EQ("typeStr", page()->order.field);
}

TEST_F(TeamSpaceMgrTest, ASearchTrimsItsWordCoversTheWholeSpaceAndClearingItReturnsToTheFolder) {
    // The hits are spread over three levels: 3 in the root, 2 in A and 120 in Deep, 125 together.
    // The four files named other- lie in Deep as well and must stay out of the first search.
    const int64_t a = makeFolder(kTeamOne, 0, "A");
    const int64_t deep = makeFolder(kTeamOne, a, "Deep");
    children(kTeamOne, 0, 3, "report-top-", 1, ".doc");
    children(kTeamOne, a, 2, "report-a-", 1, ".doc");
    children(kTeamOne, deep, 120, "report-deep-", 1, ".doc");
    children(kTeamOne, deep, 4, "other-", 1, ".doc");
    openPage();
    openSpace(kTeamOne);
    page()->openTeamSpaceFolder(current().context, a, L"");
    page()->openTeamSpaceFolder(current().context, deep, L"");
    pump();
    // Cleared so that the single search request expected below can be counted exactly.
    cloud().clearJournal();

    searchFor(L"  report \t");
    EXPECT_EQ(L"report", current().keyword);
    EXPECT_EQ(0, current().id) << "a search covers the whole team space";
    const std::vector<Json::Value> searches = requests("POST", "/nodes/5001/search");
    // One request shows that the search did not also run for the untrimmed word or a second time
    // for a refresh.
    ASSERT_EQ(1u, searches.size());
    Json::Value body;
    Json::Reader().parse(searches[0]["body"].asString(), body);
    EXPECT_EQ("report", body["name"].asString());
    EXPECT_EQ(1, tabOf(L"teamSpace_listTab"));
    EXPECT_EQ(2, tabOf(L"teamSpace_listFileTab"));
    EXPECT_EQ(100u, itemsOf(searchRows()).size()) << "one page of the 125 hits";
    // The count, then the limit message, as the tool bar shows them.
    EXPECT_TRUE(shown(L"teamSpace_count"));
    // The expected text is put together from the same language tables that the page uses, so it
    // holds in any language. The limit message must contain %d: without it, find returns npos and
    // replace throws.
    EXPECT_EQ(commonText(L"share2Me_showbtn_start_keyword") + L" 125 " +
                  commonText(L"share2Me_showbtn_end_keyword") +
                  msgText(L"msg_search_limit_info")
                      .replace(msgText(L"msg_search_limit_info").find(L"%d"), 2, L"100"),
              text(L"teamSpace_count"));
    // Rows carry the path of their folder; the breadcrumb is the team space alone.
    bool deepPath = false;
    for (auto* row : itemsOf(searchRows())) {
        auto* path = row->FindSubControl(L"teamSpace_List_path");
        ASSERT_NE(path, nullptr);
        // Only 5 of the 125 hits lie outside Deep, so a page of 100 holds at least 95 rows from
        // it. The flag starts as false, so the check below also fails if no such row came.
        if (row->getFileNode().fileInfo.parent == deep) {
            deepPath = std::wstring(path->GetText().GetData()).find(L"Deep") != std::wstring::npos;
        }
    }
    EXPECT_TRUE(deepPath);
    EXPECT_EQ((std::vector<int64_t>{-2, 0}), crumbIds());
    EXPECT_TRUE(shown(L"teamSpace_clearsearchbtn") || !text(L"teamSpace_fileSearchtxt").empty());

    // A search with fewer hits than the limit shows the count alone.
    searchFor(L"other");
    EXPECT_EQ(4u, itemsOf(searchRows()).size());
    EXPECT_EQ(
        commonText(L"share2Me_showbtn_start_keyword") + L" 4 " + commonText(L"share2Me_showbtn_end_keyword"),
        text(L"teamSpace_count"));

    handle(L"clearsearchbtn_click", L"teamSpace_clearsearchbtn");
    // Clearing does not stop at the first search or at the root folder where searches run, but
    // returns to Deep, the folder shown before the first search.
    EXPECT_EQ(deep, current().id) << "back where the searches started";
    EXPECT_TRUE(current().keyword.empty());
    // Deep holds 124 files, the 120 reports and the 4 others, of which the first 100 are listed.
    EXPECT_EQ(100u, itemsOf(fileRows()).size()) << "the deep folder's first page";
    EXPECT_FALSE(shown(L"teamSpace_clearsearchbtn"));
}

TEST_F(TeamSpaceMgrTest, APathClickOnASearchRowOpensItsFolderWithTheItemSelected) {
    const int64_t a = makeFolder(kTeamOne, 0, "A");
    // The ids come back in the order of the names, so hits[1] is needle-1.txt, the one file that
    // the search for "needle-1" finds.
    const std::vector<int64_t> hits = children(kTeamOne, a, 3, "needle-", 1, ".txt");
    ASSERT_EQ(3u, hits.size());
    openPage();
    openSpace(kTeamOne);
    // Taken before the search, since the entry opened by the path click is compared with it later.
    // The page must carry the membership through the search into the folder.
    const TeamspaceMembership membership = current().membership;
    searchFor(L"needle-1");
    ASSERT_EQ(1u, itemsOf(searchRows()).size());
    DuiLib::TNotifyUI msg;
    msg.sType = L"click";
    // The sender is the path control inside the row, not the row itself, so the page has to find
    // the file and its folder from there.
    msg.pSender = itemsOf(searchRows())[0]->FindSubControl(L"teamSpace_List_path");
    page()->executeFunc(L"List_path_click", msg);
    pump();
    EXPECT_EQ(a, current().id);
    EXPECT_TRUE(current().keyword.empty());
    EXPECT_EQ(membership.teamspace.id, current().membership.teamspace.id) << "the membership was kept";
    EXPECT_FALSE(shown(L"teamSpace_count")) << "the count is the search's";
    const std::vector<int> selected = fileRows()->GetSelects();
    ASSERT_EQ(1u, selected.size());
    auto* row = dynamic_cast<Vessa::CTeamspaceFileElementUI*>(fileRows()->GetItemAt(selected[0]));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(hits[1], row->getFileNode().fileInfo.id);
}

TEST_F(TeamSpaceMgrTest, AnEmptyFolderShowsTheEmptyState) {
    const int64_t empty = makeFolder(kTeamOne, 0, "Empty");
    openPage();
    openSpace(kTeamOne);
    page()->openTeamSpaceFolder(current().context, empty, L"");
    pump();
    EXPECT_TRUE(shown(L"teamSpace_noFiles"));
    EXPECT_FALSE(shown(L"teamSpace_Files"));
}

// ---- what the main window's notifications do ----

TEST_F(TeamSpaceMgrTest, NotificationsLocateOpenAndShowTheTeamSpaces) {
    const int64_t folder = makeFolder(kTeamOne, 0, "Docs");
    // Thirty files make the list longer than its view, so that selecting doc-29.txt, the last by
    // name, needs scrolling.
    children(kTeamOne, folder, 30, "doc-", 1, ".txt");
    openPage();
    // For 225 the last value decides whether the team space is opened ("1") or just selected in
    // the list ("0"); 419 comes without it and opens. For 226 the values are the team space, the
    // file to select, its folder and the name of the team space. A false tileSelected means that
    // the selection is not examined, not that there must be none.
    struct Case {
        const char* what;
        NotifyMsg msg;
        int64_t shows;      // the current entry's id
        bool tileSelected;  // the team space's tile selected in the list
    } cases[] = {
        {"225 without opening", NotifyMsg(225, std::to_wstring(kTeamOne), L"Team One", L"0"), -2, true},
        {"225 opening", NotifyMsg(225, std::to_wstring(kTeamOne), L"Team One", L"1"), 0, false},
        {"419 without a flag opens", NotifyMsg(419, std::to_wstring(kTeamOne), L"Team One"), 0, false},
        {"226 opens the folder",
         NotifyMsg(226, std::to_wstring(kTeamOne), L"doc-29.txt", std::to_wstring(folder), L"Team One"),
         folder, false},
        {"418 shows the list", NotifyMsg(418, L""), -2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set before each message so that there is something to undo: without it the check that
        // the trash view is gone would pass even if the message left it alone.
        page()->setTrashShown(true);
        deliver(c.msg);
        EXPECT_EQ(4, static_cast<DuiLib::CTabLayoutUI*>(ctl(L"tb_listView"))->GetCurSel());
        EXPECT_EQ(c.shows, current().id);
        if (c.msg.number != 226) {
            EXPECT_FALSE(page()->isTrashShown());
        }
        if (c.tileSelected) {
            const std::vector<int> selected = spaceTiles()->GetSelects();
            ASSERT_EQ(1u, selected.size());
            EXPECT_EQ(spaceElement(kTeamOne), spaceTiles()->GetItemAt(selected[0]));
        }
        if (c.msg.number == 226) {
            const std::vector<int> selected = fileRows()->GetSelects();
            ASSERT_EQ(1u, selected.size());
            EXPECT_EQ(L"doc-29.txt",
                      itemsOf(fileRows())[static_cast<size_t>(selected[0])]->getFileNode().fileInfo.name);
            EXPECT_GT(fileRows()->GetScrollPos().cy, 0) << "scrolled down to the row";
        }
    }
}

// Tells apart three calls that other parts use after a change to a folder: refreshIfShowing leaves
// a search alone, refreshIfShowingAny includes it, and leaveIfShowing goes back to the list of
// team spaces.
TEST_F(TeamSpaceMgrTest, RefreshesReachTheShownFolderAndASearchOnlyWhenAsked) {
    const int64_t folder = makeFolder(kTeamOne, 0, "Docs");
    children(kTeamOne, folder, 3, "doc-", 1, ".txt");
    openPage();
    openSpace(kTeamOne);
    // The root folder, owned by the team space: a reload with refresh asks the server again.
    EXPECT_TRUE(page()->isShowing(kTeamOne, 0));
    // Root folders have the id 0 for users and team spaces alike, so the owner has to match as
    // well as the folder.
    EXPECT_FALSE(page()->isShowing(kAlice, 0));
    // Made on the server without the page being told, so its name can appear only through a new
    // listing.
    makeFolder(kTeamOne, 0, "Later");
    cloud().clearJournal();
    page()->refreshIfShowing(kTeamOne, 0, 1);
    pump();
    EXPECT_FALSE(requests("POST", "/folders/5001/0/items").empty());
    EXPECT_EQ((std::vector<std::wstring>{L"Docs", L"Later"}), namesOf(fileRows()));

    searchFor(L"doc");
    EXPECT_FALSE(page()->isShowing(kTeamOne, 0)) << "a search is not the folder";
    // Cleared twice over this test because each count must cover one call: here it keeps the
    // listing above out, and the single search counted further down can then come only from
    // refreshIfShowingAny.
    cloud().clearJournal();
    page()->refreshIfShowing(kTeamOne, 0, 1);
    EXPECT_TRUE(requests("POST", "/search").empty());
    // The search asks again behind the window that waits for it.
    bool waited = false;
    onModal(L"CommonLoadingFrame", [&](DuiLib::CWindowWnd&) { waited = true; });
    page()->refreshIfShowingAny(kTeamOne, 0, 1);
    pump();
    EXPECT_TRUE(waited);
    EXPECT_EQ(1u, requests("POST", "/nodes/5001/search").size());

    // Leaving: a search of that folder goes back to the team-space list.
    EXPECT_FALSE(page()->leaveIfShowing(kTeamOne, folder));
    EXPECT_TRUE(page()->leaveIfShowing(kTeamOne, 0));
    EXPECT_EQ(std::vector<int64_t>{-2}, historyIds());
}

// One thread keeps asking for the shown folder while the UI thread changes the history 20 times.
// The answers during that time are not compared, as either folder may be current at that moment;
// what counts is that both can run side by side.
TEST_F(TeamSpaceMgrTest, TheFolderQuestionOfTheNavigationWorkerIsAnsweredBesideTheUiThread) {
    const int64_t folder = makeFolder(kTeamOne, 0, "Docs");
    openPage();
    openSpace(kTeamOne);
    std::atomic<bool> stop{false};
    std::atomic<int> answers{0};
    // The thread must be joined on every way out of the test, because destroying a joinable
    // std::thread ends the process. So no ASSERT may stand between here and the join, as a failing
    // one would return early.
    std::thread asker([&] {
        while (!stop) {
            page()->isShowingFolder(kTeamOne, folder);
            ++answers;
        }
    });
    for (int i = 0; i < 20; ++i) {
        page()->openTeamSpaceFolder(current().context, folder, L"");
        handle(L"back_click", L"teamSpace_back");
    }
    stop = true;
    asker.join();
    EXPECT_GT(answers.load(), 0);
    // Each round opens the folder and goes back, so after the last one the root is current again
    // and the answer is certain.
    EXPECT_TRUE(page()->isShowingFolder(kTeamOne, 0));
}

// ---- the delay window ----

TEST_F(TeamSpaceMgrTest, OnlyAListingSlowerThanTheDelayShowsTheDelayWindow) {
    openPage();
    // The value lies well between the two server delays of the cases, 0 and 1500, so that an
    // ordinary variation in speed does not turn one case into the other.
    page()->delay = 200;
    struct Case {
        const char* what;
        int serverDelayMs;
        bool window;
    } cases[] = {{"prompt", 0, false}, {"slow", 1500, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.serverDelayMs > 0) {
            Json::Value script(Json::objectValue);
            // Slows down one listing of team spaces only; a later listing in the same test is
            // answered at normal speed.
            script["method"] = "POST";
            script["path"] = "*/teamspaces/items";
            script["count"] = 1;
            script["delayMs"] = c.serverDelayMs;
            ASSERT_TRUE(cloud().script(script));
        }
        bool shownWindow = false;
        bool busyMeanwhile = false;
        if (c.window) {
            // Registered only for the slow case. In the prompt case a window would count as
            // unscripted and fail the last check of the loop. The callback writes to variables of
            // this round, so it must have run before the round ends.
            onModal(L"CommonLoadingFrame", [&](DuiLib::CWindowWnd&) {
                shownWindow = true;
                // Read while the window is up, because busy is false again by the time refresh has
                // returned and the check after it could not see it.
                busyMeanwhile = page()->busy;
            });
        }
        page()->refresh();
        pump();
        EXPECT_EQ(c.window, shownWindow);
        EXPECT_EQ(c.window, busyMeanwhile) << "the notification operations skip while it is up";
        EXPECT_FALSE(page()->busy);
        const std::vector<int64_t> shownIds = spaceIdsOf(spaceTiles());
        ASSERT_EQ(100u, shownIds.size()) << "the list came after the worker";
        EXPECT_EQ(kTeamOne, shownIds.front());
        EXPECT_TRUE(unscriptedModals().empty());
    }
}

// ---- the web page ----

TEST_F(TeamSpaceMgrTest, TheWebPageOpensOnlyForAWebAddressLongEnoughToCut) {
    openPage();
    Configure* configure = userContext()->getConfigureMgr()->getConfigure();
    ASSERT_NE(configure, nullptr);
    // The test writes to the configuration that the signed-in user's context holds, not to a copy,
    // so the old address is put back after the loop. The loop uses EXPECT, which goes on after a
    // failure, so that the restoring line is still reached.
    const std::wstring saved = configure->StorageServerURL;
    struct Case {
        std::wstring storage, page;
    } cases[] = {
        {L"https://cloud.example.test/api/v2", L"https://cloud.example.test/teamspace"},
        {L"http://cloud.example.test/api/v2", L"http://cloud.example.test/teamspace"},
        {L"/api/", L""},
        {L"", L""},
        {L"file:///etc/passwd/api/v2", L""},
        {L"javascript:alert(1)//api/v2", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(zplat::wideToUtf8(c.storage));
        configure->StorageServerURL = c.storage;
        EXPECT_EQ(c.page, page()->teamSpaceWebPage());
    }
    configure->StorageServerURL = saved;
}

}  // namespace
