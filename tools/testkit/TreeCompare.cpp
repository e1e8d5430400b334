/*
 * Computes digests with OpenSSL and collects folder trees as maps from place to entry, so that
 * trees from different sources can be compared. diskTree walks the file system while readTree asks
 * a lister for one folder at a time; both build their keys with placed() and store digests in
 * lower case, which lets compareTrees match entries by key and plain equality. describe then turns
 * the result into text for a test's failure message.
 */
#include "tools/testkit/TreeCompare.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>
#include <vector>

namespace testkit {

namespace fs = std::filesystem;

std::string hexDigest(const unsigned char* digest, size_t length) {
    static const char* hex = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        // The high half of the byte comes first, so 0x3f gives "3f".
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

std::string sha1Hex(const std::string& bytes) {
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    return hexDigest(digest, SHA_DIGEST_LENGTH);
}

namespace {

// In pieces: the acceptance runs' files reach GiB sizes.
std::string digestOfFile(const std::string& path, const EVP_MD* kind) {
    std::ifstream in(path, std::ios::binary);
    // The empty result cannot be mistaken for an empty file, whose digest is a full-length hex
    // string.
    if (!in) return std::string();
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestInit_ex(context, kind, nullptr);
    std::vector<char> buffer(1 << 20);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        // The last read usually comes up short and sets the fail state, yet its bytes still count,
        // so gcount decides and not the stream's state. A file of 2.5 MiB is hashed as 1, 1 and
        // 0.5 MiB.
        if (in.gcount() > 0) EVP_DigestUpdate(context, buffer.data(), static_cast<size_t>(in.gcount()));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    // The buffer fits the largest digest; length receives the real size, 20 bytes for SHA-1 and 16
    // for MD5.
    EVP_DigestFinal_ex(context, digest, &length);
    EVP_MD_CTX_free(context);
    return hexDigest(digest, length);
}

}  // namespace

std::string sha1OfFile(const std::string& path) { return digestOfFile(path, EVP_sha1()); }

std::string md5OfFile(const std::string& path) { return digestOfFile(path, EVP_md5()); }

std::ostream& operator<<(std::ostream& out, const TreeEntry& entry) {
    return out << (entry.folder ? std::string("folder") : "file " + entry.sha1);
}

Tree filesOf(const Tree& tree) {
    Tree files;
    for (const auto& entry : tree)
        if (!entry.second.folder) files.insert(entry);
    return files;
}

namespace {

std::string placed(const std::string& prefix, const std::string& place) {
    // An empty prefix must not leave a leading slash, or the keys of two trees would not match.
    return prefix.empty() ? place : prefix + "/" + place;
}

std::string lowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace

Tree diskTree(const std::string& top, const std::string& prefix,
              const std::function<bool(const std::string&)>& skip) {
    Tree tree;
    const fs::path root(top);
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string place = fs::relative(it->path(), root).string();
        const bool folder = it->is_directory();
        if (skip && skip(place)) {
            // Skipping the entry alone would still let the iterator descend into the folder at its
            // next step.
            if (folder) it.disable_recursion_pending();
            continue;
        }
        TreeEntry entry;
        entry.folder = folder;
        if (!folder) {
            entry.sha1 = sha1OfFile(it->path().string());
            entry.size = static_cast<int64_t>(it->file_size());
        }
        tree[placed(prefix, place)] = entry;
    }
    return tree;
}

Tree readTree(int64_t top, const FolderLister& list, const std::string& prefix, std::vector<std::string>* twice) {
    Tree tree;
    // Folders still to be listed, each with its place, used as a stack in place of recursion. The
    // top folder starts with the prefix as its place and gets no entry itself.
    std::vector<std::pair<int64_t, std::string>> open{{top, prefix}};
    while (!open.empty()) {
        // This is a copy, since pop_back destroys the element.
        const auto [id, path] = open.back();
        open.pop_back();
        for (const ListedEntry& listed : list(id)) {
            const std::string place = placed(path, listed.name);
            // The later entry is dropped before it can be pushed, so for two folders of one name
            // only the first one's content is read.
            if (tree.count(place)) {
                if (twice) twice->push_back(place);
                continue;
            }
            TreeEntry entry;
            entry.folder = listed.folder;
            // Equality compares digests as text, so a listing in upper case would otherwise differ
            // from the same file on disk.
            if (!listed.folder) entry.sha1 = lowerAscii(listed.sha1);
            entry.id = listed.id;
            entry.parent = id;
            entry.size = listed.size;
            tree[place] = entry;
            if (listed.folder) open.emplace_back(listed.id, place);
        }
    }
    return tree;
}

TreeDifference compareTrees(const Tree& held, const Tree& wanted) {
    TreeDifference difference;
    for (const auto& [place, entry] : wanted) {
        // With a and b held, b and c wanted, c is missing and a is extra; b is different only if
        // its kind or digest does not match.
        auto found = held.find(place);
        if (found == held.end())
            difference.missing.push_back(place);
        else if (found->second != entry)
            difference.different.push_back(place);
    }
    for (const auto& entry : held)
        if (!wanted.count(entry.first)) difference.extra.push_back(entry.first);
    return difference;
}

std::string describe(const TreeDifference& difference, const Tree& held, const Tree& wanted, size_t most) {
    std::ostringstream out;
    size_t lines = 0;
    const size_t all = difference.missing.size() + difference.different.size() + difference.extra.size();
    auto line = [&](const std::string& text) {
        // The counter rises for suppressed lines too, so nothing more is printed once the limit is
        // reached.
        if (lines++ < most) out << text << "\n";
    };
    for (const std::string& place : difference.missing) {
        std::ostringstream text;
        // at() throws for an unknown place, so the trees must be those the difference was made
        // from.
        text << "missing: " << place << " (" << wanted.at(place) << ")";
        line(text.str());
    }
    for (const std::string& place : difference.different) {
        std::ostringstream text;
        text << "different: " << place << ": " << wanted.at(place) << ", held " << held.at(place);
        line(text.str());
    }
    for (const std::string& place : difference.extra) {
        std::ostringstream text;
        text << "extra: " << place << " (" << held.at(place) << ")";
        line(text.str());
    }
    // For 25 differences and a limit of 20, this adds "and 5 more".
    if (all > most) out << "and " << (all - most) << " more\n";
    return out.str();
}

}  // namespace testkit
