/*
 * Gives a borrowed client back in the destructor, fetching the network manager only then, so the
 * context must outlive the guard.
 */
#include "common/session/ConnectionGuarder.h"

#include "common/session/NetworkMgr.h"
#include "common/session/UserContext.h"

ConnectionGuarder::ConnectionGuarder(UserContext* context, RestClient* client)
    : context_(context), client_(client) {}

ConnectionGuarder::~ConnectionGuarder() {
    if (context_ == nullptr || client_ == nullptr) return;
    if (NetworkMgr* network = context_->getNetworkMgr()) network->releaseRestClient(client_);
}
