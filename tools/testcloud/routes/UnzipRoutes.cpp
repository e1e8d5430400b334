// The zip files of the drive: the entries under a place inside a stored zip file, and unpacking
// a zip file (or chosen entries of it) into a folder. Entries whose path would climb out of the
// target folder or carries a name the drive does not accept are left out of the unpacking.
#include <minizip/unzip.h>
#include <zlib.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <map>
#include <set>
#include <vector>

#include "tools/testcloud/Auth.h"
#include "tools/testcloud/CloudContext.h"
#include "tools/testcloud/ContentStore.h"
#include "tools/testcloud/Nodes.h"
#include "tools/testcloud/Replies.h"
#include "tools/testcloud/Rights.h"
#include "tools/testcloud/RouteArgs.h"
#include "tools/testcloud/Store.h"
#include "tools/testcloud/ZipCrypto.h"
#include "tools/testcloud/routes/Routes.h"

namespace testcloud {

namespace {

// Serves two requests on a zip file that the drive already stores: one lists a single level of its
// entries, the other unpacks entries into a folder. Both find the file's node under the store
// lock, then let the lock go and work on a temporary copy held by a ZipCopy, which turns the
// archive into a path-sorted list of ZipEntry. Unpacking reads the chosen entries into the content
// store first and takes the lock again to make the nodes. Paths are compared in the form segments
// and joinSegments give them, without empty parts or outer slashes.
struct ZipEntry {
    std::string path;  // inside the zip, "/" separated, folders without their trailing "/"
    bool folder = false;
    bool encrypted = false;
    int64_t size = 0;
};

// Empty parts are dropped, so "a//b/" and "/a/b" both give "a", "b", and "" or "/" gives an empty
// list. The loop also runs at the end of the text, where the empty rest is dropped the same way.
std::vector<std::string> segments(const std::string& path) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at <= path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        if (end > at) out.push_back(path.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// The comma-separated entries of a selection.
std::vector<std::string> segmentsOfList(const std::string& list) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at <= list.size()) {
        size_t end = list.find(',', at);
        if (end == std::string::npos) end = list.size();
        // Trailing slashes go because ZipEntry paths carry none: "docs/,a.txt" becomes "docs" and
        // "a.txt". Items left empty are skipped.
        std::string item = list.substr(at, end - at);
        while (!item.empty() && item.back() == '/') item.pop_back();
        if (!item.empty()) out.push_back(item);
        at = end + 1;
    }
    return out;
}

// Joins the first count parts; a count past the end means all of them, which is how read uses
// SIZE_MAX. A count of 0 gives "", the key of the top level.
std::string joinSegments(const std::vector<std::string>& parts, size_t count) {
    std::string out;
    for (size_t i = 0; i < count && i < parts.size(); ++i) out += (i ? "/" : "") + parts[i];
    return out;
}

// The stored zip file copied to a temporary file that minizip opens; removed with the holder.
class ZipCopy {
public:
    ZipCopy(CloudContext& ctx, const Node& file) {
        std::string bytes;
        // When the content cannot be read, path_ stays empty and zip_ null. The destructor then
        // has nothing to undo, and entries and read both return false.
        if (!ctx.contents->read(file.sha1, 0, file.size, bytes)) return;
        path_ = ctx.contents->writeTemp(bytes);
        zip_ = unzOpen64(path_.c_str());
    }
    ~ZipCopy() {
        // The archive is closed before its file is removed, since some systems refuse to delete a
        // file that is still open.
        if (zip_ != nullptr) unzClose(zip_);
        if (!path_.empty()) std::filesystem::remove(path_);
    }
    unzFile get() const { return zip_; }

