#pragma once
// The one whole-tree comparer of the acceptance tests: a tree is every entry below a top folder by
// its place ("a/b/c.txt"), a folder or a file with the SHA-1 of its content, read from a disk folder
// or from a server folder level by level; the comparison tells what is missing, different or extra.
// CloudTree.h reads a server tree through the test cloud's REST listing.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace testkit {

// A digest's bytes in lower-case hex.
std::string hexDigest(const unsigned char* digest, size_t length);
// SHA-1 in lower-case hex of bytes, and of a file's bytes (empty when it cannot be read); MD5 of a
// file's bytes the same way.
std::string sha1Hex(const std::string& bytes);
std::string sha1OfFile(const std::string& path);
std::string md5OfFile(const std::string& path);

struct TreeEntry {
    bool folder = false;
    std::string sha1;  // a file's content digest, lower-case hex; empty for a folder
    // Where it is: on the server its id and its folder's id; on disk -1. Never compared.
    int64_t id = -1;
    int64_t parent = -1;
    int64_t size = -1;  // a file's size as listed or read; never compared
    bool operator==(const TreeEntry& other) const { return folder == other.folder && sha1 == other.sha1; }
    bool operator!=(const TreeEntry& other) const { return !(*this == other); }
};
std::ostream& operator<<(std::ostream& out, const TreeEntry& entry);

using Tree = std::map<std::string, TreeEntry>;

// The files of a tree alone.
Tree filesOf(const Tree& tree);

// Everything below a disk folder, every level, places relative to it, each prefixed with
// "<prefix>/" when a prefix is given. skip(place without prefix) leaves an entry out, and with a
// folder what lies below it.
Tree diskTree(const std::string& top, const std::string& prefix = std::string(),
              const std::function<bool(const std::string& place)>& skip = {});

// One entry of a server folder as a listing gives it.
struct ListedEntry {
    int64_t id = -1;
    std::string name;
    bool folder = false;
    std::string sha1;  // a file's content digest (any case)
    int64_t size = -1;
};
// The entries of one server folder, every page.
using FolderLister = std::function<std::vector<ListedEntry>(int64_t folder)>;

// Everything below the server folder top, read folder by folder through list; places as
// diskTree gives them. A name met twice in one folder goes into twice (the place once) and the
// first entry of it stays.
Tree readTree(int64_t top, const FolderLister& list, const std::string& prefix = std::string(),
              std::vector<std::string>* twice = nullptr);

// What a tree holds against what it should hold.
struct TreeDifference {
    std::vector<std::string> missing;    // wanted, not there
    std::vector<std::string> different;  // there, but another kind or other content
    std::vector<std::string> extra;      // there, not wanted
    bool empty() const { return missing.empty() && different.empty() && extra.empty(); }
};
TreeDifference compareTrees(const Tree& held, const Tree& wanted);
// The difference line by line ("missing: <place> (<wanted>)", "different: <place>: <wanted>, held
// <held>", "extra: <place> (<held>)"), at most `most` lines and a count of the rest.
std::string describe(const TreeDifference& difference, const Tree& held, const Tree& wanted, size_t most = 20);

}  // namespace testkit
