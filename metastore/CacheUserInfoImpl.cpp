/*
 * Keeps a directory of people in SQLite and answers searches and name lookups from it. The
 * constructor reads the mail domain, opens the table and, when the table is new, adds the
 * account's own row. A name lookup goes from names_ to the table and then to the server, whose
 * answer is written back through addUser. mutex_ guards the connection and names_ once the object
 * is built; it is not recursive, so addUser is called only where the lock is not held.
 */
#include "metastore/CacheUserInfoImpl.h"

#include <exception>

#include "cloudwire/model/Configure.h"
#include "cloudwire/model/TeamspaceNode.h"
#include "common/foundation/CInIHelper.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/CppSQLiteUtility.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/PrintObj.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/SqlSupport.h"
#include "common/foundation/Utility.h"
#include "common/resources/TeamspaceResMgr.h"
#include "common/session/ConfigureMgr.h"
#include "common/session/UserContext.h"
#include "common/session/UserInfoMgr.h"
#include "metastore/CacheLog.h"
#include "metastore/CacheStore.h"

using resultcode::kSqlFailed;

namespace {

const char* const kModule = "CacheUserInfo";
const char* const kTable = "tb_user";
const char* const kDbFile = "cacheUserInfo.db";

const Metastore::CacheLog kLog(kModule, "CacheUserInfoImpl");

// Fields are read by position, so a SELECT handed to this function must list id, name, type,
// login_name, email and department in that order. A NULL column becomes 0 or an empty string.
template <typename Record>
void readUser(CppSQLite3Query& q, Record& user) {
    user.id = q.getInt64Field(0, 0);
    user.name = q.getStringField(1, "");
    user.type = q.getIntField(2, 0);
    user.loginName = q.getStringField(3, "");
    user.email = q.getStringField(4, "");
    user.department = q.getStringField(5, "");
}

}  // namespace

CacheUserInfoImpl::CacheUserInfoImpl(UserContext* context, const std::wstring& userFolder)
    : context_(context), ready_(false) {
    // Without a context, a configuration manager or a configuration path the domain stays empty,
    // and makeCondition then leaves mail addresses out of the search. The setting is read once, so
    // a change to it reaches only objects built later.
    if (context_ && context_->getConfigureMgr()) {
        Configure settings;
        context_->getConfigureMgr()->copyConfigure(settings);
        if (!settings.ConfigPath.empty()) {
            CInIHelper ini(settings.ConfigPath);
            mailDomain_ = wstringToUtf8(ini.readString(L"CONFIGURE", L"UserSearchMailDomain", L""));
        }
    }
    createUserTable(userFolder);
}

CacheUserInfoImpl::~CacheUserInfoImpl() {
    boost::mutex::scoped_lock lock(mutex_);
    names_.clear();
    Metastore::closeStore(db_);
}

void CacheUserInfoImpl::createUserTable(const std::wstring& userFolder) {
    bool created = false;
    try {
        Metastore::openUserStore(db_, userFolder, kDbFile);
        created = Metastore::createTable(
            db_, kTable,
            formatString("CREATE TABLE %s (%s INTEGER PRIMARY KEY NOT NULL,%s INTEGER NOT "
                         "NULL,%s VARCHAR,%s VARCHAR,%s VARCHAR,%s VARCHAR);",
                         kTable, "id", "type", "name", "login_name", "email", "department"),
            "tb_user_idx1", "id");
        // Has to be set before the addUser call below, which gives up while ready_ is false. An
        // exception above skips this line; searches and writes then fail, while getUserName still
        // turns to the server.
        ready_ = true;
    } catch (const CppSQLite3Exception& e) {
        kLog.failure("createUserTable", e);
    } catch (...) {
        kLog.unknown("createUserTable");
    }
    // created is false both for an existing table and after a failure, so the account's row is
    // added here only to a table just made.
    if (!created || !context_ || !context_->getUserInfoMgr()) return;
    UserInfoMgr* account = context_->getUserInfoMgr();
    StorageUserInfo self;
    // The account is asked for by getUserId, but its row is keyed by cloudUserId, since selfId
    // looks rows up by the cloud id.
    if (account->getCurUserInfo(account->getUserId(), self) != 0) return;
    ShareUserInfo user;
    user.id = self.cloudUserId;
    user.name = self.name;
    user.loginName = self.loginName;
    user.email = self.email;
    // The department column carries the account's description; getCurUserInfo maps it back the
    // same way.
    user.department = self.description;
    user.type = 0;
    addUser(user);
}

