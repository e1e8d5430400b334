// The traditional zip encryption of an entry's stored bytes: a 12-byte header whose last byte checks
// the password, then the compressed bytes, all masked by keys that the password starts.
// The system's minizip reads no encrypted entry and writes broken ones, so the test cloud and the
// tests that make protected archives do it here.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>

namespace testcloud {

class ZipCrypto {
public:
    explicit ZipCrypto(const std::string& password) {
        for (unsigned char c : password) update(c);
    }

    // Masks header and bytes; check is the byte the header ends with (the high byte of the crc, or
    // of the time when the sizes follow the data).
    static std::string encrypt(const std::string& password, const std::string& compressed, uint8_t check) {
        ZipCrypto keys(password);
        std::string out;
        out.reserve(compressed.size() + kHeaderSize);
        std::string header(kHeaderSize, '\0');
        for (size_t i = 0; i + 1 < kHeaderSize; ++i) header[i] = static_cast<char>((i * 73 + 29) & 0xff);
        header[kHeaderSize - 1] = static_cast<char>(check);
        for (char c : header) out.push_back(static_cast<char>(keys.encode(static_cast<uint8_t>(c))));
        for (char c : compressed) out.push_back(static_cast<char>(keys.encode(static_cast<uint8_t>(c))));
        return out;
    }

    // Unmasks data in place and drops the header; false when the password does not fit.
    static bool decrypt(const std::string& password, std::string& data, uint8_t check) {
        if (data.size() < kHeaderSize) return false;
        ZipCrypto keys(password);
        for (char& c : data) c = static_cast<char>(keys.decode(static_cast<uint8_t>(c)));
        if (static_cast<uint8_t>(data[kHeaderSize - 1]) != check) return false;
        data.erase(0, kHeaderSize);
        return true;
    }

    static constexpr size_t kHeaderSize = 12;

private:
    static uint32_t crc(uint32_t c, uint8_t b) {
        return static_cast<uint32_t>(get_crc_table()[(c ^ b) & 0xff]) ^ (c >> 8);
    }
    void update(uint8_t b) {
        k0_ = crc(k0_, b);
        k1_ = (k1_ + (k0_ & 0xff)) * 134775813u + 1;
        k2_ = crc(k2_, static_cast<uint8_t>(k1_ >> 24));
    }
    uint8_t mask() const {
        const uint32_t t = (k2_ & 0xffffu) | 2u;
        return static_cast<uint8_t>((t * (t ^ 1u)) >> 8);
    }
    uint8_t encode(uint8_t plain) {
        const uint8_t out = plain ^ mask();
        update(plain);
        return out;
    }
    uint8_t decode(uint8_t masked) {
        const uint8_t plain = masked ^ mask();
        update(plain);
        return plain;
    }

    uint32_t k0_ = 305419896u;
    uint32_t k1_ = 591751049u;
    uint32_t k2_ = 878082192u;
};

}  // namespace testcloud
