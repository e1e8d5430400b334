/*
 * Starts the server settings with every option off and empty rules.
 */
#include "cloudwire/model/LoginInfo.h"

ServerSysConfig::ServerSysConfig()
    : optionFlag1(false), optionFlag2(false), complexLinkAccessCode(false), optionCount(0) {}

ServerSysConfig::~ServerSysConfig() = default;
