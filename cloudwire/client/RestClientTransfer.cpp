// Upload and download operations: pre-upload, whole and multipart upload, download addresses,
// ranged downloads, downloads to a file and thumbnail addresses.
#include <json/json.h>

#include <cinttypes>
#include <memory>
#include <regex>

#include "cloudwire/client/FileSink.h"
#include "cloudwire/client/OperationCall.h"
#include "cloudwire/client/RangeSink.h"
#include "cloudwire/client/RestClient.h"
#include "cloudwire/client/SecretMask.h"
#include "cloudwire/client/TraceObject.h"
#include "cloudwire/codec/JsonGeneration.h"
#include "cloudwire/codec/JsonParser.h"
#include "cloudwire/codec/JsonRules.h"
#include "cloudwire/codec/TextConvert.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"

namespace {

// Moves file content to and from the file service over HTTP. An upload first obtains an address
// through preUpload or batchPreUpload, then sends the content there whole or as numbered parts,
// which partUploadComplete commits and partUploadCancel abandons. A download first obtains an
// address through getDownloadUrl, then reads a byte range into memory or a callback, or a whole
// body into a file. The operations share httpRequest_, and per-call body sources and reply sinks
// are plugged in as callback and buffer pairs. Results are codes, with 0 for success.
const char kModule[] = "RestClient";

// A file sink that stops the transfer once the body would pass its limit (none when negative), so
// that a reply cannot fill the disk with more than the caller expects.
class CappedFileSink : public FileSink {
public:
    // A limit of 0 is a real limit that admits only an empty body; a negative value is what
    // switches the check off.
    CappedFileSink(const std::wstring& targetPath, int64_t maxBytes) : FileSink(targetPath), maxBytes_(maxBytes) {}

    // Has the static callback shape the transport expects, so the object arrives as a base
    // pointer. The cast is unchecked: this function may only be paired with a sink that really is
    // a CappedFileSink.
    static int write(const void* data, unsigned length, DATA_BUFFER_STRU* sink) {
        CappedFileSink* self = static_cast<CappedFileSink*>(sink);
        // The parameter length is the size of this chunk, while self->length is what the sink has
        // counted so far. With a limit of 100 and 90 bytes counted, a chunk of 10 passes because
        // 100 is not above the limit, but a chunk of 20 is refused whole. The sum is made in 64
        // bits, so large files do not wrap.
        if (self != nullptr && self->maxBytes_ >= 0 &&
            self->length + static_cast<int64_t>(length) > self->maxBytes_) {
            self->tooLarge_ = true;
            // Taking fewer bytes than offered is how a write callback tells libcurl to abort. The
            // flag set just before lets downloadByUrl tell this abort from a network or disk
            // failure.
            return 0;
        }
        return FileSink::write(data, length, sink);
    }
    bool tooLarge() const { return tooLarge_; }

private:
    int64_t maxBytes_;
    // Never reset once set, so it can still be read after the transfer has ended.
    bool tooLarge_ = false;
};

// A body pulled from the caller: its data is the caller's read context, its size the body size and
// its length the read position, moved on here after each read (and back by libcurl's rewinds).
class StreamBody : public DATA_BUFFER_STRU {
public:
    StreamBody(void* context, int64_t bodySize, BodyReadFunction reader) : reader_(reader) {
        // The data pointer does not point at body bytes here. The caller's reader receives this
        // object as its third argument and finds its own context in data, so the cast only carries
        // the pointer through.
        data = static_cast<unsigned char*>(context);
        size = bodySize;
        length = 0;
    }
    // The context belongs to the caller. Clearing the pointer before the base destructor runs
    // keeps the base part from acting on memory this object does not own.
    ~StreamBody() override { data = nullptr; }

