// The create, delete and details dialogs of the team-space page, opened by the page's commands in
// the real main window and run against the test cloud: what each sends, what it refuses with which
// notice, and what the server holds afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zivra/pages/teamspaces/TeamspaceDialogs.h"
#include "zivra/pages/teamspaces/tests/TeamSpacePageFixture.h"

namespace {

using teamspacetest::kAlice;
using teamspacetest::kTeamOne;

// The space in which alice is a manager and not the owner, used for the read-only view of the
// details dialog.
constexpr int64_t kManaged = 5002;
// Computed in 64 bits from the first factor on: the quota of 10 * kGiB is 10737418240, which does
// not fit into 32 bits.
constexpr int64_t kGiB = 1024LL * 1024 * 1024;

// Team space one is alice's own; she manages 5002, which bob owns.
class TeamspaceDialogs : public teamspacetest::TeamSpacePage {
protected:
    // The two spaces differ in alice's role, and that role decides whether the details dialog lets
    // her edit.
    std::vector<teamspacetest::SeedSpace> seedSpaces() const override {
        return {{kTeamOne, "Team One", "alice", {{"carol", "member", "viewer"}}},
                {kManaged, "managed", "bob", {{"alice", "manager", "auther"}}}};
    }
    // The page's commands act on the selected space, so this comes before detail_click or
    // delete_click. The tile must already be listed; a space made directly on the server needs a
    // reload of the page first.
    void selectSpace(int64_t team) {
        DuiLib::CControlUI* tile = spaceElement(team);
        ASSERT_NE(tile, nullptr) << team;
        spaceTiles()->SelectItem(spaceTiles()->GetItemIndex(tile), false, false);
        handle(L"tileLayout_listView_selectchanged", L"teamSpace_tileLayout_listView", L"selectchanged");
    }
    // Replaces the whole text at once, without focus or key presses. Because of the ASSERT a
    // missing control ends this helper, while the calling handler goes on.
    void setText(const wchar_t* name, const std::wstring& text) {
        DuiLib::CControlUI* control = ctl(name);
        ASSERT_NE(control, nullptr) << zplat::wideToUtf8(name);
        control->SetText(text.c_str());
    }
    // Plants a reply for one request. With a count of 1 the next request of that path reaches the
    // real server again, which the repeated deletion below relies on.
    void script(const std::string& method, const std::string& path, int status, const std::string& body) {
        Json::Value s(Json::objectValue);
        s["method"] = method;
        s["path"] = path;
        s["status"] = status;
        s["body"] = body;
        s["count"] = 1;
        ASSERT_TRUE(cloud().script(s));
    }
    Json::Value team(int64_t id) {
        int status = 0;
        const Json::Value reply = serverCall("GET", "/ufm/api/v2/teamspaces/" + std::to_string(id),
                                             Json::Value(), "alice", &status);
        // An EXPECT, so the reply is still returned after a bad status and the caller's
        // comparisons run as well.
        EXPECT_EQ(200, status) << id;
        return reply;
    }
    // Gives the stored switch, "enable" or "disable" in these tests, or an empty string when the
    // server holds no such attribute, so a switch that was not written matches neither.
    std::string uploadNotice(int64_t id) {
        int status = 0;
        const Json::Value reply = serverCall(
            "GET", "/ufm/api/v2/teamspaces/" + std::to_string(id) + "/attributes?name=uploadNotice",
            Json::Value(), "alice", &status);
        for (const Json::Value& attribute : reply["attributes"])
            if (attribute["name"].asString() == "uploadNotice") return attribute["value"].asString();
        return "";
    }
    // The team-space ids the server lists for alice.
    std::vector<int64_t> spacesOnServer() {
        Json::Value body(Json::objectValue);
        body["userId"] = static_cast<Json::Int64>(kAlice);
        body["limit"] = 1000;
        body["offset"] = 0;
        const Json::Value reply = serverCall("POST", "/ufm/api/v2/teamspaces/items", body);
        std::vector<int64_t> ids;
        // The id is taken from the nested team space; the entry itself is a membership with an id
        // of its own.
        for (const Json::Value& m : reply["memberships"]) ids.push_back(m["teamspace"]["id"].asInt64());
        return ids;
    }
    // The journal's requests of exactly that path.
    std::vector<Json::Value> exactly(const std::string& method, const std::string& path) {
        std::vector<Json::Value> out;
        // requests() can also return longer paths, such as the list request under
        // /teamspaces/items. The comparison leaves them out, so a count is that of the create,
        // update or delete alone.
        for (const Json::Value& r : requests(method, path))
            if (r["path"].asString() == path) out.push_back(r);
        return out;
    }
    // Gives 0 unless exactly one tile is selected, so a selection of two or more also fails a
    // comparison with a real id.
    int64_t selectedTile() {
        const std::vector<int> selected = spaceTiles()->GetSelects();
        if (selected.size() != 1) return 0;
        auto* tile = dynamic_cast<Vessa::TeamSpaceTileLayoutListContainerElement*>(
            spaceTiles()->GetItemAt(selected[0]));
        return tile != nullptr ? tile->membership.teamspace.id : 0;
    }
};

TEST(TeamspaceNames, EachForbiddenCharacterIsRefusedAndOthersPass) {
    // Each character is set in the middle of a name that is otherwise fine, as in "v1.2", so the
    // refusal can come from that character alone.
    for (char c : std::string("!#/\\&*.%?'\",;<>"))
        EXPECT_TRUE(Vessa::hasForbiddenTeamspaceChar(std::string("v1") + c + "2")) << c;
    // The names that pass include one of spaces alone and one whose UTF-8 bytes all lie above
    // 0x7F. The check is about forbidden characters and says nothing on whether a name is blank.
    for (const char* name : {"Plans 2027", "  ", "\xE5\x9B\xA2\xE9\x98\x9F", "a-b_c(d)[e]@f+g=h~"})
        EXPECT_FALSE(Vessa::hasForbiddenTeamspaceChar(name)) << name;
}

// Thirty made through the dialog, each selected on the page and with its notice switch on the
// server; then the refusals, each keeping the dialog open with the user's input.
TEST_F(TeamspaceDialogs, CreatedSpacesAreSelectedAndRefusalsKeepTheDialogOpen) {
    openPage();
    // Taken as a baseline because the seeded spaces are in the list too.
    const size_t before = spacesOnServer().size();
    for (int i = 0; i < 30; ++i) {
        SCOPED_TRACE(i);
        const std::wstring name = L"made " + std::to_wstring(i);
        // Even numbers switch the notice on and odd ones off, so both values are written fifteen
        // times and a switch left over from the previous dialog would show.
        const bool notice = i % 2 == 0;
        cloud().clearJournal();
        // Removes the success strip of the previous round; otherwise its text could pass for the
        // answer to this one.
        hideStrip();
        // Set up before the create command is handled, because the dialog runs its own message
        // loop inside that call.
        onModal(L"TeamspaceCreateFrame", [&](DuiLib::CWindowWnd&) {
            pump();
            setText(L"teamspace_edit_name", name);
            // Characters a name may not hold are fine in a description.
            setText(L"teamspace_edit_desc", L"v1.2, \"draft\"; <b>&</b>");
            static_cast<DuiLib::CCheckBoxUI*>(ctl(L"teamspace_chk_notice"))->SetCheck(notice);
            EXPECT_TRUE(click(L"btn_ok"));
        });
        // Messages add up over the rounds. The count is taken just before the command, so the wait
        // below is for one more message and not for an old one.
        const size_t received = this->received(225).size();
        handle(L"create_click", L"teamSpace_create");
        const std::vector<Json::Value> sent = exactly("POST", "/ufm/api/v2/teamspaces");
        ASSERT_EQ(1u, sent.size());
        Json::Value body;
        ASSERT_TRUE(Json::Reader().parse(sent[0]["body"].asString(), body));
        EXPECT_EQ(zplat::wideToUtf8(name), body["name"].asString());
        EXPECT_EQ("v1.2, \"draft\"; <b>&</b>", body["description"].asString());
        EXPECT_EQ(-1, body["spaceQuota"].asInt64());
        EXPECT_EQ(-1, body["maxMembers"].asInt());
        EXPECT_EQ(-1, body["maxVersions"].asInt());
        EXPECT_EQ(0, body["status"].asInt());
        ASSERT_TRUE(waitForReceived(225, received + 1));
        const NotifyMsg shown = this->received(225).back();
        // The id is known from the message alone: s1 holds it as text, s2 the name. The tile and
        // the server's attribute are then checked against it.
        const int64_t id = std::stoll(zplat::wideToUtf8(shown.s1));
        EXPECT_EQ(name, shown.s2);
        EXPECT_EQ(L"0", shown.s3);
        pump();
        EXPECT_EQ(id, selectedTile()) << "the new team space is selected, not opened";
        // The page's current folder is still -2, as before any space was opened: a new space is
        // selected in the tiles but not entered.
        EXPECT_EQ(-2, current().id);
        EXPECT_EQ(notice ? "enable" : "disable", uploadNotice(id));
        EXPECT_EQ(msgText(L"msg_operation_succeeded"), stripText());
        EXPECT_EQ(0, stripType());
    }
    EXPECT_EQ(before + 30, spacesOnServer().size());

    // The field status merely tells whether a reply is scripted; the number sent back is code.
    // Names refused by the dialog itself have sent false. The last row is a reply of 201 with the
    // id 0, which the dialog must treat as a failure although the status is one of success.
    struct Case {
        const char* what;
        std::wstring name;
        const char* status;  // a scripted reply of the create ("" none: the real server)
        int code;
        const char* body;
        const wchar_t* textKey;
        bool sent;
    } cases[] = {
        {"empty name", L"", "", 0, "", L"msg_teamSpace_empty_name_setting", false},
        {"a version number", L"release 1.2", "", 0, "", L"msg_teamSpace_name_fail_setting", false},
        {"a slash", L"a/b", "", 0, "", L"msg_teamSpace_name_fail_setting", false},
        {"a semicolon", L"a;b", "", 0, "", L"msg_teamSpace_name_fail_setting", false},
        {"a taken name", L"made 0", "x", 409, "{\"code\":\"Conflict\"}",
         L"msg_teamSpace_create_fail_exist_key", true},
        {"over quota", L"big", "x", 412, "{\"code\":\"ExceedQuota\"}", L"msg_teamSpace_create_exceed_quota",
         true},
        {"a server fault", L"broken", "x", 500, "{\"code\":\"InternalServerError\"}",
         L"msg_teamSpace_create_fail", true},
        {"created without an id", L"no id", "x", 201, "{\"id\":0,\"name\":\"no id\"}",
         L"msg_teamSpace_create_fail", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cloud().clearJournal();
        if (*c.status != '\0') script("POST", "/ufm/api/v2/teamspaces", c.code, c.body);
        // Notices of earlier cases remain in the list, so each case expects exactly one more than
        // this.
        const size_t answered = answeredNotices().size();
        onModal(L"TeamspaceCreateFrame", [&](DuiLib::CWindowWnd&) {
            pump();
            setText(L"teamspace_edit_name", c.name);
            // Queued before the click on OK, which is what brings up the notice.
            answerNotice(true);
            EXPECT_TRUE(click(L"btn_ok"));
            pump();
            EXPECT_EQ(c.name, std::wstring(ctl(L"teamspace_edit_name")->GetText().GetData()))
                << "the dialog stays with the input";
            // The refusal left the dialog open, so it has to be closed here for the create command
            // to return.
            EXPECT_TRUE(click(L"btn_cancel"));
        });
        handle(L"create_click", L"teamSpace_create");
        ASSERT_EQ(answered + 1, answeredNotices().size());
        EXPECT_EQ(msgText(c.textKey), answeredNotices().back());
        EXPECT_EQ(c.sent ? 1u : 0u, exactly("POST", "/ufm/api/v2/teamspaces").size());
        // The notice switch is written after a successful create, so a failed one must leave no
        // attribute request behind.
        EXPECT_TRUE(requests("PUT", "/attributes").empty());
    }
    // The scripted replies stood in for the server, the 201 included, so none of the eight cases
    // added a space.
    EXPECT_EQ(before + 30, spacesOnServer().size());
}

// Both ways out are tried with a name already filled in, so that a create sent on closing would
// have something to send and would appear in the journal.
TEST_F(TeamspaceDialogs, ClosingTheCreateDialogSendsNothingAndDoesNotReload) {
    openPage();
    for (const wchar_t* button : {L"btn_cancel", L"btn_close"}) {
        cloud().clearJournal();
        onModal(L"TeamspaceCreateFrame", [&](DuiLib::CWindowWnd&) {
            pump();
            setText(L"teamspace_edit_name", L"never");
            EXPECT_TRUE(click(button));
        });
        handle(L"create_click", L"teamSpace_create");
        EXPECT_TRUE(exactly("POST", "/ufm/api/v2/teamspaces").empty()) << zplat::wideToUtf8(button);
        // The page had loaded before the journal was cleared, so a list request here could come
        // just from the dialog's closing.
        EXPECT_TRUE(requests("POST", "/teamspaces/items").empty()) << "no reload";
    }
}

TEST_F(TeamspaceDialogs, OnlyTheWordYesDeletesAndAFailureIsReported) {
    openPage();
    // The word must match as a whole: "y" and "yes." fail. Case and outer spaces do not matter, so
    // "  YES  " deletes, but a space inside the word does.
    struct Case {
        const char* what;
        std::wstring typed;
        bool deletes;
    } cases[] = {
        {"empty", L"", false}, {"the first letter", L"y", false}, {"a full stop", L"yes.", false},
        {"no", L"no", false},  {"inner space", L"y es", false},   {"capitals in spaces", L"  YES  ", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has a space of its own, so a deletion in one cannot influence the next.
        const int64_t id = makeSpace(std::string("doomed ") + c.what);
        TeamspaceMembership membership;
        // Any id but 0 will do. The dialog is built directly from this hand-made membership, and
        // with an id of 0 it would count as having none, as the next test shows.
        membership.id = 1;
        membership.teamspace.id = id;
        membership.teamspace.name = std::string("doomed ") + c.what;
        cloud().clearJournal();
        Vessa::TeamspaceDelete dialog(mainManager().GetPaintWindow(), userContext(), membership);
        onModal(L"TeamspaceDeleteFrame", [&](DuiLib::CWindowWnd&) {
            pump();
            setText(L"teamspace_delete_edit_yes", c.typed);
            EXPECT_TRUE(click(L"btn_ok"));
            pump();
            // After a wrong word the dialog is still open and needs closing. After the right one
            // it has closed itself and there is no button left to click.
            if (!c.deletes) {
                EXPECT_TRUE(click(L"btn_cancel"));
            }
        });
        // show() runs the whole dialog inside this line, so the DELETE requests can be counted
        // right after it.
        EXPECT_EQ(c.deletes ? 1 : 0, dialog.show());
        EXPECT_EQ(c.deletes ? 1u : 0u,
                  exactly("DELETE", "/ufm/api/v2/teamspaces/" + std::to_string(id)).size());
        EXPECT_TRUE(answeredNotices().empty()) << "a wrong word gives no message";
    }

    // A refusal of the server is reported and the same word can be sent again.
    const int64_t id = makeSpace("kept");
    // makeSpace went past the page, so the list is read again to get the tile that selectSpace
    // needs.
    page()->reloadSpaceList();
    pump();
    selectSpace(id);
    // Fails the first DELETE alone; the second OK reaches the real server and succeeds.
    script("DELETE", "/ufm/api/v2/teamspaces/" + std::to_string(id), 500,
           "{\"code\":\"InternalServerError\"}");
    cloud().clearJournal();
    onModal(L"TeamspaceDeleteFrame", [&](DuiLib::CWindowWnd&) {
        pump();
        setText(L"teamspace_delete_edit_yes", L"yes");
        answerNotice(true);
        EXPECT_TRUE(click(L"btn_ok"));
        pump();
        // The tile is still there after the refusal. The second click then sends the same word
        // again without any new typing.
        EXPECT_NE(nullptr, spaceElement(id));
        EXPECT_TRUE(click(L"btn_ok"));
    });
    handle(L"delete_click", L"teamSpace_delete");
    ASSERT_EQ(1u, answeredNotices().size());
    EXPECT_EQ(msgText(L"msg_teamSpace_delete_fail"), answeredNotices()[0]);
    // One refused and one accepted. The single notice above belongs to the first.
    EXPECT_EQ(2u, exactly("DELETE", "/ufm/api/v2/teamspaces/" + std::to_string(id)).size());
    EXPECT_EQ(nullptr, spaceElement(id)) << "the page reloaded after the deletion";
}

TEST_F(TeamspaceDialogs, TheDeleteQuestionFitsItsLabelsToTheName) {
    openPage();
    // The skin gives both labels a width of 200. "Q3" needs less and its label shrinks, 120
    // letters W would need more and stay at 200, and a membership id of 0 leaves the labels as the
    // skin made them.
    struct Case {
        const char* what;
        int64_t membershipId;
        std::string name;
        bool shrinks;  // the name label narrower than the skin's
    } cases[] = {
        {"a short name", 7, "Q3", true},
        {"a long name", 7, std::string(120, 'W'), false},
        {"no membership", 0, "ignored", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TeamspaceMembership membership;
        membership.id = c.membershipId;
        // A real space, but no case deletes it: the handler leaves by the close button.
        membership.teamspace.id = kTeamOne;
        membership.teamspace.name = c.name;
        Vessa::TeamspaceDelete dialog(mainManager().GetPaintWindow(), userContext(), membership);
        onModal(L"TeamspaceDeleteFrame", [&](DuiLib::CWindowWnd&) {
            auto* part1 = static_cast<DuiLib::CLabelUI*>(ctl(L"teamspace_delete_confirm_desc_part1"));
            auto* label = static_cast<DuiLib::CLabelUI*>(ctl(L"teamspace_delete_confirm_desc"));
            const std::wstring skinText = L"";
            if (c.membershipId == 0) {
                EXPECT_EQ(200, part1->GetFixedWidth());
                EXPECT_EQ(200, label->GetFixedWidth());
                EXPECT_EQ(skinText, std::wstring(label->GetText().GetData()));
            } else {
                EXPECT_GT(part1->GetFixedWidth(), 0);
                // This label holds the fixed question and not the name, so it is narrower than 200
                // for the long name too.
                EXPECT_LT(part1->GetFixedWidth(), 200) << "the question's width is its text's";
                EXPECT_EQ(zplat::utf8ToWide(c.name), std::wstring(label->GetText().GetData()));
                // The tooltip carries the full name, which matters for the long one: its label is
                // held at 200 and cannot show it whole.
                EXPECT_EQ(zplat::utf8ToWide(c.name), std::wstring(label->GetToolTip().GetData()));
                if (c.shrinks) {
                    EXPECT_GT(label->GetFixedWidth(), 0);
                    EXPECT_LT(label->GetFixedWidth(), 200);
                } else {
                    EXPECT_EQ(200, label->GetFixedWidth());
                }
            }
            EXPECT_TRUE(click(L"btn_close"));
        });
        EXPECT_EQ(0, dialog.show());
    }
}

// An administrator gave team space one a quota and limits; the owner's rename keeps them.
TEST_F(TeamspaceDialogs, TheOwnerRenamesAndTheLimitsAnAdministratorSetStay) {
    // Set on the server before the page opens, so the page and the dialog start from these limits.
    Json::Value limits(Json::objectValue);
    limits["name"] = "Team One";
    limits["spaceQuota"] = static_cast<Json::Int64>(10 * kGiB);
    limits["maxMembers"] = 50;
    limits["maxVersions"] = 5;
    limits["status"] = 0;
    int status = 0;
    serverCall("PUT", "/ufm/api/v2/teamspaces/" + std::to_string(kTeamOne), limits, "alice", &status);
    ASSERT_EQ(200, status);
    openPage();
    selectSpace(kTeamOne);
    cloud().clearJournal();
    onModal(L"TeamspaceDetailFrame", [&](DuiLib::CWindowWnd&) {
        pump();
        EXPECT_EQ(L"Team One", std::wstring(ctl(L"teamspace_edit_name")->GetText().GetData()));
        EXPECT_EQ(L"50", std::wstring(ctl(L"teamspace_lb_maxmembers")->GetText().GetData()));
        // Alice as the owner and carol as the one seeded member.
        EXPECT_EQ(L"2", std::wstring(ctl(L"teamspace_lb_curnumbers")->GetText().GetData()));
        // 10 * kGiB bytes, shown in units of 1024 with two decimals.
        EXPECT_EQ(L"10.00 GB", std::wstring(ctl(L"teamspace_lb_spacequota")->GetText().GetData()));
        EXPECT_TRUE(ctl(L"teamspace_edit_name")->IsEnabled());
        EXPECT_TRUE(ctl(L"btn_ok")->IsVisible());
        EXPECT_TRUE(ctl(L"teamspace_layout_notice")->IsVisible());
        // No switch has been written for the seeded space, so it starts unset; turning it on below
        // is a real change.
        EXPECT_FALSE(static_cast<DuiLib::CCheckBoxUI*>(ctl(L"teamspace_chk_notice"))->IsSelected());
        setText(L"teamspace_edit_name", L"Team One renamed");
        setText(L"teamspace_edit_desc", L"");
        static_cast<DuiLib::CCheckBoxUI*>(ctl(L"teamspace_chk_notice"))->SetCheck(true);
        EXPECT_TRUE(click(L"btn_ok"));
    });
    handle(L"detail_click", L"teamSpace_detail");
    // Read back from the server and not from the dialog. A rename that sent default limits would
    // show here as a quota other than 10737418240 or limits other than 50 and 5.
    const Json::Value held = team(kTeamOne);
    EXPECT_EQ("Team One renamed", held["name"].asString());
    EXPECT_EQ(10 * kGiB, held["spaceQuota"].asInt64());
    EXPECT_EQ(50, held["maxMembers"].asInt());
    EXPECT_EQ(5, held["maxVersions"].asInt());
    EXPECT_EQ("enable", uploadNotice(kTeamOne));
    const std::vector<Json::Value> sent =
        exactly("PUT", "/ufm/api/v2/teamspaces/" + std::to_string(kTeamOne));
    // Stops the test here when nothing was sent, as sent[0] is read next.
    ASSERT_FALSE(sent.empty());
    Json::Value body;
    ASSERT_TRUE(Json::Reader().parse(sent[0]["body"].asString(), body));
    // JsonCpp returns the member names sorted, so the expected keys stand in alphabetical order
    // and not in the order they are sent.
    EXPECT_EQ(std::vector<std::string>({"maxMembers", "maxVersions", "name", "spaceQuota", "status"}),
              body.getMemberNames())
        << "the request carries the keys it always carried";
    EXPECT_NE(nullptr, spaceElement(kTeamOne)) << "reloaded";
}

TEST_F(TeamspaceDialogs, OnlyTheOwnerMayEditAndFailedSavesAreReported) {
    openPage();
    // A manager sees the properties read-only and has no OK.
    selectSpace(kManaged);
    // Cleared after the selection, so the check for PUT requests further down covers just the time
    // the dialog was open.
    cloud().clearJournal();
    onModal(L"TeamspaceDetailFrame", [&](DuiLib::CWindowWnd&) {
        pump();
        EXPECT_EQ(L"managed", std::wstring(ctl(L"teamspace_edit_name")->GetText().GetData()));
        // No limits were given to this space, so both fields show a text in place of a number.
        EXPECT_EQ(commonText(L"lookTeamSpace_numDescription"),
                  std::wstring(ctl(L"teamspace_lb_maxmembers")->GetText().GetData()));
        EXPECT_EQ(commonText(L"lookTeamSpace_numDescription"),
                  std::wstring(ctl(L"teamspace_lb_spacequota")->GetText().GetData()));
        EXPECT_FALSE(ctl(L"teamspace_edit_name")->IsEnabled());
        EXPECT_FALSE(ctl(L"teamspace_edit_desc")->IsEnabled());
        EXPECT_FALSE(ctl(L"btn_ok")->IsVisible());
        EXPECT_FALSE(ctl(L"teamspace_layout_notice")->IsVisible());
        EXPECT_TRUE(click(L"btn_cancel"));
    });
    handle(L"detail_click", L"teamSpace_detail");
    // Matches on part of the path, so it covers an update of the space as well as of its
    // attributes.
    EXPECT_TRUE(requests("PUT", "/teamspaces/").empty());

    // The owner's saves that fail: each reported, the dialog left open.
    selectSpace(kTeamOne);
    const std::string path = "/ufm/api/v2/teamspaces/" + std::to_string(kTeamOne);
    // The field updates counts the PUT requests to the space itself. When the switch cannot be
    // written it is 1, because the update is sent first and succeeds. When the opening read fails
    // it is 0: the dialog has no properties to build an update from, and OK gives the notice
    // instead of sending.
    struct Case {
        const char* what;
        std::wstring name;
        const char* method;  // of the scripted fault ("" none)
        std::string scriptPath;
        int status;
        const char* body;
        const wchar_t* textKey;
        size_t updates;
    } cases[] = {
        {"empty name", L"", "", "", 0, "", L"msg_teamSpace_empty_name_setting", 0},
        {"a forbidden character", L"a?b", "", "", 0, "", L"msg_teamSpace_name_fail_setting", 0},
        {"a taken name", L"taken", "PUT", path, 409, "{\"code\":\"Conflict\"}",
         L"msg_teamSpace_create_fail_exist_key", 1},
        {"the switch not written", L"fine", "PUT", path + "/attributes", 500,
         "{\"code\":\"InternalServerError\"}", L"msg_teamSpace_manager_fail_setting", 1},
        {"the opening read failed", L"blind", "GET", path, 500, "{\"code\":\"InternalServerError\"}",
         L"msg_teamSpace_manager_fail_setting", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Planted before the dialog opens, since the fault of the last case has to meet the read
        // made on opening.
        if (*c.method != '\0') script(c.method, c.scriptPath, c.status, c.body);
        cloud().clearJournal();
        const size_t answered = answeredNotices().size();
        onModal(L"TeamspaceDetailFrame", [&](DuiLib::CWindowWnd&) {
            pump();
            setText(L"teamspace_edit_name", c.name);
            answerNotice(true);
            EXPECT_TRUE(click(L"btn_ok"));
            pump();
            // The dialog is still open after the notice. Cancel closes it without undoing an
            // update that has already gone through.
            EXPECT_TRUE(click(L"btn_cancel"));
        });
        handle(L"detail_click", L"teamSpace_detail");
        ASSERT_EQ(answered + 1, answeredNotices().size());
        EXPECT_EQ(msgText(c.textKey), answeredNotices().back());
        // The exact path keeps the attribute request, which is a PUT too, out of this count.
        EXPECT_EQ(c.updates, exactly("PUT", path).size());
    }
    // The update went through before the switch failed: that name is saved.
    EXPECT_EQ("fine", team(kTeamOne)["name"].asString());
}

}  // namespace
