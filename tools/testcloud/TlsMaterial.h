#pragma once
#include <string>

namespace testcloud {

// The test certificate authority and the server certificate for 127.0.0.1 and localhost, made
// on the first start in a data folder and kept there, so that clients verify the server against
// caPath() exactly as they would verify a real one.
class TlsMaterial {
public:
    explicit TlsMaterial(const std::string& dataDir);

    // Creates what is missing; throws when it cannot.
    void ensure();

    const std::string& caPath() const { return caPath_; }
    const std::string& certPath() const { return certPath_; }
    const std::string& keyPath() const { return keyPath_; }

private:
    std::string dir_;
    std::string caPath_;
    std::string caKeyPath_;
    std::string certPath_;
    std::string keyPath_;
};

}  // namespace testcloud
