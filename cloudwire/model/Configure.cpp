/*
 * Sets the starting values of the settings records and defines how they are copied. Configure
 * holds the proxy, filter and speed-limit records by value, so copying it copies them in full and
 * the copies share no state.
 */
#include "cloudwire/model/Configure.h"

ProxyConfig::ProxyConfig() : UseProxy(false), UseProxyAuthen(false), ProxyServerPort(8080) {}

// Copies field by field: a field added to the class must be added here and in operator=, or copies
// of Configure lose it as well.
ProxyConfig::ProxyConfig(const ProxyConfig& other)
    : UseProxy(other.UseProxy),
      UseProxyAuthen(other.UseProxyAuthen),
      ProxyServerURL(other.ProxyServerURL),
      ProxyServerPort(other.ProxyServerPort),
      ProxyUsername(other.ProxyUsername),
      ProxyPassword(other.ProxyPassword) {}

ProxyConfig& ProxyConfig::operator=(const ProxyConfig& other) {
    if (this != &other) {
        UseProxy = other.UseProxy;
        UseProxyAuthen = other.UseProxyAuthen;
        ProxyServerURL = other.ProxyServerURL;
        ProxyServerPort = other.ProxyServerPort;
        ProxyUsername = other.ProxyUsername;
        ProxyPassword = other.ProxyPassword;
    }
    return *this;
}

ProxyConfig::~ProxyConfig() {}

FilterConfig::FilterConfig() {}

FilterConfig::FilterConfig(const std::wstring& name, const std::wstring& nameStart,
                           const std::wstring& nameEnd, const std::wstring& nameExt)
    : Name(name), NameStart(nameStart), NameEnd(nameEnd), NameExt(nameExt) {}

FilterConfig::FilterConfig(const FilterConfig& other) = default;
FilterConfig& FilterConfig::operator=(const FilterConfig& other) = default;
FilterConfig::~FilterConfig() {}

// The limit is switched on, but both speeds are 0, which means unlimited until a value is set.
SpeedLimitConfig::SpeedLimitConfig() : UseSpeedLimit(true), MaxUploadSpeed(0), MaxDownloadSpeed(0) {}

// Only the plain numbers and flags need a value here, as they would otherwise be indeterminate.
// Texts start empty and the nested records use their own constructors, so Proxy starts with port
// 8080.
Configure::Configure()
    : UseSSL(true),
      RequestTimeOut(0),
      RequestLowSpeedLimit(0),
      RequestConnectTimeOut(0),
      MaxAsyncTransThread(0),
      MaxAsyncTransTask(0),
      Algorithm(2),
      LowMD5Size(0),
      MiddleMD5Size(0),
      MultiThreadsSpeedLimit(0),
      LoginType(0),
      BigFileSize(0),
      MaxPartSize(0),
      MinPartSize(0),
      MaxPartCount(0),
      RetryTaskInterval(0),
      RetryTaskTimes(0),
      UploadFilterPeriod(0),
      DelayLoading(0),
      DisableAttr(0),
      BackupPeriod(0),
      LogSize(0),
      BackupInterval(0) {}

Configure::Configure(const Configure& other) = default;
Configure& Configure::operator=(const Configure& other) = default;

Configure::~Configure() {}
