// The registry of contexts against the test cloud: registration rules, share-owner and team-space
// lookups, and the team-space paging.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "cloudwire/model/Configure.h"
#include "common/session/ConfigureMgr.h"
#include "common/session/UserContext.h"
#include "common/session/UserContextMgr.h"
#include "common/session/UserInfoMgr.h"
#include "tools/testkit/session/SessionTestSupport.h"
#include "platform/text/Text.h"

using namespace sessiontest;

namespace {

// Exercises the registry that finds contexts by id. createUserContext makes a context or gives
// back the one already held, getUserContext with a plain id only finds, and getUserContext with a
// record may also make one: directly for a share owner, or after paging through the server's
// listing for a team space. The helper reads the requested pages back from the test cloud's
// journal, so a test that uses it clears the journal after sign-in and before the lookup.
class UserContextMgrTest : public SessionTest {
protected:
    // The offsets of the team-space listings the journal holds, in order.
    std::vector<int64_t> listingOffsets() {
        std::vector<int64_t> offsets;
        for (const Json::Value& entry : cloud().journal()) {
            // The journal holds requests of other routes too, sign-in among them.
            if (entry["path"].asString().find("/teamspaces/items") == std::string::npos) continue;
            Json::Value body;
            Json::CharReaderBuilder builder;
            std::string errors;
            const std::string text = entry["body"].asString();
            // newCharReader hands its result over to the caller, hence the unique_ptr.
            std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
            // A body that does not parse adds no offset, so it would show as a gap in the compared
            // list.
            if (reader->parse(text.data(), text.data() + text.size(), &body, &errors)) {
                offsets.push_back(body["offset"].asInt64());
            }
        }
        return offsets;
    }
};

TEST_F(UserContextMgrTest, TheFirstContextIsTheDefaultOneEvenBeforeSignIn) {
    // Drops the registry the fixture set up, so that the next getInstance starts with no contexts
    // and no default.
    UserContextMgr::releaseInstance();
    UserContextMgr* fresh = UserContextMgr::getInstance();
    ASSERT_NE(nullptr, fresh);
    EXPECT_EQ(nullptr, fresh->getDefaultUserContext());
    UserContext* main = fresh->createUserContext(kMainWindow);
    ASSERT_NE(nullptr, main);
    EXPECT_EQ(main, fresh->getDefaultUserContext());
    // Nobody has signed in, so the context has no account's id or type yet.
    EXPECT_EQ(0, main->id.id);
    EXPECT_EQ(UserContext_Unknown, main->id.type);
    // Made again with the same construction id: a second registered context, not the first.
    UserContext* again = fresh->createUserContext(kMainWindow);
    EXPECT_NE(main, again);
    EXPECT_EQ(main, fresh->getDefaultUserContext());
}

TEST_F(UserContextMgrTest, CreatingAnIdTwiceGivesTheFirstContextUnchanged) {
    ASSERT_TRUE(signIn());
    UserContext* share = registry()->createUserContext(first(), kBob, UserContext_ShareUser, L"Bob");
    ASSERT_NE(nullptr, share);
    // Type and name differ from the first call on purpose: for a known id both are ignored, and
    // the checks below find ShareUser and Bob still in place.
    UserContext* again = registry()->createUserContext(first(), kBob, UserContext_Teamspace, L"Other");
    EXPECT_EQ(share, again);
    EXPECT_EQ(UserContext_ShareUser, share->id.type);
    EXPECT_EQ(L"Bob", share->id.name);
    EXPECT_EQ(kAlice, share->id.parentId);
    EXPECT_EQ(share, registry()->getUserContext(kBob));
    EXPECT_EQ(nullptr, registry()->getUserContext(int64_t(424242)));
}

TEST_F(UserContextMgrTest, ACloneGetsTheParentsAccountIdsAndItsOwnName) {
    ASSERT_TRUE(signIn());
    UserInfoMgr* parent = first()->getUserInfoMgr();
    // Three different values, so that a mix-up between the fields would show. They are set before
    // the share is made, because its manager takes them from the parent.
    parent->setUserId(77);
    parent->setEnterpriseId(88);
    parent->setAccountId(99);
    UserContext* share = registry()->createUserContext(first(), kCarol, UserContext_ShareUser, L"Carol");
    ASSERT_NE(nullptr, share);
    UserInfoMgr* own = share->getUserInfoMgr();
    // The managers must be separate objects: the cloud id and display name below are the share's
    // own, and only the other three ids come from the parent.
    ASSERT_NE(parent, own);
    EXPECT_EQ(kCarol, own->getCloudUserId());
    EXPECT_EQ(L"Carol", own->getDisplayName());
    EXPECT_EQ(77, own->getUserId());
    EXPECT_EQ(88, own->getEnterpriseId());
    EXPECT_EQ(99, own->getAccountId());
    // Its settings live in a folder of its own under the parent user's.
    Configure* configure = share->getConfigureMgr()->getConfigure();
    EXPECT_NE(std::wstring::npos, configure->UserConfigPath.find(L"\\1001\\1003\\Config.ini"))
        << std::string(configure->UserConfigPath.begin(), configure->UserConfigPath.end());
}

TEST_F(UserContextMgrTest, LookupsByRecordDependOnTheType) {
    ASSERT_TRUE(signIn());
    struct Case {
        const char* what;
        UserContextId id;
        bool made;
    };
    // All rows run in one session, so an id must not be registered by an earlier row. kBob appears
    // twice, which works because neither of its rows makes a context.
    const Case cases[] = {
        {"a share owner is made", {kCarol, 0, UserContext_ShareUser, L"Carol"}, true},
        {"the signed-in type is never made", {kBob, 0, UserContext_User, L"Bob"}, false},
        {"an unknown type is never made", {kBob, 0, static_cast<UserContextType>(3), L"Bob"}, false},
        {"a team space of the user is made", {kFirstTeamspace + 7, 0, UserContext_Teamspace, L"given"}, true},
        {"a team space the user is not in is not", {9999, 0, UserContext_Teamspace, L"none"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UserContext* context = registry()->getUserContext(c.id);
        EXPECT_EQ(c.made, context != nullptr);
        if (context == nullptr) {
            // A refused lookup must not leave a half-made context that a plain id would find.
            EXPECT_EQ(nullptr, registry()->getUserContext(c.id.id));
            continue;
        }
        EXPECT_EQ(context, registry()->getUserContext(c.id)) << "a second lookup finds the same context";
        EXPECT_EQ(c.id.id, context->id.id);
        // The record gives 0 as the parent; the context made from it carries the signed-in user's
        // id instead.
        EXPECT_EQ(kAlice, context->id.parentId);
        EXPECT_EQ(c.id.type, context->id.type);
    }
}

TEST_F(UserContextMgrTest, ATeamSpaceContextTakesTheServersNameAndSearchesEveryPage) {
    ASSERT_TRUE(signIn());
    // Removes what sign-in recorded, so the offsets read at the end belong to this lookup alone.
    cloud().clearJournal();
    // The last team space is chosen so that no page can be skipped before it is found.
    const int64_t last = kFirstTeamspace + kTeamspaceCount - 1;
    UserContext* team = registry()->getUserContext(UserContextId{last, 0, UserContext_Teamspace, L"given"});
    ASSERT_NE(nullptr, team);
    EXPECT_EQ(last, team->id.id);
    EXPECT_EQ(kAlice, team->id.parentId);
    EXPECT_EQ(UserContext_Teamspace, team->id.type);
    // The record says "given", but the context's own id takes the name found in the listing.
    EXPECT_EQ(zplat::utf8ToWide(teamspaceName(last)), team->id.name);
    // The account manager keeps the name it was given.
    EXPECT_EQ(L"given", team->getUserInfoMgr()->getDisplayName());
    std::vector<int64_t> expected;
    // Pages hold 100 entries, so a count of 1050, for example, gives the offsets 0, 100 and so on
    // up to 1000, eleven requests in all.
    for (int64_t offset = 0; offset < kTeamspaceCount; offset += 100) expected.push_back(offset);
    EXPECT_EQ(expected, listingOffsets());
}

TEST_F(UserContextMgrTest, AnEmptyPageBeforeTheTotalEndsTheLookup) {
    ASSERT_TRUE(signIn());
    Json::Value scripts(Json::arrayValue);
    Json::Value real(Json::objectValue);
    real["path"] = "/ufm/api/v2/teamspaces/items";
    // With no status or body of its own, this entry lets the first two listing requests have the
    // cloud's real pages; the third gets the empty one below.
    real["count"] = 2;
    scripts.append(real);
    Json::Value empty(Json::objectValue);
    empty["path"] = "/ufm/api/v2/teamspaces/items";
    empty["status"] = 200;
    // The total promises 1050 entries while the page has none. A loop that went only by the total
    // would never get there, as an empty page brings it no closer.
    empty["body"] = "{\"totalCount\":1050,\"memberships\":[]}";
    scripts.append(empty);
    Json::Value all(Json::objectValue);
    all["scripts"] = scripts;
    script(all);
    cloud().clearJournal();

    const auto start = std::chrono::steady_clock::now();
    UserContext* team =
        registry()->getUserContext(UserContextId{kFirstTeamspace + 1000, 0, UserContext_Teamspace, L"x"});
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(nullptr, team);
    // Guards against a lookup that keeps asking for the same page; the offsets below then show
    // that it stopped right after the empty one.
    EXPECT_LT(took, std::chrono::seconds(1));
    EXPECT_EQ((std::vector<int64_t>{0, 100, 200}), listingOffsets());
    // The failed search must leave nothing registered under the id.
    EXPECT_EQ(nullptr, registry()->getUserContext(kFirstTeamspace + 1000));
    // The registry is not left locked: the next lookup pages the real listing.
    EXPECT_NE(nullptr, registry()->getUserContext(
                           UserContextId{kFirstTeamspace + 1000, 0, UserContext_Teamspace, L"x"}));
}

TEST_F(UserContextMgrTest, AFailedListingEndsTheLookupWithNothingRegistered) {
    ASSERT_TRUE(signIn());
    // The space looked up is the first one, which the real listing would give, so the null result
    // comes from the failed reply and not from a missing entry.
    scriptReply("POST", "/ufm/api/v2/teamspaces/items", 500, "{\"code\":\"InternalError\"}");
    EXPECT_EQ(nullptr,
              registry()->getUserContext(UserContextId{kFirstTeamspace, 0, UserContext_Teamspace, L""}));
    EXPECT_EQ(nullptr, registry()->getUserContext(kFirstTeamspace));
}

TEST_F(UserContextMgrTest, RemovingTakesTheContextOutAndAnUnknownIdIsAFailure) {
    ASSERT_TRUE(signIn());
    UserContext* share = registry()->createUserContext(first(), kBob, UserContext_ShareUser, L"Bob");
    ASSERT_NE(nullptr, share);
    // Removal goes by the id alone: the record's type and name do not match the share's, yet it
    // succeeds. The share pointer is not used after this.
    EXPECT_EQ(0, registry()->removeUserContext(UserContextId{kBob, 0, UserContext_Unknown, L""}));
    EXPECT_EQ(nullptr, registry()->getUserContext(kBob));
    // The same call now fails, since the id is no longer registered.
    EXPECT_EQ(-1, registry()->removeUserContext(UserContextId{kBob, 0, UserContext_Unknown, L""}));
    // The session goes on: the signed-in context still lends clients.
    EXPECT_EQ(first(), registry()->getUserContext(kAlice));
}

}  // namespace
