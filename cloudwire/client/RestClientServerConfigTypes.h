#pragma once
// Types of the server configuration, client update and declaration operations.
#include <vector>

#include "cloudwire/model/LoginInfo.h"

// The option asked for by RestClient::getServerSysConfig.
enum _OPTION_TYPE {
    OPTION_LINK_ACCESS_KEY_RULE = 0,   // not requested: answered 0 at once
    OPTION_SYSTEM_MAX_VERSIONS = 1,    // "systemMaxVersions"
    OPTION_UNUSED = 2,                 // no option text: -1000
    OPTION_BACKUP_ALLOWED_RULE = 3,    // "backupAllowedRule"
    OPTION_BACKUP_FORBIDDEN_RULE = 4,  // "backupForbiddenRule"
    OPTION_ALL = 5,                    // "all"
};
