#pragma once
// Types of the account and session-state operations.
#include <cstdint>
#include <string>

#include "cloudwire/model/LoginInfo.h"

// The account record of one user as GET /accounts/{userId} answers it. Members the reply does
// not hold keep their values.
struct AppUserInfo {
    int64_t id = 0;
    std::string loginName;
    std::string name;
    std::string email;
    int64_t accountId = 0;
    int64_t enterpriseId = 0;
    int32_t status = 0;
};

// The built-in default of the health-check suffix setting (RestClient::setHealthCheckSuffix
// replaces it).
constexpr const char kDefaultHealthCheckSuffix[] = "7e1c94a06b3f52d8e9a17c40b6d2f9e3";
