// The security-level dialog in a team space of the test cloud: only the levels up to the user's
// own are offered and a position sends the offered level's id; the server refuses a level above the
// user's own whatever the client offers; OK without a valid level sends nothing and stays open;
// the closing ways against the result; and the expiry under Europe/Berlin in summer and winter,
// shown in local time and sent as the matching Unix time in milliseconds.
#include <gtest/gtest.h>

#include <ctime>
#include <functional>

#include "common/resources/TeamspaceResMgr.h"
#include "common/session/UserContext.h"
#include "platform/text/Text.h"
#include "tools/testkit/TempDir.h"
#include "zivra/pages/filedialogs/FileSecurityDialog.h"
#include "zivra/testkit/PageWindowTest.h"

namespace {

using namespace DuiLib;

constexpr int64_t kTeam = 5001;  // alice's team space

class FileSecurityTest : public zivratest::PageWindowTest {
protected:
    // Alice's level in the team space (a level id of the server's table, 0 none).
    void setOwnLevel(int64_t level) {
        const std::string team = "/ufm/api/v2/teamspaces/" + std::to_string(kTeam) + "/memberships";
        Json::Value query(Json::objectValue);
        query["limit"] = 100;
        const Json::Value listed = serverCall("POST", team + "/items", query);
        Json::Value mine;
        for (const Json::Value& m : listed["memberships"])
            if (m["member"]["id"].asString() == std::to_string(ownId())) mine = m;
        ASSERT_TRUE(mine.isObject()) << "alice is a member of the team space";
        Json::Value change(Json::objectValue);
        change["teamRole"] = mine["teamRole"];
        change["role"] = mine["role"];
        change["secretLevelId"] = static_cast<Json::Int64>(level);
        int status = 0;
        serverCall("PUT", team + "/" + std::to_string(mine["id"].asInt64()), change, "alice", &status);
        ASSERT_EQ(200, status);
        membership_.id = mine["id"].asInt64();
        membership_.teamspace.id = kTeam;
        membership_.secretLevelId = 0;  // as the page last knew it: the dialog asks again
    }
    FILE_DIR_INFO teamFile(const std::string& prefix = "secret") {
        const std::vector<int64_t> ids = makeChildren(kTeam, 0, 1, prefix, 1);
        FILE_DIR_INFO info;
        info.id = ids.empty() ? 0 : ids[0];
        info.name = zplat::utf8ToWide(prefix + "0");
        info.type = 1;
        info.ownedBy = kTeam;
        return info;
    }
    int run(const FILE_DIR_INFO& info, const std::function<void(Vessa::FileSecurityDialog&)>& actions) {
        Vessa::FileSecurityDialog dialog(userContext(), membership_, info);
        EXPECT_NE(nullptr, dialog.Create(nullptr, L"FileSecurityDialog", 0x96C80000, WS_EX_WINDOWEDGE));
        dialog.CenterWindow();
        onModal(L"FileSecurityDialog", [this, &dialog, actions](CWindowWnd&) {
            pump();
            actions(dialog);
            // A dialog the actions left open is closed, so a failing case cannot stall the run.
            pump();
            if (IsWindow(dialog.GetHWND())) PostMessageW(dialog.GetHWND(), WM_CLOSE, 0, 0);
        });
        dialog.ShowModal();
        return dialog.securityResult;
    }
    std::vector<std::wstring> items(const wchar_t* combo) {
        std::vector<std::wstring> out;
        auto* c = static_cast<CComboUI*>(ctl(combo));
        for (int i = 0; i < c->GetCount(); ++i) out.push_back(c->GetItemAt(i)->GetText().GetData());
        return out;
    }
    std::vector<Json::Value> settings(int64_t fileId) {
        return requests("PUT", "/files/" + std::to_string(kTeam) + "/" + std::to_string(fileId));
    }
    static Json::Value bodyOf(const Json::Value& entry) {
        Json::Value body;
        Json::Reader().parse(entry["body"].asString(), body);
        return body;
    }

