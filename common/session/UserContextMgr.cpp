/*
 * Keeps all contexts of the process in one list behind one lock, split over two layers. The base
 * class does the steps that need no list: it starts and ends logging and the REST library and
 * builds a context. The derived class adds finding, registering and deleting, each under the lock.
 * A lookup by record first searches the list, then clones the oldest context for a share owner, or
 * for a team space that the server's membership listing confirms. The first context must therefore
 * exist before such a lookup can make anything.
 */
#include "common/session/UserContextMgr.h"

#include <list>
#include <mutex>
#include <new>

#include "cloudwire/client/RestClient.h"
#include "cloudwire/model/TeamspaceNode.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "common/resources/TeamspaceResMgr.h"
#include "common/session/ConfigureMgr.h"
#include "common/session/UserContext.h"
#include "common/session/UserInfoMgr.h"

namespace {

const char kModule[] = "UserContextMgr";
// Page length of the membership listing: a smaller value only means more requests, all made while
// the registry lock is held.
const int kTeamspacePageSize = 100;

}  // namespace

UserContextMgr* UserContextMgr::instance_ = nullptr;

// ---- the base class: process-wide start and end, and the steps that need no registry ----

UserContextMgr::UserContextMgr() {
    const std::wstring folder = getLocalAppDataPath() + L"\\Zivra";
    // Logging starts before the REST library and ends after it; the destructor undoes the two in
    // reverse.
    initLogService(wstringToAnsi(folder + L"\\log4cpp.conf"), CLogAssist::OUTPUT_FILE,
                   wstringToAnsi(folder + L"\\ZivraCommon.log"));
    RestClient::initialize();
}

// Runs after the derived destructor has deleted the contexts. That order matters: deleting the
// signed-in user's account manager still sends a logout through the REST library and may write to
// the log.
UserContextMgr::~UserContextMgr() {
    try {
        RestClient::deinitialize();
        uninitLogService();
    } catch (...) {
        // Release always completes.
    }
}

// The base class has no list, so its lookups find nothing; getInstance makes the derived class,
// which overrides them.
UserContext* UserContextMgr::getUserContext(int64_t) { return nullptr; }

UserContext* UserContextMgr::getUserContext(const UserContextId&) { return nullptr; }

// Builds a clone without locking, registering it or looking for an existing one. The caller does
// all three, and until it registers the clone nobody owns it.
UserContext* UserContextMgr::createUserContext(UserContext* parent, int64_t id, UserContextType type,
                                               const std::wstring& name) {
    if (parent == nullptr) return nullptr;
    UserContext* context = parent->clone();
    if (context == nullptr) return nullptr;
    // The identity goes in before the managers are requested below, because the settings folder is
    // derived from it.
    context->id.id = id;
    context->id.name = name;
    context->id.type = type;
    context->id.parentId = parent->id.id;
    // The clone's own settings live under the parent user's data folder, in a folder named by its id.
    if (ConfigureMgr* configure = context->getConfigureMgr()) {
        // For a team space 77 under user 1001 this is init(77, 1001). The signed-in user's own
        // context passes its cloud id twice instead.
        configure->init(context->id.id, context->id.parentId);
        configure->load();
    }
    // The clone's account manager holds the context's id as cloud user id, so a team-space id for
    // a team space. The user, enterprise and account ids are copied from the parent once, at
    // creation.
    UserInfoMgr* own = context->getUserInfoMgr();
    UserInfoMgr* parentInfo = parent->getUserInfoMgr();
    if (own != nullptr) {
        own->setCloudUserId(id);
        own->setDisplayName(name);
        if (parentInfo != nullptr) {
            own->setUserId(parentInfo->getUserId());
            own->setEnterpriseId(parentInfo->getEnterpriseId());
            own->setAccountId(parentInfo->getAccountId());
        }
    }
    // A manager that could not be made does not fail the context; its values are simply not set.
    return context;
}

