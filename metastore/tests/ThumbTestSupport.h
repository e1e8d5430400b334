#pragma once
// Pictures of every format the thumbnail cache takes, built in memory with the sizes their headers
// name, and image files put straight onto the test cloud.
#include <json/json.h>

#include <cstdint>
#include <string>

#include "tools/testcloud/fixture/TestCloud.h"

namespace thumbtest {

inline std::string bigEndian16(uint32_t v) { return {char(v >> 8 & 0xFF), char(v & 0xFF)}; }
inline std::string bigEndian32(uint32_t v) { return bigEndian16(v >> 16) + bigEndian16(v & 0xFFFF); }
inline std::string littleEndian16(uint32_t v) { return {char(v & 0xFF), char(v >> 8 & 0xFF)}; }
inline std::string littleEndian32(uint32_t v) { return littleEndian16(v & 0xFFFF) + littleEndian16(v >> 16); }

// salt makes pictures of one size differ, so that the cloud stores each as content of its own.
inline std::string png(uint32_t width, uint32_t height, const std::string& salt = "") {
    return std::string("\x89PNG\r\n\x1A\n", 8) + bigEndian32(13) + "IHDR" + bigEndian32(width) +
           bigEndian32(height) + std::string("\x08\x02\x00\x00\x00", 5) + "crc!" + bigEndian32(salt.size()) +
           "tEXt" + salt + "crc!";
}

// A JPEG whose frame marker follows an application segment and a table, as cameras write them.
inline std::string jpeg(uint32_t width, uint32_t height, uint32_t frameMarker = 0xC0) {
    std::string app0 =
        std::string("\xFF\xE0", 2) + bigEndian16(16) + std::string("JFIF\0\x01\x02\0\0\x01\0\x01\0\0", 14);
    std::string table = std::string("\xFF\xDB", 2) + bigEndian16(67) + std::string(65, '\x10');
    std::string frame = std::string("\xFF", 1) + char(frameMarker) + bigEndian16(17) + "\x08" +
                        bigEndian16(height) + bigEndian16(width) +
                        std::string("\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 10);
    std::string scan = std::string("\xFF\xDA", 2) + bigEndian16(12) + std::string(10, '\0') + "data" +
                       std::string("\xFF\xD9", 2);
    return std::string("\xFF\xD8", 2) + app0 + table + frame + scan;
}

inline std::string gif(uint32_t width, uint32_t height) {
    return "GIF89a" + littleEndian16(width) + littleEndian16(height) + std::string("\xF7\x00\x00", 3) + ";";
}

// height < 0: a picture stored top-down.
inline std::string bmp(int32_t width, int32_t height) {
    std::string info = littleEndian32(40) + littleEndian32(static_cast<uint32_t>(width)) +
                       littleEndian32(static_cast<uint32_t>(height)) + littleEndian16(1) +
                       littleEndian16(24) + std::string(24, '\0');
    return "BM" + littleEndian32(14 + static_cast<uint32_t>(info.size())) + littleEndian32(0) +
           littleEndian32(54) + info;
}

inline std::string compact(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

// A file of the owner in the folder, put onto the cloud with the token; its id, 0 when refused.
inline int64_t putFile(const testcloud::TestCloud& cloud, const std::string& token, int64_t owner,
                       int64_t parent, const std::string& name, const std::string& content) {
    Json::Value body;
    body["name"] = name;
    body["parent"] = static_cast<Json::Int64>(parent);
    body["size"] = static_cast<Json::Int64>(content.size());
    const testcloud::HttpResult pre =
        cloud.request("PUT", "/ufm/api/v2/files/" + std::to_string(owner) + "/", compact(body), token);
    const Json::Value info = pre.json();
    if (pre.status == 201) return info["id"].asInt64();  // the cloud already held the content
    if (pre.status != 200) return 0;
    const testcloud::HttpResult put = cloud.request("PUT", info["uploadUrl"].asString(), content, token);
    return put.json()["id"].asInt64();
}

}  // namespace thumbtest