int64_t CacheUserInfoImpl::selfId() {
    // With no account, -1 goes into the SQL like an ordinary id: a search then filters on id <>
    // -1.
    if (!context_ || !context_->getUserInfoMgr()) return -1;
    return context_->getUserInfoMgr()->getCloudUserId();
}

int CacheUserInfoImpl::addUser(const std::vector<ShareUserInfo>& users) {
    if (users.empty()) return 0;
    boost::mutex::scoped_lock lock(mutex_);
    if (!ready_) return kSqlFailed;
    try {
        PrintObj dump;
        // One transaction spans the whole batch. An exception leaves the block before commit, so
        // rows already replaced do not stay behind as half a batch.
        Transaction transaction(db_);
        for (const ShareUserInfo& user : users) {
            // id is the primary key, so REPLACE removes a row with the same id and inserts this
            // one, and an empty field overwrites a filled one. When the vector holds an id twice,
            // the later entry wins. The columns are named because the table was created with type
            // ahead of name.
            db_.execDML(formatString("REPLACE INTO %s (%s,%s,%s,%s,%s,%s) VALUES (%lld,'%s',%d,'%s','%s','%s')",
                                     kTable, "id", "name", "type", "login_name", "email", "department",
                                     static_cast<long long>(user.id),
                                     CppSQLiteUtility::formatSqlStr(user.name).c_str(), user.type,
                                     CppSQLiteUtility::formatSqlStr(user.loginName).c_str(),
                                     CppSQLiteUtility::formatSqlStr(user.email).c_str(),
                                     CppSQLiteUtility::formatSqlStr(user.department).c_str())
                            .c_str());
            dump.item << user.id << "-";
            dump.append(user.name);
        }
        transaction.commit();
        CLogAssist::WriteLog(kLog.function("addUser"), __LINE__, kModule, loglevel::kTrace, resultcode::kOk,
                             "saveCache. size:%d, [%s]", static_cast<int>(users.size()), dump.str().c_str());
        return 0;
    } catch (const CppSQLite3Exception& e) {
        kLog.failure("addUser", e);
    } catch (...) {
        kLog.unknown("addUser");
    }
    return kSqlFailed;
}

int CacheUserInfoImpl::addUser(const ShareUserInfo& user) { return addUser(std::vector<ShareUserInfo>{user}); }

// For selfId 7, keyword "ann" and domain "corp.test" the text is WHERE id <> 7 AND (name LIKE
// '%ann%' OR login_name LIKE '%ann%' OR email LIKE '%ann%@corp.test'), with ESCAPE '/' after each
// pattern. The parentheses matter: AND binds tighter than OR, so without them the user's own row
// could come back through a login name or mail match.
std::string CacheUserInfoImpl::makeCondition(int64_t selfId, const std::string& keyword,
                                             const std::string& mailDomain) {
    std::string condition = formatString("WHERE %s <> %lld ", "id", static_cast<long long>(selfId));
    if (keyword.empty()) return condition;
    // The keyword is a literal text: its LIKE characters are escaped, never wildcards.
    const std::string like = CppSQLiteUtility::formaSqlLikeStr(keyword);
    condition += formatString("AND (%s LIKE '%%%s%%' ESCAPE '/' OR %s LIKE '%%%s%%' ESCAPE '/'", "name",
                              like.c_str(), "login_name", like.c_str());
    if (!mailDomain.empty()) {
        // The pattern supplies the @ itself and has no % after the domain, so the address must end
        // with it.
        condition += formatString(" OR %s LIKE '%%%s%%@%s' ESCAPE '/'", "email", like.c_str(),
                                  CppSQLiteUtility::formaSqlLikeStr(mailDomain).c_str());
    }
    condition += ") ";
    return condition;
}

