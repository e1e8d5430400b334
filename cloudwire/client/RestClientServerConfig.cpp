// Server configuration, client update, picture downloads, the declaration and the region list.
#include <openssl/evp.h>

#include <cctype>
#include <cinttypes>

#include "cloudwire/client/FileSink.h"
#include "cloudwire/client/HttpText.h"
#include "cloudwire/client/OperationCall.h"
#include "cloudwire/client/RestClient.h"
#include "cloudwire/client/SecretMask.h"
#include "cloudwire/client/TraceObject.h"
#include "cloudwire/codec/JsonBody.h"
#include "cloudwire/codec/JsonParser.h"
#include "cloudwire/codec/TextConvert.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"

namespace {

// Fetches server settings, update information, the client package, pictures, a feature code, the
// declaration and the region list. The operations that contact the server set up an OperationCall,
// pass its param to request() along with the member httpRequest_, and give the reply to a
// JsonParser reader or to writeWhole. A non-zero request result skips that last step, so the
// output argument or the target file is not produced from a failed reply. The package download has
// a fixed order: update information first, then the package, then the size and digest check, and
// the write to disk last.
const char kModule[] = "RestClient";
// Used both as the clientType member of the update request and as the type in the package address,
// so the two requests speak of the same client.
const char kClientType[] = "rorevuz";

// The option text of an option; null for the options that have none.
const char* optionText(int option) {
    switch (option) {
        case OPTION_LINK_ACCESS_KEY_RULE:
            return "linkAccessKeyRule";
        case OPTION_SYSTEM_MAX_VERSIONS:
            return "systemMaxVersions";
        case OPTION_BACKUP_ALLOWED_RULE:
            return "backupAllowedRule";
        case OPTION_BACKUP_FORBIDDEN_RULE:
            return "backupForbiddenRule";
        case OPTION_ALL:
            return "all";
        default:
            return nullptr;
    }
}

// The configured address with its first occurrence of `what` removed. The scheme the address
// names is kept: update information and packages are fetched over the same TLS connection kind
// as every other request, never downgraded to plain http.
std::string withoutFirst(std::string address, const std::string& what) {
    // Only the first match goes, wherever it stands in the address; an address without a match
    // comes back unchanged.
    const size_t at = address.find(what);
    if (at != std::string::npos) address.erase(at, what.size());
    return address;
}

// Puts the reply bytes at the path in one piece: written beside it first and moved over it only
// when whole, so that a failed write never leaves a truncated file behind.
bool writeWhole(const std::string& path, const DATA_BUFFER_STRU& reply) {
    FileSink sink(utf8ToUnicode(path));
    if (!sink.open()) return false;
    // An empty or null reply skips the loop but still reaches commit(), so the outcome is an empty
    // file rather than an error. Callers that do not want one test the reply length first.
    if (reply.data != nullptr && reply.length > 0) {
        int64_t done = 0;
        while (done < reply.length) {
            const int64_t left = reply.length - done;
            // The cap of 1 << 30 keeps each piece within both the unsigned argument and the int
            // that write() returns. A reply of 2.5 GiB goes out as pieces of 1, 1 and 0.5 GiB.
            const unsigned piece = static_cast<unsigned>(left > (1 << 30) ? (1 << 30) : left);
            // A short write counts as a failure, and returning here leaves commit() uncalled.
            if (FileSink::write(reply.data + done, piece, &sink) != static_cast<int>(piece)) return false;
            done += piece;
        }
    }
    return sink.commit();
}

std::string lowerHex(const unsigned char* bytes, unsigned length) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < length; ++i) {
        // High half first, then low: the byte 0xA7 gives digits[10] and digits[7], so "a7".
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// True when the bytes have the size and the hex digest (MD5, SHA-1 or SHA-256, told apart by
// its length, in either letter case) that the update information names.
bool packageMatches(const DATA_BUFFER_STRU& reply, const UpdateInfoNew& expected) {
    // The cheap checks come before any hashing. An expected size of zero or less is refused
    // outright, so update information without a usable size can never let a package through.
    if (expected.size <= 0 || reply.length != expected.size || reply.data == nullptr) return false;
    std::string wanted;
    // The cast to unsigned char matters because std::tolower is undefined for negative values
    // other than EOF, which a plain char above 127 may become. Lower case is needed because
    // lowerHex yields only lower-case digits.
    for (char c : expected.checkCode)
        wanted += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const EVP_MD* kind = nullptr;
    // Two hex digits stand for one byte, so 32, 40 and 64 digits are digests of 16, 20 and 32
    // bytes. Any other length, an empty check code included, fails the match.
    if (wanted.size() == 32) {
        kind = EVP_md5();
    } else if (wanted.size() == 40) {
        kind = EVP_sha1();
    } else if (wanted.size() == 64) {
        kind = EVP_sha256();
    } else {
        return false;
    }
    // EVP_MAX_MD_SIZE has room for the largest digest OpenSSL produces; digestLength then tells
    // how many of the bytes were really filled.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    // EVP_Digest hashes the whole buffer in one call and returns 1 on success. A failed hash must
    // count as a mismatch, since digest would hold nothing to compare.
    if (EVP_Digest(reply.data, static_cast<size_t>(reply.length), digest, &digestLength, kind, nullptr) !=
        1) {
        return false;
    }
    return lowerHex(digest, digestLength) == wanted;
}

}  // namespace

