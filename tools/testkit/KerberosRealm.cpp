/*
 * Brings up a private Kerberos realm by writing its configuration, pointing environment variables
 * at it, filling its database with the system's own tools and starting a KDC. Startup is tried up
 * to three times, each with a newly chosen port, and counts as done only when a real sign-in
 * succeeds. Signing in and out and switching NTLM users work on files under base_, so they need a
 * start that got as far as setting it. The variables are those of the whole process, so two realms
 * in one process would get in each other's way.
 */
#include "tools/testkit/KerberosRealm.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/kobj/KernelObjects.h"
#include "platform/process/Process.h"
#include "tools/testkit/FreePort.h"

namespace testkit {

namespace {

bool executable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

}  // namespace

// Takes the program from the first element, so command must not be empty. True means it ended
// within 120 seconds with exit code 0; code starts at 1 so that an exit code that cannot be read
// counts as a failure.
bool KerberosRealm::run(const std::vector<std::string>& command, std::string*) {
    std::vector<std::string> arguments(command.begin() + 1, command.end());
    HANDLE process = zplat::startProcess(command[0], arguments);
    if (process == nullptr) return false;
    const DWORD waited = WaitForSingleObject(process, 120000);
    DWORD code = 1;
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    return waited == WAIT_OBJECT_0 && code == 0;
}

KerberosRealm::Start KerberosRealm::start(std::string& reason) {
    for (const char* program : {"/usr/sbin/krb5kdc", "/usr/sbin/kdb5_util", "/usr/sbin/kadmin.local", "/usr/bin/kinit"}) {
        if (!executable(program)) {
            reason = std::string(program) + " is not installed (tools/install-deps.sh)";
            return Start::NotInstalled;
        }
    }
    // A port found free may be taken before the KDC binds it: then a new realm on another port.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (startOnce(reason)) return Start::Ready;
        // startOnce can fail with the KDC still running, so it is ended here before the next
        // attempt overwrites the handle. This also holds after the last attempt: Failed leaves no
        // KDC behind.
        if (kdc_ != nullptr) {
            TerminateProcess(kdc_, 1);
            WaitForSingleObject(kdc_, 30000);
            CloseHandle(kdc_);
            kdc_ = nullptr;
        }
        // Drops this attempt's variables; the next one adds its own set for its own folder.
        env_.clear();
    }
    return Start::Failed;
}

