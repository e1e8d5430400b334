#pragma once
// AES-256 of short texts, block by block, rendered as upper-case hexadecimal. Stored passwords in
// the configuration files use this form, so padding, key handling and the hex text must never change.
#include <string>

#include "common/foundation/FoundationExport.h"

class FOUNDATION_API CAes {
public:
    explicit CAes(const std::string& key);
    virtual ~CAes();

    // Empty on empty input or failure.
    std::string encrypt(const std::string& plain);
    // The whole decrypted length (a multiple of 16), zero padding included; empty on failure.
    std::string decrypt(const std::string& cipher);

    // Byte-level steps: 0 and a new[] buffer owned by the caller, or -1.
    int encryptBlocks(unsigned char** out, int* outLen, const unsigned char* data, int len);
    int decryptBlocks(unsigned char** out, int* outLen, const unsigned char* data, int len);

    // The key text of stored passwords. An installation may replace it with the REG_SZ value
    // "PasswordKey" under HKLM\SOFTWARE\Halvern\ZivraApp\Zivra\Setting; without that value the
    // default below applies, which is what every existing file was written with. Read once per
    // process.
    static const std::string& passwordKey();
    // The same lookup without the cache.
    static std::string readPasswordKey();
    static const char* defaultPasswordKey();

private:
    std::string key_;
};
