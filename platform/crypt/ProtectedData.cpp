/*
 * Seals a caller's data under a key of the current user and opens it again, with AES-256-GCM from
 * OpenSSL. The key is a file in a private folder, made on first use, and both directions fetch it
 * anew for each call. A sealed block is the magic, a random nonce, the encrypted text and the tag;
 * the text inside holds the description and then the data. Opening needs the same key and the same
 * entropy, since the entropy is bound into the tag but not stored. Results are allocated with
 * malloc and belong to the caller, who gives them back through LocalFree.
 */
#include "platform/crypt/ProtectedData.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/knownfolders/KnownFolders.h"
#include "platform/text/Text.h"
#include "platform/win/LastError.h"

namespace {

// The first bytes of a sealed block. They are also bound into the tag, so they are part of the
// stored format and changing them makes earlier blocks unreadable.
const char kMagic[4] = {'Z', 'P', 'D', '1'};
constexpr size_t kKeyBytes = 32;
constexpr size_t kNonceBytes = 12;
constexpr size_t kTagBytes = 16;
// 4 bytes of magic and 12 of nonce: the encrypted text starts at byte 16.
constexpr size_t kHeaderBytes = sizeof kMagic + kNonceBytes;

// The first variable that is set and not empty wins; the user's data folder is the last resort. A
// different folder means a different key, and blocks sealed under the other one no longer open.
std::string keyFolder() {
    const char* own = std::getenv("ZIVRA_PROTECT_DIR");
    if (own != nullptr && *own != '\0') return own;
    const char* registry = std::getenv("ZIVRA_REGISTRY_DIR");
    if (registry != nullptr && *registry != '\0') return std::string(registry) + "/protect";
    return zplat::userDataFolder() + "/protect";
}

// The folders above the key that are missing, made private; the key's own folder must be the
// user's and private (a folder of an earlier run is narrowed).
bool preparePrivateFolder(const std::string& folder) {
    // Calls itself for the parent only when that is missing, so it climbs to the first folder that
    // exists and makes the rest on the way back. A slash at position 0 is the root and ends the
    // climb.
    const size_t slash = folder.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        struct stat parent;
        if (stat(folder.substr(0, slash).c_str(), &parent) != 0 &&
            !preparePrivateFolder(folder.substr(0, slash)))
            return false;
    }
    // A folder that is already there is no failure, as another process may have just made it. What
    // is there is judged next, with lstat, so a link in its place is refused.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st;
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
    return (st.st_mode & 077) == 0 || chmod(folder.c_str(), 0700) == 0;
}

// Reads the key through a descriptor opened without following a link; the file must be the
// user's, private and exactly a key long.
bool readKey(const std::string& path, unsigned char* key, bool& missing) {
    // Set only when there is no file at all. userKey makes a new key in that case alone; a key
    // file that is there but refused is an error, not a reason for a new one.
    missing = false;
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        missing = errno == ENOENT;
        return false;
    }
    struct stat st;
    bool fine = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
                (st.st_mode & 077) == 0 && st.st_size == static_cast<off_t>(kKeyBytes);
    size_t got = 0;
    // Carries on after short reads and interrupted calls; an end of file before 32 bytes counts as
    // failure. On failure the caller's buffer may be partly filled and must not be used.
    while (fine && got < kKeyBytes) {
        const ssize_t n = read(fd, key + got, kKeyBytes - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            fine = false;
        else
            got += static_cast<size_t>(n);
    }
    close(fd);
    return fine;
}