    // Every entry, the folders that are only implied by the paths of others included.
    bool entries(std::vector<ZipEntry>& out) {
        if (zip_ == nullptr) return false;
        // Keyed by path, so each path comes out once and sorted, with a folder ahead of what lies
        // in it.
        std::map<std::string, ZipEntry> all;
        for (int rc = unzGoToFirstFile(zip_); rc == UNZ_OK; rc = unzGoToNextFile(zip_)) {
            unz_file_info64 info;
            char name[1024];
            if (unzGetCurrentFileInfo64(zip_, &info, name, sizeof(name), nullptr, 0, nullptr, 0) != UNZ_OK) return false;
            std::string path(name);
            ZipEntry entry;
            entry.folder = !path.empty() && path.back() == '/';
            // Bit 0 of the general purpose flags marks an encrypted entry in the zip format.
            entry.encrypted = (info.flag & 1) != 0;
            entry.size = static_cast<int64_t>(info.uncompressed_size);
            const std::vector<std::string> parts = segments(path);
            if (parts.empty()) continue;
            entry.path = joinSegments(parts, parts.size());
            // "a/b/c.txt" implies the folders "a" and "a/b"; the loop stops short of the full
            // path. emplace leaves a path that is already known as it is, so an implied folder
            // does not overwrite an entry read earlier.
            for (size_t i = 1; i < parts.size(); ++i) {
                ZipEntry implied;
                implied.folder = true;
                implied.path = joinSegments(parts, i);
                all.emplace(implied.path, implied);
            }
            // Plain assignment, unlike the emplace above: the archive's own entry replaces a
            // folder that was only implied before.
            all[entry.path] = entry;
        }
        for (auto& kv : all) out.push_back(kv.second);
        return true;
    }

