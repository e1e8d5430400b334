// Contexts and their managers: one manager per getter, what clones share, and the order in
// which a context ends.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "cloudwire/client/RestClient.h"
#include "common/resources/Path.h"
#include "common/session/ConfigureMgr.h"
#include "common/session/ConnectionGuarder.h"
#include "common/session/NetworkMgr.h"
#include "common/session/NotifyMgr.h"
#include "common/session/PathMgr.h"
#include "common/session/UserContext.h"
#include "common/session/UserContextMgr.h"
#include "common/session/WorkModeMgr.h"
#include "tools/testkit/session/SessionTestSupport.h"
#include "common/transfer/AsyncTaskMgr.h"

using namespace sessiontest;

namespace {

// Every getter of a context, in the order of the context's table, with whether it is shared.
struct Getter {
    // Used in failure traces and compared by notBuiltYet, so a renamed row must be renamed there
    // as well.
    const char* name;
    // True when a clone must answer with its parent's manager, false when it must have one of its
    // own.
    bool sessionWide;
    // Returns void* so that unrelated manager types fit one table; the tests only compare these
    // pointers with each other and with null.
    void* (*get)(UserContext*);
};

// Managers that neither the library nor the tests' stand-ins can make yet (classes that are
// concrete with constructors not built, or a platform module that is missing): their getters
// answer null, as for a failed creation.
bool notBuiltYet(const Getter& getter, UserContext* context) {
    const std::string name = getter.name;
    // Both conditions matter. A listed manager that does get made is tested like the others, and a
    // null from an unlisted getter still fails the test. For a listed name the check calls the
    // getter, so it may itself make the manager.
    return (name == "MsgMgr" || name == "RestTaskMgr" || name == "NotifyMgr") &&
           getter.get(context) == nullptr;
}

// Lambdas without captures convert to the plain function pointer of Getter. A getter added to the
// context needs a row here, or none of the loops below will cover it.
const Getter kGetters[] = {
    {"UserInfoMgr", false, [](UserContext* c) -> void* { return c->getUserInfoMgr(); }},
    {"CredentialMgr", true, [](UserContext* c) -> void* { return c->getCredentialMgr(); }},
    {"ConfigureMgr", false, [](UserContext* c) -> void* { return c->getConfigureMgr(); }},
    {"SysConfigureMgr", false, [](UserContext* c) -> void* { return c->getSysConfigureMgr(); }},
    {"NetworkMgr", true, [](UserContext* c) -> void* { return c->getNetworkMgr(); }},
    {"PathMgr", false, [](UserContext* c) -> void* { return c->getPathMgr(); }},
    {"SyncFileSystemMgr", false, [](UserContext* c) -> void* { return c->getSyncFileSystemMgr(); }},
    {"ShareResMgr", false, [](UserContext* c) -> void* { return c->getShareResMgr(); }},
    {"NotifyMgr", true, [](UserContext* c) -> void* { return c->getNotifyMgr(); }},
    {"TeamspaceResMgr", false, [](UserContext* c) -> void* { return c->getTeamspaceResMgr(); }},
    {"GroupResMgr", false, [](UserContext* c) -> void* { return c->getGroupMgr(); }},
    {"NodeControlResMgr", false, [](UserContext* c) -> void* { return c->getNodeControlMgr(); }},
    {"MsgMgr", false, [](UserContext* c) -> void* { return c->getMsgMgr(); }},
    {"FilterMgr", true, [](UserContext* c) -> void* { return c->getFilterMgr(); }},
    {"AsyncTaskMgr", true, [](UserContext* c) -> void* { return c->getAsyncTaskMgr(); }},
    {"WorkModeMgr", true, [](UserContext* c) -> void* { return c->getWorkmodeMgr(); }},
    {"RestTaskMgr", true, [](UserContext* c) -> void* { return c->getRestTaskMgr(); }},
    {"FavorResMgr", false, [](UserContext* c) -> void* { return c->getFavorResMgr(); }},
    {"TrashResMgr", false, [](UserContext* c) -> void* { return c->getTrashResMgr(); }},
};

using UserContextTest = SessionTest;

TEST_F(UserContextTest, EachGetterAnswersOneManagerAndClonesShareExactlyTheSessionWideOnes) {
    ASSERT_TRUE(signIn());
    UserContext* share = registry()->createUserContext(first(), kBob, UserContext_ShareUser, L"Bob");
    ASSERT_NE(nullptr, share);
    for (const Getter& getter : kGetters) {
        SCOPED_TRACE(getter.name);
        if (notBuiltYet(getter, first())) continue;
        void* parent = getter.get(first());
        void* clone = getter.get(share);
        ASSERT_NE(nullptr, parent);
        ASSERT_NE(nullptr, clone);
        // Asking again must give the same object and not a new one per call.
        EXPECT_EQ(parent, getter.get(first()));
        EXPECT_EQ(clone, getter.get(share));
        // Compares in both directions: a session-wide manager that the clone made for itself
        // fails, and so does a per-context manager that the clone borrowed from its parent.
        EXPECT_EQ(getter.sessionWide, parent == clone);
    }
}

TEST_F(UserContextTest, ACloneMadeBeforeAnySessionManagerSharesTheParentsOnes) {
    ASSERT_TRUE(signIn());
    // Nothing has asked the signed-in context for its notifications, filter or work modes yet.
    UserContext* share = registry()->createUserContext(first(), kCarol, UserContext_ShareUser, L"Carol");
    ASSERT_NE(nullptr, share);
    for (const Getter& getter : kGetters) {
        // For NotifyMgr and RestTaskMgr this check asks the parent first; for the other
        // session-wide rows the clone's call below comes before the parent's.
        if (!getter.sessionWide || notBuiltYet(getter, first())) continue;
        SCOPED_TRACE(getter.name);
        EXPECT_NE(nullptr, getter.get(share));
        // When the clone was the first to ask, the parent must still answer with that same
        // manager, so the clone cannot simply keep a private one.
        EXPECT_EQ(getter.get(first()), getter.get(share));
    }
}

TEST_F(UserContextTest, RacingFirstRequestsMakeOneManagerPerGetter) {
    ASSERT_TRUE(signIn());
    UserContext* share = registry()->createUserContext(first(), kBob, UserContext_ShareUser, L"Bob");
    ASSERT_NE(nullptr, share);
    const int threads = 16;
    std::atomic<int> ready{0};
    // Sized before the threads start, and each thread writes only its own element, so no lock is
    // needed.
    std::vector<std::vector<void*>> seen(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            // Each thread reports in and then spins until all 16 have, so that their first
            // requests overlap as much as possible.
            ++ready;
            while (ready.load() < threads) std::this_thread::yield();
            // Even threads ask the parent and odd ones the clone, eight each, and all walk the
            // table in the same order so that they meet at each getter.
            for (const Getter& getter : kGetters) seen[t].push_back(getter.get(t % 2 == 0 ? first() : share));
        });
    }
    for (auto& worker : workers) worker.join();
    for (size_t g = 0; g < sizeof(kGetters) / sizeof(kGetters[0]); ++g) {
        SCOPED_TRACE(kGetters[g].name);
        std::set<void*> parents, clones;
        // Turns the per-thread results into one set per context for this getter; a second manager
        // made in a race would appear as a second pointer.
        for (int t = 0; t < threads; ++t) (t % 2 == 0 ? parents : clones).insert(seen[t][g]);
        // Getters that answer null need no skipping here, since a null seen by each thread is also
        // a set of one.
        EXPECT_EQ(1u, parents.size());
        EXPECT_EQ(1u, clones.size());
    }
}

