#pragma once
// Zip archives for the unzip tests, written by the tests themselves: the entries deflated, the
// protected ones encrypted with the archive's password. The entries are written raw: the system's
// minizip does not encrypt them readably itself.
#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "tools/testcloud/ZipCrypto.h"
#include "tools/testkit/TempDir.h"

namespace myfilestest {

struct ArchiveEntry {
    std::string name;
    std::string bytes;
    bool protectedEntry;
};

// The raw deflated bytes of text.
inline std::string deflated(const std::string& text) {
    z_stream z{};
    EXPECT_EQ(Z_OK, deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY));
    std::string out(deflateBound(&z, static_cast<uLong>(text.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(Z_STREAM_END, deflate(&z, Z_FINISH));
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A zip file of the entries at path, the protected ones encrypted with password; its bytes.
inline std::string zipOf(const std::string& path, const std::vector<ArchiveEntry>& entries,
                         const std::string& password) {
    zipFile zip = zipOpen64(path.c_str(), 0);
    EXPECT_NE(zip, nullptr);
    for (const ArchiveEntry& e : entries) {
        zip_fileinfo info{};
        const uLong crc =
            crc32(0, reinterpret_cast<const Bytef*>(e.bytes.data()), static_cast<uInt>(e.bytes.size()));
        std::string stored = deflated(e.bytes);
        if (e.protectedEntry)
            stored = testcloud::ZipCrypto::encrypt(password, stored, static_cast<uint8_t>(crc >> 24));
        EXPECT_EQ(ZIP_OK,
                  zipOpenNewFileInZip4_64(zip, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                          Z_DEFLATED, Z_DEFAULT_COMPRESSION, 1, -MAX_WBITS, 8,
                                          Z_DEFAULT_STRATEGY, nullptr, 0, 0, e.protectedEntry ? 1 : 0, 0));
        EXPECT_EQ(ZIP_OK, zipWriteInFileInZip(zip, stored.data(), static_cast<unsigned>(stored.size())));
        EXPECT_EQ(ZIP_OK, zipCloseFileInZipRaw64(zip, e.bytes.size(), crc));
    }
    EXPECT_EQ(ZIP_OK, zipClose(zip, nullptr));
    return testkit::readFile(path);
}

// count text entries named entry<i>.txt, the first protectedCount of them protected.
inline std::vector<ArchiveEntry> textEntries(int count, int protectedCount) {
    std::vector<ArchiveEntry> entries;
    for (int i = 0; i < count; ++i)
        entries.push_back(
            {"entry" + std::to_string(i) + ".txt", "text of entry " + std::to_string(i), i < protectedCount});
    return entries;
}

}  // namespace myfilestest
