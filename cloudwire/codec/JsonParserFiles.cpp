/*
 * Turns the server's replies about files and folders into FileItem records, version and zip
 * entries, path maps, permission masks and plain numbers. Folder listings go to ListingEventReader
 * first, and a reply it declines is parsed again into a document tree, folders before files. The
 * other replies are parsed once, through JsonDocument or through parseReply on the reply text.
 * Helpers at the top handle digests, permission bits and the change from Unix milliseconds to file
 * time. Readers differ in how strictly they take a digest or a status, so swapping one helper for
 * another changes results.
 */
#include "cloudwire/codec/JsonParserFiles.h"

#include <iterator>
#include <utility>

#include "cloudwire/codec/CodecResults.h"
#include "cloudwire/codec/JsonDocument.h"
#include "cloudwire/codec/JsonRules.h"
#include "cloudwire/codec/ListingEventReader.h"
#include "cloudwire/codec/PermissionKeys.h"
#include "cloudwire/codec/TextConvert.h"
#include "cloudwire/codec/TimeValue.h"
#include "cloudwire/model/FileItemPage.h"
#include "common/foundation/ResultCodes.h"

using namespace jsonrules;

namespace {

constexpr int kEmptyList = resultcode::kNotSupported;  // the shared code of an empty list
constexpr int kNoSuchParent = -9520;
constexpr int kNoSuchItem = -9512;

// A bit is set when its key holds an int equal to 1.
int32_t permissionMask(const Json::Value& permission, bool withListingKeys) {
    // Starts from no rights, so a key that is missing, false, true or a string such as "1" leaves
    // its bit clear. The bits are joined with OR, which makes the order of kKeys irrelevant.
    int32_t mask = 0;
    for (const permissionkeys::PermissionKey& p : permissionkeys::kKeys) {
        // Keys marked listingOnly count for listing elements but not for the separate permission
        // reply, even if that reply contains them.
        if (p.listingOnly && !withListingKeys) continue;
        const Json::Value& v = member(permission, p.key);
        if (v.isInt() && v.asInt() == 1) mask |= p.bit;
    }
    return mask;
}

// "sha1" when present and not null, else "md5" likewise, else no digest; the value as text.
Fingerprint fingerprintOfPresent(const Json::Value& node) {
    Fingerprint f;
    const Json::Value& sha1 = member(node, "sha1");
    const Json::Value& md5 = member(node, "md5");
    // The test is for null, not for type or content: a "sha1" that is an empty string still wins
    // and "md5" is then not looked at.
    if (!sha1.isNull()) {
        f.algorithm = Fingerprint::SHA1;
        f.fingerprint = textValue(sha1);
    } else if (!md5.isNull()) {
        f.algorithm = Fingerprint::MD5;
        f.fingerprint = textValue(md5);
    }
    return f;
}

// "sha1" when it is a string, else "md5" when it is a string, else no digest.
Fingerprint fingerprintOfStrings(const Json::Value& node) {
    Fingerprint f;
    const Json::Value& sha1 = member(node, "sha1");
    const Json::Value& md5 = member(node, "md5");
    // Stricter than the reader above: a "sha1" that is a number is passed over here and a string
    // "md5" is taken instead, whereas above the number would be turned into text.
    if (sha1.isString()) {
        f.algorithm = Fingerprint::SHA1;
        f.fingerprint = sha1.asString();
    } else if (md5.isString()) {
        f.algorithm = Fingerprint::MD5;
        f.fingerprint = md5.asString();
    }
    return f;
}

// Times arrive as Unix milliseconds and the records hold file time. A 0 is converted like any
// other number and stands for the start of 1970, so callers for whom 0 means "no time" have to
// test it before the call.
int64_t msToFileTime(int64_t ms) { return TimeValue(ms, TimeValue::UnixMilliseconds).getFileTime(); }

int readFileItemLists(const JsonDocument& doc, std::list<FileItem*>& items) {
    // Files are read only after the folders gave 0. When the folders fail, the items they already
    // appended stay in the list and the caller still owns them.
    int result = doc.getFileItemList("folders", items);
    if (result == 0) result = doc.getFileItemList("files", items);
    return result;
}

}  // namespace

