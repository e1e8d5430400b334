/*
 * Turns text into AES-256 encrypted uppercase hex and back, and supplies the key text for
 * passwords. encrypt pads and encrypts through encryptBlocks and then writes hex; decrypt reads
 * the hex and goes through decryptBlocks. Both directions share runBlocks, which needs whole
 * 16-byte blocks. The string methods report a failure as an empty string, the block methods as
 * kFailed. passwordKey serves a key read once from the registry, or the default.
 */
#include "common/foundation/CAes.h"

#include <openssl/evp.h>

#include <cstring>
#include <cwchar>
#include <memory>
#include <new>

#include "common/foundation/ResultCodes.h"
#include "platform/registry/Registry.h"
#include "platform/text/Text.h"

namespace {

const int kBlock = 16;
const int kKeyBytes = 32;

// The key field is the key text's bytes followed by zeros; longer texts are cut at the field size.
void buildKeyField(const std::string& key, unsigned char field[kKeyBytes]) {
    std::memset(field, 0, kKeyBytes);
    // A 20-byte key text leaves 12 zero bytes at the end, and texts that differ only after byte 32
    // give the same key.
    std::memcpy(field, key.data(), key.size() < size_t(kKeyBytes) ? key.size() : size_t(kKeyBytes));
}

struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

// Runs every 16-byte block through AES-256 on its own (no chaining, no padding of its own).
bool runBlocks(bool encrypting, const std::string& key, const unsigned char* in, unsigned char* out,
               int len) {
    unsigned char field[kKeyBytes];
    buildKeyField(key, field);
    std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter> ctx(EVP_CIPHER_CTX_new());
    if (!ctx) return false;
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_256_ecb(), nullptr, field, nullptr, encrypting ? 1 : 0) != 1)
        return false;
    // Callers pass whole blocks. With padding left on, encrypting would write an extra block past
    // the end of out, and decrypting would hold back the last block to check it.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    int written = 0;
    // Without padding every input byte comes out here, so the final call must add nothing.
    if (EVP_CipherUpdate(ctx.get(), out, &written, in, len) != 1 || written != len) return false;
    int tail = 0;
    if (EVP_CipherFinal_ex(ctx.get(), out + written, &tail) != 1 || tail != 0) return false;
    return true;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

CAes::CAes(const std::string& key) : key_(key) {}

CAes::~CAes() {}

// On success the caller owns *out and frees it with delete[]; on failure out and outLen are left
// untouched.
int CAes::encryptBlocks(unsigned char** out, int* outLen, const unsigned char* data, int len) {
    if (out == nullptr || outLen == nullptr || data == nullptr || len <= 0) return resultcode::kFailed;
    // Keeps the rounding below within int.
    if (len > 0x7FFFFFFF - kBlock) return resultcode::kFailed;
    // Always adds at least one zero byte: 5 bytes become 16, and 16 become 32.
    const int padded = (len / kBlock + 1) * kBlock;
    std::unique_ptr<unsigned char[]> work(new (std::nothrow) unsigned char[padded]);
    if (!work) return resultcode::kFailed;
    std::memset(work.get(), 0, padded);
    std::memcpy(work.get(), data, len);
    std::unique_ptr<unsigned char[]> result(new (std::nothrow) unsigned char[padded]);
    if (!result) return resultcode::kFailed;
    std::memset(result.get(), 0, padded);
    if (!runBlocks(true, key_, work.get(), result.get(), padded)) return resultcode::kFailed;
    *out = result.release();
    *outLen = padded;
    return 0;
}

int CAes::decryptBlocks(unsigned char** out, int* outLen, const unsigned char* data, int len) {
    // The length must be a whole number of blocks. The output has the same length, zero padding
    // included, since the plain length is not stored.
    if (out == nullptr || outLen == nullptr || data == nullptr || len <= 0 || len % kBlock != 0)
        return resultcode::kFailed;
    std::unique_ptr<unsigned char[]> result(new (std::nothrow) unsigned char[len]);
    if (!result) return resultcode::kFailed;
    std::memset(result.get(), 0, len);
    if (!runBlocks(false, key_, data, result.get(), len)) return resultcode::kFailed;
    *out = result.release();
    *outLen = len;
    return 0;
}

std::string CAes::encrypt(const std::string& plain) {
    if (plain.empty()) return std::string();
    unsigned char* raw = nullptr;
    int rawLen = 0;
    if (encryptBlocks(&raw, &rawLen, reinterpret_cast<const unsigned char*>(plain.data()),
                      static_cast<int>(plain.size())) != 0)
        return std::string();
    // Takes ownership at once, so the block is freed on every way out.
    std::unique_ptr<unsigned char[]> bytes(raw);
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(2 * rawLen);
    for (int i = 0; i < rawLen; ++i) {
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0x0F]);
    }
    return text;
}

// The zero padding stays in the result: "abc" encrypts to 32 hex digits and decrypts to a 16-byte
// string, "abc" followed by 13 zeros.
std::string CAes::decrypt(const std::string& cipher) {
    if (cipher.empty()) return std::string();
    const size_t n = cipher.size() / 2;  // a trailing odd digit is ignored
    if (n == 0) return std::string();
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        // As a two-digit hex scan reads it: no leading digit gives 0, one digit gives its value.
        const int high = hexValue(cipher[2 * i]);
        if (high < 0) continue;
        const int low = hexValue(cipher[2 * i + 1]);
        // "4F" gives 79 and "4G" gives 4, while "G4" was skipped above and stays 0.
        bytes[i] = static_cast<char>(low < 0 ? high : high * 16 + low);
    }
    if (n > 0x7FFFFFFF) return std::string();
    unsigned char* raw = nullptr;
    int rawLen = 0;
    if (decryptBlocks(&raw, &rawLen, reinterpret_cast<const unsigned char*>(bytes.data()),
                      static_cast<int>(n)) != 0)
        return std::string();
    std::unique_ptr<unsigned char[]> plain(raw);
    return std::string(reinterpret_cast<const char*>(plain.get()), rawLen);
}

const char* CAes::defaultPasswordKey() { return "Rq7;Lm2<Vx9{Pz4]Kw8?Hn5"; }

std::string CAes::readPasswordKey() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Halvern\\ZivraApp\\Zivra\\Setting", 0, KEY_READ,
                      &key) != ERROR_SUCCESS)
        return defaultPasswordKey();
    // Starting from the default means that a missing, empty, unreadable or non-text value falls
    // back to it.
    std::string result = defaultPasswordKey();
    DWORD type = 0;
    DWORD size = 0;
    // The first query asks only for the type and size in bytes, so the buffer can be sized before
    // the second one reads the text.
    if (RegQueryValueExW(key, L"PasswordKey", nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ) && size >= sizeof(wchar_t)) {
        std::wstring text(size / sizeof(wchar_t), L'\0');
        if (RegQueryValueExW(key, L"PasswordKey", nullptr, &type, reinterpret_cast<LPBYTE>(&text[0]),
                             &size) == ERROR_SUCCESS) {
            // The stored size may count a closing zero, so the text is cut at the first one.
            text.resize(std::wcslen(text.c_str()));
            const std::string configured = zplat::wideToAnsi(text);
            if (!configured.empty()) result = configured;
        }
    }
    RegCloseKey(key);
    return result;
}

const std::string& CAes::passwordKey() {
    // The registry is read on the first call only, so a later change takes effect in the next
    // process.
    static const std::string key = readPasswordKey();
    return key;
}