TEST_F(UserContextTest, DeletingACloneLeavesTheSharedManagersWorking) {
    ASSERT_TRUE(signIn());
    UserContext* share = registry()->createUserContext(first(), kBob, UserContext_ShareUser, L"Bob");
    ASSERT_NE(nullptr, share);
    // Fetched through the clone and kept past its removal, to show that the clone does not take
    // the shared manager with it.
    NetworkMgr* network = share->getNetworkMgr();
    ASSERT_EQ(first()->getNetworkMgr(), network);
    ASSERT_EQ(0, registry()->removeUserContext(share->id));
    EXPECT_EQ(network, first()->getNetworkMgr());
    // Equal pointers would not prove that the manager still works, so a client is taken from it
    // and a real request is made.
    RestClient* client = network->getRestClient(RestClient_Plain);
    ConnectionGuarder guard(first(), client);
    StorageUserInfo info;
    EXPECT_EQ(0, client->getCurUserInfo(kAlice, info));
}

TEST_F(UserContextTest, ReleasingTheRegistryLeavesNoThreadBehind) {
    // Counted before sign-in, so that threads started by signing in must be gone at the end too.
    const int before = threadCount();
    ASSERT_TRUE(signIn());
    UserContext* share = registry()->createUserContext(first(), kBob, UserContext_ShareUser, L"Bob");
    ASSERT_NE(nullptr, share);
    ASSERT_NE(nullptr, first()->getAsyncTaskMgr());
    ASSERT_EQ(0, first()->getAsyncTaskMgr()->init());
    // The first online switch starts the detection thread; a few more switches are under way.
    for (int mode : {0, 3, 1, 0}) ASSERT_EQ(0, first()->getWorkmodeMgr()->changeWorkMode(mode));
    // Without this check the test would also pass if no thread had ever been started.
    EXPECT_GT(threadCount(), before);
    UserContextMgr::releaseInstance();
    // A thread may take a moment to leave the count, so the test polls. Fewer threads than before
    // is accepted as well.
    EXPECT_TRUE(waitFor([&] { return threadCount() <= before; }))
        << threadCount() << " threads, " << before << " before";
}

TEST_F(UserContextTest, PathsBelongToTheirContextsOwner) {
    ASSERT_TRUE(signIn());
    // Made directly by id, so no team-space listing is searched.
    UserContext* team = registry()->createUserContext(first(), kFirstTeamspace, UserContext_Teamspace, L"T");
    ASSERT_NE(nullptr, team);
    struct Case {
        UserContext* context;
        // The context's own id, not its parent's: the team space's paths belong to kFirstTeamspace
        // although Alice is signed in.
        int64_t owner;
    };
    for (const Case& c : {Case{first(), kAlice}, Case{team, kFirstTeamspace}}) {
        Path path = c.context->getPathMgr()->makePath();
        EXPECT_EQ(-1, path.id);
        EXPECT_EQ(-1, path.parentId);
        EXPECT_TRUE(path.name.empty());
        EXPECT_TRUE(path.localPath.empty());
        EXPECT_EQ(0, path.type);
        EXPECT_EQ(c.owner, path.ownerId);
        EXPECT_EQ(-1, path.extraId);
        // Independent descriptors: changing one leaves the next one blank.
        path.id = 5;
        path.name = L"changed";
        Path next = c.context->getPathMgr()->makePath();
        EXPECT_EQ(-1, next.id);
        EXPECT_TRUE(next.name.empty());
    }
    // Before sign-in the first context's paths carry owner 0.
    UserContextMgr::releaseInstance();
    UserContext* fresh = UserContextMgr::getInstance()->createUserContext(kMainWindow);
    // The new registry's first context has id 0 until someone signs in, and the path's owner
    // follows it.
    EXPECT_EQ(0, fresh->getPathMgr()->makePath().ownerId);
}

}  // namespace
