#pragma once
// Types of the file lock and security-level operations.
#include <vector>

#include "cloudwire/model/LoginInfo.h"