    // Feeds the transport from the caller's reader without ever passing the announced size. With
    // size 10, length 8 and count 16, only 2 bytes are asked for; if the reader claims 5, 2 are
    // counted and returned, and the next call returns 0 as the end of the body.
    static int read(void* destination, unsigned count, DATA_BUFFER_STRU* body) {
        StreamBody* self = static_cast<StreamBody*>(body);
        if (self == nullptr || self->reader_ == nullptr) return 0;
        const int64_t left = self->size - self->length;
        if (left <= 0) return 0;
        // The comparison is made in 64 bits and left is narrowed only when it is the smaller
        // value. Narrowing first would cut a remainder of 4 GB or more down to a wrong count.
        const unsigned asked = left < static_cast<int64_t>(count) ? static_cast<unsigned>(left) : count;
        const int given = self->reader_(destination, asked, self);
        // An error from the reader (negative) and an early end (zero) both reach the transport as
        // 0, and the read position stays where it was.
        if (given <= 0) return 0;
        const int taken = given > static_cast<int>(asked) ? static_cast<int>(asked) : given;
        self->length += taken;
        return taken;
    }

private:
    BodyReadFunction reader_;
};

// The caller's bytes, wrapped without a copy.
class WrappedBody : public DATA_BUFFER_STRU {
public:
    // The bytes are borrowed, so the caller must keep them alive and unchanged until the upload
    // call returns.
    WrappedBody(unsigned char* bytes, unsigned bodySize) {
        data = bytes;
        size = bodySize;
        length = 0;
    }
    // Detaches the caller's bytes before the base destructor runs, for the same reason as in
    // StreamBody.
    ~WrappedBody() override { data = nullptr; }
};

// Marks the one request an operation sends to a server-issued upload or download address: that
// address is a credential, so the transport's failure line shows only where it leads.
class SecretAddress {
public:
    // The mark sits on the request object that other operations share, so it is tied to a scope.
    // Create the guard just before the request: it then covers that request, and early returns
    // ahead of it leave the mark untouched.
    explicit SecretAddress(HttpRequest& request) : request_(request) { request_.setAddressIsSecret(true); }
    // Sets the mark to false instead of restoring an earlier value, so two guards on one request
    // must not overlap: the inner one would end the protection of the outer.
    ~SecretAddress() { request_.setAddressIsSecret(false); }
    // A copy would clear the mark when it was destroyed, while the original guard was still in
    // use.
    SecretAddress(const SecretAddress&) = delete;
    SecretAddress& operator=(const SecretAddress&) = delete;

private:
    HttpRequest& request_;
};

// A reply text for the log with the upload addresses it hands out reduced to where they lead.
std::string withoutUploadKeys(const std::string& text) {
    // The group captures the address up to the next double quote, and white space around the colon
    // is accepted. Being static, the pattern is compiled once, on first use.
    static const std::regex address("\"uploadUrl\"\\s*:\\s*\"([^\"]*)\"");
    std::string out;
    std::sregex_iterator end;
    size_t at = 0;
    for (std::sregex_iterator it(text.begin(), text.end(), address); it != end; ++it) {
        out += text.substr(at, static_cast<size_t>(it->position(0)) - at);
        out += "\"uploadUrl\":\"" + maskTransferAddress((*it)[1].str()) + "\"";
        // Positions count from the start of text, not from the previous match, so at can be used
        // directly in substr. It marks the first character not yet copied.
        at = static_cast<size_t>(it->position(0) + it->length(0));
    }
    return maskSecrets(out + text.substr(at));
}

// Hands the result back unchanged so that both totalUpload forms can log and return in one
// expression. Success writes nothing.
int logTotalUpload(const std::string& url, int result) {
    if (result != 0) {
        CLogAssist::WriteLog("RestClient::totalUpload", __LINE__, kModule, loglevel::kError, result,
                             "RestClient::totalUpload upload_url:%s, ret:%d",
                             maskTransferAddress(url).c_str(), result);
    }
    return result;
}

}  // namespace