    TeamspaceMembership membership_;
};

TEST_F(FileSecurityTest, OnlyLevelsUpToTheUsersOwnAreOfferedAndAPositionSendsTheOfferedId) {
    setOwnLevel(2);
    setWindowText(L"COMMON", L"Internal", L"Staff only");
    const FILE_DIR_INFO info = teamFile();
    cloud().clearJournal();
    const int result = run(info, [&](Vessa::FileSecurityDialog& d) {
        EXPECT_EQ("2", d.ownLevelText()) << "the level the team space has now";
        EXPECT_EQ((std::vector<std::wstring>{L"Public(1)", L"Staff only"}),
                  items(L"FielSercurity_ComboBefore"))
            << "a name with a text of its own shows it; the others their name and level";
        EXPECT_EQ(2u, items(L"FielSercurity_ComboAfter").size());
        EXPECT_EQ(0, static_cast<CComboUI*>(ctl(L"FielSercurity_ComboAfter"))->GetCurSel())
            << "no fourth entry to preselect";
        static_cast<CComboUI*>(ctl(L"FielSercurity_ComboBefore"))->SelectItem(1);
        EXPECT_TRUE(click(L"FielSercurity_ok_btn"));
    });
    EXPECT_EQ(0, result) << "the server took it";
    const std::vector<Json::Value> sent = settings(info.id);
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(2, bodyOf(sent[0])["secretLevelId"].asInt());
    EXPECT_EQ(1, bodyOf(sent[0])["expiredSecretLevelId"].asInt());

    // What the client offers is only an offer: a level above the user's own is refused.
    std::string expiry = "1780000000000";
    TeamspaceResMgr* spaces = userContext()->getTeamspaceResMgr();
    EXPECT_NE(0, spaces->setSecurityFile(kTeam, info.id, expiry, 3, 1));
    EXPECT_NE(0, spaces->setSecurityFile(kTeam, info.id, expiry, 1, 3));
    EXPECT_EQ(0, spaces->setSecurityFile(kTeam, info.id, expiry, 2, 2));
}

TEST_F(FileSecurityTest, WithoutALevelOkSendsNothingAndTheClosingWaysGiveTheirResults) {
    setOwnLevel(0);
    const FILE_DIR_INFO info = teamFile();
    cloud().clearJournal();
    const int closedByButton = run(info, [&](Vessa::FileSecurityDialog& d) {
        EXPECT_TRUE(items(L"FielSercurity_ComboBefore").empty())
            << "no level of the user's own: none offered";
        EXPECT_TRUE(d.offeredLevels().empty());
        EXPECT_TRUE(click(L"FielSercurity_ok_btn"));
        pump();
        EXPECT_NE(nullptr, ctl(L"FielSercurity_ok_btn")) << "the dialog stays open";
        EXPECT_EQ(-1, d.securityResult);
        EXPECT_TRUE(click(L"FielSercurity_close_btn"));
    });
    EXPECT_EQ(1, closedByButton);
    EXPECT_TRUE(settings(info.id).empty());
    const int closedByFrame =
        run(info, [&](Vessa::FileSecurityDialog& d) { PostMessageW(d.GetHWND(), WM_CLOSE, 0, 0); });
    EXPECT_EQ(-1, closedByFrame);
}

TEST_F(FileSecurityTest, TheExpiryIsShownInLocalTimeAndSentAsItsUnixTimeInBerlinSummerAndWinter) {
    testkit::ScopedEnv zone("TZ", "Europe/Berlin");
    tzset();
    setOwnLevel(3);
    struct Case {
        const char* what;
        int month;
        int utcHour;  // of 12:00 local
    } cases[] = {{"summer", 7, 10}, {"winter", 1, 11}};
    for (const Case& c : cases) {
        // The file expires at 12:00 local time: the server's FILETIME is that instant in UTC.
        std::tm utc{};
        utc.tm_year = 2026 - 1900;
        utc.tm_mon = c.month - 1;
        utc.tm_mday = 15;
        utc.tm_hour = c.utcHour;
        const int64_t unixSeconds = static_cast<int64_t>(timegm(&utc));
        FILE_DIR_INFO info = teamFile(c.what);
        info.expiredDate = unixSeconds * 10000000LL + 116444736000000000LL;
        info.secretLevelId = 3;
        info.expiredSecretLevelId = 1;
        cloud().clearJournal();
        run(info, [&](Vessa::FileSecurityDialog&) {
            auto* picker = static_cast<CDateTimeUI*>(ctl(L"FielSercurity_ComboTime"));
            const SYSTEMTIME shown = picker->GetTime();
            EXPECT_EQ(12, shown.wHour) << c.what;
            EXPECT_EQ(15, shown.wDay) << c.what;
            EXPECT_TRUE(picker->IsTimeNew()) << c.what;
            EXPECT_EQ(2, static_cast<CComboUI*>(ctl(L"FielSercurity_ComboBefore"))->GetCurSel()) << c.what;
            EXPECT_EQ(0, static_cast<CComboUI*>(ctl(L"FielSercurity_ComboAfter"))->GetCurSel()) << c.what;
            // Picked with milliseconds: 12:00:00.005.
            SYSTEMTIME picked = shown;
            picked.wSecond = 0;
            picked.wMilliseconds = 5;
            picker->SetTime(&picked);
            EXPECT_TRUE(click(L"FielSercurity_ok_btn"));
        });
        const std::vector<Json::Value> sent = settings(info.id);
        ASSERT_EQ(1u, sent.size()) << c.what;
        EXPECT_EQ(std::to_string(unixSeconds) + "005", bodyOf(sent[0])["expiredDate"].asString()) << c.what;
        EXPECT_EQ(3, bodyOf(sent[0])["secretLevelId"].asInt()) << c.what;
    }
    // A file without an expiry shows the current local time, not flagged as chosen.
    FILE_DIR_INFO none = teamFile("none");
    run(none, [&](Vessa::FileSecurityDialog&) {
        EXPECT_FALSE(static_cast<CDateTimeUI*>(ctl(L"FielSercurity_ComboTime"))->IsTimeNew());
        EXPECT_TRUE(click(L"FielSercurity_close_btn"));
    });
}

TEST(FileSecurityTimesTest, TheExpiryTextIsTheLocalTimesUnixMillisecondsPaddedToThreeDigits) {
    testkit::ScopedEnv zone("TZ", "Europe/Berlin");
    tzset();
    struct Case {
        WORD month, hour, ms;
        const char* text;
    } cases[] = {
        {7, 12, 5, "1784109600005"},    // 2026-07-15 10:00:00 UTC
        {1, 12, 5, "1768474800005"},    // 2026-01-15 11:00:00 UTC
        {1, 12, 999, "1768474800999"},  // milliseconds kept whole
        {1, 12, 0, "1768474800000"},
    };
    for (const Case& c : cases) {
        SYSTEMTIME t{};
        t.wYear = 2026;
        t.wMonth = c.month;
        t.wDay = 15;
        t.wHour = c.hour;
        t.wMilliseconds = c.ms;
        EXPECT_EQ(c.text, Vessa::FileSecurityDialog::expiryText(t)) << c.month << " " << c.ms;
    }
}

}  // namespace
