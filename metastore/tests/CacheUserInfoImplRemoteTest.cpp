// The user directory cache: its file and the signed-in user's row, writes, the keyword search and
// the name look-up that falls back on the team space's member record of the test cloud.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cloudwire/model/Configure.h"
#include "common/foundation/CInIHelper.h"
#include "common/foundation/CppSQLite3DB.h"
#include "common/foundation/Utility.h"
#include "common/session/ConfigureMgr.h"
#include "tools/testkit/session/SessionTestSupport.h"
#include "metastore/CacheUserInfoImpl.h"
#include "metastore/MsgListenerImpl.h"

using namespace sessiontest;

namespace {

ShareUserInfo user(int64_t id, const std::string& name, const std::string& login, const std::string& email) {
    ShareUserInfo u;
    u.id = id;
    u.name = name;
    u.loginName = login;
    u.email = email;
    u.department = "Dept " + name;
    u.type = static_cast<int32_t>(id % 3);
    return u;
}

class CacheUserInfoTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        ASSERT_TRUE(signIn("alice"));
        Configure settings;
        first()->getConfigureMgr()->copyConfigure(settings);
        CInIHelper(settings.ConfigPath).writeString(L"CONFIGURE", L"UserSearchMailDomain", L"corp.example");
    }
    std::wstring folder() { return MsgListenerImpl::userFolder(first()) + L"\\users"; }
    CacheUserInfoImpl& cache() {
        if (!cache_) cache_.reset(new CacheUserInfoImpl(first(), folder()));
        return *cache_;
    }
    std::set<int64_t> found(const std::string& keyword, int32_t limit = 20) {
        std::vector<ShareUserInfo> users;
        EXPECT_EQ(cache().getUser(keyword, users, limit), 0);
        std::set<int64_t> ids;
        for (const auto& u : users) ids.insert(u.id);
        return ids;
    }

    std::unique_ptr<CacheUserInfoImpl> cache_;
};

TEST_F(CacheUserInfoTest, ANewFileHoldsTheTableAndTheSignedInUsersRowFromTheServer) {
    StorageUserInfo self;
    ASSERT_EQ(cache().getCurUserInfo(self), 0);
    EXPECT_EQ(self.cloudUserId, kAlice);
    EXPECT_EQ(self.loginName, "alice");
    EXPECT_EQ(self.email, "alice@example.com");

    CppSQLite3DB db;
    db.open(wstringToUtf8(folder() + L"\\cacheUserInfo.db").c_str());
    CppSQLite3Query columns = db.execQuery("PRAGMA table_info(tb_user)");
    std::vector<std::string> names;
    for (; !columns.eof(); columns.nextRow()) names.push_back(columns.getStringField(1, ""));
    EXPECT_EQ(names, (std::vector<std::string>{"id", "type", "name", "login_name", "email", "department"}));
    EXPECT_TRUE(db.execQuery("SELECT 1 FROM sqlite_master WHERE name='tb_user_idx1'").eof() == false);

    // An existing table is used as it is: the server is not asked again.
    cache_.reset();
    cloud().clearJournal();
    ASSERT_EQ(cache().getCurUserInfo(self), 0);
    EXPECT_EQ(cloud().countRequests("/users/"), 0);
}

TEST_F(CacheUserInfoTest, WritesReplaceWholeRowsAndKeepQuotesAndNonAsciiText) {
    EXPECT_EQ(cache().addUser(std::vector<ShareUserInfo>()), 0);
    ASSERT_EQ(cache().addUser(user(7, "O'Brien", "ob'rien", "o'b@corp.example")), 0);
    std::vector<ShareUserInfo> got;
    ASSERT_EQ(cache().getUser("O'B", got, 10), 0);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].name, "O'Brien");
    EXPECT_EQ(got[0].loginName, "ob'rien");
    EXPECT_EQ(got[0].email, "o'b@corp.example");
    EXPECT_EQ(got[0].department, "Dept O'Brien");
    EXPECT_EQ(got[0].type, 1);
    EXPECT_EQ(got[0].role, "viewer");

    // A later write of the same id replaces every field; the output is appended to.
    ShareUserInfo again = user(7, "Zoë Ünal", "zoe", "");
    again.department.clear();
    ASSERT_EQ(cache().addUser(std::vector<ShareUserInfo>{again, user(8, "Eight", "eight", "")}), 0);
    ASSERT_EQ(cache().getUser("Zoë", got, 10), 0);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].name, "Zoë Ünal");
    EXPECT_EQ(got[1].loginName, "zoe");
    EXPECT_EQ(got[1].department, "");
    EXPECT_EQ(found("O'B"), std::set<int64_t>());
}