// The return code tells the caller which output to read: kContentOnServer means existing was
// handed to the parser and no upload is needed, while 0 means info holds the upload id and
// address. With other codes from the request, neither output is touched.
int RestClient::preUpload(const FileItem& request, FileItem& existing, UploadInfo& info,
                          const std::string& encryptKey) {
    TraceObject trace(kModule, "RestClient::preUpload name:" + request.name);
    OperationCall call(HTTP_METHOD_PUT);
    const int built = JsonGeneration::genUploadReq(request, encryptKey, call.bodyBuffer());
    if (built != 0) {
        CLogAssist::WriteLog("RestClient::preUpload", __LINE__, kModule, loglevel::kError, built,
                             "failed to build json of upload request information.");
        return built;
    }
    call.sendBody();
    // The class name is required because the parameter called request hides the member function of
    // that name.
    int result = RestClient::request({}, "/files/" + int64ToString(request.ownedBy) + "/", SERVICE_UFM,
                                     httpRequest_, call.param, false);
    if (result == resultcode::kContentOnServer) {
        JsonParser::parseExistFileObj(call.reply(), existing);
        return resultcode::kContentOnServer;
    }
    if (result == 0) {
        result = JsonParser::parseUploadInfo(call.reply(), info);
        CLogAssist::WriteLog("RestClient::preUpload", __LINE__, kModule, loglevel::kTrace, result,
                             "preUpload id is %" PRId64 ", upload url is %s.", info.fileId,
                             maskTransferAddress(info.uploadUrl).c_str());
        return result;
    }
    // For these two statuses the reply body may carry a more precise service code. It replaces the
    // HTTP status only when errorCodeDispatch returns 0; otherwise the plain status goes back to
    // the caller.
    if (result == resultcode::kHttpBadRequest || result == resultcode::kHttpNotFound) {
        int mapped = 0;
        if (errorCodeDispatch(mapped, result, call.reply()) == 0) result = mapped;
    }
    return result;
}

int RestClient::batchPreUpload(int64_t ownerId, const BatchPreUploadRequest& request,
                               BatchPreUploadResponse& response) {
    TraceObject trace(kModule, "RestClient::batchPreUpload owner:" + int64ToString(ownerId));
    // An empty list sends no request and leaves response as it was; the warning in the log is the
    // only trace of it.
    if (request.files.empty()) {
        CLogAssist::WriteLog("RestClient::batchPreUpload", __LINE__, kModule, loglevel::kWarning,
                             resultcode::kInvalidArgument, "Invalid parameter: file list is empty");
        return 0;
    }
    OperationCall call(HTTP_METHOD_PUT);
    const int built = JsonGeneration::genBatchPreUploadReq(request, call.bodyBuffer());
    if (built != 0) {
        CLogAssist::WriteLog("RestClient::batchPreUpload", __LINE__, kModule, loglevel::kError, built,
                             "failed to build json of batch pre-upload request information.");
        return built;
    }
    call.sendBody();
    const int result = RestClient::request({}, "/files/" + int64ToString(ownerId) + "/multi", SERVICE_UFM,
                                           httpRequest_, call.param, false);
    if (result != 0) return result;
    // The reply lists upload addresses, so the text must pass through withoutUploadKeys before it
    // is logged.
    CLogAssist::WriteLog("RestClient::batchPreUpload", __LINE__, kModule, loglevel::kTrace, resultcode::kOk,
                         "Batch preupload response: %s", withoutUploadKeys(call.replyText()).c_str());
    return JsonParser::parseBatchPreUploadInfo(call.reply(), response);
}

