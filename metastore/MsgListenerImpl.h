#pragma once
// The listener behind MsgListener. Each start makes one run (its thread, its stop flag, its
// connection); stop ends the run it belongs to, and a new run waits for the one before it, so
// only one thread ever listens.
#include <atomic>
#include <boost/thread/thread.hpp>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "cloudwire/model/MsgNode.h"
#include "metastore/MsgListener.h"

class NotifyMsg;
class UserContext;
class WebsocketClient;

class MsgListenerImpl : public MsgListener {
public:
    // How long a run waits between two connections (on the platform's wait clock).
    static constexpr int kReconnectPauseMs = 10000;
    // How long stop waits for the listen thread (real time).
    static constexpr int kStopWaitMs = 900;

    explicit MsgListenerImpl(UserContext* context);
    ~MsgListenerImpl() override;

    int start() override;
    int stop() override;
    CacheMsgInfo* getCacheMsgInfo() override;

    // The notification of a stored pushed message.
    static NotifyMsg makeNotify(const MsgNode& message);
    // The folder of the user's own settings file, which holds the user's caches.
    static std::wstring userFolder(UserContext* context);

    struct Run;

private:
    MsgListenerImpl(const MsgListenerImpl&) = delete;
    MsgListenerImpl& operator=(const MsgListenerImpl&) = delete;

    void listen(const std::shared_ptr<Run>& run);
    void initMsg();
    int msgInfoChangeHandler(const std::shared_ptr<Run>& run, const MsgNode& message);

    UserContext* context_;
    std::mutex cacheMutex_;
    std::unique_ptr<CacheMsgInfo> cache_;
    std::atomic<bool> stopped_;
    std::mutex runMutex_;  // start and stop
    std::shared_ptr<Run> run_;
};
