#pragma once
// Publishers of the update tests: a certificate authority of the test, certificates it issues,
// strangers, and detached signatures over installers, made with OpenSSL in memory.
#include <memory>
#include <string>

namespace upgradertest {

class Signer {
public:
    // A self-signed authority (it may sign installers itself, or issue signers).
    static Signer authority(const std::string& name);
    // A signer issued by the given one.
    static Signer issuedBy(const Signer& issuer, const std::string& name, bool authority = false);

    Signer(Signer&&) noexcept;
    Signer& operator=(Signer&&) noexcept;
    ~Signer();

    std::string certificatePem() const;
    // A detached CMS signature (DER) over the content; extraChain adds the certificate of
    // another signer (an intermediate) to the signature.
    std::string sign(const std::string& content, const Signer* extraChain = nullptr) const;

private:
    struct Keys;
    explicit Signer(std::unique_ptr<Keys> keys);
    std::unique_ptr<Keys> keys_;
};

}  // namespace upgradertest