// Trades an upload address for a new one. The old address travels in the request body and the
// request itself goes to an ordinary service path, which is why no SecretAddress is used here.
int RestClient::refreshUploadURL(const int64_t& ownerId, const int64_t& nodeId, std::string uploadUrl,
                                 std::string& newUploadUrl) {
    TraceObject trace(kModule, "RestClient::refreshUploadURL id:" + int64ToString(nodeId));
    // Cleared first so that a failure never leaves an earlier address in the output. Since
    // uploadUrl is taken by value, a caller may pass the same string for both arguments without
    // losing the old address here.
    newUploadUrl.clear();
    if (uploadUrl.empty()) return resultcode::kInvalidArgument;
    OperationCall call(HTTP_METHOD_PUT);
    const int built = JsonGeneration::genUploadUrl(uploadUrl, call.bodyBuffer());
    if (built != 0) {
        CLogAssist::WriteLog("RestClient::refreshUploadURL", __LINE__, kModule, loglevel::kError, built,
                             "failed to build json of upload url.");
        return resultcode::kBodyNotBuilt;
    }
    call.sendBody();
    const std::string path = "/files/" + int64ToString(ownerId) + "/" + int64ToString(nodeId) + "/refreshurl";
    const int result = request({}, path, SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0) return result;
    JsonParser::parseUploadUrl(call.reply(), newUploadUrl);
    return 0;
}

// Shared last step of the whole and part uploads. The body and the read function must match,
// because the function casts the buffer to the type it expects: StreamBody::read goes with a
// StreamBody. The body is only borrowed and must outlive the call.
int RestClient::uploadBody(const std::string& url, DATA_BUFFER_STRU& body, BodyReadFunction readFunction,
                           TransferProgressFunction progressFunction, void* progressContext) {
    OperationCall call(HTTP_METHOD_PUT);
    call.param.bodyBuffer = &body;
    call.param.readFunction = readFunction;
    call.param.progressFunction = progressFunction;
    call.param.progressData = progressContext;
    // Declared ahead of the return statement, so the mark is still set while the request runs and
    // is cleared after its result is known.
    SecretAddress secret(httpRequest_);
    return request({}, url, SERVICE_UFM, httpRequest_, call.param, false);
}

// Sends a file held in memory in one request. A size of 0 is accepted as long as data is not null.
int RestClient::totalUpload(const std::string& uploadUrl, unsigned char* data, unsigned size) {
    TraceObject trace(kModule, "RestClient::totalUpload upload_url:" + maskTransferAddress(uploadUrl));
    if (uploadUrl.empty() || data == nullptr) return resultcode::kInvalidArgument;
    WrappedBody body(data, size);
    return logTotalUpload(uploadUrl, uploadBody(uploadUrl, body, readFromBufferCallback, nullptr, nullptr));
}

// Sends a file pulled through readFunction, so it need not fit in memory. The context is required
// even if the reader has no use for it; the progress function may be null. The size must be known
// beforehand, as StreamBody stops there.
int RestClient::totalUpload(const std::string& uploadUrl, int64_t size, BodyReadFunction readFunction,
                            void* readContext, TransferProgressFunction progressFunction,
                            void* progressContext) {
    TraceObject trace(kModule, "RestClient::totalUpload upload_url:" + maskTransferAddress(uploadUrl));
    if (uploadUrl.empty() || readContext == nullptr || readFunction == nullptr || size < 0)
        return resultcode::kInvalidArgument;
    StreamBody body(readContext, size, readFunction);
    return logTotalUpload(uploadUrl,
                          uploadBody(uploadUrl, body, StreamBody::read, progressFunction, progressContext));
}

int RestClient::partUpload(const std::string& uploadUrl, int partId, unsigned char* data, unsigned size) {
    TraceObject trace(kModule, "RestClient::partUpload upload_url:" + maskTransferAddress(uploadUrl));
    if (uploadUrl.empty() || data == nullptr) return resultcode::kInvalidArgument;
    WrappedBody body(data, size);
    // The part number is added as the first query parameter, so part 3 goes to the address
    // followed by ?partId=3. An uploadUrl that already had a query would end up with two question
    // marks.
    const int result = uploadBody(uploadUrl + "?partId=" + std::to_string(partId), body,
                                  readFromBufferCallback, nullptr, nullptr);
    if (result != 0) {
        CLogAssist::WriteLog("RestClient::partUpload", __LINE__, kModule, loglevel::kError, result,
                             "RestClient::partUpload upload_url:%s, part_id:%d, ret:%d",
                             maskTransferAddress(uploadUrl).c_str(), partId, result);
    }
    return result;
}

