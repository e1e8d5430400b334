#pragma once
// The push channel of the server: getMsg asks the server for the listener address, opens a
// websocket there (TLS for "wss:", plain for "ws:"), hands every pushed message to the callback
// and returns when the connection ends. It blocks the calling thread for the connection's whole
// life and leaves no thread of its own behind; callers run it in a loop.
#include <functional>
#include <memory>

#include "cloudwire/CloudwireExport.h"
#include "cloudwire/model/Configure.h"
#include "cloudwire/model/LoginInfo.h"
#include "cloudwire/model/MsgNode.h"

class CLOUDWIRE_API WebsocketClient {
public:
    // The callback's result is not used.
    using Callback = std::function<int(const MsgNode&)>;

    WebsocketClient(const TOKEN& token, const Configure& settings);
    // Copies share the token and settings; each getMsg still opens a connection of its own.
    WebsocketClient(const WebsocketClient& other);
    WebsocketClient& operator=(const WebsocketClient& other);
    ~WebsocketClient();

    // The listener request's code when it fails; -1000 for an empty or unusable address; the
    // positive error value of the websocket or socket layer when the connection cannot be made or
    // ends with an error; 0 when it opened and ended without error. A message that cannot be read
    // or whose callback throws is skipped; the connection goes on.
    // With UseSSL on, a plain "ws:" address is refused (-1000): the address carries the
    // listener's credential.
    int getMsg(Callback callback);
    // From any thread: ends the connection of a getMsg under way, which then returns; every later
    // getMsg of this client (and its copies) returns -1 without connecting.
    void close();

    class Impl;

private:
    std::shared_ptr<Impl> impl_;
};
