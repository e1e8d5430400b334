#pragma once
// Where every component of a session borrows a REST client for a server call and gives it back.
// Each borrowing gets a new client built from the session's current access token and settings;
// the pooled upload and download limits are spread over the live transfer clients, their speeds
// are summed, and the last finished call decides the network state. Session-wide: the signed-in
// context creates it and its clones share it.
#include <cstdint>
#include <vector>

#include "common/CommonExport.h"

class RestClient;
class UserContext;

// The kinds of a borrowed client.
enum RestClientKind : int {
    RestClient_Plain = 0,
    RestClient_Upload = 1,
    RestClient_Download = 2,
};

// The network state judged from the last finished call.
enum NetworkState : int {
    NetworkState_Fine = 0,
    NetworkState_Slow = 1,
    NetworkState_Unreachable = 2,
};

class COMMON_API NetworkMgr {
public:
    NetworkMgr();
    virtual ~NetworkMgr();
    NetworkMgr(const NetworkMgr&) = delete;
    NetworkMgr& operator=(const NetworkMgr&) = delete;

    // Null when memory runs out.
    static NetworkMgr* create(UserContext* context);

    // A new client of the kind, never one that another caller holds; give it back through a
    // ConnectionGuarder.
    virtual RestClient* getRestClient(const int& kind) = 0;
    // Records the client's last result and duration and ends its borrowing. A plain client is
    // deleted at once; a transfer client stays until the next speed query of its kind has counted it.
    virtual void releaseRestClient(RestClient* client) = 0;
    // Bytes per second of the transfer clients of the kind, each weighted by its age.
    virtual int64_t getUploadSpeed() = 0;
    virtual int64_t getDownloadSpeed() = 0;
    // A NetworkState; clears the recorded result code.
    virtual int getNetworkState() = 0;
};

// What the diagnostics and tests read of a manager's client registry: one entry per registered
// client, in registry order.
struct NetworkClientRecord {
    int kind = RestClient_Plain;
    bool released = false;
    int64_t speedLimit = 0;  // the limit last given to a transfer client; 0 none
};
COMMON_API std::vector<NetworkClientRecord> listNetworkClients(NetworkMgr* manager);