UserContext* UserContextMgr::createUserContext(int64_t constructionId) {
    return new (std::nothrow) UserContext(constructionId);
}

int UserContextMgr::removeUserContext(const UserContextId&) { return resultcode::kNotSupported; }

UserContext* UserContextMgr::getDefaultUserContext() { return nullptr; }

// ---- the registry ----

class UserContextMgrImpl : public UserContextMgr {
public:
    UserContextMgrImpl() = default;
    ~UserContextMgrImpl() override;

    UserContext* getUserContext(int64_t id) override;
    UserContext* getUserContext(const UserContextId& id) override;
    UserContext* createUserContext(UserContext* parent, int64_t id, UserContextType type,
                                   const std::wstring& name) override;
    UserContext* createUserContext(int64_t constructionId) override;
    int removeUserContext(const UserContextId& id) override;
    UserContext* getDefaultUserContext() override;

private:
    // Under the lock.
    UserContext* find(int64_t id) const;
    // Does not look for duplicates, so callers run find first under the same lock.
    UserContext* createRegistered(UserContext* parent, int64_t id, UserContextType type,
                                  const std::wstring& name);
    UserContext* findTeamspace(UserContext* parent, const UserContextId& id);

    // The order carries meaning: the front is the default context and the parent of every clone
    // made by a record lookup.
    std::list<UserContext*> contexts_;  // in creation order; owned
    // Held for each whole operation, server requests of the team-space lookup included. Not
    // recursive: nothing that runs under it may call the registry again.
    std::mutex mutex_;
};

UserContextMgr* UserContextMgr::getInstance() {
    if (instance_ == nullptr) instance_ = new (std::nothrow) UserContextMgrImpl();
    return instance_;
}

void UserContextMgr::releaseInstance() {
    UserContextMgr* registry = instance_;
    // The pointer is emptied before the deletion, so getInstance cannot hand out a registry that
    // is being destroyed.
    instance_ = nullptr;
    delete registry;
}

UserContextMgrImpl::~UserContextMgrImpl() {
    // The first context first: it owns the session-wide managers, whose threads (transfers, work
    // modes) may still reach the clones until they have stopped.
    for (UserContext* context : contexts_) {
        // Each context has its own try block, so one that throws does not keep the rest from being
        // deleted.
        try {
            delete context;
        } catch (...) {
            // The registry goes in any case; a manager that throws while it is deleted leaves nothing to undo.
        }
    }
    contexts_.clear();
}

// The oldest match wins. Before sign-in a bare context has id 0, so with two bare contexts find(0)
// answers the one made first.
UserContext* UserContextMgrImpl::find(int64_t id) const {
    for (UserContext* context : contexts_) {
        if (context->id.id == id) return context;
    }
    return nullptr;
}

UserContext* UserContextMgrImpl::getUserContext(int64_t id) {
    std::lock_guard<std::mutex> guard(mutex_);
    return find(id);
}

UserContext* UserContextMgrImpl::createRegistered(UserContext* parent, int64_t id, UserContextType type,
                                                  const std::wstring& name) {
    // The qualified name calls the base version directly. A plain call would reach the override,
    // which locks mutex_ a second time and would hang.
    UserContext* context = UserContextMgr::createUserContext(parent, id, type, name);
    if (context != nullptr) contexts_.push_back(context);
    return context;
}

UserContext* UserContextMgrImpl::getUserContext(const UserContextId& id) {
    std::lock_guard<std::mutex> guard(mutex_);
    // Searching and creating happen under one hold of the lock, so two threads asking for the same
    // missing id get the same context.
    if (UserContext* found = find(id.id)) return found;
    if (contexts_.empty()) return nullptr;
    UserContext* parent = contexts_.front();
    switch (id.type) {
        case UserContext_ShareUser:
            // A share owner is taken from the record as given; only team spaces are checked with
            // the server.
            return createRegistered(parent, id.id, UserContext_ShareUser, id.name);
        case UserContext_Teamspace:
            return findTeamspace(parent, id);
        default:
            return nullptr;
    }
}

