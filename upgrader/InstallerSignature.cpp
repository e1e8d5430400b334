/*
 * Decides whether an installer's bytes were signed by an accepted publisher. The publisher's
 * certificates become the anchors of a fresh store, the signature is parsed, the bytes are checked
 * against it, and last the signers are chained to an anchor; the first step that fails sets the
 * result and the reason. OpenSSL's error queue is shared by the whole thread, so it is emptied
 * after steps that may leave errors behind, and a later message then names its own cause.
 */
#include "upgrader/InstallerSignature.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <memory>

namespace upgrader {

namespace {

struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
struct CmsFree {
    void operator()(CMS_ContentInfo* c) const { CMS_ContentInfo_free(c); }
};
struct StoreFree {
    void operator()(X509_STORE* s) const { X509_STORE_free(s); }
};
struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};

using Bio = std::unique_ptr<BIO, BioFree>;

// The BIO reads straight from the string and copies nothing, so the string must outlive it; never
// pass a temporary.
Bio memoryBio(const std::string& bytes) {
    return Bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
}

std::string lastOpenSslError() {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return "no detail";
    char text[256];
    ERR_error_string_n(code, text, sizeof(text));
    return text;
}

std::unique_ptr<CMS_ContentInfo, CmsFree> readSignature(const std::string& signature) {
    Bio der = memoryBio(signature);
    std::unique_ptr<CMS_ContentInfo, CmsFree> cms(d2i_CMS_bio(der.get(), nullptr));
    if (!cms) {
        // The PEM form: the same DER inside.
        Bio pem = memoryBio(signature);
        char* name = nullptr;
        char* header = nullptr;
        unsigned char* data = nullptr;
        long length = 0;
        if (PEM_read_bio(pem.get(), &name, &header, &data, &length) == 1) {
            // The parser moves the pointer it is given, so it gets a copy and data keeps the
            // address that has to be freed.
            const unsigned char* cursor = data;
            cms.reset(d2i_CMS_ContentInfo(nullptr, &cursor, length));
        }
        // The three stay null when no PEM block was found; OPENSSL_free accepts that.
        OPENSSL_free(name);
        OPENSSL_free(header);
        OPENSSL_free(data);
    }
    // The failed DER try leaves errors even when the PEM form is then read. lastOpenSslError takes
    // the oldest error and would report that one for a later failure.
    ERR_clear_error();
    return cms;
}

}  // namespace

SignatureCheck verifyInstallerSignature(const std::string& content, const std::string& signature,
                                        const std::string& publisherPem, std::string& reason) {
    reason.clear();
    std::unique_ptr<X509_STORE, StoreFree> store(X509_STORE_new());
    int anchors = 0;
    {
        Bio pem = memoryBio(publisherPem);
        while (X509* certificate = PEM_read_bio_X509(pem.get(), nullptr, nullptr, nullptr)) {
            std::unique_ptr<X509, X509Free> owned(certificate);
            // The store takes a reference of its own, so the guard may release this one.
            if (X509_STORE_add_cert(store.get(), certificate) == 1) ++anchors;
        }
        // The loop above ends through an error, at the latest the one for finding no further
        // certificate.
        ERR_clear_error();
    }
    if (publisherPem.empty() || anchors == 0) {
        reason = "no publisher certificate";
        return SignatureCheck::NoPublisher;
    }
    if (signature.empty()) {
        reason = "the installer carries no signature";
        return SignatureCheck::NoSignature;
    }
    auto cms = readSignature(signature);
    if (!cms) {
        reason = "the signature cannot be read";
        return SignatureCheck::NoSignature;
    }
    // The publisher's certificate is the anchor even when it is not a root.
    X509_STORE_set_flags(store.get(), X509_V_FLAG_PARTIAL_CHAIN);

    Bio data = memoryBio(content);
    // CMS_BINARY keeps line ends from being converted before hashing. The other flag leaves the
    // signer's chain to the loop below, so success here only says that the bytes match.
    if (CMS_verify(cms.get(), nullptr, nullptr, data.get(), nullptr,
                   CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY) != 1) {
        reason = "the signature does not match the installer: " + lastOpenSslError();
        return SignatureCheck::BadSignature;
    }
    // Every signer must be the publisher or chain up to it through the certificates the signature
    // carries. Installer signing certificates are no mail certificates: no mail purpose is asked.
    STACK_OF(X509)* signers = CMS_get0_signers(cms.get());
    STACK_OF(X509)* carried = CMS_get1_certs(cms.get());
    bool chained = signers != nullptr && sk_X509_num(signers) > 0;
    for (int i = 0; chained && i < sk_X509_num(signers); ++i) {
        X509_STORE_CTX* context = X509_STORE_CTX_new();
        chained = context != nullptr &&
                  X509_STORE_CTX_init(context, store.get(), sk_X509_value(signers, i), carried) == 1 &&
                  X509_verify_cert(context) == 1;
        if (!chained && context != nullptr)
            reason = std::string("the signer is not the accepted publisher: ") +
                     X509_verify_cert_error_string(X509_STORE_CTX_get_error(context));
        X509_STORE_CTX_free(context);
    }
    // The get1 call handed out references to the certificates, the get0 call only a list: freeing
    // the signers' certificates as well would release what cms still owns.
    sk_X509_pop_free(carried, X509_free);
    sk_X509_free(signers);
    ERR_clear_error();
    if (!chained) {
        // With no signer the loop never ran and set no reason.
        if (reason.empty()) reason = "the signature names no signer";
        return SignatureCheck::WrongSigner;
    }
    reason = "signed by the accepted publisher";
    return SignatureCheck::Valid;
}

}  // namespace upgrader
