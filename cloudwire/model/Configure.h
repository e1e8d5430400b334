#pragma once
// The settings record of one user context, shared by every library that passes it, so that all of
// them compile the same field order. The configuration manager of the core library fills it from
// the global and the per-user Config.ini; REST clients work on copies.
#include <cstdint>
#include <map>
#include <string>

#include "cloudwire/CloudwireExport.h"

class CLOUDWIRE_API ProxyConfig {
public:
    ProxyConfig();
    ProxyConfig(const ProxyConfig& other);
    ProxyConfig& operator=(const ProxyConfig& other);
    ~ProxyConfig();

    bool UseProxy;
    bool UseProxyAuthen;
    std::wstring ProxyServerURL;  // host name or address of the proxy
    uint16_t ProxyServerPort;
    std::wstring ProxyUsername;
    std::wstring ProxyPassword;  // plain text: the loader decrypts what the file stores; never log it
};

// Four ";"-separated lists of local names that are left out.
class CLOUDWIRE_API FilterConfig {
public:
    FilterConfig();
    FilterConfig(const std::wstring& name, const std::wstring& nameStart, const std::wstring& nameEnd,
                 const std::wstring& nameExt);
    FilterConfig(const FilterConfig& other);
    FilterConfig& operator=(const FilterConfig& other);
    ~FilterConfig();

    std::wstring Name;
    std::wstring NameStart;
    std::wstring NameEnd;
    std::wstring NameExt;
};

// Limits in bytes per second; 0 is no limit.
class CLOUDWIRE_API SpeedLimitConfig {
public:
    SpeedLimitConfig();

    bool UseSpeedLimit;
    int64_t MaxUploadSpeed;
    int64_t MaxDownloadSpeed;
};

class CLOUDWIRE_API Configure {
public:
    Configure();
    Configure(const Configure& other);
    Configure& operator=(const Configure& other);
    virtual ~Configure();

    std::wstring Version;
    std::wstring WorkPath;    // working folder of the process (install folder)
    std::wstring ConfigPath;  // the global Config.ini
    std::wstring UserDataPath;
    std::wstring StorageServerURL;
    bool UseSSL;
    ProxyConfig Proxy;
    int RequestTimeOut;         // seconds below RequestLowSpeedLimit before a transfer is aborted; 0 none
    int RequestLowSpeedLimit;   // bytes per second
    int RequestConnectTimeOut;  // seconds; 0 the transport's default
    std::wstring CAPath;
    SpeedLimitConfig SpeedLimit;        // the user's limits
    SpeedLimitConfig SpareSpeedLimit;   // the server's limits of the last accepted login
    SpeedLimitConfig PooledSpeedLimit;  // the limits in force
    int MaxAsyncTransThread;
    int MaxAsyncTransTask;
    int Algorithm;
    int LowMD5Size;
    int MiddleMD5Size;
    int64_t MultiThreadsSpeedLimit;
    FilterConfig Filter;
    std::wstring UserConfigPath;    // the per-user Config.ini last loaded
    std::wstring UserConfigFolder;  // its folder
    std::wstring UserName;
    std::wstring PassWord;  // kept enciphered as stored; never log it
    std::wstring UserDomain;
    std::wstring AccountGuid;
    std::wstring DeviceName;
    std::wstring StorageDomain;
    int LoginType;  // 0 password, 1 Windows-integrated, 2 QR code
    int64_t BigFileSize;
    int64_t MaxPartSize;
    int64_t MinPartSize;
    int MaxPartCount;
    std::wstring RetryTaskErrorCodes;  // ";"-separated result codes
    int RetryTaskInterval;
    int RetryTaskTimes;
    int UploadFilterPeriod;
    int DelayLoading;
    int DisableAttr;
    int BackupPeriod;
    int64_t LogSize;
    std::wstring FaultReportUrl;
    int64_t BackupInterval;
    std::map<std::wstring, int64_t> MFTMaxSize;  // drive letter text (no colon) to bytes
};
