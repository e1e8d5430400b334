#pragma once
// The recorder's knowledge of a volume's tree: every entry by file id with its parent, name and
// what the next look at the disk is compared with (size, time, attributes, owner). The recorder
// works on it in memory and keeps it in SQLite ("index.db" of the state folder), so that the next
// recorder compares the tree with it after a gap, and other processes resolve ids to paths.
#include <sqlite3.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/win/WinTypes.h"

namespace zplat {
namespace usn {

struct IndexEntry {
    uint64_t parent = 0;
    std::string name;  // as the Linux file system holds it
    bool folder = false;
    int64_t size = 0;
    int64_t modified = 0;  // nanoseconds since 1970
    DWORD attributes = 0;
    uint32_t mode = 0;
    uint32_t uid = 0;
    uint32_t gid = 0;
    uint32_t links = 0;
};

class EntryIndex {
public:
    explicit EntryIndex(std::string path);
    ~EntryIndex();
    EntryIndex(const EntryIndex&) = delete;
    EntryIndex& operator=(const EntryIndex&) = delete;

    // Opens the kept index of the tree named by identity. trusted is false when there was none, or
    // one of another tree, or one that cannot be read or was never completed: it then starts empty.
    DWORD open(const std::string& identity, bool& trusted);
    // Writes the changes since the last commit in one transaction; also marks the index complete.
    DWORD commit();

    const IndexEntry* find(uint64_t id) const;
    // The id under that name of a folder, 0 when none.
    uint64_t childOf(uint64_t folder, const std::string& name) const;
    // The ids below a folder (not itself), parents before their children.
    void subtree(uint64_t folder, std::vector<uint64_t>& ids) const;
    void allIds(std::vector<uint64_t>& ids) const;
    size_t size() const { return entries_.size(); }

    // Adds or changes an entry; its name moves with it. A name another entry held is taken from it.
    void put(uint64_t id, const IndexEntry& entry);
    void erase(uint64_t id);

private:
    void forgetName(uint64_t id, const IndexEntry& entry);
    void clearAll();
    bool execute(const char* sql);

    std::string path_;
    sqlite3* db_ = nullptr;
    std::unordered_map<uint64_t, IndexEntry> entries_;
    std::unordered_map<uint64_t, std::unordered_map<std::string, uint64_t>> children_;
    std::unordered_set<uint64_t> dirty_;
    bool complete_ = false;
};

// Reads paths by id from the kept index, in any process, beside the recorder that writes it.
class IndexReader {
public:
    explicit IndexReader(std::string path);
    ~IndexReader();
    IndexReader(const IndexReader&) = delete;
    IndexReader& operator=(const IndexReader&) = delete;

    // The names from the root down to the entry (none for the root) and whether it is a folder;
    // false when the index knows no entry of that id under the root.
    bool pathOf(uint64_t id, uint64_t rootId, std::vector<std::string>& names, bool& folder);

private:
    std::mutex mutex_;
    std::string path_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* lookup_ = nullptr;
};

}  // namespace usn
}  // namespace zplat