// Turns the option into its query text and reads the reply into config; OPTION_ALL, for instance,
// asks for "/config?option=all". The returned value is an early answer, the request's error or the
// parser's result.
int RestClient::getServerSysConfig(ServerSysConfig& config, const _OPTION_TYPE& option) {
    TraceObject trace(kModule, "RestClient::getServerSysConfig");
    const int value = static_cast<int>(option);
    // Success without a request: config keeps whatever the caller had in it, so a 0 for this
    // option does not mean that config was filled.
    if (value == OPTION_LINK_ACCESS_KEY_RULE) return 0;
    const char* text = optionText(value);
    // Catches OPTION_UNUSED and values outside the enum before a null pointer could be appended to
    // the path.
    if (text == nullptr) return resultcode::kInvalidArgument;
    OperationCall call(HTTP_METHOD_GET);
    const int result =
        request({}, std::string("/config?option=") + text, SERVICE_UAM, httpRequest_, call.param, false);
    if (result != 0) return result;
    return JsonParser::parseServerSysConfig(call.reply(), config);
}

// Posts the client type as JSON and reads the answer into info. The body has to be complete in
// bodyBuffer() before sendBody() is called, which is why a build failure returns in between.
int RestClient::getUpdateInfo(UpdateInfo& info) {
    TraceObject trace(kModule, "RestClient::getUpdateInfo");
    OperationCall call(HTTP_METHOD_POST);
    Json::Value body(Json::objectValue);
    body["clientType"] = kClientType;
    const int built = writeJsonBody(body, call.bodyBuffer());
    if (built != 0) {
        CLogAssist::WriteLog("RestClient::getUpdateInfo", __LINE__, kModule, loglevel::kError, built,
                             "failed to build json of client type.");
        return resultcode::kBodyNotBuilt;
    }
    call.sendBody();
    int result = request({}, "/client/info", SERVICE_CLOUDAPP, httpRequest_, call.param, false);
    if (result == 0) {
        result = JsonParser::parseUpdateInfo(call.reply(), info);
    } else {
        int code = result;
        // A failed request goes through errorCodeDispatch together with the reply. When that
        // returns 0, code becomes the result; otherwise result stays as it is after the call.
        if (errorCodeDispatch(code, result, call.reply()) == 0) result = code;
    }
    // Reached after failures too, so the version written may be the one info held on entry.
    CLogAssist::WriteLog("RestClient::getUpdateInfo", __LINE__, kModule, loglevel::kError, resultcode::kOk,
                         "updateinfo.version = %s", info.versionInfo.c_str());
    return result;
}

// Gets the expected size and check code through getupdateInfoNew and leaves download, check and
// write to the overload below. If the update information can't be had, no package is requested.
int RestClient::downloadClient(std::string filePath) {
    // The package is going to be run, so it is never handed on unchecked: the size and digest
    // come from the server's update information.
    UpdateInfoNew expected;
    const int known = getupdateInfoNew(expected);
    if (known != 0) {
        CLogAssist::WriteLog("RestClient::downloadClient", __LINE__, kModule, loglevel::kError, known,
                             "RestClient::downloadClient fail");
        return known;
    }
    return downloadClient(filePath, expected);
}

