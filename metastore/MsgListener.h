#pragma once
// Keeps the signed-in user's message cache in step with the server: at start it loads every
// message, then it stores each message the server pushes and tells the user's windows
// (notification 300), reconnecting 10 s after each connection ends until stopped.
#include <memory>

#include "common/session/NotifyNumbers.h"
#include "metastore/MetastoreExport.h"

class CacheMsgInfo;
class UserContext;

class METASTORE_API MsgListener {
public:
    MsgListener();
    MsgListener(const MsgListener& other);
    virtual ~MsgListener();

    // The process-wide listener, made stopped for the context of the first call; later calls
    // return it and ignore their argument.
    static MsgListener* getInstance(UserContext* context);

    // Starts listening unless already running; always 0.
    virtual int start() = 0;
    // Ends the connection and waits (at most about a second) for the listen thread; after it
    // returns nothing of the run is posted any more. 0.
    virtual int stop() = 0;
    // The listener's own cache, made on first use; null when it cannot be made.
    virtual CacheMsgInfo* getCacheMsgInfo() = 0;

private:
    static std::unique_ptr<MsgListener> instance_;
};
