#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace testcloud {

// File contents on disk, one file per content named by its SHA-1, so that identical contents
// are held once and a pre-upload can tell that a content is already held. Parts of multipart
// uploads live in files of their own until the commit joins them, so they survive a restart.
class ContentStore {
public:
    struct Digests {
        std::string sha1;  // lower-case hex
        std::string md5;   // lower-case hex
        int64_t size = 0;
    };

    explicit ContentStore(const std::string& dataDir);

    // Writes bytes to a new temporary file and returns its path.
    std::string writeTemp(const std::string& bytes);
    // Joins the given parts, in that order, into a new temporary file; empty when a part is missing.
    std::string joinParts(const std::string& partKey, const std::vector<int>& partIds);
    // Moves a temporary file into the store; fills its digests.
    bool adopt(const std::string& tempPath, Digests& digests);
    // Puts the bytes into the store (unless it holds them already); fills their digests.
    bool store(const std::string& bytes, Digests& digests);

    bool has(const std::string& sha1) const;
    // Up to length bytes from offset; false when the content cannot be read.
    bool read(const std::string& sha1, int64_t offset, int64_t length, std::string& out) const;

    void writePart(const std::string& partKey, int partId, const std::string& bytes);
    void removeParts(const std::string& partKey);

    void wipe();

    static std::string sha1Hex(const std::string& bytes);

private:
    std::string contentPath(const std::string& sha1) const;
    std::string partPath(const std::string& partKey, int partId) const;

    std::string dir_;
};

}  // namespace testcloud
