#pragma once
// A Thrift server socket for the loopback interface that hands its server only the connections
// whose peer passes a check of its uid. Any local user can reach a loopback port; a local server
// that answers everybody lends its rights (and the signed-in user's data) to every account of the
// machine, so each local server of the system accepts through this class.
//
// A refused connection is closed before a byte of it is read, and the accept goes on with the next
// one, so the server's loop never sees it.
#include <thrift/transport/TServerSocket.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/Export.h"
#include "platform/win/WinTypes.h"

namespace zplat {

class ZPLAT_API PeerCheckedServerSocket : public apache::thrift::transport::TServerSocket {
public:
    // True for a uid whose calls the server takes.
    using PeerCheck = std::function<bool(uint32_t uid)>;
    // Told about each refused connection: the lookup's error (0 when the uid was found but not
    // allowed) and the uid found. Runs on the accepting thread; for the server's log.
    using RefusalListener = std::function<void(DWORD error, uint32_t uid)>;

    // address: "127.0.0.1", "::1" or "localhost"; port 0 takes a free one (see getPort after listen).
    PeerCheckedServerSocket(const std::string& address, int port, PeerCheck allow);

    // Only processes of the server's own effective uid.
    static PeerCheck sameUser();

    void setRefusalListener(RefusalListener listener) { refused_ = std::move(listener); }

protected:
    std::shared_ptr<apache::thrift::transport::TTransport> acceptImpl() override;

private:
    PeerCheck allow_;
    RefusalListener refused_;
};

}  // namespace zplat