// Downloads the package into memory, compares it with expected, and only then touches filePath.
// Callers can tell the stages apart: a request error is passed through, a mismatch gives
// kInvalidArgument and a disk problem kLocalWriteFailed.
int RestClient::downloadClient(std::string filePath, const UpdateInfoNew& expected) {
    TraceObject trace(kModule, "BraskClient::downloadClient");
    const std::string url = unicodeToUtf8(configureNow().StorageServerURL) + "/";
    OperationCall call(HTTP_METHOD_GET);
    const int result = request({}, url + std::string("/client/download?type=") + kClientType,
                               SERVICE_CLOUDAPP, httpRequest_, call.param, false);
    if (result != 0) {
        CLogAssist::WriteLog("RestClient::downloadClient", __LINE__, kModule, loglevel::kError, result,
                             "RestClient::downloadClient fail");
        return result;
    }
    // A package that is not the one the update information describes is never handed on: it
    // may be cut short or replaced on the way, and it is going to be run.
    if (!packageMatches(call.reply(), expected)) {
        CLogAssist::WriteLog(
            "RestClient::downloadClient", __LINE__, kModule, loglevel::kError, resultcode::kInvalidArgument,
            "download client failed, the package does not match its size %" PRId64 " and check code",
            expected.size);
        return resultcode::kInvalidArgument;
    }
    // The path receives the same buffer that was just checked, so nothing can change between the
    // check and the write.
    if (!writeWhole(filePath, call.reply())) {
        CLogAssist::WriteLog("RestClient::downloadClient", __LINE__, kModule, loglevel::kError,
                             resultcode::kFailed, "download client failed, can not write file to location");
        return resultcode::kLocalWriteFailed;
    }
    return 0;
}

// Saves the logo at filePath. A return of 0 does not prove that the file exists, because an empty
// reply is also a success.
int RestClient::downloadLogo(std::string filePath) {
    TraceObject trace(kModule, "BraskClient::downloadLogo");
    OperationCall call(HTTP_METHOD_GET);
    const int result = request({}, "/accounts/logo?type=pc", SERVICE_UAM, httpRequest_, call.param, false);
    if (result != 0) {
        CLogAssist::WriteLog("RestClient::downloadLogo", __LINE__, kModule, loglevel::kError, result,
                             "RestClient::downloadLogo");
        return result;
    }
    // With no picture in the reply, writeWhole would put an empty file in place of one already
    // there; returning here leaves the path alone.
    if (call.replyLength() <= 0) return 0;
    if (!writeWhole(filePath, call.reply())) {
        CLogAssist::WriteLog("RestClient::downloadLogo", __LINE__, kModule, loglevel::kError,
                             resultcode::kFailed, "download Logo failed, can not write file to location");
        return resultcode::kLocalWriteFailed;
    }
    return 0;
}

// Follows the same steps as downloadLogo, with the user's id in the query. An empty reply again
// returns 0 and leaves filePath as it was.
int RestClient::downloadUserHeadPortrail(const int64_t& userId, std::string filePath) {
    TraceObject trace(kModule, "BraskClient::downloadUserHeadPortrail");
    OperationCall call(HTTP_METHOD_GET);
    const int result =
        request({}, "/users/image?id=" + int64ToString(userId), SERVICE_UAM, httpRequest_, call.param, false);
    if (result != 0) {
        CLogAssist::WriteLog("RestClient::downloadUserHeadPortrail", __LINE__, kModule, loglevel::kError,
                             result, "RestClient::downloadUserHeadPortrail");
        return result;
    }
    if (call.replyLength() <= 0) return 0;
    if (!writeWhole(filePath, call.reply())) {
        CLogAssist::WriteLog("RestClient::downloadUserHeadPortrail", __LINE__, kModule, loglevel::kError,
                             resultcode::kFailed,
                             "download UserHeadPortrail failed, can not write file to location");
        return resultcode::kLocalWriteFailed;
    }
    return 0;
}

// Both values become path segments of their own, encoded one by one so that the slash between them
// stays the only separator added here.
int RestClient::getFeatureCode(const std::string& first, const std::string& second,
                               std::string& featureCode) {
    TraceObject trace(kModule, "BraskClient::getFeatureCode");
    OperationCall call(HTTP_METHOD_GET);
    const int result =
        request({}, "/client/featurecode/" + encodeUrlComponent(first) + "/" + encodeUrlComponent(second),
                SERVICE_CLOUDAPP, httpRequest_, call.param, false);
    if (result != 0) {
        CLogAssist::WriteLog("RestClient::getFeatureCode", __LINE__, kModule, loglevel::kError, result,
                             "RestClient::getFeatureCode");
        return result;
    }
    return JsonParser::parseFeatureCode(call.reply(), featureCode);
}