// Streaming form of the part upload. Here size is the size of this part, not of the file, and the
// reader must start at the part's first byte, since no file offset is passed to it.
int RestClient::partUpload(const std::string& uploadUrl, int partId, int64_t size,
                           BodyReadFunction readFunction, void* readContext,
                           TransferProgressFunction progressFunction, void* progressContext) {
    TraceObject trace(kModule, "RestClient::partUpload upload_url:" + maskTransferAddress(uploadUrl) +
                                   ", part_id:" + std::to_string(partId) +
                                   ", part size:" + int64ToString(size));
    if (uploadUrl.empty() || readContext == nullptr || readFunction == nullptr || size < 0)
        return resultcode::kInvalidArgument;
    StreamBody body(readContext, size, readFunction);
    const int result = uploadBody(uploadUrl + "?partId=" + std::to_string(partId), body, StreamBody::read,
                                  progressFunction, progressContext);
    if (result != 0) {
        CLogAssist::WriteLog("RestClient::partUpload", __LINE__, kModule, loglevel::kError, result,
                             "RestClient::partUpload upload_url:%s, part_id:%d, ret:%d",
                             maskTransferAddress(uploadUrl).c_str(), partId, result);
    }
    return result;
}

// Asks the upload address itself which parts it holds. The same address serves the whole multipart
// exchange: PUT with partId sends a part, GET lists them, PUT with commit finishes and DELETE
// abandons.
int RestClient::getUploadPart(const std::string& uploadUrl, std::vector<PartInfo>& parts) {
    TraceObject trace(kModule, "RestClient::getUploadPart upload_url:" + maskTransferAddress(uploadUrl));
    if (uploadUrl.empty()) return resultcode::kInvalidArgument;
    OperationCall call(HTTP_METHOD_GET);
    SecretAddress secret(httpRequest_);
    const int result = request({}, uploadUrl, SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0) return result;
    return JsonParser::parsePartInfo(call.reply(), parts);
}

// Ends a multipart upload by sending the list of part numbers to the upload address. An empty list
// is not refused here; it goes to the generator like any other.
int RestClient::partUploadComplete(const std::string& uploadUrl, const std::list<int>& partIds) {
    TraceObject trace(kModule, "RestClient::partUploadComplete upload_url:" + maskTransferAddress(uploadUrl));
    if (uploadUrl.empty()) return resultcode::kInvalidArgument;
    OperationCall call(HTTP_METHOD_PUT);
    const int built = JsonGeneration::genPartList(partIds, call.bodyBuffer());
    if (built != 0) {
        CLogAssist::WriteLog("RestClient::partUploadComplete", __LINE__, kModule, loglevel::kError, built,
                             "failed to build json of part list.");
        return resultcode::kBodyNotBuilt;
    }
    call.sendBody();
    SecretAddress secret(httpRequest_);
    int result = request({}, uploadUrl + "?commit", SERVICE_UFM, httpRequest_, call.param, false);
    // Logged before the mapping below, so the log keeps the code the request gave while the caller
    // may receive the service's own code.
    if (result != 0) {
        CLogAssist::WriteLog("RestClient::partUploadComplete", __LINE__, kModule, loglevel::kError, result,
                             "RestClient::partUploadComplete upload_url:%s, ret:%d",
                             maskTransferAddress(uploadUrl).c_str(), result);
    }
    if (result == resultcode::kHttpBadRequest || result == resultcode::kHttpNotFound) {
        int mapped = 0;
        if (errorCodeDispatch(mapped, result, call.reply()) == 0) result = mapped;
    }
    return result;
}

int RestClient::partUploadCancel(const std::string& uploadUrl) {
    TraceObject trace(kModule, "RestClient::partUploadCancel upload_url:" + maskTransferAddress(uploadUrl));
    // Without an address there is nothing to abandon; a DELETE on the service itself is never meant.
    if (uploadUrl.empty()) return resultcode::kInvalidArgument;
    OperationCall call(HTTP_METHOD_DELETE);
    SecretAddress secret(httpRequest_);
    const int result = request({}, uploadUrl, SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0) {
        CLogAssist::WriteLog("RestClient::partUploadCancel", __LINE__, kModule, loglevel::kError, result,
                             "RestClient::partUploadCancel, ret:%d", result);
    }
    return result;
}

