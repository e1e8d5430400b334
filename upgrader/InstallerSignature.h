#pragma once
// The check of an installer before it runs: a detached CMS signature over its bytes, made by the
// publisher the service accepts (a certificate of that publisher, or one it issued).
#include <string>

namespace upgrader {

enum class SignatureCheck {
    Valid = 0,
    NoPublisher,   // no publisher certificate configured or readable
    NoSignature,   // no signature, or one that cannot be read
    BadSignature,  // the signature does not match the bytes
    WrongSigner,   // signed by someone the publisher does not vouch for (another signer, a broken chain)
};

// content: the installer's bytes; signature: the CMS structure (DER or PEM); publisherPem: the
// accepted publisher's certificate(s) in PEM. reason gets a text for the log.
SignatureCheck verifyInstallerSignature(const std::string& content, const std::string& signature,
                                        const std::string& publisherPem, std::string& reason);

}  // namespace upgrader