// The user's key, made on first use: written whole to a private file of its own first and linked
// into place, so that two processes making it at once end with one key, and a reader never sees
// half of one.
DWORD userKey(unsigned char* key) {
    const std::string folder = keyFolder();
    if (!preparePrivateFolder(folder)) return ERROR_ACCESS_DENIED;
    const std::string path = folder + "/masterkey";
    bool missing = false;
    if (readKey(path, key, missing)) return ERROR_SUCCESS;
    if (!missing) return ERROR_ACCESS_DENIED;
    unsigned char fresh[kKeyBytes];
    if (RAND_bytes(fresh, sizeof fresh) != 1) return ERROR_NOT_ENOUGH_MEMORY;
    // In the same folder as the key, because a hard link cannot cross file systems.
    std::string temporary = folder + "/masterkey.XXXXXX";
    const int fd = mkstemp(&temporary[0]);
    if (fd < 0) return ERROR_ACCESS_DENIED;
    // The bytes are flushed to disk before the link gives them their final name.
    bool written = fchmod(fd, 0600) == 0 &&
                   write(fd, fresh, sizeof fresh) == static_cast<ssize_t>(sizeof fresh) && fsync(fd) == 0;
    close(fd);
    // When the name is taken, another process was faster and its key stands. That is no failure,
    // but the fresh bytes are then not the key, which is why the key is read back from the file
    // below.
    if (written && link(temporary.c_str(), path.c_str()) != 0 && errno != EEXIST) written = false;
    unlink(temporary.c_str());
    OPENSSL_cleanse(fresh, sizeof fresh);
    if (!written) return ERROR_ACCESS_DENIED;
    return readKey(path, key, missing) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

// Frees the context on every way out. The constructor may leave ctx null, so users test it before
// the first call.
struct CipherContext {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
};

// Wipes the key whenever it goes out of scope, early returns included, with a call the compiler
// does not remove.
struct Key {
    unsigned char bytes[kKeyBytes];
    ~Key() { OPENSSL_cleanse(bytes, sizeof bytes); }
};

// The additional data bound into the tag: the magic and the caller's entropy.
std::vector<unsigned char> additionalData(const DATA_BLOB* entropy) {
    // No entropy and entropy of length 0 give the same bytes, so a block sealed with one opens
    // with the other.
    std::vector<unsigned char> aad(kMagic, kMagic + sizeof kMagic);
    if (entropy != nullptr && entropy->pbData != nullptr)
        aad.insert(aad.end(), entropy->pbData, entropy->pbData + entropy->cbData);
    return aad;
}

// Uses malloc because LocalFree ends in free. An empty result still gets one byte, so that null
// can only mean that memory ran out.
BYTE* copyOut(const unsigned char* bytes, size_t size) {
    BYTE* block = static_cast<BYTE*>(std::malloc(size > 0 ? size : 1));
    if (block != nullptr && size > 0) std::memcpy(block, bytes, size);
    return block;
}

BOOL fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// A length of 0 may come with a null pointer, in the data and in the entropy; a length without a
// pointer is refused. The entropy may be missing altogether.
bool argumentsFine(const DATA_BLOB* in, const DATA_BLOB* out, const DATA_BLOB* entropy) {
    if (in == nullptr || out == nullptr) return false;
    if (in->cbData > 0 && in->pbData == nullptr) return false;
    return entropy == nullptr || entropy->cbData == 0 || entropy->pbData != nullptr;
}

}  // namespace