int JsonParserFiles::getFolderUnitFromJson(const Json::Value& item, FileItem& out) {
    // Anything but an object (null included) is not a node and is skipped by the caller.
    if (!item.isObject()) return kCodecInvalidArgument;
    // From here on the element is accepted and nothing below can refuse it, so out is written
    // either not at all or right through to the permission mask.
    out.id = getInt64(item, "id");
    out.author = getInt(item, "author");
    out.type = getInt(item, "type");
    out.name = getString(item, "name");
    out.menderName = getString(item, "menderName");
    out.parent = getInt64(item, "parent");
    out.ownedBy = getInt64(item, "ownedBy");
    out.size = getInt64(item, "size");
    out.createdAt = msToFileTime(getInt64(item, "createdAt"));
    out.modifiedAt = msToFileTime(getInt64(item, "modifiedAt"));
    out.objectId = getString(item, "objectId");
    out.versions = getInt(item, "versions");
    out.isShare = getBool(item, "isShare");
    out.isSync = getBool(item, "isSync");
    out.isEncrypt = getBool(item, "isEncrypt");
    out.isSharelink = getBool(item, "isSharelink");
    out.modifiedBy = getInt64(item, "modifiedBy");
    out.status = getInt(item, "status");
    out.fileLockedStatus = getInt(item, "fileLockedStatus");
    out.setAuthor = getBool(item, "setAuthor") ? 1 : 0;
    out.setFingerprint(fingerprintOfPresent(item));
    std::string extraType = getString(item, "extraType");
    // Without an "extraType" the record keeps the one it had, so the setter is not called with an
    // empty text.
    if (!extraType.empty()) out.setExtraType(std::move(extraType));

    const Json::Value& secret = member(item, "restInodeSecretLevel");
    out.restInodeSecretLevel.secretLevelId = getInt64(secret, "secretLevelId");
    out.restInodeSecretLevel.expiredSecretLevelId = getInt64(secret, "expiredSecretLevelId");
    out.restInodeSecretLevel.expiredDate = getInt64(secret, "expiredDate");
    // The secret level is held twice, in the nested record and in flat fields. The ids are the
    // same in both, but the nested expiredDate stays in milliseconds while the flat one below is
    // file time, so the two dates must not be compared directly.
    out.secretLevelId = out.restInodeSecretLevel.secretLevelId;
    out.expiredSecretLevelId = out.restInodeSecretLevel.expiredSecretLevelId;
    const int64_t expiredMs = out.restInodeSecretLevel.expiredDate;
    // 0 means no expiry and is kept as 0; converting it would yield a date in 1970.
    out.expiredDate = expiredMs != 0 ? msToFileTime(expiredMs) : 0;

    out.permission = permissionMask(member(item, "permission"), true);
    return 0;
}

int JsonParserFiles::parseListFolderResult(DATA_BUFFER_STRU& reply, std::list<FileItem*>& items,
                                           int64_t& totalCount) {
    int result = 0;
    // The result variable counts only when the event reader answers Read. It may then be an error
    // code, and it is passed on without a second attempt through the tree.
    if (ListingEventReader::read(reply, items, totalCount, result) == ListingEventReader::Read) return result;
    return parseListFolderTree(reply, items, totalCount);
}

int JsonParserFiles::parseListFolderTree(const DATA_BUFFER_STRU& reply, std::list<FileItem*>& items,
                                         int64_t& totalCount) {
    const JsonDocument doc(reply);
    if (doc.status() != 0) return doc.status();
    // The total is read as an int and then widened, starting from 0.
    int count = 0;
    doc.getInt("totalCount", count);
    // The total is handed out before the elements are read, so the caller has it even when one of
    // them ends the reading with an error.
    totalCount = count;
    return readFileItemLists(doc, items);
}

int JsonParserFiles::parseListFolderResult(DATA_BUFFER_STRU& reply, FileItemPage& page, int64_t& totalCount) {
    int result = 0;
    if (ListingEventReader::read(reply, page, totalCount, result) == ListingEventReader::Read) return result;
    // The declined reply, through the tree, onto the page the event reader left empty.
    struct Owned {
        std::list<FileItem*> items;
        ~Owned() {
            for (FileItem* item : items) delete item;
        }
    } read;
    result = parseListFolderTree(reply, read.items, totalCount);
    // Records are copied even when result is an error, because the page must end up with the same
    // records the list overload would have appended. The copies are by value, so the originals can
    // be deleted afterwards.
    for (const FileItem* item : read.items) page.add() = *item;
    return result;
}

int JsonParserFiles::parseFileFolders(DATA_BUFFER_STRU& reply, std::list<FileItem*>& items) {
    int result = 0;
    // The event reader needs somewhere to put the total, but this call has no output for it; the
    // tree path below does not read it at all.
    int64_t unusedTotal = 0;
    if (ListingEventReader::read(reply, items, unusedTotal, result) == ListingEventReader::Read) return result;
    const JsonDocument doc(reply);
    if (doc.status() != 0) return doc.status();
    return readFileItemLists(doc, items);
}

