/*
 * Carries out the favourites operations of one user by passing each call to a REST client made
 * from the user's context. A call builds its client, forwards the arguments, logs a result other
 * than 0 and returns that result unchanged. Callers see only the abstract class and get the object
 * from create.
 */
#include "common/resources/FavorResMgr.h"

#include <new>

#include "cloudwire/client/RestClient.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/resources/ResourceCall.h"
#include "platform/text/Text.h"

using loglevel::kError;
using resources::PlainClient;

// The interface holds no data: its special members only exist to be exported.
FavorResMgr::FavorResMgr() = default;
FavorResMgr::FavorResMgr(const FavorResMgr&) = default;
FavorResMgr& FavorResMgr::operator=(const FavorResMgr&) = default;
FavorResMgr::~FavorResMgr() = default;

namespace {
const char kModule[] = "FavorResMgr";
}  // namespace

class FavorResMgrImpl : public FavorResMgr {
public:
    // Only stores the pointer. No client is made until an operation is called.
    explicit FavorResMgrImpl(UserContext* owner) : context(owner) {}

    int32_t listFavorFile(int64_t ownerId, std::list<FavorNodeInfo>& favourites, int64_t& total) override {
        // Lives until the method returns, so no client is kept between calls.
        PlainClient client(context);
        const int32_t result = client->listFavorFile(ownerId, favourites, total);
        // Logging is all that happens on failure: there is no retry, and the output arguments stay
        // as the client left them.
        if (result != 0) {
            CLogAssist::WriteLog("FavorResMgrImpl::listFavorFile", __LINE__, kModule, loglevel::kError,
                                 result, "listFavorFile of %" ZPRId64 " failed.", ownerId);
        }
        return result;
    }
    int32_t deleteFavorFile(int64_t favouriteId) override {
        PlainClient client(context);
        const int32_t result = client->deleteFavorFile(favouriteId);
        if (result != 0) {
            CLogAssist::WriteLog("FavorResMgrImpl::deleteFavorFile", __LINE__, kModule, loglevel::kError,
                                 result, "deleteFavorFile of %" ZPRId64 " failed.", favouriteId);
        }
        return result;
    }
    int32_t getFavorFileInfo(int64_t favouriteId, FavorNodeInfo& favourite) override {
        PlainClient client(context);
        const int32_t result = client->getFavorFileInfo(favouriteId, favourite);
        if (result != 0) {
            CLogAssist::WriteLog("FavorResMgrImpl::getFavorFileInfo", __LINE__, kModule, loglevel::kError,
                                 result, "getFavorFileInfo of %" ZPRId64 " failed.", favouriteId);
        }
        return result;
    }

private:
    // Not owned and never deleted here. It must outlive this object, since every operation uses
    // it.
    UserContext* context;
};

// The nothrow form returns null instead of throwing when memory runs out, so the result needs a
// check before use.
FavorResMgr* FavorResMgr::create(UserContext* context) { return new (std::nothrow) FavorResMgrImpl(context); }