int RestClient::getDownloadUrl(const int64_t& ownerId, const int64_t& nodeId, std::string& downloadUrl) {
    TraceObject trace(kModule, "RestClient::getDownloadUrl id:" + int64ToString(nodeId));
    OperationCall call(HTTP_METHOD_GET);
    const std::string path = "/files/" + int64ToString(ownerId) + "/" + int64ToString(nodeId) + "/url";
    const int result = request({}, path, SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0) return result;
    return JsonParser::parseDownloadInfo(call.reply(), downloadUrl);
}

// Common path of both downloadFile forms. The sink must be built with the same offset and length
// as are passed here. Callers check length first: a length of 0 at offset 100 would ask for the
// reversed range 100-99.
int RestClient::rangedDownload(const std::string& url, int64_t offset, int64_t length, RangeSink& sink,
                               TransferProgressFunction progressFunction, void* progressContext) {
    OperationCall call(HTTP_METHOD_GET, 0);
    // The sink is given the reply headers of this call before the request starts. They are local
    // to this function, so the sink must not use them after it returns.
    sink.watch(&call.headers);
    call.param.replyBuffer = &sink;
    call.param.writeFunction = RangeSink::write;
    call.param.progressFunction = progressFunction;
    call.param.progressData = progressContext;
    // An inclusive range of exactly length bytes from offset.
    std::map<std::string, std::string> headers;
    // Both ends of an HTTP range are included, hence the minus one: offset 100 and length 50 give
    // bytes=100-149.
    headers["Range"] = "bytes=" + int64ToString(offset) + "-" + int64ToString(offset + length - 1);
    SecretAddress secret(httpRequest_);
    // The request finishes before settle runs, as it is evaluated as the argument. Its code is not
    // returned directly; the sink has the last word on the result.
    return sink.settle(request(headers, url, SERVICE_UFM, httpRequest_, call.param, false));
}

// On entry length is the number of bytes wanted, which buffer must have room for; on return it is
// the number delivered.
int RestClient::downloadFile(const std::string& downloadUrl, unsigned char* buffer, int64_t& length,
                             int64_t offset) {
    TraceObject trace(kModule, "RestClient::downloadFile, range:bytes=" + int64ToString(offset) + "-" +
                                   int64ToString(offset + length - 1));
    if (downloadUrl.empty() || buffer == nullptr || length <= 0 || offset < 0)
        return resultcode::kInvalidArgument;
    RangeSink sink(offset, length, buffer);
    const int result = rangedDownload(downloadUrl, offset, length, sink, nullptr, nullptr);
    // Set on failure too, so the caller learns how much arrived before the error. Calls refused
    // for bad arguments return earlier and leave length unchanged.
    length = sink.delivered();
    return result;
}

// Passes the range on to the caller's write function instead of a fixed buffer. Unlike the buffer
// form, it takes length by value, so the caller has to count the bytes received in its own
// callback.
int RestClient::downloadFile(const std::string& downloadUrl, int64_t offset, int64_t length,
                             ReplyWriteFunction writeFunction, void* writeContext,
                             TransferProgressFunction progressFunction, void* progressContext) {
    TraceObject trace(kModule, "RestClient::downloadFile download_url:" + maskTransferAddress(downloadUrl));
    if (downloadUrl.empty() || length <= 0 || offset < 0 || writeContext == nullptr ||
        writeFunction == nullptr) {
        return resultcode::kInvalidArgument;
    }
    RangeSink sink(offset, length, writeFunction, writeContext);
    const int result = rangedDownload(downloadUrl, offset, length, sink, progressFunction, progressContext);
    if (result != 0) {
        CLogAssist::WriteLog("RestClient::downloadFile", __LINE__, kModule, loglevel::kError, result,
                             "RestClient::downloadFile download_url:%s, ret:%d",
                             maskTransferAddress(downloadUrl).c_str(), result);
    }
    return result;
}

