#pragma once
// Request bodies of signing in and of the account settings.
#include <string>

#include "cloudwire/CloudwireExport.h"
#include "cloudwire/codec/DataBuffer.h"
#include "cloudwire/model/LoginInfo.h"

class CLOUDWIRE_API JsonGenerationAccount {
public:
    // "domain" is written only when it is not empty.
    static int genLoginInfo(const LoginReqInfo& info, DATA_BUFFER_STRU& body);
    static int genAllowShareInfo(const AllowShareReqInfo& info, DATA_BUFFER_STRU& body);
    static int genLoginName(const std::string& loginName, DATA_BUFFER_STRU& body);
    // Only the source, subject and message of the node are written.
    static int genSetEmailInfo(const EmailInfoNode& info, DATA_BUFFER_STRU& body);
    static int genLoginStatus(std::string loginName, std::string domain, DATA_BUFFER_STRU& body);
    static int genSwitchDevices(std::string mobile, std::string language, DATA_BUFFER_STRU& body);
};
