#pragma once
// The per-user manager of favourites: list, read and remove. Every operation forwards to the REST
// client on a client of its own and answers its code. Made by the context on first request and
// deleted with it.
#include <cstdint>
#include <list>

#include "cloudwire/client/RestClientFavoriteTrashTaskTypes.h"
#include "cloudwire/model/FavorNode.h"
#include "common/CommonExport.h"

class UserContext;

class COMMON_API FavorResMgr {
public:
    // The manager of the context, or null when memory runs out.
    static FavorResMgr* create(UserContext* context);

    FavorResMgr();
    FavorResMgr(const FavorResMgr& other);
    FavorResMgr& operator=(const FavorResMgr& other);
    virtual ~FavorResMgr();

    virtual int32_t listFavorFile(int64_t ownerId, std::list<FavorNodeInfo>& favourites, int64_t& total) = 0;
    virtual int32_t deleteFavorFile(int64_t favouriteId) = 0;
    virtual int32_t getFavorFileInfo(int64_t favouriteId, FavorNodeInfo& favourite) = 0;
};