UserContext* UserContextMgrImpl::findTeamspace(UserContext* parent, const UserContextId& id) {
    TeamspaceResMgr* teamspaces = parent->getTeamspaceResMgr();
    if (teamspaces == nullptr) return nullptr;
    std::list<TeamspaceMembership> memberships;
    int64_t total = 0;
    do {
        // The number of memberships collected so far is the offset of the next page. With 250
        // memberships the offsets are 0, 100 and 200, and the loop ends at 250. If the third page
        // came back empty, 200 would still be below 250 and the lookup would fail. A total of 0
        // ends the loop after one request.
        const size_t before = memberships.size();
        const int result =
            teamspaces->listTeamspacesByUser(memberships, total, parent->id.id, static_cast<int64_t>(before),
                                             kTeamspacePageSize, "teamRole", "ASC");
        if (result != 0) return nullptr;
        // A page that brings nothing before the total is reached would be asked again for ever
        // (the registry lock held all the while): the listing is incomplete, so the lookup fails.
        if (memberships.size() == before && static_cast<int64_t>(before) < total) {
            CLogAssist::WriteLog(
                "UserContextMgrImpl::getUserContext", __LINE__, kModule, loglevel::kError,
                resultcode::kFailed, "team-space listing of user %lld ended at %zu of %lld memberships.",
                static_cast<long long>(parent->id.id), before, static_cast<long long>(total));
            return nullptr;
        }
    } while (static_cast<int64_t>(memberships.size()) < total);

    for (const TeamspaceMembership& membership : memberships) {
        if (membership.teamspace.id != id.id) continue;
        UserContext* context = createRegistered(parent, id.id, id.type, id.name);
        if (context == nullptr) return nullptr;
        // Id and name now follow the server's membership entry, whatever name the caller's record
        // carried.
        context->id.id = membership.teamspace.id;
        context->id.parentId = parent->id.id;
        context->id.type = UserContext_Teamspace;
        context->id.name = utf8ToWString(membership.teamspace.name);
        return context;
    }
    // The user is not a member of this team space, so no context has been made.
    return nullptr;
}

UserContext* UserContextMgrImpl::createUserContext(UserContext* parent, int64_t id, UserContextType type,
                                                   const std::wstring& name) {
    std::lock_guard<std::mutex> guard(mutex_);
    // An existing context is returned unchanged, even when the parent, type or name passed here
    // differ from its own.
    if (UserContext* found = find(id)) return found;
    return createRegistered(parent, id, type, name);
}

UserContext* UserContextMgrImpl::createUserContext(int64_t constructionId) {
    std::lock_guard<std::mutex> guard(mutex_);
    // Calls the base version by its qualified name for the same reason as createRegistered. The id
    // stays 0 until sign-in fills it.
    UserContext* context = UserContextMgr::createUserContext(constructionId);
    if (context != nullptr) contexts_.push_back(context);
    return context;
}

int UserContextMgrImpl::removeUserContext(const UserContextId& id) {
    std::lock_guard<std::mutex> guard(mutex_);
    for (auto it = contexts_.begin(); it != contexts_.end(); ++it) {
        if ((*it)->id.id != id.id) continue;
        // The pointer is saved first because erase invalidates the iterator. The deletion runs
        // under the lock and, for the signed-in user's context, includes the logout request.
        UserContext* context = *it;
        contexts_.erase(it);
        try {
            delete context;
        } catch (...) {
            // The context is out of the registry already; a manager that throws while it is deleted leaves nothing to undo.
        }
        return 0;
    }
    return resultcode::kFailed;
}

UserContext* UserContextMgrImpl::getDefaultUserContext() {
    std::lock_guard<std::mutex> guard(mutex_);
    return contexts_.empty() ? nullptr : contexts_.front();
}
