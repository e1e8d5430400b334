// Token upkeep against the test cloud's renewal route, on the platform clock.
#include <gtest/gtest.h>

#include <cstdint>

#include "common/session/CredentialMgr.h"
#include "common/session/UserContext.h"
#include "tools/testkit/session/SessionTestSupport.h"
#include "tools/testkit/session/TestUserInfoMgr.h"
#include "platform/clock/Clock.h"

using namespace sessiontest;

namespace {

// Used both to count the requests that reach the renewal route and to script its replies.
const char kRenewal[] = "/uam/api/v2/token";

// Starts each test with a signed-in session, so the credential manager already holds tokens issued
// by the test cloud.
class CredentialMgrTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        ASSERT_TRUE(signIn());
        credentials_ = first()->getCredentialMgr();
        ASSERT_NE(nullptr, credentials_);
    }

    int renewals() { return cloud().countRequests(kRenewal); }
    // Moves the platform clock forward without waiting. GetTickCount() follows it, which is how
    // lifetimes of many minutes are tested at once.
    static void advance(int64_t ms) { zplat::clockAdvance(zplat::ClockDuration(ms)); }

    CredentialMgr* credentials_ = nullptr;
};

TEST_F(CredentialMgrTest, TokensAreStoredWholeWithTheCurrentTick) {
    TOKEN token;
    token.token = "abc";
    token.lifetimeMinutes = 30;
    token.obtainedTick = 12345;
    // Taken before the call so that, with the second reading below, it brackets the stamp. The
    // 12345 set above must not survive: setToken() replaces it with the current tick.
    const uint32_t before = GetTickCount();
    EXPECT_EQ(0, credentials_->setToken(token));
    const TOKEN stored = credentials_->getToken();
    EXPECT_EQ("abc", stored.token);
    EXPECT_EQ(30, stored.lifetimeMinutes);
    EXPECT_GE(stored.obtainedTick, before);
    EXPECT_LE(stored.obtainedTick, GetTickCount());
    token.token = "def";
    EXPECT_EQ(0, credentials_->setRefreshToken(token));
    EXPECT_EQ("def", credentials_->getRefreshToken().token);
    // Storing the refresh token must leave the access token alone, since the two are held
    // separately.
    EXPECT_EQ("abc", credentials_->getToken().token);
}

