#pragma once
// The parsed root of one reply, with typed getters. A getter writes the member's value when the
// member passes its type test and the default (0, "", false, null) otherwise, and returns 0; only
// getRequiredString reports a missing member (-1003). Lives on the stack of one reader.
#include <json/value.h>

#include <cstdint>
#include <list>
#include <string>

#include "cloudwire/codec/DataBuffer.h"

class FileItem;

class JsonDocument {
public:
    // Parses the text up to the first zero byte when data is set and length > 0; a reply that is
    // not JSON leaves the root null, a truncated one keeps the members that were complete.
    explicit JsonDocument(const DATA_BUFFER_STRU& reply);

    int getBool(const std::string& key, bool& out) const;
    int getInt(const std::string& key, int& out) const;
    int getInt64(const std::string& key, int64_t& out) const;
    int getUInt64(const std::string& key, int64_t& out) const;
    int getString(const std::string& key, std::string& out) const;
    int getRequiredString(const std::string& key, std::string& out) const;
    int getObject(const std::string& key, Json::Value& out) const;
    int getArray(const std::string& key, Json::Value& out) const;

    // Reads the array member of that key into new FileItem records appended to out (the caller
    // owns and deletes them). -1000 without a JSON root (out untouched), -9201 when memory runs
    // out, otherwise the result of the last element read: an element that cannot be read is
    // dropped, and only a failure of the last one shows in the result.
    int getFileItemList(const std::string& key, std::list<FileItem*>& out) const;

    const Json::Value& root() const { return root_; }
    // False when the reply held no JSON value at all.
    bool hasRoot() const { return !root_.isNull(); }
    // -1000 when the reply holds more than white space but is not JSON (jsonrules::parseReply),
    // else 0. Readers return it before they touch the caller's records.
    int status() const { return status_; }

private:
    Json::Value root_;
    int status_ = 0;
};
