#pragma once
// Records of signing in and of the account and server settings around a login. Texts are UTF-8
// unless they are wide strings.
#include <cstdint>
#include <string>

#include "cloudwire/CloudwireExport.h"

// A credential handed to the REST client and the push-channel client.
struct TOKEN {
    TOKEN() : lifetimeMinutes(0), obtainedTick(0) {}

    std::string token;  // the Authorization value
    int32_t lifetimeMinutes;
    uint32_t obtainedTick;  // GetTickCount when stored
};

struct LoginReqInfo {
    std::string loginName;
    std::string password;
    std::string domain;
};

struct AllowShareReqInfo {
    AllowShareReqInfo() : accountId(0) {}

    int64_t accountId;
    std::string key;
};

struct DeclarationInfo {
    DeclarationInfo() : needDeclaration(false), createAt(0) {}

    bool needDeclaration;
    std::string id;
    std::string appId;
    std::string clientType;
    int64_t createAt;  // as the server sends it
    std::string declaration;
};

struct LastAccessTerminal {
    LastAccessTerminal() : lastAccessAt(0) {}

    std::string deviceType;
    std::string deviceName;
    std::string deviceOS;
    std::string deviceAgent;
    std::string lastAccessIP;
    int64_t lastAccessAt;  // as the server sends it
    std::string loginStatus;
};

struct LoginRespInfo {
    LoginRespInfo()
        : userId(0),
          cloudUserId(0),
          enterpriseId(0),
          accountId(0),
          timeout(0),
          uploadQos(0),
          downloadQos(0),
          needChangePassword(false),
          networkType(-1) {}

    int64_t userId;
    std::string loginName;
    int64_t cloudUserId;
    int64_t enterpriseId;
    int64_t accountId;
    std::string token;
    std::string refreshToken;
    int32_t timeout;  // seconds
    int64_t uploadQos;
    int64_t downloadQos;
    bool needChangePassword;
    DeclarationInfo declaration;
    LastAccessTerminal lastAccessTerminal;
    int32_t networkType;  // from the reply header "x-network-type"
    std::string role;
};

struct LoginSSORespInfo {
    LoginSSORespInfo() : secure(false), persistent(false) {}

    std::wstring name;
    std::wstring value;
    std::wstring domain;
    bool secure;
    bool persistent;
    std::wstring version;
    std::wstring path;
};

struct VipRespInfo {
    VipRespInfo()
        : packageOnlineCompressionable(false),
          PSD_CAD(false),
          fullSearchable(false),
          secretLevel(false),
          ONLINEEDIT(false) {}

    bool packageOnlineCompressionable;
    bool PSD_CAD;
    bool fullSearchable;
    bool secretLevel;
    bool ONLINEEDIT;
};

struct TwoMsgCheck {
    std::string code;  // the server's error code of a failed request
};

struct TwoFactorAuthInfo {
    TwoFactorAuthInfo() : twoFactorsAuthIsOn(false), mobileIsOpen(false) {}

    std::string mobile;
    std::string email;
    bool twoFactorsAuthIsOn;
    bool mobileIsOpen;
};

struct SecurityItem {
    SecurityItem() : id(0), enterpriseId(-1), createdUserId(-1), modifyUserId(-1), type(-1) {}

    int64_t id;
    std::wstring name;
    int64_t enterpriseId;
    std::string color;
    int64_t createdUserId;
    int64_t modifyUserId;
    int64_t type;
    std::wstring level;
};

struct RegionIdInfo {
    RegionIdInfo() : id(0) {}

    int64_t id;
    std::string name;
    std::string description;
};

struct StorageUserInfo {
    StorageUserInfo()
        : cloudUserId(0),
          emailState(0),
          spaceQuota(0),
          spaceUsed(0),
          status(0),
          regionId(0),
          fileCount(0),
          maxVersions(0),
          perSpaceSwitch(0) {}

    int64_t cloudUserId;
    std::string loginName;
    std::string name;
    std::string email;
    int8_t emailState;
    std::string mobile;
    std::string description;
    int64_t spaceQuota;  // bytes
    int64_t spaceUsed;   // bytes
    int8_t status;
    int32_t regionId;
    int64_t fileCount;
    int32_t maxVersions;
    int32_t perSpaceSwitch;
};

struct SystemConfigInfo {
    SystemConfigInfo() : isMobileOpen(0), isAccountOpen(0), isMailOpen(0), isAdDomainLoginOpen(0) {}

    int64_t isMobileOpen;
    int64_t isAccountOpen;
    int64_t isMailOpen;
    int64_t isAdDomainLoginOpen;
};

class CLOUDWIRE_API ServerSysConfig {
public:
    ServerSysConfig();
    virtual ~ServerSysConfig();

    bool optionFlag1;
    bool optionFlag2;
    bool complexLinkAccessCode;  // share-link access codes must be complex
    int32_t optionCount;
    std::string allowedBackupRule;
    std::string forbiddenBackupRule;
};

struct UpdateInfo {
    std::string versionInfo;
    std::string downloadUrl;
};

struct UpdateInfoNew {
    UpdateInfoNew() : size(0), forceUpdate(0), checkWithService(0) {}

    std::string type;
    std::string fileName;
    std::string checkCode;
    std::string version;
    std::string downloadUrl;
    std::string versionInfo;
    int64_t size;
    int64_t forceUpdate;
    // The program's own: 1 makes the update prompt connect to the local update service when it
    // is made (the main window sets it before its prompt at start-up).
    uint8_t checkWithService;
};

struct EmailInfoNode {
    EmailInfoNode() : sender(0), ownedBy(0), nodeId(0) {}

    int64_t sender;
    std::string source;
    int64_t ownedBy;
    int64_t nodeId;
    std::string subject;
    std::string message;
};
