#pragma once
// MD5 of bytes given in pieces, as lower-case hexadecimal. Internal to the core library.
#include <cstdint>
#include <string>

class CMD5 {
public:
    CMD5();

    void reset();
    void update(const void* input, unsigned length);
    void update(const std::string& input);
    // Finalises once per message; later calls without an update return the same text.
    std::string toString();

    static std::string bytesToHexString(const unsigned char* input, unsigned length);

private:
    void finalize();
    void transform(const unsigned char block[64]);
    void addBytes(const unsigned char* input, unsigned length);

    uint32_t state_[4];
    uint32_t count_[2];  // message length in bits, low word first
    unsigned char buffer_[64];
    unsigned char digest_[16];
    bool finished_;
};
