#include "cloudwire/codec/ListingEventReader.h"

#include <rapidjson/reader.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "cloudwire/codec/CodecResults.h"
#include "cloudwire/codec/PermissionKeys.h"
#include "cloudwire/codec/TimeValue.h"
#include "cloudwire/model/FileItem.h"
#include "cloudwire/model/FileItemPage.h"

// What the tree reader does, and so what this reader must do for each value it meets (the rules
// of jsonrules on a jsoncpp tree):
// - a text reads where a text is read, anything else there reads as "";
// - a number reads where an int or int64 is read when it is an integer in that range, else 0;
//   jsoncpp also takes reals that hold an integer (1.0, 1e2), and its reals are its own
//   conversion of the text: a real in a read place is declined rather than judged here;
// - true reads as true where a boolean is read, anything else as false;
// - the digest ("sha1", else "md5") is present when the member exists and is not null, and its
//   value is the member as text (numbers in decimal, true/false, "" for objects and arrays);
// - a member named twice keeps its last value in the tree: a read member named twice is declined;
// - the jsoncpp reader fails on a real beyond the double range and on nesting past its limit:
//   such replies are declined, so the tree reader gives its own -1000.
namespace {

constexpr int kMaxDepth = 64;
// Reals at or past this magnitude may be infinite to jsoncpp's conversion.
constexpr double kLargestPlainReal = 1e308;

// Byte comparison of short names, eight bytes at a time, without a call.
bool sameBytes(const char* a, const char* b, size_t length) {
    for (; length >= 8; a += 8, b += 8, length -= 8) {
        uint64_t x;
        uint64_t y;
        std::memcpy(&x, a, 8);
        std::memcpy(&y, b, 8);
        if (x != y) return false;
    }
    for (size_t i = 0; i < length; ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

// Finds the code of a member name: an open-addressing table keyed by the length and the first and
// last bytes, each candidate compared byte for byte (names may hold any byte, a zero included).
// Every member name of a listing passes through here, so no call is made per name.
class NameIndex {
public:
    NameIndex(std::initializer_list<std::pair<const char*, int>> names) {
        for (const auto& name : names) add(name.first, name.second);
    }

    void add(const char* text, int code) {
        const size_t length = std::strlen(text);
        if (length == 0 || length > kLongest || code < 0 || code >= kCodes) return;
        byCode_[code] = Slot{text, length, code};
        size_t at = slotOf(text, length);
        while (slots_[at].text != nullptr) at = (at + 1) & (kSlots - 1);
        slots_[at] = Slot{text, length, code};
    }

    // -1 for a name that is not in the index.
    int find(const char* key, size_t length) const {
        if (length == 0 || length > kLongest) return -1;
        for (size_t at = slotOf(key, length); slots_[at].text != nullptr; at = (at + 1) & (kSlots - 1)) {
            const Slot& slot = slots_[at];
            if (slot.length == length && sameBytes(slot.text, key, length)) return slot.code;
        }
        return -1;
    }

    // True when the key is the name of that code.
    bool matches(int code, const char* key, size_t length) const {
        const Slot& slot = byCode_[code];
        return slot.length == length && slot.text != nullptr && sameBytes(slot.text, key, length);
    }

    static constexpr int kCodes = 32;

private:
    static constexpr size_t kSlots = 128;  // a power of two, well above the names of any index
    static constexpr size_t kLongest = 32;
    struct Slot {
        const char* text = nullptr;
        size_t length = 0;
        int code = -1;
    };

    static size_t slotOf(const char* key, size_t length) {
        return (length * 131u + static_cast<unsigned char>(key[0]) * 31u +
                static_cast<unsigned char>(key[length - 1])) &
               (kSlots - 1);
    }

    Slot slots_[kSlots];
    Slot byCode_[kCodes];
};

enum RootMember { kFolders, kFiles, kTotalCount };

enum EntryMember {
    kId,
    kAuthor,
    kType,
    kName,
    kMenderName,
    kParent,
    kOwnedBy,
    kSize,
    kCreatedAt,
    kModifiedAt,
    kObjectId,
    kVersions,
    kIsShare,
    kIsSync,
    kIsEncrypt,
    kIsSharelink,
    kModifiedBy,
    kStatus,
    kFileLockedStatus,
    kSetAuthor,
    kSha1,
    kMd5,
    kExtraType,
    kSecretLevel,
    kPermission,
};

enum SecretMember { kSecretLevelId, kExpiredSecretLevelId, kExpiredDate };

const NameIndex& rootNames() {
    static const NameIndex index{{"folders", kFolders}, {"files", kFiles}, {"totalCount", kTotalCount}};
    return index;
}

const NameIndex& entryNames() {
    static const NameIndex index{
        {"id", kId},
        {"author", kAuthor},
        {"type", kType},
        {"name", kName},
        {"menderName", kMenderName},
        {"parent", kParent},
        {"ownedBy", kOwnedBy},
        {"size", kSize},
        {"createdAt", kCreatedAt},
        {"modifiedAt", kModifiedAt},
        {"objectId", kObjectId},
        {"versions", kVersions},
        {"isShare", kIsShare},
        {"isSync", kIsSync},
        {"isEncrypt", kIsEncrypt},
        {"isSharelink", kIsSharelink},
        {"modifiedBy", kModifiedBy},
        {"status", kStatus},
        {"fileLockedStatus", kFileLockedStatus},
        {"setAuthor", kSetAuthor},
        {"sha1", kSha1},
        {"md5", kMd5},
        {"extraType", kExtraType},
        {"restInodeSecretLevel", kSecretLevel},
        {"permission", kPermission},
    };
    return index;
}

// The code of a permission name is its place in permissionkeys::kKeys.
const NameIndex& permissionNames() {
    static const NameIndex index = [] {
        NameIndex names{};
        for (int i = 0; i < permissionkeys::kCount; ++i) names.add(permissionkeys::kKeys[i].key, i);
        return names;
    }();
    return index;
}

const NameIndex& secretNames() {
    static const NameIndex index{{"secretLevelId", kSecretLevelId},
                                 {"expiredSecretLevelId", kExpiredSecretLevelId},
                                 {"expiredDate", kExpiredDate}};
    return index;
}

// One scalar value of the text.
struct Scalar {
    enum Kind { Null, Boolean, Integer, BigUnsigned, Real, Text };
    Kind kind;
    bool boolean = false;
    int64_t integer = 0;         // Integer: any number that fits int64
    uint64_t unsignedValue = 0;  // BigUnsigned: past INT64_MAX
    const char* text = nullptr;
    size_t length = 0;
};

class ListingHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, ListingHandler> {
public:
    // Without a page, each record is made new and kept on the handler's lists; with one, the
    // records are the page's, added to it (empty at the start) in the order of the text.
    explicit ListingHandler(FileItemPage* page) : page_(page) {}
    ListingHandler(const ListingHandler&) = delete;
    ListingHandler& operator=(const ListingHandler&) = delete;
    ~ListingHandler() {
        releaseAll(folders_);
        releaseAll(files_);
    }

    // --- Events of the reader ---
    bool Null() { return scalar(Scalar{Scalar::Null}); }
    bool Bool(bool b) {
        Scalar v{Scalar::Boolean};
        v.boolean = b;
        return scalar(v);
    }
    bool Int(int i) { return integer(i); }
    bool Uint(unsigned u) { return integer(u); }
    bool Int64(int64_t i) { return integer(i); }
    bool Uint64(uint64_t u) {
        if (u <= static_cast<uint64_t>(INT64_MAX)) return integer(static_cast<int64_t>(u));
        Scalar v{Scalar::BigUnsigned};
        v.unsignedValue = u;
        return scalar(v);
    }
    bool Double(double d) {
        if (!(std::fabs(d) < kLargestPlainReal)) return false;
        return scalar(Scalar{Scalar::Real});
    }
    bool String(const char* text, rapidjson::SizeType length, bool) {
        Scalar v{Scalar::Text};
        v.text = text;
        v.length = length;
        return scalar(v);
    }
    bool Key(const char* text, rapidjson::SizeType length, bool);
    bool StartObject();
    bool EndObject(rapidjson::SizeType);
    bool StartArray();
    bool EndArray(rapidjson::SizeType);

    // --- The outcome, once the whole text was read ---
    int64_t total() const { return total_; }
    // The records in the tree reader's order; the result of the folders decides whether the
    // files are read at all.
    int takeRecords(std::list<FileItem*>& out) {
        const int result = foldersResult_ != 0 ? foldersResult_ : filesResult_;
        out.splice(out.end(), folders_);
        if (foldersResult_ == 0) out.splice(out.end(), files_);
        return result;
    }
    // The same, on the page: its folders come first, and its files go when the folders' result
    // drops them.
    int finishPage() {
        const int result = foldersResult_ != 0 ? foldersResult_ : filesResult_;
        const size_t folders = listCount_[kFolders];
        const size_t files = listCount_[kFiles];
        if (files != 0 && folders != 0 && listStart_[kFiles] < listStart_[kFolders]) page_->rotate(files);
        if (foldersResult_ != 0) page_->truncate(folders);
        return result;
    }

private:
    enum class Place { Start, Root, List, Entry, Permission, SecretLevel, End };

    static void releaseAll(std::list<FileItem*>& items) {
        for (FileItem* item : items) delete item;
        items.clear();
    }

    bool integer(int64_t i) {
        Scalar v{Scalar::Integer};
        v.integer = i;
        return scalar(v);
    }

    bool scalar(const Scalar& v);
    bool entryValue(const Scalar& v);
    bool digestValue(const Scalar& v, bool& present, std::string& text);
    // A container opens as the value of an entry's member: true when it is read in a place of its
    // own (a permission or secret level object), false when its contents are skipped.
    bool openInEntry(bool isObject);
    void beginEntry();
    void endEntry();

    bool enter() { return ++depth_ <= kMaxDepth; }
    // The code of an entry's member name. A server writes the members of every node in the same
    // order, so the name at each place is first compared with the one met there in the entry
    // before; only a different name is looked up.
    int entryMember(const char* text, size_t length);

    // isInt: an integer within int, else 0; reals are declined.
    static bool intRule(const Scalar& v, int32_t& out) {
        if (v.kind == Scalar::Real) return false;
        out = v.kind == Scalar::Integer && v.integer >= INT_MIN && v.integer <= INT_MAX
                  ? static_cast<int32_t>(v.integer)
                  : 0;
        return true;
    }
    // isInt64: an integer within int64, else 0; reals are declined.
    static bool int64Rule(const Scalar& v, int64_t& out) {
        if (v.kind == Scalar::Real) return false;
        out = v.kind == Scalar::Integer ? v.integer : 0;
        return true;
    }
    static bool boolRule(const Scalar& v) { return v.kind == Scalar::Boolean && v.boolean; }
    static void textRule(const Scalar& v, std::string& out) {
        if (v.kind == Scalar::Text) {
            out.assign(v.text, v.length);
        } else {
            out.clear();
        }
    }

    static constexpr int kRememberedKeys = 40;
    static constexpr size_t kRememberedLength = 32;
    // A member name at one place of the entry before: its bytes and its code (-1 for a name the
    // reader does not read); length 0 when nothing is remembered there.
    struct RememberedName {
        int code = -1;
        size_t length = 0;
        char text[kRememberedLength];
    };

    const NameIndex& rootNames_ = rootNames();
    const NameIndex& entryNames_ = entryNames();
    const NameIndex& permissionNames_ = permissionNames();
    const NameIndex& secretNames_ = secretNames();

    Place place_ = Place::Start;
    int depth_ = 0;
    int skip_ = 0;  // depth inside a container whose values are not read

    int rootKey_ = -1;
    uint32_t rootSeen_ = 0;
    int listKind_ = -1;  // kFolders or kFiles while in a list
    int64_t total_ = 0;
    int foldersResult_ = 0;
    int filesResult_ = 0;
    std::list<FileItem*> folders_;
    std::list<FileItem*> files_;
    FileItemPage* const page_;
    // Where on the page each list's records begin, and how many it has.
    size_t listStart_[2] = {0, 0};
    size_t listCount_[2] = {0, 0};

    // The entry being read: a record of the page, or one of the handler's own.
    FileItem* item_ = nullptr;
    std::unique_ptr<FileItem> owned_;
    int entryKey_ = -1;
    uint32_t entrySeen_ = 0;
    int keyPosition_ = 0;
    RememberedName keyOrder_[kRememberedKeys];
    int64_t createdMs_ = 0;
    int64_t modifiedMs_ = 0;
    bool sha1Present_ = false;
    bool md5Present_ = false;
    std::string md5Text_;
    int subKey_ = -1;
    uint32_t subSeen_ = 0;
    int32_t permission_ = 0;
    int64_t secret_[3] = {0, 0, 0};
};

// Marks a member name as seen; false when it was seen before in the same object.
bool firstTime(uint32_t& seen, int code) {
    if (code < 0) return true;
    const uint32_t bit = 1u << code;
    if (seen & bit) return false;
    seen |= bit;
    return true;
}

bool ListingHandler::Key(const char* text, rapidjson::SizeType length, bool) {
    if (skip_ > 0) return true;
    switch (place_) {
        case Place::Entry:
            entryKey_ = entryMember(text, length);
            return firstTime(entrySeen_, entryKey_);
        case Place::Root:
            rootKey_ = rootNames_.find(text, length);
            return firstTime(rootSeen_, rootKey_);
        case Place::Permission:
            subKey_ = permissionNames_.find(text, length);
            return firstTime(subSeen_, subKey_);
        case Place::SecretLevel:
            subKey_ = secretNames_.find(text, length);
            return firstTime(subSeen_, subKey_);
        default:
            return true;
    }
}

int ListingHandler::entryMember(const char* text, size_t length) {
    if (keyPosition_ >= kRememberedKeys) return entryNames_.find(text, length);
    RememberedName& remembered = keyOrder_[keyPosition_++];
    if (remembered.length == length && length != 0 && sameBytes(remembered.text, text, length)) {
        return remembered.code;
    }
    const int code = entryNames_.find(text, length);
    if (length <= kRememberedLength) {
        std::memcpy(remembered.text, text, length);
        remembered.length = length;
        remembered.code = code;
    } else {
        remembered.length = 0;
    }
    return code;
}

bool ListingHandler::StartObject() {
    if (!enter()) return false;
    if (skip_ > 0) {
        ++skip_;
        return true;
    }
    switch (place_) {
        case Place::Start:
            place_ = Place::Root;
            return true;
        case Place::List:
            beginEntry();
            place_ = Place::Entry;
            return true;
        case Place::Entry:
            if (openInEntry(true)) return true;
            break;
        default:
            break;
    }
    // The value of a member that is not read as an object (a "totalCount" of {} reads as 0, a
    // "folders" of {} lists nothing), or an object inside a permission or secret level (0).
    skip_ = 1;
    return true;
}

bool ListingHandler::StartArray() {
    if (!enter()) return false;
    if (skip_ > 0) {
        ++skip_;
        return true;
    }
    switch (place_) {
        case Place::Start:
            return false;  // a root that is not an object
        case Place::Root:
            if (rootKey_ == kFolders || rootKey_ == kFiles) {
                listKind_ = rootKey_;
                if (page_ != nullptr) listStart_[listKind_] = page_->size();
                place_ = Place::List;
                return true;
            }
            break;
        case Place::List:
            // An element that is not an object is dropped, and decides the result if it is last.
            (listKind_ == kFolders ? foldersResult_ : filesResult_) = kCodecInvalidArgument;
            break;
        case Place::Entry:
            if (openInEntry(false)) return true;
            break;
        default:
            break;
    }
    skip_ = 1;
    return true;
}

bool ListingHandler::EndObject(rapidjson::SizeType) {
    --depth_;
    if (skip_ > 0) {
        --skip_;
        return true;
    }
    switch (place_) {
        case Place::Root:
            place_ = Place::End;
            break;
        case Place::Entry:
            endEntry();
            place_ = Place::List;
            break;
        case Place::Permission:
        case Place::SecretLevel:
            place_ = Place::Entry;
            break;
        default:
            break;
    }
    return true;
}

bool ListingHandler::EndArray(rapidjson::SizeType) {
    --depth_;
    if (skip_ > 0) {
        --skip_;
        return true;
    }
    if (place_ == Place::List) {
        if (page_ != nullptr) listCount_[listKind_] = page_->size() - listStart_[listKind_];
        place_ = Place::Root;
    }
    return true;
}

bool ListingHandler::openInEntry(bool isObject) {
    switch (entryKey_) {
        case kPermission:
            if (!isObject) return false;
            place_ = Place::Permission;
            subSeen_ = 0;
            subKey_ = -1;
            return true;
        case kSecretLevel:
            if (!isObject) return false;
            place_ = Place::SecretLevel;
            subSeen_ = 0;
            subKey_ = -1;
            return true;
        case kSha1:
            // Present, with the text of an object or array: "".
            sha1Present_ = true;
            item_->fingerprint.fingerprint.clear();
            return false;
        case kMd5:
            md5Present_ = true;
            md5Text_.clear();
            return false;
        default:
            return false;
    }
}

bool ListingHandler::scalar(const Scalar& v) {
    if (skip_ > 0) return true;
    switch (place_) {
        case Place::Root:
            if (rootKey_ == kTotalCount) {
                int32_t count = 0;
                if (!intRule(v, count)) return false;
                total_ = count;
            }
            return true;
        case Place::List:
            (listKind_ == kFolders ? foldersResult_ : filesResult_) = kCodecInvalidArgument;
            return true;
        case Place::Entry:
            return entryValue(v);
        case Place::Permission:
            if (subKey_ < 0) return true;
            if (v.kind == Scalar::Real) return false;
            if (v.kind == Scalar::Integer && v.integer == 1)
                permission_ |= permissionkeys::kKeys[subKey_].bit;
            return true;
        case Place::SecretLevel:
            if (subKey_ < 0) return true;
            return int64Rule(v, secret_[subKey_]);
        default:
            return false;  // a root that is not an object
    }
}

bool ListingHandler::entryValue(const Scalar& v) {
    FileItem& f = *item_;
    switch (entryKey_) {
        case kId:
            return int64Rule(v, f.id);
        case kAuthor:
            return intRule(v, f.author);
        case kType:
            return intRule(v, f.type);
        case kName:
            textRule(v, f.name);
            return true;
        case kMenderName:
            textRule(v, f.menderName);
            return true;
        case kParent:
            return int64Rule(v, f.parent);
        case kOwnedBy:
            return int64Rule(v, f.ownedBy);
        case kSize:
            return int64Rule(v, f.size);
        case kCreatedAt:
            return int64Rule(v, createdMs_);
        case kModifiedAt:
            return int64Rule(v, modifiedMs_);
        case kObjectId:
            textRule(v, f.objectId);
            return true;
        case kVersions:
            return intRule(v, f.versions);
        case kIsShare:
            f.isShare = boolRule(v);
            return true;
        case kIsSync:
            f.isSync = boolRule(v);
            return true;
        case kIsEncrypt:
            f.isEncrypt = boolRule(v);
            return true;
        case kIsSharelink:
            f.isSharelink = boolRule(v);
            return true;
        case kModifiedBy:
            return int64Rule(v, f.modifiedBy);
        case kStatus:
            return intRule(v, f.status);
        case kFileLockedStatus:
            return intRule(v, f.fileLockedStatus);
        case kSetAuthor:
            f.setAuthor = boolRule(v) ? 1 : 0;
            return true;
        case kSha1:
            return digestValue(v, sha1Present_, f.fingerprint.fingerprint);
        case kMd5:
            return digestValue(v, md5Present_, md5Text_);
        case kExtraType:
            textRule(v, f.extraType);
            return true;
        default:
            // Unknown members, and a permission or secret level that is not an object (nothing).
            return true;
    }
}

bool ListingHandler::digestValue(const Scalar& v, bool& present, std::string& text) {
    switch (v.kind) {
        case Scalar::Null:
            return true;
        case Scalar::Boolean:
            text = v.boolean ? "true" : "false";
            break;
        case Scalar::Integer:
            text = std::to_string(v.integer);
            break;
        case Scalar::BigUnsigned:
            text = std::to_string(v.unsignedValue);
            break;
        case Scalar::Real:
            return false;  // jsoncpp's own formatting of reals
        case Scalar::Text:
            text.assign(v.text, v.length);
            break;
    }
    present = true;
    return true;
}

void ListingHandler::beginEntry() {
    if (page_ != nullptr) {
        item_ = &page_->add();
    } else {
        owned_.reset(new FileItem());
        item_ = owned_.get();
    }
    // The tree reader reads every member, so a missing one gives its rule's default, not the
    // record's: author 0, times of 0 ms.
    item_->author = 0;
    entryKey_ = -1;
    entrySeen_ = 0;
    keyPosition_ = 0;
    createdMs_ = 0;
    modifiedMs_ = 0;
    sha1Present_ = false;
    md5Present_ = false;
    md5Text_.clear();
    permission_ = 0;
    secret_[0] = secret_[1] = secret_[2] = 0;
}

void ListingHandler::endEntry() {
    FileItem& f = *item_;
    f.createdAt = unixMsToFileTime(createdMs_);
    f.modifiedAt = unixMsToFileTime(modifiedMs_);
    if (sha1Present_) {
        f.fingerprint.algorithm = Fingerprint::SHA1;
    } else if (md5Present_) {
        f.fingerprint.algorithm = Fingerprint::MD5;
        f.fingerprint.fingerprint = std::move(md5Text_);
    }
    f.restInodeSecretLevel.secretLevelId = secret_[kSecretLevelId];
    f.restInodeSecretLevel.expiredSecretLevelId = secret_[kExpiredSecretLevelId];
    f.restInodeSecretLevel.expiredDate = secret_[kExpiredDate];
    f.secretLevelId = secret_[kSecretLevelId];
    f.expiredSecretLevelId = secret_[kExpiredSecretLevelId];
    f.expiredDate = secret_[kExpiredDate] != 0 ? unixMsToFileTime(secret_[kExpiredDate]) : 0;
    f.permission = permission_;
    if (page_ == nullptr) {
        std::list<FileItem*>& list = listKind_ == kFolders ? folders_ : files_;
        list.push_back(owned_.get());
        owned_.release();
    }
    item_ = nullptr;
    (listKind_ == kFolders ? foldersResult_ : filesResult_) = 0;
}

// Reads the whole text into the handler; false when the reader declines it.
//
// The text is read in place (strings and keys are handed over where they stand in the text
// instead of being copied out one by one), on a copy of its own: reading in place overwrites the
// text, and a declined reply must still be whole for the tree reader.
bool readText(const DATA_BUFFER_STRU& reply, ListingHandler& handler) {
    const char* text = reinterpret_cast<const char*>(reply.data);
    // The reader ends the text at its first zero, and never reads past the block. The zero the
    // transport keeps after the received bytes ends the copy there; otherwise the whole block is
    // copied and closed with a zero of its own. Looking for the first zero through the whole text
    // would cost a pass of its own over a page of megabytes: the reader stops at it anyway.
    const size_t size = static_cast<size_t>(reply.size);
    const size_t length =
        reply.length < reply.size && text[reply.length] == '\0' ? static_cast<size_t>(reply.length) : size;
    std::unique_ptr<char[]> copy(new char[length + 1]);
    std::memcpy(copy.get(), text, length);
    copy[length] = '\0';
    rapidjson::InsituStringStream stream(copy.get());
    rapidjson::Reader reader;
    return !reader.Parse<rapidjson::kParseInsituFlag>(stream, handler).IsError();
}

// The tree reader's text: the bytes up to the first zero, never past size; with no text at all
// it has its own answers.
bool hasText(const DATA_BUFFER_STRU& reply) {
    return reply.data != nullptr && reply.length > 0 && reply.size > 0;
}

}  // namespace

ListingEventReader::Outcome ListingEventReader::read(const DATA_BUFFER_STRU& reply,
                                                     std::list<FileItem*>& items, int64_t& totalCount,
                                                     int& result) {
    if (!hasText(reply)) return Declined;
    try {
        ListingHandler handler(nullptr);
        if (!readText(reply, handler)) return Declined;
        totalCount = handler.total();
        result = handler.takeRecords(items);
        return Read;
    } catch (const std::bad_alloc&) {
        // The tree reader has its own way with a lack of memory.
        return Declined;
    }
}

ListingEventReader::Outcome ListingEventReader::read(const DATA_BUFFER_STRU& reply, FileItemPage& page,
                                                     int64_t& totalCount, int& result) {
    page.clear();
    if (!hasText(reply)) return Declined;
    try {
        ListingHandler handler(&page);
        if (readText(reply, handler)) {
            totalCount = handler.total();
            result = handler.finishPage();
            return Read;
        }
    } catch (const std::bad_alloc&) {
        // The tree reader has its own way with a lack of memory.
    }
    page.clear();
    return Declined;
}
