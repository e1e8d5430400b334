/*
 * Makes P-256 keys, X.509 certificates and detached CMS signatures in memory with OpenSSL. A
 * Signer owns one key and its certificate; an authority signs its own certificate, and an issued
 * signer has it signed with the issuer's key. Those two then serve sign() and certificatePem(),
 * which return DER and PEM bytes as strings. Most OpenSSL failures that would leave nothing
 * usable, such as a missing key or signature, end in a runtime_error.
 */
#include "upgrader/tests/support/TestPublisher.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace upgradertest {

struct Signer::Keys {
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    // Both free functions accept null, so a Keys whose set-up threw halfway is still released
    // properly.
    ~Keys() {
        X509_free(certificate);
        EVP_PKEY_free(key);
    }
};

namespace {

EVP_PKEY* newKey() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    if (key == nullptr) throw std::runtime_error("no key");
    return key;
}

void addExtension(X509* certificate, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Issuer and subject are the same certificate when it is self-signed.
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (extension == nullptr) throw std::runtime_error("no extension");
    X509_add_ext(certificate, extension, -1);
    // X509_add_ext stores a copy, so this one still has to be freed.
    X509_EXTENSION_free(extension);
}

X509* newCertificate(EVP_PKEY* key, const std::string& name, X509* issuer, EVP_PKEY* issuerKey,
                     bool authority) {
    // Serials start at 1001 and differ within the process, because a CMS signature names its
    // signer by issuer and serial number.
    static long serial = 1000;
    X509* certificate = X509_new();
    // The value 2 stands for X.509 version 3, the version that allows extensions.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), ++serial);
    // Valid from an hour ago, so that small clock differences do not matter, until 365 days ahead.
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 3600L * 24 * 365);
    X509_set_pubkey(certificate, key);
    X509_NAME* subject = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(name.c_str()), -1, -1, 0);
    X509_set_issuer_name(certificate, issuer != nullptr ? X509_get_subject_name(issuer) : subject);
    X509* issuing = issuer != nullptr ? issuer : certificate;
    addExtension(certificate, issuing, NID_basic_constraints,
                 authority ? "critical,CA:TRUE" : "critical,CA:FALSE");
    addExtension(certificate, issuing, NID_key_usage,
                 authority ? "critical,keyCertSign,cRLSign,digitalSignature" : "critical,digitalSignature");
    if (!authority) addExtension(certificate, issuing, NID_ext_key_usage, "codeSigning");
    // "hash" derives the identifier from the public key, which therefore has to be set before
    // this.
    addExtension(certificate, issuing, NID_subject_key_identifier, "hash");
    // Signing comes last because the signature covers all the fields and extensions set above.
    if (X509_sign(certificate, issuerKey != nullptr ? issuerKey : key, EVP_sha256()) == 0)
        throw std::runtime_error("not signed");
    return certificate;
}

// Takes over the BIO: the bytes are copied out before it is freed, as they belong to it.
std::string bioText(BIO* bio) {
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    std::string text(data, static_cast<size_t>(length));
    BIO_free(bio);
    return text;
}

}  // namespace

Signer::Signer(std::unique_ptr<Keys> keys) : keys_(std::move(keys)) {}
Signer::Signer(Signer&&) noexcept = default;
Signer& Signer::operator=(Signer&&) noexcept = default;
Signer::~Signer() = default;

Signer Signer::authority(const std::string& name) {
    auto keys = std::make_unique<Keys>();
    keys->key = newKey();
    keys->certificate = newCertificate(keys->key, name, nullptr, nullptr, true);
    return Signer(std::move(keys));
}

Signer Signer::issuedBy(const Signer& issuer, const std::string& name, bool authority) {
    auto keys = std::make_unique<Keys>();
    keys->key = newKey();
    keys->certificate =
        newCertificate(keys->key, name, issuer.keys_->certificate, issuer.keys_->key, authority);
    return Signer(std::move(keys));
}

std::string Signer::certificatePem() const {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, keys_->certificate);
    return bioText(bio);
}

std::string Signer::sign(const std::string& content, const Signer* extraChain) const {
    BIO* data = BIO_new_mem_buf(content.data(), static_cast<int>(content.size()));
    STACK_OF(X509)* chain = sk_X509_new_null();
    if (extraChain != nullptr) sk_X509_push(chain, extraChain->keys_->certificate);
    CMS_ContentInfo* cms = CMS_sign(keys_->certificate, keys_->key, chain, data, CMS_DETACHED | CMS_BINARY);
    // Frees the stack alone; the certificate pushed on it still belongs to extraChain.
    sk_X509_free(chain);
    BIO_free(data);
    if (cms == nullptr) throw std::runtime_error("no signature");
    BIO* out = BIO_new(BIO_s_mem());
    i2d_CMS_bio(out, cms);
    CMS_ContentInfo_free(cms);
    return bioText(out);
}

}  // namespace upgradertest