template <typename Record>
int CacheUserInfoImpl::getUsers(const std::string& keyword, std::vector<Record>& users, int32_t limit) {
    const std::string condition = makeCondition(selfId(), keyword, mailDomain_);
    boost::mutex::scoped_lock lock(mutex_);
    if (!ready_) return kSqlFailed;
    try {
        // LIMIT 0, 20 gives the first 20 matches in no promised order, as there is no ORDER BY. In
        // SQLite a limit of 0 gives no rows and a negative one sets no bound.
        CppSQLite3Query q = db_.execQuery(formatString("SELECT %s, %s, %s, %s, %s, %s FROM %s %s LIMIT 0, %d", "id",
                                                       "name", "type", "login_name", "email", "department", kTable,
                                                       condition.c_str(), limit)
                                              .c_str());
        for (; !q.eof(); q.nextRow()) {
            Record user;
            readUser(q, user);
            users.push_back(user);
        }
        return 0;
    } catch (const CppSQLite3Exception& e) {
        kLog.failure("getUser", e);
    } catch (...) {
        kLog.unknown("getUser");
    }
    return kSqlFailed;
}

int CacheUserInfoImpl::getUser(const std::string& keyword, std::vector<SystemUserInfo>& users, int32_t limit) {
    return getUsers(keyword, users, limit);
}

int CacheUserInfoImpl::getUser(const std::string& keyword, std::vector<ShareUserInfo>& users, int32_t limit) {
    return getUsers(keyword, users, limit);
}

// The inner block releases the lock before the server is asked. getRemoteUserName calls addUser,
// which takes the same mutex and would block forever, and other threads can use the cache during
// the request. Two threads may therefore ask for the same user at once, and each stores its
// answer.
std::string CacheUserInfoImpl::getUserName(int64_t teamId, int64_t userId) {
    {
        boost::mutex::scoped_lock lock(mutex_);
        auto known = names_.find(userId);
        if (known != names_.end()) return known->second;
        if (ready_) {
            try {
                CppSQLite3Query q = db_.execQuery(formatString("SELECT %s FROM %s WHERE %s = %lld LIMIT 0, 1", "name",
                                                               kTable, "id", static_cast<long long>(userId))
                                                      .c_str());
                if (!q.eof()) {
                    const std::string name = q.getStringField(0, "");
                    names_[userId] = name;
                    return name;
                }
            } catch (const CppSQLite3Exception& e) {
                // A failed query does not end the lookup: control leaves the block and goes on to
                // the server, as it does when the row is missing.
                kLog.failure("getUserName", e);
            } catch (...) {
                kLog.unknown("getUserName");
            }
        }
    }
    const std::string name = getRemoteUserName(teamId, userId);
    // An empty answer is not remembered, so the next call for this user can ask the server again.
    if (!name.empty()) {
        boost::mutex::scoped_lock lock(mutex_);
        names_[userId] = name;
    }
    return name;
}

std::string CacheUserInfoImpl::getRemoteUserName(int64_t teamId, int64_t userId) {
    if (!context_ || !context_->getTeamspaceResMgr()) return std::string();
    TeamspaceMembership membership;
    if (context_->getTeamspaceResMgr()->getTeamspaceMembership(membership, teamId, userId) != 0) return std::string();
    ShareUserInfo user;
    user.id = membership.member.id;
    // The reader of one membership keeps no member name; the login name is what the reply names
    // the member by then.
    user.name = membership.member.name.empty() ? membership.member.loginName : membership.member.name;
    user.loginName = membership.member.loginName;
    user.department = membership.member.description;
    user.type = 0;
    // The result does not affect the answer: the name is returned even when the row could not be
    // written.
    addUser(user);
    return user.name;
}

int CacheUserInfoImpl::getCurUserInfo(StorageUserInfo& info) {
    const int64_t self = selfId();
    boost::mutex::scoped_lock lock(mutex_);
    if (!ready_) return kSqlFailed;
    try {
        // The row is found by the cloud user id: the display name need not equal the login name.
        CppSQLite3Query q = db_.execQuery(formatString("SELECT %s, %s, %s, %s, %s FROM %s WHERE %s=%lld LIMIT 0, 1",
                                                       "id", "name", "login_name", "email", "department", kTable,
                                                       "id", static_cast<long long>(self))
                                              .c_str());
        // A missing row counts as a failure and leaves info untouched.
        if (q.eof()) return kSqlFailed;
        info.cloudUserId = q.getInt64Field(0, 0);
        info.name = q.getStringField(1, "");
        info.loginName = q.getStringField(2, "");
        info.email = q.getStringField(3, "");
        info.description = q.getStringField(4, "");
        return 0;
    } catch (const CppSQLite3Exception& e) {
        kLog.failure("getCurUserInfo", e);
    } catch (...) {
        kLog.unknown("getCurUserInfo");
    }
    return kSqlFailed;
}
