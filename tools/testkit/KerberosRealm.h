#pragma once
// A throwaway Kerberos realm on loopback for the integrated sign-in tests: its own KDC process,
// a service key for HTTP/localhost, and a user "alice" signed in with her tickets; the variables
// that point the GSS-API of this process and of the processes it starts at it; and a user file of
// gss-ntlmssp for NTLM.
#include <memory>
#include <string>
#include <vector>

#include "platform/win/WinTypes.h"
#include "tools/testkit/TempDir.h"

namespace testkit {

class KerberosRealm {
public:
    static const char* realm() { return "ZIVRA.TEST"; }
    enum class Start { Ready, NotInstalled, Failed };
    // Ready, or the reason why not: the realm's programs are missing, or the realm did not come up.
    Start start(std::string& reason);
    ~KerberosRealm();

    // The user's tickets: signs alice in again, or throws the tickets away.
    bool signIn();
    void signOut();
    // The NTLM user file that the client and the server read (DOMAIN:user:password lines), or none.
    void useNtlmUsers(bool on);

private:
    bool startOnce(std::string& reason);
    bool run(const std::vector<std::string>& command, std::string* output = nullptr);

    TempDir dir_;
    std::string base_;  // the folder of the realm now running
    std::vector<std::unique_ptr<ScopedEnv>> env_;
    HANDLE kdc_ = nullptr;
};

}  // namespace testkit