TEST_F(CacheUserInfoTest, SearchMatchesNamesLoginsAndAddressesOfTheSearchDomainLiterally) {
    ASSERT_EQ(cache().addUser(std::vector<ShareUserInfo>{
                  user(11, "Lisa", "lsmith", "lsmith@other.example"),
                  user(12, "Bo", "oliver", "bo@other.example"),
                  user(13, "Max", "max", "amelie@corp.example"),
                  user(14, "Nina", "nina", "ali@other.example"),
                  user(15, "per_cent", "p%c", "pc@corp.example"),
                  user(16, "perXcent", "pyc", "pxc@corp.example"),
                  user(17, "Tom", "tom", "tom@corp.example.net"),
              }),
              0);
    // Alice's own row (written at creation) is never a search result.
    ASSERT_EQ(cache().addUser(user(kAlice, "Ali Alice", "alice", "alice@corp.example")), 0);
    struct Case {
        const char* keyword;
        std::set<int64_t> ids;
    } cases[] = {
        {"", {11, 12, 13, 14, 15, 16, 17}},
        {"li", {11, 12, 13}},  // name, login name, address of the domain; 14 is of another domain
        {"LI", {11, 12, 13}},  // LIKE ignores the case of ASCII letters
        {"_", {15}},           // a LIKE character stands for itself
        {"%", {15}},
        {"r_c", {15}},
        {"tom", {17}},
        {"corp", {}},  // the domain is not part of the address's searched text
        {"' OR 1=1 --", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyword);
        EXPECT_EQ(found(c.keyword), c.ids);
    }
    EXPECT_EQ(found("", 3).size(), 3u);
    std::vector<SystemUserInfo> system;
    ASSERT_EQ(cache().getUser("li", system, 20), 0);
    EXPECT_EQ(system.size(), 3u);
}

TEST_F(CacheUserInfoTest, NamesComeFromTheMapTheTableOrOnceFromTheServer) {
    ASSERT_EQ(cache().addUser(user(21, "Cached", "cached", "")), 0);
    cloud().clearJournal();
    EXPECT_EQ(cache().getUserName(kFirstTeamspace, 21), "Cached");
    EXPECT_EQ(cloud().countRequests("/memberships/"), 0);

    // Carol is a member of the first team space but not in the cache: one request, then the map
    // answers, and the row is written.
    EXPECT_EQ(cache().getUserName(kFirstTeamspace, kCarol), "carol");
    EXPECT_EQ(cache().getUserName(kFirstTeamspace, kCarol), "carol");
    EXPECT_EQ(cloud().countRequests("/memberships/"), 1);
    std::vector<ShareUserInfo> rows;
    ASSERT_EQ(cache().getUser("carol", rows, 5), 0);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, kCarol);

    // A failed request answers empty and is asked again next time.
    scriptReply("GET", "*/memberships/*", 500, "{}", 2);
    cloud().clearJournal();
    EXPECT_EQ(cache().getUserName(kFirstTeamspace, kBob), "");
    EXPECT_EQ(cache().getUserName(kFirstTeamspace, kBob), "");
    EXPECT_EQ(cloud().countRequests("/memberships/"), 2);
    // The remembered answer outlives a change of the row.
    ASSERT_EQ(cache().addUser(user(21, "Renamed", "cached", "")), 0);
    EXPECT_EQ(cache().getUserName(kFirstTeamspace, 21), "Cached");
}

TEST_F(CacheUserInfoTest, AFileThatCannotBeOpenedLeavesAnObjectWhoseOperationsFail) {
    // A plain file where the folder should be.
    const std::wstring blocked = MsgListenerImpl::userFolder(first()) + L"\\blocked";
    createDirectories(MsgListenerImpl::userFolder(first()));
    {
        CInIHelper(blocked).writeString(L"x", L"y", L"z");
    }
    CacheUserInfoImpl broken(first(), blocked + L"\\inner");
    StorageUserInfo self;
    EXPECT_EQ(broken.getCurUserInfo(self), -9300);
    EXPECT_EQ(broken.addUser(user(1, "a", "a", "")), -9300);
    std::vector<ShareUserInfo> users;
    EXPECT_EQ(broken.getUser("", users, 5), -9300);
}

}  // namespace
