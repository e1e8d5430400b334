#pragma once
// The client of the server's REST API: the process-wide start and end of the library, the client
// object with its token, settings copy and transport, the request pipeline every operation goes
// through, and the discovery of the uam and ufm service addresses.
//
// The server operations are members declared by family. Each family keeps its declarations in a
// header fragment of its own, included inside the class body below when it exists, and defines
// them in RestClient<Family>.cpp; types the family needs come from RestClient<Family>Types.h, included
// before the class. So a family is added without editing this file:
//   cloudwire/client/RestClient<Family>Types.h   namespace-scope includes and declarations (optional)
//   cloudwire/client/RestClient<Family>.inc      member declarations (inside the class, public)
//   cloudwire/client/RestClient<Family>.cpp      definitions
// The families: ServerConfig (server configuration, client update, declaration), SignIn, Account
// (account and session state), Share, ShareLink, Message, Teamspace (team spaces and membership),
// FileLock (file lock and security level), OnlineEdit, Node, Transfer (upload and download),
// GroupAccess (group, role and access control), FavoriteTrashTask (favourite, trash, server tasks).
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "cloudwire/CloudwireExport.h"
#include "cloudwire/client/HttpRequest.h"
#include "cloudwire/codec/DataBuffer.h"
#include "cloudwire/codec/RequestParam.h"
#include "cloudwire/model/Configure.h"
#include "cloudwire/model/LoginInfo.h"

#if __has_include("cloudwire/client/RestClientServerConfigTypes.h")
#include "cloudwire/client/RestClientServerConfigTypes.h"
#endif
#if __has_include("cloudwire/client/RestClientSignInTypes.h")
#include "cloudwire/client/RestClientSignInTypes.h"
#endif
#if __has_include("cloudwire/client/RestClientAccountTypes.h")
#include "cloudwire/client/RestClientAccountTypes.h"
#endif
#if __has_include("cloudwire/client/RestClientShareTypes.h")
#include "cloudwire/client/RestClientShareTypes.h"
#endif
#if __has_include("cloudwire/client/RestClientShareLinkTypes.h")
#include "cloudwire/client/RestClientShareLinkTypes.h"
#endif
#if __has_include("cloudwire/client/RestClientMessageTypes.h")
#include "cloudwire/client/RestClientMessageTypes.h"
#endif
#if __has_include("cloudwire/client/RestClientTeamspaceTypes.h")
#include "cloudwire/client/RestClientTeamspaceTypes.h"
#endif
#if __has_include("cloudwire/client/RestClientFileLockTypes.h")
#include "cloudwire/client/RestClientFileLockTypes.h"
#endif
#if __has_include("cloudwire/client/RestClientOnlineEditTypes.h")
#include "cloudwire/client/RestClientOnlineEditTypes.h"
#endif
#if __has_include("cloudwire/client/RestClientNodeTypes.h")
#include "cloudwire/client/RestClientNodeTypes.h"
#endif
#if __has_include("cloudwire/client/RestClientTransferTypes.h")
#include "cloudwire/client/RestClientTransferTypes.h"
#endif
#if __has_include("cloudwire/client/RestClientGroupAccessTypes.h")
#include "cloudwire/client/RestClientGroupAccessTypes.h"
#endif
#if __has_include("cloudwire/client/RestClientFavoriteTrashTaskTypes.h")
#include "cloudwire/client/RestClientFavoriteTrashTaskTypes.h"
#endif

// The address a relative path is sent to.
enum _SERVICE_TYPE : int {
    SERVICE_CLOUDAPP = 0,  // the configured server address
    SERVICE_UAM = 1,       // the uam service, discovered once per process
    SERVICE_UFM = 2,       // the ufm service, discovered once per process
};

// The built-in default of the application key setting (RestClient::setAppKey replaces it).
constexpr const char kDefaultAppKey[] = "Qm7TfvR2kP9dHs1cYbNw0e==";

class CLOUDWIRE_API RestClient {
public:
    // Process-wide start: the library's log file, libcurl and the TLS library's thread locks.
    // Counted: only the first call sets up and only the matching last deinitialize tears down.
    // 0, or -1 when a step fails (the count is then undone).
    static int initialize();
    static void deinitialize();

    // The application key that replaces the token as Authorization where an operation asks for
    // it (domain auto-login, health check). A setting of the library, the built-in value by default.
    static void setAppKey(const std::string& appKey);
    static std::string getAppKey();

    explicit RestClient(const TOKEN& token);
    RestClient(const TOKEN& token, const Configure& configure);
    ~RestClient();
    RestClient(const RestClient&) = delete;
    RestClient& operator=(const RestClient&) = delete;

