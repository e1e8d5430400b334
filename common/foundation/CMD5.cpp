/*
 * Wraps one OpenSSL digest context that is created with the object, fed through update() and read
 * through toString(). A failed digest call on it sets failed_, after which updates are ignored and
 * the text is empty until reset() succeeds or a good object is assigned.
 */
#include "common/foundation/CMD5.h"

#include <openssl/evp.h>

#include <new>

CMD5::CMD5() : context_(EVP_MD_CTX_new()), failed_(false) {
    if (context_ == nullptr) throw std::bad_alloc();
    reset();
}

CMD5::~CMD5() { EVP_MD_CTX_free(context_); }

CMD5::CMD5(const CMD5& other) : context_(EVP_MD_CTX_new()), failed_(other.failed_) {
    if (context_ == nullptr) throw std::bad_alloc();
    if (EVP_MD_CTX_copy_ex(context_, other.context_) != 1) failed_ = true;
}

CMD5& CMD5::operator=(const CMD5& other) {
    if (this == &other) return *this;
    // A failed source makes a failed target without touching the context, since the || stops at
    // the first true operand.
    failed_ = other.failed_ || EVP_MD_CTX_copy_ex(context_, other.context_) != 1;
    return *this;
}

void CMD5::reset() { failed_ = EVP_DigestInit_ex(context_, EVP_md5(), nullptr) != 1; }

void CMD5::update(const void* input, unsigned length) {
    if (failed_ || length == 0) return;
    if (EVP_DigestUpdate(context_, input, length) != 1) failed_ = true;
}

void CMD5::update(const std::string& input) { update(input.data(), static_cast<unsigned>(input.size())); }

std::string CMD5::toString() {
    if (failed_) return std::string();
    // The digest is taken of a copy, so that the running message stays open for more bytes.
    EVP_MD_CTX* copy = EVP_MD_CTX_new();
    if (copy == nullptr) return std::string();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const bool done =
        EVP_MD_CTX_copy_ex(copy, context_) == 1 && EVP_DigestFinal_ex(copy, digest, &length) == 1;
    // Runs on failure too; the copy is owned here alone.
    EVP_MD_CTX_free(copy);
    return done ? bytesToHexString(digest, length) : std::string();
}

std::string CMD5::bytesToHexString(const unsigned char* input, unsigned length) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * length);
    for (unsigned i = 0; i < length; ++i) {
        // High nibble first, so byte 0x3A gives "3a" and a 16-byte MD5 digest becomes 32
        // characters.
        text.push_back(digits[input[i] >> 4]);
        text.push_back(digits[input[i] & 0x0F]);
    }
    return text;
}