    // The bytes of one entry; false when it cannot be read (a wrong password included).
    bool read(const std::string& path, const std::string& password, std::string& bytes) {
        if (zip_ == nullptr) return false;
        for (int rc = unzGoToFirstFile(zip_); rc == UNZ_OK; rc = unzGoToNextFile(zip_)) {
            unz_file_info64 info;
            char name[1024];
            if (unzGetCurrentFileInfo64(zip_, &info, name, sizeof(name), nullptr, 0, nullptr, 0) != UNZ_OK) return false;
            // The raw name is brought into the same form as ZipEntry::path before comparing, so
            // "docs//a.txt" in the archive is found as "docs/a.txt".
            if (joinSegments(segments(name), SIZE_MAX) != path) continue;
            // Read as stored, then unmasked and inflated here: the system's minizip opens no
            // encrypted entry itself.
            int method = 0, level = 0;
            // The last argument asks for raw mode: the reads below give the stored bytes, still
            // compressed and encrypted. minizip checks no CRC in this mode, so that is done at the
            // end of this method.
            if (unzOpenCurrentFile2(zip_, &method, &level, 1) != UNZ_OK) return false;
            std::string stored;
            char chunk[65536];
            int got = 0;
            while ((got = unzReadCurrentFile(zip_, chunk, sizeof(chunk))) > 0) stored.append(chunk, got);
            // got is 0 at the end of the entry and negative on a read error, so anything but 0
            // means the stored bytes are incomplete.
            if (unzCloseCurrentFile(zip_) != UNZ_OK || got != 0) return false;
            if (info.flag & 1) {
                // The byte that tells whether the password fits. With bit 3 set the CRC was not
                // known when the entry was written, so the high byte of the DOS time takes its
                // place: a dosDate of 0x5A217C40 gives 0x7C. Otherwise it is the top byte of the
                // CRC.
                const uint8_t check = (info.flag & 8) ? static_cast<uint8_t>(info.dosDate >> 8)
                                                      : static_cast<uint8_t>(info.crc >> 24);
                // Decryption comes before inflating because zip compresses first and encrypts the
                // result.
                if (!ZipCrypto::decrypt(password, stored, check)) return false;
            }
            if (method == 0) {
                bytes.swap(stored);
            } else if (method != Z_DEFLATED || !inflateRaw(stored, info.uncompressed_size, bytes)) {
                return false;
            }
            // A one-byte password check can match by chance, so the length and the CRC of the
            // plain bytes decide whether the entry was really read.
            const uLong sum = crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
            return static_cast<int64_t>(bytes.size()) == static_cast<int64_t>(info.uncompressed_size) &&
                   sum == info.crc;
        }
        return false;
    }

private:
    static bool inflateRaw(const std::string& in, uint64_t size, std::string& out) {
        // zlib counts its output space in a 32-bit uInt, so a size of 4294967296 or more would be
        // cut short by the cast below.
        if (size >= (uint64_t{1} << 32)) return false;
        z_stream z{};
        // Negative window bits mean raw deflate data: zip entries carry no zlib header or
        // checksum.
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
        out.assign(static_cast<size_t>(size), '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        z.avail_in = static_cast<uInt>(in.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        const int rc = inflate(&z, Z_FINISH);
        // The buffer has exactly the declared size, so the whole stream is inflated in one call. A
        // stream that holds more does not reach Z_STREAM_END, and one that holds less fails the
        // total_out test.
        const bool whole = rc == Z_STREAM_END && z.total_out == size;
        inflateEnd(&z);
        return whole;
    }

    std::string path_;
    unzFile zip_ = nullptr;
};

// The zip file named by the body, readable by the user.
std::optional<CloudReply> findZip(CloudContext& ctx, int64_t user, const Json::Value& body, Node& file) {
    // The default of -1 makes a missing id fail the same test as a negative one. Callers hold the
    // store lock and use the filled Node after releasing it.
    int64_t fileId = -1, owner = -1;
    if (!RouteArgs::integer(body, "fileId", fileId, -1) || !RouteArgs::integer(body, "ownerId", owner, -1) ||
        fileId < 0 || owner < 0) {
        return Replies::badParameter("fileId and ownerId are required");
    }
    if (auto refusal = ctx.rights->require(user, owner, fileId, Rights::kRead)) return refusal;
    if (!Nodes(*ctx.store).get(owner, fileId, file) || file.type != 1) {
        return Replies::error(404, "NoSuchFile", "no such file");
    }
    return std::nullopt;
}

// Lists the direct children of one place in the archive. Entries are not nodes of the drive, so
// each is named by its path.
CloudReply innerList(CloudContext& ctx, CloudRequest& req) {
    int64_t user = 0;
    if (auto refusal = ctx.auth->requireUser(req, user)) return *refusal;
    Json::Value body;
    std::string place;
    int64_t pageSize = 100, offset = 0;
    if (!Replies::parseObject(req.body, body) || !RouteArgs::integer(body, "pageSize", pageSize, 100) ||
        !RouteArgs::integer(body, "offset", offset, 0) || pageSize < 0 || offset < 0 ||
        (body.isMember("parentId") && !RouteArgs::text(body, "parentId", place))) {
        return Replies::badParameter("pageSize and offset are numbers, parentId text");
    }
    Node file;
    std::vector<ZipEntry> entries;
    {
        auto guard = ctx.store->lock();
        if (auto refusal = findZip(ctx, user, body, file)) return *refusal;
    }
    ZipCopy zip(ctx, file);
    // entries also fails when the stored content could not be read or opened, so those cases get
    // this answer too.
    if (!zip.entries(entries)) return Replies::error(400, "InvalidZipFile", "the file is not a zip file");
    // "RFPID" names the archive's root, as the clients ask for its first level.
    if (place == "RFPID") place.clear();
    const std::vector<std::string> under = segments(place);
    const std::string prefix = joinSegments(under, under.size());
    Json::Value rows(Json::arrayValue);
    int64_t index = 0;
    for (const ZipEntry& e : entries) {
        const std::vector<std::string> parts = segments(e.path);
        // A direct child has exactly one part more than the place. For the place "a", "a/b.txt"
        // passes while "a/c/d.txt" and "x/b.txt" do not; for the root the prefix is "" and each
        // single-part path passes.
        if (parts.size() != under.size() + 1 || joinSegments(parts, under.size()) != prefix) continue;
        // index counts matches outside the page too, so that total covers the whole level. With 5
        // matches, offset 2 and pageSize 2, the third and fourth become rows and total is 5.
        if (index++ < offset || static_cast<int64_t>(rows.size()) >= pageSize) continue;
        Json::Value row(Json::objectValue);
        row["name"] = parts.back();
        // The full path, which a client can send back as parentId here or as one of the ids in
        // dumped.
        row["id"] = e.path;
        row["type"] = e.folder ? 0 : 1;
        row["size"] = static_cast<Json::Int64>(e.size);
        // "1" marks an entry that needs the archive's password, as the clients read it.
        row["locked"] = e.encrypted ? "1" : "0";
        rows.append(row);
    }
    Json::Value out(Json::objectValue);
    out["rows"] = rows;
    out["total"] = static_cast<Json::Int64>(index);
    return Replies::json(200, out);
}

// Works in three steps: check rights under the lock, read contents without it, then make the nodes
// under a second lock.
CloudReply dumped(CloudContext& ctx, CloudRequest& req) {
    int64_t user = 0;
    if (auto refusal = ctx.auth->requireUser(req, user)) return *refusal;
    Json::Value body;
    int64_t parent = -1;
    std::string password, ids;
    if (!Replies::parseObject(req.body, body) || !RouteArgs::integer(body, "parent", parent, -1) || parent < 0 ||
        (body.isMember("password") && !RouteArgs::text(body, "password", password)) ||
        (body.isMember("ids") && !RouteArgs::text(body, "ids", ids))) {
        return Replies::badParameter("parent is required");
    }
    Node file;
    int64_t owner = -1;
    // The result is not tested here because findZip checks the same field before owner is used.
    // The zip file and the target folder thus belong to the same owner.
    RouteArgs::integer(body, "ownerId", owner, -1);
    {
        auto guard = ctx.store->lock();
        if (auto refusal = findZip(ctx, user, body, file)) return *refusal;
        if (auto refusal = ctx.rights->require(user, owner, parent, Rights::kWrite)) return *refusal;
        Node folder;
        if (!Nodes(*ctx.store).get(owner, parent, folder) || folder.type != 0) {
            return Replies::error(404, "NoSuchParent", "no such parent folder");
        }
    }
    ZipCopy zip(ctx, file);
    std::vector<ZipEntry> entries;
    if (!zip.entries(entries)) return Replies::error(400, "InvalidZipFile", "the file is not a zip file");
    std::set<std::string> chosen;
    for (const std::string& id : segmentsOfList(ids)) chosen.insert(id);
    auto selected = [&](const std::string& path) {
        // No ids means the whole archive.
        if (chosen.empty()) return true;
        for (const std::string& c : chosen) {
            // Choosing a folder takes in what lies below it. The added "/" keeps "docs" from also
            // matching "docs2/a.txt".
            if (path == c || path.compare(0, c.size() + 1, c + "/") == 0) return true;
        }
        return false;
    };
    // One refused part leaves out the whole entry: "a/../b.txt" is skipped without an error, not
    // shortened to "b.txt".
    auto safe = [](const std::vector<std::string>& parts) {
        for (const std::string& p : parts) {
            if (p == "." || p == ".." || !RouteArgs::validName(p) || p.find('\\') != std::string::npos ||
                p.find(':') != std::string::npos) {
                return false;
            }
        }
        return !parts.empty();
    };
    // Contents are read before the store is locked: a big entry does not hold up other clients.
    std::map<std::string, ContentStore::Digests> contents;
    for (const ZipEntry& e : entries) {
        // The loop that makes the nodes repeats these tests. They must stay alike, or a file there
        // would find no digests under its path.
        if (e.folder || !selected(e.path) || !safe(segments(e.path))) continue;
        std::string bytes;
        if (!zip.read(e.path, password, bytes)) {
            // A wrong or missing password is refused as the server refuses a wrong password.
            if (e.encrypted) return Replies::error(403, "PasswordError", "the password does not open an entry");
            // Failures in this loop return before a node is made, so the target folder stays
            // unchanged.
            return Replies::error(400, "InvalidZipFile", "an entry cannot be read");
        }
        ContentStore::Digests d;
        if (!ctx.contents->adopt(ctx.contents->writeTemp(bytes), d)) {
            return Replies::error(500, "InternalServerError", "content lost");
        }
        contents[e.path] = d;
    }
    // Held to the end, so a name that freeName picks is still free when its node is inserted.
    auto guard = ctx.store->lock();
    Nodes nodes(*ctx.store);
    const int64_t now = ctx.nowMs();
    std::map<std::string, int64_t> folders{{"", parent}};
    // The folder of a path inside the target, made where it is missing.
    std::function<int64_t(const std::vector<std::string>&, size_t)> folderOf = [&](const std::vector<std::string>& parts,
                                                                                  size_t count) -> int64_t {
        // For "a/b/c.txt" with count 2 the key is "a/b". If unknown, "a" is settled first, and its
        // own parent is "", which the map already holds as the target; that entry ends the
        // recursion.
        const std::string key = joinSegments(parts, count);
        auto found = folders.find(key);
        if (found != folders.end()) return found->second;
        const int64_t above = folderOf(parts, count - 1);
        Node existing;
        // An existing folder is reused, so unpacking merges into it. A file of that name does not
        // count, and a new folder is made beside it.
        if (nodes.findChild(owner, above, parts[count - 1], existing) && existing.type == 0) {
            return folders[key] = existing.id;
        }
        Node n;
        n.id = ctx.store->nextId("node");
        n.ownerId = owner;
        n.parent = above;
        n.type = 0;
        n.name = nodes.freeName(owner, above, parts[count - 1]);
        n.createdAt = n.modifiedAt = now;
        n.createdBy = n.modifiedBy = user;
        nodes.insert(n);
        // Remembered under the path in the zip, not under the name given, so later entries still
        // find the folder when freeName changed its name.
        return folders[key] = n.id;
    };
    for (const ZipEntry& e : entries) {
        const std::vector<std::string> parts = segments(e.path);
        if (!selected(e.path) || !safe(parts)) continue;
        if (e.folder) {
            // Folder entries are made in their own right, so folders that hold no file appear as
            // well.
            folderOf(parts, parts.size());
            continue;
        }
        // For an entry at the top level the count is 0 and the result is the target folder itself.
        const int64_t above = folderOf(parts, parts.size() - 1);
        const ContentStore::Digests& d = contents[e.path];
        Node n;
        n.id = ctx.store->nextId("node");
        n.ownerId = owner;
        n.parent = above;
        n.type = 1;
        // Unlike an upload, unpacking does not add a version to a file of the same name; it makes
        // a new node under the name freeName gives.
        n.name = nodes.freeName(owner, above, parts.back());
        n.size = d.size;
        n.sha1 = d.sha1;
        n.md5 = d.md5;
        n.fingerprintKind = 0;
        n.fingerprint = d.sha1;
        // The time of unpacking is used throughout; the dates stored in the zip are not read.
        n.createdAt = n.modifiedAt = n.contentCreatedAt = n.contentModifiedAt = now;
        n.createdBy = n.modifiedBy = user;
        nodes.insert(n);
    }
    return Replies::empty(200);
}

}  // namespace

void registerUnzipRoutes(RouteTable& t) {
    const std::string u = kUfm;
    t.add("POST", u + "/unzip/innerList", innerList);
    t.add("POST", u + "/unzip/dumped", dumped);
}

}  // namespace testcloud