bool KerberosRealm::startOnce(std::string& reason) {
    const int port = freeLoopbackPort();
    // Each attempt in a folder of its own: the database of a failed one stays behind.
    base_ = dir_.sub("realm-" + std::to_string(port));
    mkdir(base_.c_str(), 0700);
    const std::string d = base_;
    // The DNS lookups are off so that the realm is found through this file alone, and a UDP limit
    // of 1 makes clients try TCP first.
    std::ofstream(d + "/krb5.conf") << "[libdefaults]\n default_realm = " << realm()
                                     << "\n dns_lookup_kdc = false\n dns_lookup_realm = false\n rdns = false\n"
                                        " dns_canonicalize_hostname = false\n udp_preference_limit = 1\n"
                                        "[realms]\n "
                                     << realm() << " = {\n  kdc = 127.0.0.1:" << port
                                     << "\n }\n[domain_realm]\n localhost = " << realm() << "\n";
    std::ofstream(d + "/kdc.conf") << "[kdcdefaults]\n kdc_ports = " << port << "\n kdc_tcp_ports = " << port
                                   << "\n[realms]\n " << realm() << " = {\n  database_name = " << d
                                   << "/principal\n  key_stash_file = " << d << "/stash\n  acl_file = " << d
                                   << "/kadm5.acl\n  kdc_ports = " << port << "\n  kdc_tcp_ports = " << port
                                   << "\n }\n[logging]\n kdc = FILE:" << d << "/kdc.log\n";
    std::ofstream(d + "/kadm5.acl") << "";
    // Set before any tool runs, because the programs started below find the realm's files through
    // these variables.
    env_.push_back(std::make_unique<ScopedEnv>("KRB5_CONFIG", d + "/krb5.conf"));
    env_.push_back(std::make_unique<ScopedEnv>("KRB5_KDC_PROFILE", d + "/kdc.conf"));
    env_.push_back(std::make_unique<ScopedEnv>("KRB5CCNAME", "FILE:" + d + "/ccache"));
    env_.push_back(std::make_unique<ScopedEnv>("KRB5_KTNAME", "FILE:" + d + "/http.keytab"));
    // Names a file that is not created here, so that GSS-API cannot fetch tickets from a client
    // keytab by itself after signOut.
    env_.push_back(std::make_unique<ScopedEnv>("KRB5_CLIENT_KTNAME", "FILE:" + d + "/none.keytab"));
    env_.push_back(std::make_unique<ScopedEnv>("NTLMUSER", "ZIVRA\\alice"));
    std::ofstream(d + "/ntlm-users") << "ZIVRA:alice:alice-pass\n";
    // NTLM starts switched off; a test turns it on when it needs it.
    useNtlmUsers(false);
    const std::string kadmin = "/usr/sbin/kadmin.local";
    // The order matters: the database must exist before principals are added, and a principal
    // before its key is exported. The first failure skips the rest. Alice gets a random key and a
    // keytab, which lets kinit run without a password prompt.
    if (!run({"/usr/sbin/kdb5_util", "-r", realm(), "create", "-s", "-P", "throwaway-master"}) ||
        !run({kadmin, "-r", realm(), "-q", "addprinc -randkey alice"}) ||
        !run({kadmin, "-r", realm(), "-q", "addprinc -randkey HTTP/localhost"}) ||
        !run({kadmin, "-r", realm(), "-q", "ktadd -k " + d + "/http.keytab HTTP/localhost"}) ||
        !run({kadmin, "-r", realm(), "-q", "ktadd -k " + d + "/alice.keytab alice"})) {
        reason = "the realm's database could not be made";
        return false;
    }
    // With -n the KDC stays in the foreground, so kdc_ is the server itself and can be watched and
    // ended through this handle.
    kdc_ = zplat::startProcess(std::string("/usr/sbin/krb5kdc"), {"-n", "-r", realm()});
    if (kdc_ == nullptr) {
        reason = "the KDC did not start";
        return false;
    }
    // The KDC is up once it hands out tickets; the machine may be slow.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
        // The probe is the real sign-in, so when start returns Ready alice already holds tickets.
        if (signIn()) return true;
        if (WaitForSingleObject(kdc_, 0) == WAIT_OBJECT_0) break;  // it ended: the port was taken
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    reason = "the KDC gave no tickets";
    return false;
}

bool KerberosRealm::signIn() {
    return run({"/usr/bin/kinit", "-k", "-t", base_ + "/alice.keytab", std::string("alice@") + realm()});
}

// Removes the ticket cache that KRB5CCNAME points at; the keytab stays, so signIn works again.
void KerberosRealm::signOut() { unlink((base_ + "/ccache").c_str()); }

// Off means a path where no file is written, rather than an unset variable, so that no other user
// file named in the environment is picked up.
void KerberosRealm::useNtlmUsers(bool on) {
    if (on) {
        setenv("NTLM_USER_FILE", (base_ + "/ntlm-users").c_str(), 1);
    } else {
        setenv("NTLM_USER_FILE", (base_ + "/no-ntlm-users").c_str(), 1);
    }
}

// The KDC is ended before the members are destroyed, while its folder is still held by dir_.
// NTLM_USER_FILE is set directly and not through env_, so it is removed by hand.
KerberosRealm::~KerberosRealm() {
    if (kdc_ != nullptr) {
        TerminateProcess(kdc_, 1);
        WaitForSingleObject(kdc_, 30000);
        CloseHandle(kdc_);
    }
    unsetenv("NTLM_USER_FILE");
}

}  // namespace testkit
