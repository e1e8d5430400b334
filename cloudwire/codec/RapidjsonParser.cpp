/*
 * Turns the JSON text of a folder listing into FILE_DIR_INFO records in one event-driven pass,
 * with no document tree. The reader calls the handler for each token: a key sets the current kind,
 * the frame stack tells where in the document that key stands, and the value that follows is
 * stored only if both fit. Elements of "files" and "folders" are filled into one shared record,
 * which is appended to the caller's list when its object closes. Both arrays feed the same list,
 * in reply order. The total is kept apart and handed over after the parse.
 */
#include "cloudwire/codec/RapidjsonParser.h"

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <cstring>
#include <vector>

#include "cloudwire/codec/TextConvert.h"
#include "cloudwire/codec/TimeValue.h"

namespace {

// None stands for unknown keys and also for positions where no key applies, such as array
// elements.
enum class KeyKind {
    None,
    Files,
    Folders,
    Id,
    Type,
    Name,
    Parent,
    Size,
    CreatedAt,
    ModifiedAt,
    ObjectId,
    Versions,
    IsShare,
    IsSync,
    IsEncrypt,
    IsSharelink,
    ModifiedBy,
    Sha1,
    Md5,
    ExtraType,
    MenderName,
    TotalCount,
    OwnedBy,
};

struct KnownKey {
    const char* name;
    KeyKind kind;
};

const KnownKey kKnownKeys[] = {
    {"files", KeyKind::Files},
    {"folders", KeyKind::Folders},
    {"id", KeyKind::Id},
    {"type", KeyKind::Type},
    {"name", KeyKind::Name},
    {"parent", KeyKind::Parent},
    {"size", KeyKind::Size},
    {"createdAt", KeyKind::CreatedAt},
    {"modifiedAt", KeyKind::ModifiedAt},
    {"objectId", KeyKind::ObjectId},
    {"versions", KeyKind::Versions},
    {"isShare", KeyKind::IsShare},
    {"isSync", KeyKind::IsSync},
    {"isEncrypt", KeyKind::IsEncrypt},
    {"isSharelink", KeyKind::IsSharelink},
    {"modifiedBy", KeyKind::ModifiedBy},
    {"sha1", KeyKind::Sha1},
    {"md5", KeyKind::Md5},
    {"extraType", KeyKind::ExtraType},
    {"menderName", KeyKind::MenderName},
    {"totalCount", KeyKind::TotalCount},
    {"ownedBy", KeyKind::OwnedBy},
};

KeyKind kindOf(const char* key, rapidjson::SizeType length) {
    // The bounds are the shortest and longest names in the table, "id" (2) and "isSharelink" (11).
    // A longer name added to the table is never matched until the upper bound is raised.
    if (length < 2 || length > 11) return KeyKind::None;
    for (const KnownKey& k : kKnownKeys) {
        if (std::strlen(k.name) == length && std::memcmp(k.name, key, length) == 0) return k.kind;
    }
    return KeyKind::None;
}

// Every callback returns true, because false would make the reader stop with a termination error.
// Unwanted content is therefore skipped and only malformed JSON ends the parse.
class ListingHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, ListingHandler> {
public:
    explicit ListingHandler(std::list<FILE_DIR_INFO>& items) : items_(items) {}

    int64_t total() const { return total_; }

    bool Key(const char* key, rapidjson::SizeType length, bool) {
        kind_ = kindOf(key, length);
        return true;
    }

    bool StartObject() {
        frames_.push_back(Frame{false, KeyKind::None});
        return true;
    }

    bool EndObject(rapidjson::SizeType) {
        // Must be taken before the pop, since inEntry() judges by the innermost two frames.
        const bool wasEntry = inEntry();
        if (!frames_.empty()) frames_.pop_back();
        if (wasEntry) {
            items_.push_back(current_);
            // One record is reused for all entries, so without this a member absent from the next
            // entry would show the value of the previous one.
            current_.reset();
        }
        kind_ = KeyKind::None;
        return true;
    }

    bool StartArray() {
        frames_.push_back(Frame{true, kind_});
        // The key belongs to this array alone. In "files":[[{"id":1}]] the inner array thus gets
        // kind None, and its object is not taken for an entry.
        kind_ = KeyKind::None;
        return true;
    }

    bool EndArray(rapidjson::SizeType) {
        if (!frames_.empty()) frames_.pop_back();
        kind_ = KeyKind::None;
        return true;
    }

    bool String(const char* text, rapidjson::SizeType length, bool) {
        if (!inEntry()) return true;
        // The text is valid only during the callback, so it is copied, by length rather than up to
        // a terminator.
        const std::string value(text, length);
        switch (kind_) {
            case KeyKind::Name:
                current_.name = utf8ToUnicode(value);
                break;
            case KeyKind::ObjectId:
                current_.objectId = utf8ToUnicode(value);
                break;
            case KeyKind::ExtraType:
                current_.extraType = utf8ToUnicode(value);
                break;
            case KeyKind::MenderName:
                current_.menderName = utf8ToUnicode(value);
                break;
            case KeyKind::Sha1:
                // Algorithm and digest are set together. If an entry has both "sha1" and "md5",
                // the one that comes later in the reply wins.
                current_.fingerprint.algorithm = Fingerprint::SHA1;
                current_.fingerprint.fingerprint = value;
                break;
            case KeyKind::Md5:
                current_.fingerprint.algorithm = Fingerprint::MD5;
                current_.fingerprint.fingerprint = value;
                break;
            default:
                break;
        }
        return true;
    }