int RestClient::getSystemConfig(SystemConfigInfo& info) {
    OperationCall call(HTTP_METHOD_GET);
    const int result = request({}, "/systemConfig", SERVICE_CLOUDAPP, httpRequest_, call.param, false);
    if (result != 0) return result;
    return JsonParser::parseSystemConfig(call.reply(), info);
}

// Supplies the size and check code that downloadClient relies on. Unlike the calls that pass a
// bare path, it builds a whole address from the configured storage server.
int RestClient::getupdateInfoNew(UpdateInfoNew& info) {
    TraceObject trace(kModule, "RestClient::getupdateInfoNew");
    // The configured address may carry the "/api/v2" part, which the path used here does not
    // belong under, so it is cut out before the path is joined on.
    const std::string url = withoutFirst(unicodeToUtf8(configureNow().StorageServerURL), "/api/v2") + "/";
    OperationCall call(HTTP_METHOD_GET);
    const int result =
        request({}, url + "/downloadCenter/clientManage/getClientManageInfo/" + "ROrevuz/" + "zivra",
                SERVICE_CLOUDAPP, httpRequest_, call.param, false);
    if (result != 0) return result;
    const int parsed = JsonParser::parseUpdateInfoNew(call.reply(), info);
    // The reply is not a failure: it goes to the trace, and through the mask like every reply.
    CLogAssist::WriteLog("RestClient::getupdateInfoNew", __LINE__, kModule, loglevel::kTrace, parsed,
                         "RapidjsonParser::getupdateInfoNew, jsonStr:%s",
                         maskSecrets(call.replyText()).c_str());
    return parsed;
}

// Reads the declaration for one client type into info; the type is a path segment.
int RestClient::getDeclaration(const std::string& clientType, DeclarationInfo& info) {
    TraceObject trace(kModule, "RestClient::getDeclaration: clientType " + clientType);
    // An empty type would leave the path ending in a bare slash and name no declaration, so it is
    // refused before any request.
    if (clientType.empty()) return resultcode::kInvalidArgument;
    OperationCall call(HTTP_METHOD_GET);
    const int result = request({}, "/declaration/" + encodeUrlComponent(clientType), SERVICE_UAM,
                               httpRequest_, call.param, false);
    if (result != 0) {
        CLogAssist::WriteLog("RestClient::getDeclaration", __LINE__, kModule, loglevel::kError, result,
                             "RestClient::getDeclaration");
        return result;
    }
    return JsonParser::parseDeclarationInfo(call.reply(), info);
}

// Sends the id in a JSON body with PUT. isSigned is filled by the parser, so it has a meaning only
// when 0 is returned.
int RestClient::signDeclaration(const std::string& declarationId, bool& isSigned) {
    TraceObject trace(kModule, "RestClient::signDeclaration id:" + declarationId);
    if (declarationId.empty()) return resultcode::kInvalidArgument;
    OperationCall call(HTTP_METHOD_PUT);
    Json::Value body(Json::objectValue);
    body["id"] = declarationId;
    const int built = writeJsonBody(body, call.bodyBuffer());
    if (built != 0) {
        CLogAssist::WriteLog("RestClient::signDeclaration", __LINE__, kModule, loglevel::kError, built,
                             "failed to build json of id.");
        return resultcode::kBodyNotBuilt;
    }
    call.sendBody();
    const int result = request({}, "/declaration/sign", SERVICE_UAM, httpRequest_, call.param, false);
    if (result != 0) {
        CLogAssist::WriteLog("RestClient::signDeclaration", __LINE__, kModule, loglevel::kError, result,
                             "RestClient::signDeclaration");
        return result;
    }
    return JsonParser::parseSignDeclaration(call.reply(), isSigned);
}

int RestClient::listRegionIdInfo(std::vector<RegionIdInfo>& regions) {
    OperationCall call(HTTP_METHOD_GET);
    int result = request({}, "/regions", SERVICE_UFM, httpRequest_, call.param, false);
    // The parser runs only after a successful request, and its result then replaces the 0, so one
    // value reports both steps.
    if (result == 0) result = JsonParser::parseRegionInfo(call.reply(), regions);
    CLogAssist::WriteLog("RestClient::listRegionIdInfo", __LINE__, kModule, loglevel::kError, result,
                         "RestClient::listRegionIdInfo ret:%d", result);
    return result;
}
