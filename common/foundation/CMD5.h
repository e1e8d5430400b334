#pragma once
// MD5 of bytes given in pieces, as lower-case hexadecimal. Internal to the core library.
// It computes through OpenSSL's digest interface, whose assembly is several times faster than
// portable code: every fingerprint of the transfer engine goes through here.
#include <string>

struct evp_md_ctx_st;

class CMD5 {
public:
    CMD5();
    ~CMD5();
    CMD5(const CMD5& other);
    CMD5& operator=(const CMD5& other);

    void reset();
    void update(const void* input, unsigned length);
    void update(const std::string& input);
    // The digest of everything given since the last reset; the message may go on after it (a
    // later update extends it), and later calls without an update return the same text.
    std::string toString();

    static std::string bytesToHexString(const unsigned char* input, unsigned length);

private:
    evp_md_ctx_st* context_;
    // Set when the digest interface fails (it cannot run out of anything but memory); the text
    // is then empty.
    bool failed_;
};
