#pragma once
// One HTTP(S) request at a time over one libcurl easy handle.
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "cloudwire/CloudwireExport.h"
#include "cloudwire/client/RatePacer.h"
// The sinks and sources that operations put into a RequestParam: appendToBufferCallback,
// readFromBufferCallback, writeToFileCallback, and the body seek function curlSeekCallback.
#include "cloudwire/codec/BufferCallbacks.h"
#include "cloudwire/codec/RequestParam.h"

class Configure;
struct curl_slist;
typedef void CURL;

enum _HttpMethod : int {
    HTTP_METHOD_GET = 0,
    HTTP_METHOD_PUT = 1,
    HTTP_METHOD_POST = 2,
    HTTP_METHOD_DELETE = 3,
    HTTP_METHOD_NONE = 4,
};

// The caller's record of the raw response header lines of one request.
struct CLOUDWIRE_API HeaderBuffer {
    std::string text;
    // Set once the response is complete; header lines arriving after that are ignored.
    bool done = false;
};

class CLOUDWIRE_API HttpRequest {
public:
    HttpRequest();
    explicit HttpRequest(_HttpMethod method);
    // A copy gets an easy handle of its own, so that each object releases only what it owns.
    HttpRequest(const HttpRequest& other);
    HttpRequest& operator=(const HttpRequest& other);
    virtual ~HttpRequest();

    // True when the text begins with "http://" or "https://".
    static bool isHaveProto(const std::string& uri);

    // URL = path when the path is absolute, else base followed by path.
    void setUri(const std::string& base, const std::string& path);
    void setHttpMethod(_HttpMethod method);
    std::map<std::string, std::string>& getResponseHeaders();

    // Performs the request: 0, -1005 (created) or another result code. A redirect is followed only
    // to https on the same host and port (at most ten of them, a body re-sent only when it was
    // copied in); any other redirect ends the request with its status code, and nothing goes to the
    // address it names. A reply held in memory past kMaxReplyBytes gives -2063.
    int requestPerform(RequestParam& param, const Configure& configure,
                       const std::map<std::string, std::string>& headers);

    int setSpeedLimit(bool enable, int64_t uploadLimit, int64_t downloadLimit);
    int setUploadSpeedLimit(int64_t bytesPerSecond);
    int setDownloadSpeedLimit(int64_t bytesPerSecond);
    double getUploadSpeed();
    double getDownloadSpeed();

    // The full URL of the next request.
    const std::string& url() const { return url_; }

    // Says that the address of the next request is itself a credential (a server-issued upload or
    // download address): its failure line then shows it through maskTransferAddress. Cleared once
    // that request has been performed.
    void setAddressIsSecret(bool secret) { addressIsSecret_ = secret; }

private:
    struct Transfer;
    int setupCurl(RequestParam& param, const Configure& configure, Transfer& transfer);
    // Points the handle at the address a redirect reply names when the request may go there: 0,
    // else the request's result (the reply's status code, -2001 for a scheme other than http(s),
    // -2047 past ten redirects). method is the one the next hop goes out with.
    int followRedirect(const std::string& target, long status, RequestParam& param, int hops,
                       _HttpMethod& method);
    int setHeaders(const std::map<std::string, std::string>& headers);
    int parseHeaders(void* param);
    void freeHeaderList();

    _HttpMethod method_;
    int statusCode_;
    std::string spare_;
    curl_slist* headerList_;
    // Held only while a request is performed: between requests it waits in the process's pool of
    // idle handles with its open connections, for this object's next request or any other's.
    CURL* handle_;
    std::mutex handleLock_;  // guards handle_ against the speed queries of other threads
    // The speeds of the last request, read from the handle before it went back to the pool.
    double lastUploadSpeed_;
    double lastDownloadSpeed_;
    std::string url_;
    std::map<std::string, std::string> responseHeaders_;
    // The speed limits, kept for every later request of this object: each transfer is paced from
    // its progress (libcurl's own limits let a download's first second run far past them and keep
    // an upload well below). The request's own progress function is called from there too.
    static int onProgress(void* self, int64_t downloadTotal, int64_t downloaded, int64_t uploadTotal,
                          int64_t uploaded);
    RatePacer sendPacer_;
    RatePacer receivePacer_;
    TransferProgressFunction progressFunction_ = nullptr;
    void* progressData_ = nullptr;
    bool addressIsSecret_;
};

// The functions registered with libcurl; each receives the RequestParam as its user data.
CLOUDWIRE_API size_t curlWriteCallback(char* bytes, size_t size, size_t count, void* param);
CLOUDWIRE_API size_t curlReadCallback(char* buffer, size_t size, size_t count, void* param);
CLOUDWIRE_API size_t curlHeaderCallback(char* bytes, size_t size, size_t count, void* param);

// The header names that go out as they are; every other name and its value are percent-encoded.
CLOUDWIRE_API const std::set<std::string>& plainHeaderNames();
CLOUDWIRE_API bool isPlainHeaderName(const std::string& name);
// One header entry from a line split at every ":": name = the first part, value = the others joined
// by ":" again. -1000 for fewer than two parts.
CLOUDWIRE_API int splitHeaderLine(const std::string& line, std::string& name, std::string& value);
