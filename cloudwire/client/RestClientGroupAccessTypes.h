#pragma once
// Types of the group, role and access-control operations.
#include <cstdint>
#include <string>
#include <vector>

#include "cloudwire/model/AccessNode.h"
#include "cloudwire/model/GroupNode.h"
#include "cloudwire/model/PageParam.h"