    bool Uint(unsigned value) {
        // The reader picks the callback by magnitude: 5 arrives here, 5000000000 in Uint64. Ids,
        // sizes and times can come either way, so both callbacks share store64.
        if (inEntry() && kind_ == KeyKind::Type) {
            current_.type = static_cast<int32_t>(value);
        } else if (inEntry() && kind_ == KeyKind::Versions) {
            current_.versions = static_cast<int32_t>(value);
        } else {
            store64(value);
        }
        return true;
    }

    bool Uint64(uint64_t value) {
        store64(value);
        return true;
    }

    bool Bool(bool value) {
        // False needs no action, as flags are only ever added to the record.
        if (!value || !inEntry()) return true;
        switch (kind_) {
            case KeyKind::IsShare:
                current_.flags |= FILE_DIR_INFO::FLAG_SHARE;
                break;
            case KeyKind::IsSync:
                current_.flags |= FILE_DIR_INFO::FLAG_SYNC;
                break;
            case KeyKind::IsEncrypt:
                current_.flags |= FILE_DIR_INFO::FLAG_ENCRYPT;
                break;
            case KeyKind::IsSharelink:
                current_.flags |= FILE_DIR_INFO::FLAG_SHARELINK;
                break;
            default:
                break;
        }
        return true;
    }

    // Negative numbers, reals and null are never used.
    bool Default() { return true; }

private:
    struct Frame {
        bool isArray;
        KeyKind kind;  // for an array: the key it is the value of
    };

    // True while the innermost open value is an element object of "files" or "folders".
    bool inEntry() const {
        // For {"files":[{"id":7}]} the stack at 7 is root object, Files array, entry object, so
        // this holds. Inside an object nested in the entry the frame below is no array, so a
        // nested "id" or "name" cannot overwrite the entry's own.
        if (frames_.size() < 2) return false;
        const Frame& object = frames_[frames_.size() - 1];
        const Frame& array = frames_[frames_.size() - 2];
        return !object.isArray && array.isArray &&
               (array.kind == KeyKind::Files || array.kind == KeyKind::Folders);
    }

    bool inRoot() const { return frames_.size() == 1 && !frames_[0].isArray; }

    void store64(uint64_t raw) {
        const int64_t value = static_cast<int64_t>(raw);
        // Counts only as a direct member of the root object; a "totalCount" deeper in the reply is
        // ignored.
        if (kind_ == KeyKind::TotalCount && inRoot()) {
            total_ = value;
            return;
        }
        if (!inEntry()) return;
        switch (kind_) {
            case KeyKind::Id:
                current_.id = value;
                break;
            case KeyKind::Parent:
                current_.parent = value;
                break;
            case KeyKind::Size:
                current_.size = value;
                break;
            case KeyKind::CreatedAt:
                current_.createdAt = TimeValue(value, TimeValue::UnixMilliseconds).getFileTime();
                break;
            case KeyKind::ModifiedAt:
                current_.modifiedAt = TimeValue(value, TimeValue::UnixMilliseconds).getFileTime();
                break;
            case KeyKind::ModifiedBy:
                current_.modifiedBy = value;
                break;
            case KeyKind::OwnedBy:
                current_.ownedBy = value;
                break;
            default:
                break;
        }
    }

    std::list<FILE_DIR_INFO>& items_;
    FILE_DIR_INFO current_;
    KeyKind kind_ = KeyKind::None;
    std::vector<Frame> frames_;
    int64_t total_ = 0;
};

}  // namespace

int RapidjsonParser::parseListFolderResult(const DATA_BUFFER_STRU& reply, std::list<FILE_DIR_INFO>& items,
                                           int64_t& totalCount) {
    // Null data or a length of zero or less becomes an empty stream, which the reader reports as
    // an error, not as an empty listing.
    int64_t length = reply.data != nullptr && reply.length > 0 ? reply.length : 0;
    // Never read past the block, whatever length claims.
    if (length > reply.size) length = reply.size > 0 ? reply.size : 0;
    rapidjson::MemoryStream stream(reinterpret_cast<const char*>(reply.data), static_cast<size_t>(length));
    ListingHandler handler(items);
    rapidjson::Reader reader;
    // Iterative parsing, so that deep nesting in a hostile reply cannot exhaust the stack.
    const rapidjson::ParseResult result = reader.Parse<rapidjson::kParseIterativeFlag>(stream, handler);
    // Set even when the parse failed, and 0 if no total was read. Entries completed before the
    // error also stay in items, so callers must check the returned code, where 0 means success.
    totalCount = handler.total();
    return static_cast<int>(result.Code());
}