int JsonParserFiles::parseFileObj(DATA_BUFFER_STRU& reply, FileItem& out) {
    const JsonDocument doc(reply);
    if (doc.status() != 0) return doc.status();
    // Scratch variables for fields whose type or setter does not fit the getter's output. Each is
    // refilled and then used at once, so keep every get and its assignment together when adding a
    // field.
    int64_t n = 0;
    int i = 0;
    bool b = false;
    std::string s;
    doc.getUInt64("id", out.id);
    doc.getInt("type", out.type);
    doc.getString("name", s);
    out.setName(s);
    doc.getString("description", s);
    out.setDescription(s);
    doc.getUInt64("parent", out.parent);
    doc.getUInt64("ownedBy", out.ownedBy);
    doc.getUInt64("createdBy", out.createdBy);
    doc.getUInt64("modifiedBy", out.modifiedBy);
    doc.getInt64("size", out.size);
    doc.getInt("status", i);
    out.status = i;
    doc.getUInt64("createdAt", n);
    out.createdAt = msToFileTime(n);
    doc.getUInt64("modifiedAt", n);
    out.modifiedAt = msToFileTime(n);
    // A content time of 0 means the server has none: keep the caller's value.
    doc.getUInt64("contentCreatedAt", n);
    if (n != 0) out.contentCreatedAt = msToFileTime(n);
    doc.getUInt64("contentModifiedAt", n);
    if (n != 0) out.contentModifiedAt = msToFileTime(n);
    doc.getString("objectId", s);
    out.setObjectId(s);
    doc.getInt("versions", out.versions);
    doc.getBool("isShare", b);
    out.isShare = b;
    doc.getBool("isSync", b);
    out.isSync = b;
    doc.getBool("isEncrypt", b);
    out.isEncrypt = b;
    doc.getBool("isSharelink", b);
    out.isSharelink = b;
    Fingerprint f;
    // The getter has to succeed and the member has to be a JSON string. A "sha1" given as a number
    // therefore falls through to "md5", and s is refilled by the second getter before it is used.
    if (doc.getRequiredString("sha1", s) == 0 && member(doc.root(), "sha1").isString()) {
        f.algorithm = Fingerprint::SHA1;
        f.fingerprint = s;
    } else if (doc.getRequiredString("md5", s) == 0 && member(doc.root(), "md5").isString()) {
        f.algorithm = Fingerprint::MD5;
        f.fingerprint = s;
    }
    // With neither digest usable, a default Fingerprint is set, which replaces the one the caller
    // passed in.
    out.setFingerprint(f);
    return 0;
}

int JsonParserFiles::parseFolderObj(DATA_BUFFER_STRU& reply, FileItem& out) {
    const JsonDocument doc(reply);
    if (doc.status() != 0) return doc.status();
    int64_t n = 0;
    bool b = false;
    std::string s;
    doc.getUInt64("id", out.id);
    doc.getInt("type", out.type);
    doc.getString("name", s);
    out.setName(s);
    doc.getString("description", s);
    out.setDescription(s);
    doc.getUInt64("size", out.size);
    doc.getBool("status", b);
    // A folder's "status" is read as a boolean and stored as 1 or 0, while parseFileObj takes the
    // same key as an int.
    out.status = b ? 1 : 0;
    doc.getUInt64("parent", out.parent);
    doc.getUInt64("ownedBy", out.ownedBy);
    doc.getUInt64("createdBy", out.createdBy);
    doc.getUInt64("createdAt", n);
    out.createdAt = msToFileTime(n);
    doc.getUInt64("modifiedAt", n);
    out.modifiedAt = msToFileTime(n);
    doc.getUInt64("contentCreatedAt", n);
    // Folder content times are converted without the test for 0 that parseFileObj makes, so the
    // caller's earlier value is not kept.
    out.contentCreatedAt = msToFileTime(n);
    doc.getUInt64("contentModifiedAt", n);
    out.contentModifiedAt = msToFileTime(n);
    doc.getBool("isShare", b);
    out.isShare = b;
    doc.getBool("isSync", b);
    out.isSync = b;
    doc.getBool("isEncrypt", b);
    out.isEncrypt = b;
    doc.getBool("isSharelink", b);
    out.isSharelink = b;
    doc.getString("extraType", s);
    // An empty text leaves the earlier extra type in place, as in the listing reader.
    if (!s.empty()) out.setExtraType(s);
    return 0;
}

