#pragma once
// Types of the sign-in operations.
#include <string>

#include "cloudwire/model/LoginInfo.h"
