/*
 * Builds the JSON bodies of upload requests. The methods hand writeJsonBody a lambda that fills
 * the root object, and the lambda runs against the caller's arguments by reference; the int result
 * of writeJsonBody is passed straight back. No state is kept between calls, so the methods can be
 * used in any order.
 */
#include "cloudwire/codec/JsonGenerationTransfer.h"

#include "cloudwire/codec/JsonBody.h"
#include "cloudwire/codec/TimeValue.h"

namespace {
// The explicit cast selects one Json::Value constructor, whatever integer type int64_t is on the
// platform.
Json::Value int64Json(int64_t v) { return Json::Value(static_cast<Json::Int64>(v)); }
}  // namespace

int JsonGenerationTransfer::genUploadReq(const FileItem& file, const std::string& encryptKey,
                                         DATA_BUFFER_STRU& body) {
    return writeJsonBody(body, [&](Json::Value& root) {
        root["parent"] = int64Json(file.parent);
        root["name"] = file.name;
        root["size"] = int64Json(file.size);
        // Any other algorithm sends no digest member at all. The block digest accompanies MD5
        // alone.
        if (file.fingerprint.algorithm == Fingerprint::SHA1) {
            root["sha1"] = file.fingerprint.fingerprint;
        } else if (file.fingerprint.algorithm == Fingerprint::MD5) {
            root["md5"] = file.fingerprint.fingerprint;
            root["blockMD5"] = file.fingerprint.blockFingerprint;
        }
        root["contentCreatedAt"] = int64Json(fileTimeToUnixMs(file.contentCreatedAt));
        root["contentModifiedAt"] = int64Json(fileTimeToUnixMs(file.contentModifiedAt));
        root["encryptKey"] = encryptKey;
    });
}

int JsonGenerationTransfer::genBatchPreUploadReq(const BatchPreUploadRequest& request,
                                                 DATA_BUFFER_STRU& body) {
    return writeJsonBody(body, [&](Json::Value& root) {
        root["tokenTimeout"] = int64Json(request.tokenTimeout);
        root["parent"] = int64Json(request.parent);
        Json::Value files(Json::arrayValue);
        for (const PreUploadFile& f : request.files) {
            Json::Value item(Json::objectValue);
            item["name"] = f.name;
            item["size"] = int64Json(f.size);
            if (!f.md5.empty()) item["md5"] = f.md5;
            if (!f.blockMD5.empty()) item["blockMD5"] = f.blockMD5;
            // Unlike in genUploadReq, the times are written unconverted, so the caller supplies
            // them in the unit to be sent; 0 or a negative value leaves the member out.
            if (f.contentCreatedAt > 0) item["contentCreatedAt"] = int64Json(f.contentCreatedAt);
            if (f.contentModifiedAt > 0) item["contentModifiedAt"] = int64Json(f.contentModifiedAt);
            if (!f.encryptKey.empty()) item["encryptKey"] = f.encryptKey;
            files.append(item);
        }
        root["files"] = files;
    });
}

int JsonGenerationTransfer::genUploadUrl(const std::string& uploadUrl, DATA_BUFFER_STRU& body) {
    return writeJsonBody(body, [&](Json::Value& root) { root["uploadUrl"] = uploadUrl; });
}

int JsonGenerationTransfer::genPartList(const std::list<int>& partIds, DATA_BUFFER_STRU& body) {
    return writeJsonBody(body, [&](Json::Value& root) {
        // Starting from arrayValue makes an empty list go out as [] instead of null. Ids 1 and 2
        // give [{"partId":1},{"partId":2}], in list order.
        Json::Value parts(Json::arrayValue);
        for (int id : partIds) {
            Json::Value part(Json::objectValue);
            part["partId"] = id;
            parts.append(part);
        }
        root["parts"] = parts;
    });
}
