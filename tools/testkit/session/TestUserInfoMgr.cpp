/*
 * Keeps one view per context in a process-wide map, and each view forwards to the account manager
 * of its context, fetched anew on every call. signIn and reLogin act through that manager,
 * reLoginCount reads the shared test cloud's journal, and setNetworkType scripts a cloud reply
 * before it signs in.
 */
#include "tools/testkit/session/TestUserInfoMgr.h"

#include <map>
#include <memory>
#include <mutex>

#include "common/foundation/Utility.h"
#include "common/session/UserContext.h"
#include "tools/testkit/session/SessionTestSupport.h"

namespace sessiontest {

TestUserInfoMgr* testAccountOf(UserContext* context) {
    if (context == nullptr) return nullptr;
    static std::mutex mutex;
    static std::map<UserContext*, std::unique_ptr<TestUserInfoMgr>> views;
    std::lock_guard<std::mutex> lock(mutex);
    // A context not seen before gets an empty entry, filled just below. The lock covers both
    // steps, so two threads asking at once share one view. The map is keyed by address and entries
    // are not erased.
    std::unique_ptr<TestUserInfoMgr>& view = views[context];
    if (!view) view.reset(new TestUserInfoMgr(context));
    return view.get();
}

UserInfoMgr* TestUserInfoMgr::manager() const { return owner_->getUserInfoMgr(); }

int TestUserInfoMgr::signIn(const std::string& loginName, const std::string& password) {
    UserInfoMgr* account = manager();
    if (account == nullptr) return -1;
    return account->authen(utf8ToWString(loginName), utf8ToWString(password), false);
}

int TestUserInfoMgr::reLogin() {
    UserInfoMgr* account = manager();
    return account != nullptr ? account->reLogin() : -1;
}

int TestUserInfoMgr::reLoginCount() const {
    // The password sign-in route alone, not the other sign-in routes below it.
    int count = 0;
    const Json::Value entries = SharedCloud::get().cloud.journal();
    for (const Json::Value& entry : entries) {
        if (entry["method"].asString() == "POST" && entry["path"].asString() == "/api/v2/login") ++count;
    }
    return count;
}

void TestUserInfoMgr::setNetworkType(int type) {
    Json::Value script(Json::objectValue);
    script["method"] = "POST";
    script["path"] = "/api/v2/login";
    script["headers"]["x-network-type"] = std::to_string(type);
    script["count"] = 1;
    // Scripted first, because the type travels in the reply to the sign-in that follows.
    SharedCloud::get().cloud.script(script);
    const int result = signIn("alice", "alice-pass");
    EXPECT_EQ(0, result) << "sign-in with network type " << type;
    EXPECT_EQ(type, getNetworkType());
}

// Returns 0 when there is no account manager.
int TestUserInfoMgr::getNetworkType() const {
    UserInfoMgr* account = manager();
    return account != nullptr ? account->getNetworkType() : 0;
}

}  // namespace sessiontest
