#pragma once
// Pieces the account manager's operations share (library-internal): the borrowed plain client, the
// server's speed limits, the texts of the web-client pages and the forwarding page.
#include <string>

#include "cloudwire/client/RestClient.h"

class UserContext;

namespace userinfo {

// The device type every login request sends.
constexpr char kDeviceType[] = "pc";

// A plain client of the context's network manager, handed back when the scope ends.
class BorrowedClient {
public:
    explicit BorrowedClient(UserContext* owner);
    ~BorrowedClient();
    BorrowedClient(const BorrowedClient&) = delete;
    BorrowedClient& operator=(const BorrowedClient&) = delete;

    explicit operator bool() const { return client_ != nullptr; }
    RestClient* operator->() const { return client_; }

private:
    UserContext* owner_;
    RestClient* client_ = nullptr;
};

// The server's quotas of a login reply (kilobytes per second) into the spare and the pooled limits:
// the smaller of the server's quota and the user's own limit applies.
void applyServerSpeedLimits(Configure& configure, int64_t uploadQos, int64_t downloadQos);

// "name=..&value=..&path=..&domain=..&secure=true|false&redirect=..", every value percent-encoded
// so that no value can add a parameter or end the address.
std::string buildCookieQuery(const LoginSSORespInfo& cookie, const std::wstring& redirect);

// Writes an owner-only page that forwards the browser to the address; its path in Windows form,
// empty when it cannot be written.
std::wstring writeForwardingPage(const Configure& configure, const std::string& address);

}  // namespace userinfo