int RestClient::downloadByUrl(const std::string& url, std::string filePath) {
    // A limit of -1 turns the size check off.
    return downloadByUrl(url, std::move(filePath), -1);
}

int RestClient::downloadByUrl(const std::string& url, std::string filePath, int64_t maxBytes) {
    TraceObject trace(kModule, "BraskClient::downloadByUrl");
    // The body streams into a file beside the target that replaces it only once the reply is whole.
    CappedFileSink sink(ansiToUnicode(filePath), maxBytes);
    if (!sink.open()) {
        CLogAssist::WriteLog("RestClient::downloadByUrl", __LINE__, kModule, loglevel::kError,
                             resultcode::kLocalWriteFailed,
                             "download by url failed, can not write file to location");
        return resultcode::kLocalWriteFailed;
    }
    OperationCall call(HTTP_METHOD_GET, 0);
    call.param.replyBuffer = &sink;
    // Must be the derived function: FileSink::write would also fit the sink but would skip the
    // size limit.
    call.param.writeFunction = CappedFileSink::write;
    SecretAddress secret(httpRequest_);
    const int result = request({}, url, SERVICE_UFM, httpRequest_, call.param, false);
    // Checked before the request's result, because refusing a chunk also makes the transfer itself
    // fail. In the other order the caller would get a transport error instead of kFileTooLarge.
    if (sink.tooLarge()) {
        CLogAssist::WriteLog("RestClient::downloadByUrl", __LINE__, kModule, loglevel::kError,
                             resultcode::kFileTooLarge, "download by url refused, the body passes %" PRId64 " bytes",
                             maxBytes);
        sink.discard();
        return resultcode::kFileTooLarge;
    }
    // A failed disk write can also end the transfer with an error. Such a case is passed on to the
    // next check, so it is reported as kLocalWriteFailed and not as a network problem.
    if (result != 0 && !sink.failed()) {
        CLogAssist::WriteLog("RestClient::downloadByUrl", __LINE__, kModule, loglevel::kError, result,
                             "RestClient::downloadClient");
        sink.discard();
        return result;
    }
    // Commit is tried only when no write failed, and reaching it means the request succeeded. It
    // can fail itself, so a complete download may still end as a local write error.
    if (sink.failed() || !sink.commit()) {
        CLogAssist::WriteLog("RestClient::downloadByUrl", __LINE__, kModule, loglevel::kError,
                             resultcode::kLocalWriteFailed,
                             "download by url failed, can not write file to location");
        return resultcode::kLocalWriteFailed;
    }
    return 0;
}

int RestClient::getThumbUrl(int64_t ownerId, int64_t nodeId, int height, int width,
                            std::string& thumbnailUrl) {
    TraceObject trace(kModule, "BraskClient::downloadThumb");
    OperationCall call(HTTP_METHOD_GET);
    const std::string path = "/files/" + int64ToString(ownerId) + "/" + int64ToString(nodeId) +
                             "/thumbUrl?height=" + std::to_string(height) + "&width=" + std::to_string(width);
    const int result = request({}, path, SERVICE_UFM, httpRequest_, call.param, false);
    if (result != 0) return result;
    int status = 0;
    const Json::Value root = jsonrules::parseReply(call.replyText(), status);
    // The object test has to come before the lookup, since JsonCpp does not allow a member lookup
    // by name on an array or a plain value. On a const object a missing member reads as null and
    // fails isString.
    if (status == 0 && root.isObject() && root["thumbnailUrl"].isString()) {
        // The only place the output is written. A reply without a usable address still gives 0 and
        // leaves thumbnailUrl as the caller passed it, so pass in an empty string and test it
        // afterwards.
        thumbnailUrl = root["thumbnailUrl"].asString();
    }
    return 0;
}