TEST_F(CredentialMgrTest, RenewalIsDueFiveMinutesBeforeTheEnd) {
    struct Case {
        const char* what;
        int minutes;
        int64_t waitMs;
        bool renewed;
    };
    // Renewal is due once the lifetime less five minutes has passed. For 30 minutes that is 25:00,
    // so 24:59 is still early; for 6 minutes it is one minute; at 4 or 0 minutes it is due from
    // the start.
    const Case cases[] = {
        {"30 minutes, 24:59 later", 30, 24 * 60000 + 59000, false},
        {"30 minutes, 25:00 later", 30, 25 * 60000, true},
        {"6 minutes, at once", 6, 0, false},
        {"6 minutes, a minute later", 6, 60000, true},
        {"under 5 minutes, at once", 4, 0, true},
        {"no lifetime, at once", 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(0, testAccountOf(first())->reLogin());  // fresh tokens for each case
        TOKEN token = credentials_->getToken();
        token.lifetimeMinutes = c.minutes;
        // Storing the token again restarts its age at the current tick, so the wait that follows
        // is measured from here.
        credentials_->setToken(token);
        advance(c.waitMs);
        const int before = renewals();
        EXPECT_EQ(0, credentials_->updateCredentialInfo());
        EXPECT_EQ(before + (c.renewed ? 1 : 0), renewals());
        const TOKEN now = credentials_->getToken();
        if (c.renewed) {
            EXPECT_NE(token.token, now.token);
            // The cloud gives lifetimes in seconds while a TOKEN holds minutes, hence the
            // division.
            EXPECT_EQ(kTokenLifetimeSeconds / 60, now.lifetimeMinutes);
            EXPECT_EQ(now.lifetimeMinutes, credentials_->getRefreshToken().lifetimeMinutes);
        } else {
            EXPECT_EQ(token.token, now.token);
        }
    }
}

TEST_F(CredentialMgrTest, NothingStoredIsNeverDueBeforeTheTickCountNearsItsEnd) {
    // A context that never signed in: 0 minutes, stamp 0, so the end lies at 2^32 - 5 minutes.
    UserContext* fresh = registry()->createUserContext(kMainWindow + 1);
    CredentialMgr* empty = fresh->getCredentialMgr();
    ASSERT_NE(nullptr, empty);
    const uint32_t now = GetTickCount();
    const int before = renewals();
    const int result = empty->updateCredentialInfo();
    // 300000 ms is five minutes. Subtracting it from a zero stamp wraps in 32 bits to 4294667296,
    // so the answer is certain only while the tick count is below that.
    if (now < UINT32_MAX - 300000u) {
        EXPECT_EQ(0, result);
        EXPECT_EQ(before, renewals());
    }
}

TEST_F(CredentialMgrTest, TheReplysLifetimeIsCountedInWholeMinutes) {
    // An empty token has no lifetime and is therefore due at once, which makes the next update use
    // the scripted reply.
    credentials_->setToken(TOKEN());
    scriptReply("PUT", kRenewal, 200,
                R"({"userId":1001,"cloudUserId":1001,"loginName":"alice","token":"short-lived",)"
                R"("refreshToken":"next","timeout":119})");
    EXPECT_EQ(0, credentials_->updateCredentialInfo());
    EXPECT_EQ("short-lived", credentials_->getToken().token);
    // 119 seconds hold one whole minute; the remaining 59 are dropped, not rounded up.
    EXPECT_EQ(1, credentials_->getToken().lifetimeMinutes);
    EXPECT_EQ("next", credentials_->getRefreshToken().token);
    EXPECT_EQ(1, credentials_->getRefreshToken().lifetimeMinutes);
}

TEST_F(CredentialMgrTest, AFailedRenewalSignsInAgainAndAnswersItsResult) {
    TestUserInfoMgr* account = testAccountOf(first());
    struct Case {
        const char* what;
        bool loginFails;
    };
    for (const Case& c : {Case{"the new sign-in works", false}, Case{"the new sign-in fails too", true}}) {
        SCOPED_TRACE(c.what);
        TOKEN token = credentials_->getToken();
        // One minute is less than the five-minute margin, so renewal is attempted without moving
        // the clock.
        token.lifetimeMinutes = 1;
        credentials_->setToken(token);
        const TOKEN refresh = credentials_->getRefreshToken();
        const int reLogins = account->reLoginCount();
        // The refused renewal is what sends the manager on to reLogin(); the count taken above
        // shows that this happens exactly once.
        scriptReply("PUT", kRenewal, 401, R"({"code":"InvalidToken","message":"scripted"})");
        if (c.loginFails) scriptReply("POST", "/api/v2/login", 403, R"({"code":"PasswordError"})");
        const int result = credentials_->updateCredentialInfo();
        EXPECT_EQ(reLogins + 1, account->reLoginCount());
        if (c.loginFails) {
            EXPECT_EQ(-1024, result) << "the result is the new sign-in's own (wrong password)";
        }
        if (c.loginFails) {
            EXPECT_NE(0, result);
            EXPECT_EQ(token.token, credentials_->getToken().token) << "the tokens stay as they were";
            // A failed sign-in must not clear or replace either token.
            EXPECT_EQ(refresh.token, credentials_->getRefreshToken().token);
        } else {
            EXPECT_EQ(0, result);
            EXPECT_NE(token.token, credentials_->getToken().token) << "the new sign-in stored new tokens";
        }
    }
}

TEST_F(CredentialMgrTest, AfterTheTickCountWrapsTheTokenCountsAsStoredAtThatMoment) {
    TOKEN token = credentials_->getToken();
    token.lifetimeMinutes = 6;
    credentials_->setToken(token);
    // Past the end of the 32-bit tick count, to a tick far below the stamp.
    const uint32_t now = GetTickCount();
    // The first part reaches the highest tick, the 1 wraps it to 0 and the 1000 goes a little
    // beyond, so the tick is now far smaller than the stamp.
    advance(static_cast<int64_t>(UINT32_MAX - now) + 1 + 1000);
    // Without the wrap the checks below would prove nothing, so the test stops here if it did not
    // happen.
    ASSERT_LT(GetTickCount(), now);
    const int before = renewals();
    EXPECT_EQ(0, credentials_->updateCredentialInfo());
    EXPECT_EQ(before, renewals()) << "the stamp moved to the wrapped tick";
    // With the stamp moved to the wrapped tick, the 6-minute token falls due one minute later, and
    // this advance covers that minute.
    advance(60000);
    EXPECT_EQ(0, credentials_->updateCredentialInfo());
    EXPECT_EQ(before + 1, renewals());
}

}  // namespace