BOOL CryptProtectData(DATA_BLOB* dataIn, LPCWSTR description, DATA_BLOB* optionalEntropy, void*,
                      void* promptStruct, DWORD flags, DATA_BLOB* dataOut) {
    if (!argumentsFine(dataIn, dataOut, optionalEntropy)) return fail(ERROR_INVALID_PARAMETER);
    // The key belongs to one user and nothing here can show a prompt, so both requests are refused
    // instead of being ignored.
    if ((flags & CRYPTPROTECT_LOCAL_MACHINE) != 0 || promptStruct != nullptr)
        return fail(ERROR_NOT_SUPPORTED);
    Key key;
    const DWORD keyed = userKey(key.bytes);
    if (keyed != ERROR_SUCCESS) return fail(keyed);

    // The sealed text: the description's length (4 bytes, little end first) and UTF-8, then the data.
    const std::string text = description != nullptr ? zplat::wideToUtf8(description) : std::string();
    std::vector<unsigned char> plain;
    // A description of 300 bytes is stored as 2c 01 00 00. No description is stored as length 0,
    // the same as an empty one.
    for (int i = 0; i < 4; ++i) plain.push_back(static_cast<unsigned char>((text.size() >> (8 * i)) & 0xff));
    plain.insert(plain.end(), text.begin(), text.end());
    if (dataIn->cbData > 0) plain.insert(plain.end(), dataIn->pbData, dataIn->pbData + dataIn->cbData);

    // The encrypted text is as long as the plain one. Five bytes of data without a description
    // make 9 plain bytes and a block of 16 + 9 + 16 = 41.
    std::vector<unsigned char> sealed(kHeaderBytes + plain.size() + kTagBytes);
    std::memcpy(sealed.data(), kMagic, sizeof kMagic);
    unsigned char* nonce = sealed.data() + sizeof kMagic;
    // Drawn anew for each block: GCM loses its protection when a nonce is used twice under one
    // key.
    if (RAND_bytes(nonce, kNonceBytes) != 1) return fail(ERROR_NOT_ENOUGH_MEMORY);
    const std::vector<unsigned char> aad = additionalData(optionalEntropy);
    CipherContext c;
    int n = 0, total = 0;
    // The order matters: the cipher first, then the nonce length, and only then the key and nonce
    // that depend on them. The additional data goes in with a null output, before the text itself.
    bool fine = c.ctx != nullptr &&
                EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
                EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1 &&
                EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, key.bytes, nonce) == 1 &&
                EVP_EncryptUpdate(c.ctx, nullptr, &n, aad.data(), static_cast<int>(aad.size())) == 1 &&
                EVP_EncryptUpdate(c.ctx, sealed.data() + kHeaderBytes, &n, plain.data(),
                                  static_cast<int>(plain.size())) == 1;
    total = n;
    fine = fine && EVP_EncryptFinal_ex(c.ctx, sealed.data() + kHeaderBytes + total, &n) == 1;
    // The tag exists only after the final step; it is placed right behind the encrypted text.
    fine = fine && EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, kTagBytes,
                                       sealed.data() + kHeaderBytes + plain.size()) == 1;
    // Wiped before the result is looked at, so the plain text is gone on the failing path too.
    OPENSSL_cleanse(plain.data(), plain.size());
    if (!fine) return fail(ERROR_NOT_ENOUGH_MEMORY);
    BYTE* block = copyOut(sealed.data(), sealed.size());
    if (block == nullptr) return fail(ERROR_NOT_ENOUGH_MEMORY);
    dataOut->pbData = block;
    dataOut->cbData = static_cast<DWORD>(sealed.size());
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL CryptUnprotectData(DATA_BLOB* dataIn, LPWSTR* description, DATA_BLOB* optionalEntropy, void*,
                        void* promptStruct, DWORD flags, DATA_BLOB* dataOut) {
    if (!argumentsFine(dataIn, dataOut, optionalEntropy)) return fail(ERROR_INVALID_PARAMETER);
    if ((flags & CRYPTPROTECT_LOCAL_MACHINE) != 0 || promptStruct != nullptr)
        return fail(ERROR_NOT_SUPPORTED);
    // The smallest block has 16 header bytes, the 4-byte length and a 16-byte tag, 36 in all. The
    // size is tested first so that the comparison has its bytes and the subtraction for
    // cipherBytes below cannot wrap.
    if (dataIn->cbData < kHeaderBytes + 4 + kTagBytes ||
        std::memcmp(dataIn->pbData, kMagic, sizeof kMagic) != 0)
        return fail(ERROR_INVALID_DATA);
    Key key;
    const DWORD keyed = userKey(key.bytes);
    if (keyed != ERROR_SUCCESS) return fail(keyed);

    const unsigned char* nonce = dataIn->pbData + sizeof kMagic;
    const size_t cipherBytes = dataIn->cbData - kHeaderBytes - kTagBytes;
    std::vector<unsigned char> tag(dataIn->pbData + kHeaderBytes + cipherBytes,
                                   dataIn->pbData + dataIn->cbData);
    std::vector<unsigned char> plain(cipherBytes + 1);
    const std::vector<unsigned char> aad = additionalData(optionalEntropy);
    CipherContext c;
    int n = 0;
    bool fine = c.ctx != nullptr &&
                EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
                EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1 &&
                EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, key.bytes, nonce) == 1 &&
                EVP_DecryptUpdate(c.ctx, nullptr, &n, aad.data(), static_cast<int>(aad.size())) == 1 &&
                EVP_DecryptUpdate(c.ctx, plain.data(), &n, dataIn->pbData + kHeaderBytes,
                                  static_cast<int>(cipherBytes)) == 1 &&
                EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) == 1;
    // Only a whole, unchanged text under this key and entropy passes the tag.
    int last = 0;
    // The tag is checked in this step; until it has passed, the decrypted bytes are not looked at.
    fine = fine && EVP_DecryptFinal_ex(c.ctx, plain.data() + n, &last) == 1;
    size_t textBytes = 0;
    if (fine) {
        for (int i = 0; i < 4; ++i) textBytes |= static_cast<size_t>(plain[i]) << (8 * i);
        // cipherBytes is at least 4 by the size test above, so this cannot wrap. With 9 bytes the
        // description may take up to 5, and what it leaves is the data.
        fine = textBytes <= cipherBytes - 4;
    }
    // An altered block, other entropy and another key all give the same error.
    if (!fine) {
        OPENSSL_cleanse(plain.data(), plain.size());
        return fail(ERROR_INVALID_DATA);
    }
    const unsigned char* data = plain.data() + 4 + textBytes;
    const size_t dataBytes = cipherBytes - 4 - textBytes;
    BYTE* block = copyOut(data, dataBytes);
    wchar_t* text = nullptr;
    // The description is converted only when the caller asks for it; a block sealed without one
    // gives an empty string, not null.
    if (block != nullptr && description != nullptr) {
        const std::wstring wide =
            zplat::utf8ToWide(std::string(reinterpret_cast<const char*>(plain.data() + 4), textBytes));
        text = static_cast<wchar_t*>(std::malloc((wide.size() + 1) * sizeof(wchar_t)));
        if (text != nullptr) std::memcpy(text, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
    }
    OPENSSL_cleanse(plain.data(), plain.size());
    // The caller gets both results or neither. The text is only made once the data block exists,
    // so freeing that block is enough here.
    if (block == nullptr || (description != nullptr && text == nullptr)) {
        std::free(block);
        return fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    // The caller's variables are written only now, when nothing can fail any more.
    if (description != nullptr) *description = text;
    dataOut->pbData = block;
    dataOut->cbData = static_cast<DWORD>(dataBytes);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// Fits the blocks that copyOut and the description above allocate with malloc; null is allowed, as
// free ignores it. The null result is the platform's sign of success.
HLOCAL LocalFree(HLOCAL memory) {
    std::free(memory);
    return nullptr;
}
