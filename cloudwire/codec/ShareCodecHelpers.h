#pragma once
// Helpers shared by the writers and readers of shares, links, messages, team spaces, groups,
// trash and directory entries. Internal to the library.
#include <json/value.h>

#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "cloudwire/codec/CodecResults.h"
#include "cloudwire/codec/DataBuffer.h"
#include "cloudwire/codec/JsonBody.h"
#include "cloudwire/codec/JsonDocument.h"
#include "cloudwire/model/PageParam.h"

namespace sharecodec {

// A list element that a reader turns into a record: an object, or null (read as an object without
// members). Numbers, texts and arrays in a list of records are skipped, so garbage in a reply
// never shows up as an entry of default values.
inline bool isRecordElement(const Json::Value& v) { return v.isObject() || v.isNull(); }

inline Json::Value int64Json(int64_t value) { return Json::Value(static_cast<Json::Int64>(value)); }
// A 32-bit count written as its unsigned value (-1 goes out as 4294967295).
inline Json::Value unsignedJson(int32_t value) {
    return Json::Value(static_cast<Json::UInt>(static_cast<uint32_t>(value)));
}

// The ids in decimal, separated by "," without blanks; "" for none.
std::string joinIds(const std::vector<int64_t>& ids);
// The text without leading and trailing white space of the global locale.
std::string trimWhiteSpace(const std::string& text);
// Code-page conversions of whole texts.
std::string ansiToUtf8(const std::string& text);
std::string utf8ToAnsi(const std::string& text);

// [{"field": field, "direction": direction}]
Json::Value singleOrder(const std::string& field, const std::string& direction);
// One {"height", "width"} object per thumbnail size of the page; an empty array for none.
Json::Value thumbnailArray(const PageParam& page);

// The reply text up to its first zero byte, parsed as it is; null when it is not JSON.
Json::Value parseWholeReply(const DATA_BUFFER_STRU& reply);
// The same, with status -1000 when the reply holds more than white space and is not JSON (the
// rule of jsonrules::parseReply), else 0.
Json::Value parseWholeReply(const DATA_BUFFER_STRU& reply, int& status);

// The same, but false unless the whole text is one valid JSON value (jsonrules::parseCompleteReply).
bool parseCompleteReply(const DATA_BUFFER_STRU& reply, Json::Value& root);

// -(value) without overflow: the most negative value stays as it is.
inline int64_t negated(int64_t value) { return static_cast<int64_t>(0ULL - static_cast<uint64_t>(value)); }

// Runs a writer: build() makes the root, which is written into out. Running out of memory on the
// way is -9201 instead of an exception leaving the library.
template <class Build>
int writeBody(DATA_BUFFER_STRU& out, Build build) {
    try {
        const Json::Value root = build();
        return writeJsonBody(root, out);
    } catch (const std::bad_alloc&) {
        return kCodecOutOfMemory;
    }
}

// Runs a reader: its result, or -9201 when memory ran out while it filled the caller's records.
template <class Read>
int readReply(Read read) {
    try {
        return read();
    } catch (const std::bad_alloc&) {
        return kCodecOutOfMemory;
    } catch (const std::exception&) {
        return kCodecInvalidArgument;
    }
}

// How a paged list reads its total from "totalCount".
enum class PagedTotal {
    Int,           // by the 32-bit rule, after the reply's own status (a reply that is not JSON)
    Int64,         // by the 64-bit rule, after the reply's own status
    Int64OrEmpty,  // by the 64-bit rule without the status; a total of 0 is the empty-list code (-4)
};

// The skeleton the paged-list readers share: the total as the rule says, then every record element
// of the list member, each read by readItem(element, record) into a new record appended to out.
// Running out of memory is -9201 (readReply).
template <class Container, class ReadItem>
int readPagedList(DATA_BUFFER_STRU& reply, PagedTotal rule, int64_t& total, const char* listKey,
                  Container& out, ReadItem readItem) {
    return readReply([&] {
        JsonDocument doc(reply);
        if (rule != PagedTotal::Int64OrEmpty && doc.status() != 0) return doc.status();
        if (rule == PagedTotal::Int) {
            int count = 0;
            doc.getInt("totalCount", count);
            total = count;
        } else {
            doc.getInt64("totalCount", total);
            if (rule == PagedTotal::Int64OrEmpty && total == 0) return kCodecEmptyList;
        }
        Json::Value list;
        doc.getArray(listKey, list);
        for (const Json::Value& item : list) {
            if (!isRecordElement(item)) continue;
            typename Container::value_type record;
            readItem(item, record);
            out.push_back(record);
        }
        return kCodecOk;
    });
}

}  // namespace sharecodec