int JsonParserFiles::parseExistFileObj(const DATA_BUFFER_STRU& reply, FileItem& out) {
    const JsonDocument doc(reply);
    if (doc.status() != 0) return doc.status();
    // Reads the root with the jsonrules getters that listing elements use, so the digest follows
    // the not-null rule and not the string-only rule of parseFileObj. Description, creator,
    // modifier and status are not touched.
    const Json::Value& root = doc.root();
    out.id = getInt64(root, "id");
    out.parent = getInt64(root, "parent");
    out.ownedBy = getInt64(root, "ownedBy");
    out.size = getInt64(root, "size");
    out.type = getInt(root, "type");
    out.versions = getInt(root, "versions");
    out.name = getString(root, "name");
    out.objectId = getString(root, "objectId");
    out.createdAt = msToFileTime(getInt64(root, "createdAt"));
    out.modifiedAt = msToFileTime(getInt64(root, "modifiedAt"));
    out.contentCreatedAt = msToFileTime(getInt64(root, "contentCreatedAt"));
    out.contentModifiedAt = msToFileTime(getInt64(root, "contentModifiedAt"));
    out.isShare = getBool(root, "isShare");
    out.isSync = getBool(root, "isSync");
    out.isEncrypt = getBool(root, "isEncrypt");
    out.isSharelink = getBool(root, "isSharelink");
    out.setFingerprint(fingerprintOfPresent(root));
    return 0;
}

int JsonParserFiles::parseFilePermissions(const DATA_BUFFER_STRU& reply, File_Permissions& mask) {
    int status = 0;
    const Json::Value root = parseReply(replyText(reply), status);
    // On a bad reply mask keeps its value; it is not cleared to "no rights".
    if (status != 0) return status;
    mask = static_cast<File_Permissions>(permissionMask(member(root, "permission"), false));
    return 0;
}

void JsonParserFiles::parseEditmsg(const DATA_BUFFER_STRU& reply, std::wstring& message) {
    const Json::Value root = parseReply(replyText(reply));
    // The "code" must be a string: with a numeric one the message is left alone as well. The text
    // is converted from UTF-8 to wide characters.
    if (member(root, "code").isString()) message = utf8ToUnicode(getText(root, "message"));
}

int JsonParserFiles::parseDownloadTimesInfo(DATA_BUFFER_STRU& reply, DownloadTimesInfo& info) {
    int status = 0;
    const Json::Value root = parseReply(replyText(reply), status);
    if (status != 0) return status;
    // "remainingTimes" wins when both are present.
    for (const char* key : {"downloadNumber", "remainingTimes"}) {
        const Json::Value& v = member(root, key);
        // A member that is not an integer is passed over. With "downloadNumber" 5 and
        // "remainingTimes" 3 the result is 3; with "remainingTimes" as the text "3" the 5 stays.
        // With neither, info is unchanged and the call still returns 0.
        if (v.isInt64()) info.downloadTimes = static_cast<int64_t>(v.asInt64());
    }
    return 0;
}

int JsonParserFiles::parseNumberInfo(DATA_BUFFER_STRU& reply) {
    // The result is a value of the reply (a count, a lock state), not a result code: a reply
    // that is not JSON reads as 0, as callers rely on.
    const Json::Value root = parseReply(replyText(reply));
    return getInt(root, "count");
}

int JsonParserFiles::parseLockFileInfo(DATA_BUFFER_STRU& reply) {
    // The result is a value of the reply (a count, a lock state), not a result code: a reply
    // that is not JSON reads as 0, as callers rely on.
    const Json::Value root = parseReply(replyText(reply));
    const Json::Value& code = member(root, "code");
    if (!code.isInt()) return 0;
    const int value = code.asInt();
    const Json::Value& data = member(root, "data");
    // Only a code of 1 is refined by "data": code 1 with false gives 2, code 1 without a boolean
    // gives 1, and code 7 gives 7 whatever "data" holds.
    if (value == 1 && data.isBool()) return data.asBool() ? 1 : 2;
    return value;
}

