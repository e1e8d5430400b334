#pragma once
// The process-wide registry of user contexts. Its first use starts the core library's logging
// and the REST library; it creates, finds and removes contexts, makes missing team-space and
// share-owner contexts on lookup, and deletes every context when it is released. The main program
// creates the first context at start-up with its main window handle; sign-in makes that context
// the signed-in user's; everybody else finds contexts here and never deletes them.
#include <cstdint>
#include <string>

#include "common/CommonExport.h"
#include "common/session/UserContextId.h"

class UserContext;

class COMMON_API UserContextMgr {
public:
    // The registry, made on the first call (null when memory runs out). Called first on the main
    // program's UI thread, before other threads use the registry.
    static UserContextMgr* getInstance();
    // Deletes every context and the registry; after the other threads have stopped.
    static void releaseInstance();

    virtual ~UserContextMgr();
    UserContextMgr(const UserContextMgr&) = delete;
    UserContextMgr& operator=(const UserContextMgr&) = delete;

    // The first context with this own id, or null.
    virtual UserContext* getUserContext(int64_t id);
    // The context with the record's id; a missing team-space (type 2) or share-owner (type 4)
    // context is made from the record, the team space looked up among the signed-in user's
    // memberships. Null for other types, an unknown team space or a failed lookup.
    virtual UserContext* getUserContext(const UserContextId& id);
    // The registered context with this own id, else a clone of the parent with this identity,
    // registered. Null when memory runs out.
    virtual UserContext* createUserContext(UserContext* parent, int64_t id, UserContextType type,
                                           const std::wstring& name);
    // A new bare context, registered (the same construction id may be registered more than once).
    virtual UserContext* createUserContext(int64_t constructionId);
    // Deletes and unregisters the first context with the record's id: 0, or -1 when none.
    virtual int removeUserContext(const UserContextId& id);
    // The first context made (the main program's), or null.
    virtual UserContext* getDefaultUserContext();

protected:
    // Starts logging and the REST library.
    UserContextMgr();

    static UserContextMgr* instance_;
};