    // Average speeds of the last transfer in bytes per second.
    int64_t getUploadSpeed();
    int64_t getDownloadSpeed();
    // Only a limit above 0 is set; it stays on the client for its later requests.
    int setUploadSpeedLimit(int64_t bytesPerSecond);
    int setDownloadSpeedLimit(int64_t bytesPerSecond);

    int getErrorCode();
    std::string getErrorMsg();
    unsigned int getRequstTime();

    void setToken(const TOKEN& token);
    void setConfigure(const Configure& configure);

    // The pipeline of every server operation: the address of the service (unless the path is a
    // full URL), the fixed headers (Date, Authorization = token or app key, Content-Type JSON),
    // a reply buffer of its own when the param has no write function, and the result code
    // sharpened by the reply's keywords. The token goes only to the configured and discovered
    // server origins, never over plain http to a host other than the configured one.
    int request(const std::map<std::string, std::string>& headers, const std::string& path,
                const _SERVICE_TYPE& service, HttpRequest& httpRequest, RequestParam& param, bool useAppKey);
    // The fault report's form: the caller's own Authorization and Content-Type; when skipLastCode
    // is true the last error code is left alone.
    int request(const std::map<std::string, std::string>& headers, const std::string& path,
                const _SERVICE_TYPE& service, HttpRequest& httpRequest, RequestParam& param,
                std::string authorization, std::string contentType, bool skipLastCode);

    // The address of a service: the configured one for 0; for 1 and 2 the cached address, or the
    // one the server names through "/serverurl".
    int getServerUrl(const _SERVICE_TYPE& service, std::string& address);

    // Sends one zipped collection of logs and dumps to serviceAddress + "/fault/report" as a
    // multipart form. 0, -1000 when data is null, or the request's code.
    int uploadLogZip(std::string account, std::string clientVersion, std::string fileName, char* data,
                     int64_t size, std::string authorization, std::string serviceAddress);

#if __has_include("cloudwire/client/RestClientServerConfig.inc")
#include "cloudwire/client/RestClientServerConfig.inc"
#endif
#if __has_include("cloudwire/client/RestClientSignIn.inc")
#include "cloudwire/client/RestClientSignIn.inc"
#endif
#if __has_include("cloudwire/client/RestClientAccount.inc")
#include "cloudwire/client/RestClientAccount.inc"
#endif
#if __has_include("cloudwire/client/RestClientShare.inc")
#include "cloudwire/client/RestClientShare.inc"
#endif
#if __has_include("cloudwire/client/RestClientShareLink.inc")
#include "cloudwire/client/RestClientShareLink.inc"
#endif
#if __has_include("cloudwire/client/RestClientMessage.inc")
#include "cloudwire/client/RestClientMessage.inc"
#endif
#if __has_include("cloudwire/client/RestClientTeamspace.inc")
#include "cloudwire/client/RestClientTeamspace.inc"
#endif
#if __has_include("cloudwire/client/RestClientFileLock.inc")
#include "cloudwire/client/RestClientFileLock.inc"
#endif
#if __has_include("cloudwire/client/RestClientOnlineEdit.inc")
#include "cloudwire/client/RestClientOnlineEdit.inc"
#endif
#if __has_include("cloudwire/client/RestClientNode.inc")
#include "cloudwire/client/RestClientNode.inc"
#endif
#if __has_include("cloudwire/client/RestClientTransfer.inc")
#include "cloudwire/client/RestClientTransfer.inc"
#endif
#if __has_include("cloudwire/client/RestClientGroupAccess.inc")
#include "cloudwire/client/RestClientGroupAccess.inc"
#endif
#if __has_include("cloudwire/client/RestClientFavoriteTrashTask.inc")
#include "cloudwire/client/RestClientFavoriteTrashTask.inc"
#endif

private:
    // The server's error code of a failed 400 or 404 reply mapped to a result code: 0 and code set
    // on a hit, -1 (code untouched) otherwise.
    int errorCodeDispatch(int& code, int httpResult, const DATA_BUFFER_STRU& reply) const;
    int getHttpPerconditionErrorCode(const std::string& replyText) const;

    // Whether a request to url may carry the token (or any credential the pipeline sets).
    bool mayCarryCredentials(const std::string& url, const std::string& extraOrigin) const;
    int performRequest(const std::map<std::string, std::string>& headers, const std::string& path,
                       const _SERVICE_TYPE& service, HttpRequest& httpRequest, RequestParam& param,
                       const std::string& authorization, const std::string& contentType, bool faultReport,
                       bool recordErrorCode);

    TOKEN token_;
    Configure configure_;
    HttpRequest httpRequest_;
    int errorCode_;
    std::string errorMsg_;
    unsigned int requestTime_;
    std::mutex mutex_;

    static unsigned int refCount_;
    static std::string uamUrl_;
    static std::string ufmUrl_;
};