int JsonParserFiles::parseFileVersionInfo(DATA_BUFFER_STRU& reply, std::vector<FileVersionItem>& versions,
                                          int64_t& totalCount) {
    const JsonDocument doc(reply);
    doc.getInt64("totalCount", totalCount);
    if (totalCount == 0) return kEmptyList;
    const Json::Value& list = arrayMember(doc.root(), "versions");
    for (const Json::Value& v : list) {
        FileVersionItem item;
        item.id = getInt64(v, "id");
        item.parent = getInt64(v, "parent");
        item.ownedBy = getInt64(v, "ownedBy");
        item.size = getInt64(v, "size");
        item.createdBy = getInt64(v, "createdBy");
        item.modifiedBy = getInt64(v, "modifiedBy");
        item.type = getInt(v, "type");
        item.status = getInt(v, "status");
        item.isEncrypt = getBool(v, "isEncrypt");
        item.name = getString(v, "name");
        item.createdByName = getString(v, "createdByName");
        item.objectId = getString(v, "objectId");
        item.version = getString(v, "version");
        item.createdAt = msToFileTime(getInt64(v, "createdAt"));
        item.modifiedAt = msToFileTime(getInt64(v, "modifiedAt"));
        item.contentCreatedAt = msToFileTime(getInt64(v, "contentCreatedAt"));
        item.contentModifiedAt = msToFileTime(getInt64(v, "contentModifiedAt"));
        // Versions use the string-only rule, so a null or numeric "sha1" gives way to a string
        // "md5".
        item.setFingerprint(fingerprintOfStrings(v));
        versions.push_back(item);
    }
    return 0;
}

int JsonParserFiles::parseZipInnerInfo(DATA_BUFFER_STRU& reply, std::list<FILE_DIR_INFO>& entries) {
    const JsonDocument doc(reply);
    if (doc.status() != 0) return doc.status();
    for (const Json::Value& row : arrayMember(doc.root(), "rows")) {
        FILE_DIR_INFO entry;
        entry.size = getInt64(row, "size");
        // Zip entries hold wide text, so both the name and the "locked" text are converted from
        // UTF-8.
        entry.name = utf8ToUnicode(getString(row, "name"));
        entry.type = getInt(row, "type");
        entry.locked = utf8ToUnicode(getString(row, "locked"));
        entries.push_back(entry);
    }
    return 0;
}

int JsonParserFiles::parseFilePath(const DATA_BUFFER_STRU& reply, std::vector<int64_t>& ids,
                                   std::vector<std::string>& names) {
    int status = 0;
    const Json::Value root = parseReply(replyText(reply), status);
    if (status != 0) return status;
    // A reply that is valid JSON but not an array adds no elements, and the closing pair below is
    // still appended.
    if (root.isArray()) {
        for (const Json::Value& element : root) {
            // Ids and names are pushed in step, so the same index refers to one element in both as
            // long as the caller passes vectors of equal length.
            ids.push_back(getLooseInt64(element, "id"));
            names.push_back(getText(element, "name"));
        }
    }
    // An array with the single element id 7, name "a" gives ids 7, 0 and names "a", "". This end
    // mark is missing when the reply does not parse, since that case has already returned.
    ids.push_back(0);
    names.push_back(std::string());
    return 0;
}

int JsonParserFiles::parseFilePathError(const DATA_BUFFER_STRU& reply, int& code) {
    const std::string text = replyText(reply);
    // Searches the raw text without parsing it, so the word is found wherever it stands, even in a
    // reply that is not JSON. If both words occur, "NoSuchParent" wins.
    if (text.find("NoSuchParent") != std::string::npos) {
        code = kNoSuchParent;
    } else if (text.find("NoSuchItem") != std::string::npos) {
        code = kNoSuchItem;
    }
    return 0;
}

int JsonParserFiles::parsePathInfo(const DATA_BUFFER_STRU& reply, std::map<int64_t, std::wstring>& paths) {
    int status = 0;
    const Json::Value root = parseReply(replyText(reply), status);
    if (status != 0) return status;
    // Folders come first, so if an id occurs in both lists the folder's path is the one that
    // emplace keeps.
    for (const char* list : {"folders", "files"}) {
        for (const Json::Value& hit : arrayMember(root, list)) {
            const int64_t id = getLooseInt64(hit, "id");
            const int64_t parent = getLooseInt64(hit, "parent");
            // A parent of 0 marks a hit at the top. It gets "/" without a look at "path", so a
            // missing "path" is no error for it.
            if (parent == 0) {
                paths.emplace(id, L"/");
                continue;
            }
            const Json::Value& path = member(hit, "path");
            // Paths collected from earlier hits stay in the map when this ends the reading.
            if (!path.isArray()) return kEmptyList;
            // The elements run from the nearest folder up to the top.
            std::string text;
            // Each name is put in front of the text so far. For the elements "b", "a" the text
            // grows from "b/" to "a/b/" and is stored as "/a/b/"; an empty array gives "/".
            for (const Json::Value& element : path) text = getText(element, "name") + "/" + text;
            paths.emplace(id, utf8ToUnicode("/" + text));
        }
    }
    return 0;
}
