/*
 * Builds a self-signed authority and a server certificate signed by it, and keeps both with their
 * keys as PEM files in the data folder. When one of the three files it looks for is absent,
 * ensure() makes a whole new set rather than the missing piece, since the certificates and keys
 * only fit each other. OpenSSL objects sit in owning pointers, so the exceptions thrown by fail()
 * release them on the way out.
 */
#include "tools/testcloud/TlsMaterial.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace testcloud {

namespace {

struct PkeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct X509Free {
    void operator()(X509* p) const { X509_free(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using Cert = std::unique_ptr<X509, X509Free>;

void fail(const std::string& what) { throw std::runtime_error("tls material: " + what); }

Pkey newKey() {
    Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    if (!key) fail("key generation");
    return key;
}

// The context tells OpenSSL which certificates the value refers to: "hash" is computed from the
// public key of cert, "keyid" is copied from the issuer. So cert needs its key set first, and the
// issuer its own subject key identifier.
void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) fail("extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

Cert newCert(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, bool ca) {
    Cert cert(X509_new());
    if (!cert) fail("certificate");
    // The field counts from zero: 2 means X.509 version 3, the one that allows extensions.
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // With the top bit clear the number is positive in its 16 bytes; a first byte of 0xff becomes
    // 0x7f.
    serial[0] &= 0x7f;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    // Starting an hour back lets a client whose clock runs slightly behind accept a fresh
    // certificate.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 10L * 365 * 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Test Cloud"),
                               -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName),
                               -1, -1, 0);
    // Without an issuer the certificate names itself as issuer, so its subject must be filled in
    // before this point.
    X509* signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    if (ca) {
        // A path length of 0 lets the authority sign server certificates but no further
        // authorities.
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
        addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        // Clients check the address they dialled against these names, so both spellings of the
        // local host are listed.
        addExtension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    }
    // Signing comes last because the signature covers every field and extension set above.
    if (!X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256())) fail("signing");
    return cert;
}

void writeKey(const std::string& path, EVP_PKEY* key) {
    // Private keys are readable by their owner only.
    std::string tmp = path + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) fail("cannot write " + path);
    chmod(tmp.c_str(), 0600);
    bool ok = PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    // fclose stands first so that the file is closed even after a failed write, and a failed final
    // flush counts as an error too.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) fail("cannot write " + path);
    // The rename puts the finished file in place in one step, so path never holds a half-written
    // one.
    std::filesystem::rename(tmp, path);
}

void writeCert(const std::string& path, X509* cert) {
    std::string tmp = path + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) fail("cannot write " + path);
    bool ok = PEM_write_X509(f, cert) == 1;
    ok = std::fclose(f) == 0 && ok;
    if (!ok) fail("cannot write " + path);
    std::filesystem::rename(tmp, path);
}

}  // namespace

TlsMaterial::TlsMaterial(const std::string& dataDir)
    : dir_(dataDir + "/tls"),
      caPath_(dataDir + "/ca.pem"),
      caKeyPath_(dir_ + "/ca-key.pem"),
      certPath_(dir_ + "/server.pem"),
      keyPath_(dir_ + "/server-key.pem") {}

void TlsMaterial::ensure() {
    namespace fs = std::filesystem;
    // The authority's key is not looked for, as it is never read back: it only signs the server
    // certificate made in the same run.
    if (fs::exists(caPath_) && fs::exists(certPath_) && fs::exists(keyPath_)) return;
    fs::create_directories(dir_);
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::replace);
    Pkey caKey = newKey();
    Cert ca = newCert(caKey.get(), "Test Cloud Authority", nullptr, nullptr, true);
    Pkey serverKey = newKey();
    Cert server = newCert(serverKey.get(), "127.0.0.1", ca.get(), caKey.get(), false);
    writeKey(caKeyPath_, caKey.get());
    writeKey(keyPath_, serverKey.get());
    writeCert(certPath_, server.get());
    // The authority goes last: its presence marks the set as complete.
    writeCert(caPath_, ca.get());
}

}  // namespace testcloud
