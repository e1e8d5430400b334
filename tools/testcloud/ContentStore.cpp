/*
 * Keeps file contents under the data folder: finished ones in content, uploaded pieces in parts,
 * files still being written in tmp. Bytes come in whole through store, or as pieces through
 * writePart and joinParts, whose result adopt hashes and moves to its final name. That name is
 * derived from the digest, so a content has to be hashed before its place is known. The object
 * itself remembers just the folder; everything else is looked up on disk at each call.
 */
#include "tools/testcloud/ContentStore.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace testcloud {

namespace fs = std::filesystem;

namespace {

// The high half of each byte comes first and leading zeros stay, so 0x0f gives "0f" and a 20-byte
// SHA-1 gives 40 digits.
std::string hex(const unsigned char* data, unsigned n) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < n; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

std::string randomName() {
    unsigned char bytes[12];
    RAND_bytes(bytes, sizeof bytes);
    return hex(bytes, sizeof bytes);
}

// Lets a unique_ptr free the digest context on every way out, such as the early return in adopt
// when the file does not open.
struct MdFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// Writes a file completely or throws; the caller renames it into place.
void writeWhole(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Pushes the buffered bytes out before the check; otherwise a full disk could show up only in
    // the destructor, which reports nothing.
    out.flush();
    if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace

// Folders that exist already are left as they are, so opening a used data folder keeps its
// contents.
ContentStore::ContentStore(const std::string& dataDir) : dir_(dataDir) {
    fs::create_directories(dir_ + "/content");
    fs::create_directories(dir_ + "/parts");
    fs::create_directories(dir_ + "/tmp");
}

std::string ContentStore::sha1Hex(const std::string& bytes) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned n = 0;
    EVP_Digest(bytes.data(), bytes.size(), md, &n, EVP_sha1(), nullptr);
    return hex(md, n);
}

// The first two digits name a subfolder, which spreads the files: "ab12..." lies at
// content/ab/ab12....
std::string ContentStore::contentPath(const std::string& sha1) const {
    return dir_ + "/content/" + sha1.substr(0, 2) + "/" + sha1;
}

std::string ContentStore::partPath(const std::string& partKey, int partId) const {
    return dir_ + "/parts/" + partKey + "/" + std::to_string(partId);
}

std::string ContentStore::writeTemp(const std::string& bytes) {
    std::string path = dir_ + "/tmp/" + randomName();
    writeWhole(path, bytes);
    return path;
}

// Copies the parts one after another; an id listed twice is copied twice, and an empty list gives
// an empty file.
std::string ContentStore::joinParts(const std::string& partKey, const std::vector<int>& partIds) {
    std::string path = dir_ + "/tmp/" + randomName();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::vector<char> block(1 << 16);
    for (int id : partIds) {
        std::ifstream in(partPath(partKey, id), std::ios::binary);
        if (!in) {
            // Closed first because Windows does not delete a file that is open.
            out.close();
            fs::remove(path);
            return std::string();
        }
        while (in) {
            in.read(block.data(), static_cast<std::streamsize>(block.size()));
            // The last read of a part comes up short, so gcount decides how much is written: 70000
            // bytes go out as 65536 and then 4464.
            out.write(block.data(), in.gcount());
        }
    }
    out.flush();
    if (!out) {
        out.close();
        fs::remove(path);
        throw std::runtime_error("cannot write " + path);
    }
    return path;
}

// Both digests and the size come from one pass in 64 KiB blocks, so memory use does not grow with
// the file. When the file does not open, digests stays untouched.
bool ContentStore::adopt(const std::string& tempPath, Digests& digests) {
    std::unique_ptr<EVP_MD_CTX, MdFree> sha(EVP_MD_CTX_new()), md5(EVP_MD_CTX_new());
    EVP_DigestInit_ex(sha.get(), EVP_sha1(), nullptr);
    EVP_DigestInit_ex(md5.get(), EVP_md5(), nullptr);
    std::ifstream in(tempPath, std::ios::binary);
    if (!in) return false;
    std::vector<char> block(1 << 16);
    int64_t size = 0;
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        auto n = static_cast<size_t>(in.gcount());
        EVP_DigestUpdate(sha.get(), block.data(), n);
        EVP_DigestUpdate(md5.get(), block.data(), n);
        size += static_cast<int64_t>(n);
    }
    // Must be closed before the rename or removal below, which Windows can refuse for an open
    // file.
    in.close();
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned n = 0;
    EVP_DigestFinal_ex(sha.get(), out, &n);
    digests.sha1 = hex(out, n);
    EVP_DigestFinal_ex(md5.get(), out, &n);
    digests.md5 = hex(out, n);
    digests.size = size;
    std::string target = contentPath(digests.sha1);
    fs::create_directories(fs::path(target).parent_path());
    // The name is the hash, so an existing target already holds these bytes and the temporary file
    // is dropped. After a return of true, tempPath is gone in both cases.
    if (fs::exists(target)) {
        fs::remove(tempPath);
    } else {
        fs::rename(tempPath, target);
    }
    return true;
}

bool ContentStore::store(const std::string& bytes, Digests& digests) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned n = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), out, &n, EVP_sha1(), nullptr) != 1) return false;
    digests.sha1 = hex(out, n);
    if (EVP_Digest(bytes.data(), bytes.size(), out, &n, EVP_md5(), nullptr) != 1) return false;
    digests.md5 = hex(out, n);
    digests.size = static_cast<int64_t>(bytes.size());
    const std::string target = contentPath(digests.sha1);
    // Tested after the digests are filled, so the caller gets them for a content already held too.
    if (fs::exists(target)) return true;
    fs::create_directories(fs::path(target).parent_path());
    // Written aside and renamed into place, so that a reader never sees a part of it.
    const std::string temp = dir_ + "/tmp/" + randomName();
    writeWhole(temp, bytes);
    fs::rename(temp, target);
    return true;
}

bool ContentStore::has(const std::string& sha1) const { return fs::exists(contentPath(sha1)); }

bool ContentStore::read(const std::string& sha1, int64_t offset, int64_t length, std::string& out) const {
    std::ifstream in(contentPath(sha1), std::ios::binary);
    if (!in) return false;
    in.seekg(offset);
    // The buffer is sized before reading, so length must not be negative, and then cut to what
    // arrived. With 10 bytes held, offset 8 and length 5 give 2 bytes; an offset past the end
    // gives an empty out and still true.
    out.resize(static_cast<size_t>(length));
    in.read(out.data(), static_cast<std::streamsize>(length));
    out.resize(static_cast<size_t>(in.gcount()));
    return true;
}

void ContentStore::writePart(const std::string& partKey, int partId, const std::string& bytes) {
    fs::create_directories(dir_ + "/parts/" + partKey);
    std::string target = partPath(partKey, partId);
    // The name ends in ".tmp", so joinParts, which opens plain numbers, does not pick up a
    // half-written part. The rename replaces an earlier upload of the same part.
    std::string tmp = target + ".tmp";
    writeWhole(tmp, bytes);
    fs::rename(tmp, target);
}

void ContentStore::removeParts(const std::string& partKey) {
    std::error_code ec;
    // With the error code passed in, a failed removal does not throw; a folder that is not there
    // counts as no error.
    fs::remove_all(dir_ + "/parts/" + partKey, ec);
}

void ContentStore::wipe() {
    std::error_code ec;
    for (const char* sub : {"/content", "/parts", "/tmp"}) {
        fs::remove_all(dir_ + sub, ec);
        // The folders are made again at once because writeTemp, joinParts and store expect tmp to
        // exist.
        fs::create_directories(dir_ + sub);
    }
}

}  // namespace testcloud
