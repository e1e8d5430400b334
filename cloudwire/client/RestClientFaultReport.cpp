/*
 * Posts a log archive held in memory to the fault-report service as a multipart form. The text
 * fields, the file part and the closing boundary are joined into one heap buffer, which request
 * reads through a callback.
 */
#include <cstdlib>
#include <cstring>

#include "cloudwire/client/RestClient.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"

namespace {

// The body writes this with two leading dashes and the Content-Type header without them; both must
// use the same text for the form to be split correctly.
const char kBoundary[] = "----WebKitFormBoundaryONAb2yRTeMKj1NR0";

// The empty line after the header separates it from the value, and the final line break lets the
// next boundary start on its own line.
std::string formField(const std::string& name, const std::string& value) {
    return std::string("--") + kBoundary + "\r\n" + "Content-Disposition: form-data;name=\"" + name +
           "\"\r\n\r\n" + value + "\r\n";
}

}  // namespace

int RestClient::uploadLogZip(std::string account, std::string clientVersion, std::string fileName, char* data,
                             int64_t size, std::string authorization, std::string serviceAddress) {
    if (data == nullptr || size < 0) return resultcode::kInvalidArgument;
    const std::string url = serviceAddress + "/fault/report";
    // The form's texts are what the fault-report service expects, its spelling included.
    const std::string head = formField("account", account) + formField("clientVersion", clientVersion) +
                             formField("osInfo", "pc") + "--" + kBoundary + "\r\n" +
                             "Content-Disposition: form-data;name=\"files[]\";filename=\"" + fileName +
                             "\"\r\n" + "Content-Type: applicaiton/octet-stream\r\n\r\n";
    const std::string tail = std::string("\r\n--") + kBoundary + "--\r\n";
    // With a 400-byte head, a 1000-byte archive and the 46-byte tail, the tail starts at offset
    // 1400 and the total is 1446.
    const size_t total = head.size() + static_cast<size_t>(size) + tail.size();

    DATA_BUFFER_STRU body;
    body.data = static_cast<unsigned char*>(std::malloc(total));
    if (body.data == nullptr) return resultcode::kOutOfMemory;
    body.release = std::free;
    std::memcpy(body.data, head.data(), head.size());
    // An archive of size 0 is allowed and gives a file part without content.
    if (size > 0) std::memcpy(body.data + head.size(), data, static_cast<size_t>(size));
    std::memcpy(body.data + head.size() + size, tail.data(), tail.size());
    body.size = static_cast<int64_t>(total);
    body.length = 0;

    HeaderBuffer replyHeaders;
    RequestParam param;
    // param holds pointers to the locals body and replyHeaders, so both must outlive the request.
    param.bodyBuffer = &body;
    param.readFunction = readFromBufferCallback;
    param.headerRecord = &replyHeaders;
    param.method = HTTP_METHOD_POST;
    const int result =
        request(std::map<std::string, std::string>(), url, SERVICE_CLOUDAPP, httpRequest_, param,
                authorization, std::string("multipart/form-data;boundary=") + kBoundary, false);
    if (result != 0) {
        CLogAssist::WriteLog("RestClient::uploadLogZip", __LINE__, "RestClient", loglevel::kError, result,
                             "failed to upload log zip");
    }
    return result;
}
