// Device identity of the account manager: the three values every login request sends, read from
// the device-information library at each reading, and the terminal summary of the login-status check.
#include <boost/thread/locks.hpp>
#include <cstring>
#include <memory>
#include <new>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "common/session/ConfigureMgr.h"
#include "common/session/UserInfoMgrImpl.h"
#include "common/session/UserInfoMgrSupport.h"
#include "platform/loader/Loader.h"
#include "platform/win/LastError.h"

namespace {

// Loads the device-information library, reads three properties through its one export into
// deviceId_, deviceName_ and osVersion_, and unloads it again. getDeviceInfo takes no lock
// although it writes members, so its caller must hold stateLock_; the readers getDeviceName and
// getTerminalInfo take the lock themselves and return what the last reading left. A sign-in
// therefore calls getDeviceInfo before it uses the fields.
constexpr char kModule[] = "QUILLET_DEVICEINFO";
constexpr char kFunction[] = "UserInfoMgrImpl::getDeviceInfo";
// Stands for any failure to load the library; the Windows error number behind it appears only in
// the log.
constexpr int kLibraryMissing = -9103;
// Returned when the read buffer cannot be allocated, the one failure here that writes no log line.
constexpr int kNoBuffer = -9200;
constexpr int kBufferSize = 1024;

// The library's one export: property name, buffer, buffer size, count; true when filled.
using DeviceInfoFunction = bool (*)(const char* property, char* buffer, int size, int* count);

}  // namespace

int UserInfoMgrImpl::getDeviceInfo() {
    // The loader takes the file from the install folder alone and refuses one that others may change.
    const std::wstring path = settings().WorkPath + L"\\Quillet.dll";
    // Loaded and released within each call, so no library handle is kept between readings.
    HMODULE library = LoadLibraryW(path.c_str());
    if (library == nullptr) {
        CLogAssist::WriteLog(kFunction, __LINE__, kModule, loglevel::kError, static_cast<int>(GetLastError()),
                             "load dll  function failed.");
        return kLibraryMissing;
    }
    auto read = reinterpret_cast<DeviceInfoFunction>(GetProcAddress(library, "quillet_device_get_info"));
    if (read == nullptr) {
        // The error number is saved before logging and FreeLibrary, since either may change the
        // thread's last error.
        const int error = static_cast<int>(GetLastError());
        CLogAssist::WriteLog(kFunction, __LINE__, kModule, loglevel::kError, error,
                             "load dll  function failed.");
        FreeLibrary(library);
        return error;
    }
    // The nothrow form turns a lack of memory into a null pointer, so the library can be released
    // and a code returned instead of an exception leaving the function.
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kBufferSize]);
    if (!buffer) {
        FreeLibrary(library);
        return kNoBuffer;
    }
    // One row per property: the name the library knows, the member that receives the value, and
    // the log texts for a failed call and for an empty value.
    struct Property {
        const char* name;
        std::wstring* field;
        const char* failedCall;
        const char* emptyValue;
    };
    const Property properties[] = {
        {"quillet_device_id", &deviceId_, "get QUILLET_DEVICE_PROP_DEVICE_ID failed.", "device id is empty."},
        {"quillet_device_name", &deviceName_, "get QUILLET_DEVICE_PROP_HOST_NAME failed.",
         "host name is empty."},
        {"quillet_device_os_version", &osVersion_, "get QUILLET_DEVICE_PROP_OS_VERSION failed.",
         "os version is empty."},
    };
    // The rows are handled in order and each value is stored at once. A failure at the third row
    // therefore leaves the first two members renewed, and the nonzero result tells the caller not
    // to rely on the set.
    for (const Property& property : properties) {
        // The buffer is shared by the rows. Without clearing it, a short value written without a
        // terminator would keep the tail of the one before: "10" over "HOST" would read as "10ST".
        std::memset(buffer.get(), 0, kBufferSize);
        int count = 0;
        if (!read(property.name, buffer.get(), kBufferSize, &count)) {
            const int error = static_cast<int>(GetLastError());
            CLogAssist::WriteLog(kFunction, __LINE__, kModule, loglevel::kError, error, "%s",
                                 property.failedCall);
            FreeLibrary(library);
            return error;
        }
        // A library that fills the buffer to its end is read up to the buffer's size, never past it.
        *property.field = utf8ToWString(std::string(buffer.get(), strnlen(buffer.get(), kBufferSize)));
        // An empty value counts as a failure even though the library reported success, so a result
        // of 0 means that all three members hold text.
        if (property.field->empty()) {
            CLogAssist::WriteLog(kFunction, __LINE__, kModule, loglevel::kError, resultcode::kInvalidArgument,
                                 "%s", property.emptyValue);
            FreeLibrary(library);
            return resultcode::kInvalidArgument;
        }
    }
    FreeLibrary(library);
    return 0;
}

std::wstring UserInfoMgrImpl::getDeviceName() {
    // Returns the name from the last reading and does not load the library.
    boost::lock_guard<boost::mutex> lock(stateLock_);
    return deviceName_;
}

void UserInfoMgrImpl::getTerminalInfo(std::string& deviceId, std::string& deviceType, std::string& osVersion,
                                      std::string& deviceName, std::string& clientVersion,
                                      std::string& lastDeviceType, std::string& lastDeviceOS,
                                      std::string& lastDeviceName, std::string& lastDeviceAgent,
                                      std::string& accountUserName, std::string& accountDomain,
                                      std::string& lastLoginStatus) {
    // One lock covers all twelve values, so they describe a single state. Each argument is
    // overwritten, and there is no failure result.
    boost::lock_guard<boost::mutex> lock(stateLock_);
    deviceId = wstringToUtf8(deviceId_);
    deviceType = userinfo::kDeviceType;
    osVersion = wstringToUtf8(osVersion_);
    deviceName = wstringToUtf8(deviceName_);
    clientVersion = wstringToUtf8(settings().Version);
    // The previous terminal's values are already narrow strings and are copied as they are; this
    // device's members are wide and are converted to UTF-8 above.
    lastDeviceType = lastAccessTerminal_.deviceType;
    lastDeviceOS = lastAccessTerminal_.deviceOS;
    lastDeviceName = lastAccessTerminal_.deviceName;
    lastDeviceAgent = lastAccessTerminal_.deviceAgent;
    accountUserName = accountUserName_;
    accountDomain = accountDomain_;
    lastLoginStatus = lastAccessTerminal_.loginStatus;
}
